#include "HostedPluginTest.h"
#include "HostedState.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A host reopening a project selects the saved program through the Program parameter, then hands
// back its parameter list and the plug-in's state; a user picks a program and edits at once. The
// host's calls arrive here on the test's main thread, which JUCE's wrapper does not take for the
// plug-in's message thread (on Linux the wrapper runs that thread itself), so the program change
// is handled the way a host's worker or interface thread would have it handled. Whatever the
// order, the value written last must be the one the plug-in holds once blocks have been processed.
namespace
{
constexpr int programIndex = 46;      // "47 - Wide Hall Return"
constexpr int otherProgramIndex = 1; // "02 - Intimate Vocal"
constexpr int cycles = 32;

using Values = std::map<std::string, double>;

// The values the checks look at, as the programs write them.
const Values programValues { { "depth", 0.55 }, { "width", 1.3 }, { "mix", 1.0 }, { "routing", 1.0 } };
const Values otherProgramValues { { "depth", 0.12 }, { "width", 1.0 }, { "mix", 1.0 }, { "routing", 0.0 } };

// A saved project: the program chosen, then depth and width edited.
const Values projectValues { { "depth", 0.8 }, { "width", 0.48 }, { "mix", 1.0 }, { "routing", 1.0 } };

// Through the Program parameter, JUCE's wrapper passes a program on only when it is not the
// current one, and a restored project makes its program current; so a program chosen after a
// restore is another one.
enum class Step { selectProgram, selectOtherProgram, restoreProject, editDepth, editMix, processBlock };

constexpr float editedDepth = 0.8f;
constexpr float editedMix = 0.4f;

struct Order
{
    const char* name;
    std::vector<Step> steps;
};

Values expectedAfter (const std::vector<Step>& steps)
{
    Values expected { { "depth", 0.3 }, { "width", 1.0 }, { "mix", 1.0 }, { "routing", 0.0 } };

    for (auto step : steps)
    {
        switch (step)
        {
            case Step::selectProgram:  expected = programValues; break;
            case Step::selectOtherProgram: expected = otherProgramValues; break;
            case Step::restoreProject: expected = projectValues; break;
            case Step::editDepth:      expected["depth"] = editedDepth; break;
            case Step::editMix:        expected["mix"] = editedMix; break;
            case Step::processBlock:   break;
        }
    }

    return expected;
}

// What a host does when the plug-in tells it of a value on a thread other than the host's own
// message thread: JUCE documents taking the MessageManagerLock there, and a host may take a lock of
// its own, which it may also hold around its calls into the plug-in.
enum class OffThreadReaction { none, takeMessageManagerLock, takeHostLock };

// Where a host makes its calls from: its message thread, or a worker of its own that holds the
// MessageManagerLock, which keeps the message thread busy waiting in the lock's message for as long
// as the worker holds it. On Windows the plug-in's message thread is the host's, so the plug-in's
// is then busy too.
enum class HostThread { message, workerHoldingTheMessageThread };

// The message thread runs its loop until the worker is done, so that it can hand the worker the
// lock, and is free again afterwards.
void callFrom (HostThread thread, const std::function<void()>& calls)
{
    if (thread == HostThread::message)
    {
        calls();
        return;
    }

    std::atomic<bool> done { false };

    std::thread worker ([&calls, &done]
    {
        {
            const juce::MessageManagerLock busyMessageThread;
            SCOPED_TRACE ("on a worker of the host's");
            calls();
        }

        done.store (true);
    });

    while (! done.load())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    worker.join();
}

class HostListener : private juce::AudioProcessorParameter::Listener
{
public:
    HostListener (juce::AudioPluginInstance& pluginToWatch, OffThreadReaction reactionToUse)
        : plugin (pluginToWatch),
          reaction (reactionToUse),
          bypassIndex (findHostedParameter (plugin, "bypass")->getParameterIndex())
    {
        for (auto* parameter : plugin.getParameters())
            parameter->addListener (this);
    }

    ~HostListener() override
    {
        for (auto* parameter : plugin.getParameters())
            parameter->removeListener (this);
    }

    // The plug-in announces a program's values in parameter order, so hearing "bypass" means
    // having heard them all.
    int announcements() const noexcept { return heardBypass.load(); }

    juce::CriticalSection hostLock;

private:
    void parameterValueChanged (int index, float) override
    {
        if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
            react();

        if (index == bypassIndex)
            ++heardBypass;
    }

    void parameterGestureChanged (int, bool) override {}

    void react()
    {
        switch (reaction)
        {
            case OffThreadReaction::none:
                break;

            case OffThreadReaction::takeMessageManagerLock:
            {
                const juce::MessageManagerLock lock;
                break;
            }

            case OffThreadReaction::takeHostLock:
            {
                const juce::ScopedLock lock (hostLock);
                break;
            }
        }
    }

    juce::AudioPluginInstance& plugin;
    const OffThreadReaction reaction;
    const int bypassIndex;
    std::atomic<int> heardBypass { 0 };
};

// Ends the test program when a host's call into the plug-in has not returned in time: a host
// thread that waits on the plug-in would otherwise hang there for good, and the test with it.
// The limit is far beyond what a call takes.
class CallWatchdog
{
public:
    explicit CallWatchdog (const char* callName) : call (callName) {}

    ~CallWatchdog()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            returned = true;
        }

        wake.notify_one();
        thread.join();
    }

private:
    void watch()
    {
        std::unique_lock<std::mutex> lock (mutex);

        if (wake.wait_for (lock, std::chrono::seconds (1), [this] { return returned; }))
            return;

        std::fprintf (stderr, "%s did not return within a second: the host's thread waits on the plug-in\n", call);
        std::fflush (stderr);
        std::_Exit (1);
    }

    const char* call;
    std::mutex mutex;
    std::condition_variable wake;
    bool returned = false;
    std::thread thread { [this] { watch(); } };
};

void runBlocks (juce::AudioPluginInstance& plugin, int numBlocks)
{
    constexpr int blockSize = 256;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (int i = 0; i < numBlocks; ++i)
    {
        buffer.clear();
        buffer.setSample (0, 0, 0.5f);
        plugin.processBlock (buffer, midi);
    }
}
} // namespace

class HostedProgramOrderTest : public HostedPluginTest
{
protected:
    std::unique_ptr<HostListener> listener;

    void startInstance (OffThreadReaction reaction)
    {
        letThePluginSettle();
        listener.reset();
        plugin = PluginHost::get().createInstance();
        ASSERT_NE (plugin, nullptr);
        listener = std::make_unique<HostListener> (*plugin, reaction);
    }

    void TearDown() override
    {
        letThePluginSettle();
        listener.reset();
    }

    // A host keeps its message loop running while it works, and so before it lets a plug-in go: a
    // listener that waits there for the message thread would otherwise wait on a thread that waits
    // on the plug-in. The plug-in tells listeners a program chosen off its message thread again
    // within a tenth of a second once the host has moved on.
    void letThePluginSettle() const
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    }

    // As a host that holds a lock of its own around the call.
    void changeProgram (int index)
    {
        const juce::ScopedLock hostLock (listener->hostLock);
        const CallWatchdog watchdog ("setCurrentProgram");
        plugin->setCurrentProgram (index);
    }

    void selectProgram (int index, HostThread thread = HostThread::message)
    {
        const int before = listener->announcements();
        changeProgram (index);

        if (thread == HostThread::workerHoldingTheMessageThread)
            handOverQueuedEdits();

        // A host that queues its own edits for the next audio block must hear the program first,
        // so the values come inside the call that hands the program to the plug-in.
        ASSERT_GT (listener->announcements(), before) << "program " << index << " was not announced within the call";
    }

    // Off its message thread, JUCE's host only queues a program change for the plug-in; saving the
    // state hands the queue over first. A debug build of JUCE's host asserts there that state calls
    // come from the message thread, then takes the MessageManagerLock for them, which the worker holds.
    void handOverQueuedEdits()
    {
        const CallWatchdog watchdog ("getStateInformation");
        saveState (*plugin);
    }

    void expectHeld (const Values& expected)
    {
        runBlocks (*plugin, cycles);

        const auto held = heldPluginXml (*plugin);
        ASSERT_NE (held, nullptr);

        for (const auto& [id, value] : expected)
        {
            const auto* child = paramChild (*held, id);
            ASSERT_NE (child, nullptr) << id;
            EXPECT_NEAR (child->getDoubleAttribute ("value"), value, 1.0e-5 * std::max (1.0, value)) << id;
        }
    }

    juce::MemoryBlock savedProject() const
    {
        const auto fresh = PluginHost::get().createInstance();
        const auto saved = saveState (*fresh);
        auto xml = pluginXml (saved);

        if (xml == nullptr)
            return {};

        xml->setAttribute ("factoryProgram", programIndex);

        for (const auto& [id, value] : projectValues)
            if (auto* child = xml->getChildByAttribute ("id", id))
                child->setAttribute ("value", value);

        return withPluginXml (saved, *xml);
    }

    void perform (Step step, const juce::MemoryBlock& project)
    {
        switch (step)
        {
            case Step::selectProgram:  selectProgram (programIndex); break;
            case Step::selectOtherProgram: selectProgram (otherProgramIndex); break;
            case Step::restoreProject: restoreState (*plugin, project); break;
            case Step::editDepth:      parameter ("depth").setValueNotifyingHost (editedDepth); break;
            case Step::editMix:        parameter ("mix").setValueNotifyingHost (editedMix); break;
            case Step::processBlock:   runBlocks (*plugin, 1); break;
        }
    }
};

TEST_F (HostedProgramOrderTest, TheLastWriteWinsOnceBlocksHaveRun)
{
    const auto project = savedProject();
    ASSERT_NE (pluginXml (project), nullptr);

    const Order orders[] = {
        { "reopened project", { Step::selectProgram, Step::restoreProject, Step::editMix } },
        { "program and an edit at once", { Step::selectProgram, Step::editDepth } },
        { "program, a block, then an edit", { Step::selectProgram, Step::processBlock, Step::editDepth } },
        { "program after a restore", { Step::restoreProject, Step::selectOtherProgram } },
        { "program after an edit", { Step::editDepth, Step::selectProgram } },
        { "restore after a program and an edit", { Step::selectProgram, Step::editDepth, Step::restoreProject } },
    };

    for (const auto& order : orders)
    {
        SCOPED_TRACE (order.name);

        startInstance (OffThreadReaction::none);
        plugin->prepareToPlay (48000.0, 256);

        for (auto step : order.steps)
            perform (step, project);

        expectHeld (expectedAfter (order.steps));
        plugin->releaseResources();
    }
}

// The host's thread that selects a program or processes a block never waits for the plug-in's,
// whatever the host does on the thread the plug-in tells it the values on and whether the message
// thread is busy; the program chosen last, and the edit made after it, are what the plug-in holds.
TEST_F (HostedProgramOrderTest, AProgramChangeNeverWaitsOnThePluginsThread)
{
    struct Host
    {
        const char* name;
        OffThreadReaction reaction;
        HostThread thread;
    };

    const Host hosts[] = {
        { "a listener that takes the MessageManagerLock", OffThreadReaction::takeMessageManagerLock, HostThread::message },
        { "a listener that takes the lock the host holds around the program change", OffThreadReaction::takeHostLock, HostThread::message },
        { "a busy message thread", OffThreadReaction::none, HostThread::workerHoldingTheMessageThread },
    };

    for (const auto& host : hosts)
    {
        SCOPED_TRACE (host.name);
        startInstance (host.reaction);
        plugin->prepareToPlay (48000.0, 256);

        callFrom (host.thread, [this, thread = host.thread]
        {
            selectProgram (otherProgramIndex, thread);
            selectProgram (programIndex, thread);
            parameter ("mix").setValueNotifyingHost (editedMix);

            const CallWatchdog watchdog ("processBlock");
            runBlocks (*plugin, 1);
        });

        expectHeld (expectedAfter ({ Step::selectProgram, Step::editMix }));
        plugin->releaseResources();
    }
}
