#include "SdkPlugin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <sstream>

using namespace sdkhost;

namespace
{
using Values = std::map<ParamID, ParamValue>;

constexpr double valueTolerance = 1.0e-6;

// Bounds the wait for slow (sanitizer) builds; how long it took is reported, not judged.
constexpr auto catchUpDeadline = std::chrono::milliseconds (2000);

struct Row
{
    const char* name;
    HandlerTiming handler;
    bool blockAfterChange;
};

const Row rows[] = {
    { "HandlerBeforeConnectingThenBlock", HandlerTiming::beforeConnecting, true },
    { "HandlerBeforeConnectingNoBlock", HandlerTiming::beforeConnecting, false },
    { "HandlerAfterConnectingThenBlock", HandlerTiming::afterConnecting, true },
    { "HandlerAfterConnectingNoBlock", HandlerTiming::afterConnecting, false },
};

void PrintTo (const Row& row, std::ostream* os)
{
    *os << row.name;
}

struct Threads
{
    std::thread::id main, worker;

    std::string nameOf (std::thread::id thread) const
    {
        if (thread == worker)
            return "the host's worker";

        return thread == main ? "the host's main thread" : "a thread of the plug-in's";
    }
};

// What a state holds, read without the path under test: the state loaded the SDK's way into a
// fresh instance, whose controller then reports it.
Values valuesOf (const std::vector<char>& state)
{
    SdkPlugin fresh { nullptr, HandlerTiming::beforeConnecting };
    fresh.loadState (state);
    return fresh.controllerValues();
}

std::vector<ParamID> changedBetween (const Values& before, const Values& after)
{
    std::vector<ParamID> changed;

    for (const auto& [id, value] : after)
        if (std::abs (value - before.at (id)) > valueTolerance)
            changed.push_back (id);

    return changed;
}

std::string joined (const std::vector<std::string>& items)
{
    std::string text;

    for (const auto& item : items)
        text += (text.empty() ? "" : ", ") + item;

    return text.empty() ? "none" : text;
}

// The host's worker picks the program, off the plug-in's message thread, while the main thread
// goes on dispatching as a host's UI thread does.
std::thread::id chooseProgram (SdkPlugin& plugin, int program)
{
    const auto info = plugin.programParameter();
    std::atomic<bool> done { false };

    std::thread worker { [&]
    {
        plugin.setControllerValue (info.id, (ParamValue) program / info.stepCount);
        done = true;
    } };

    // No deadline of its own: the watchdog fails a call that does not return and ends a hung run.
    const auto workerId = worker.get_id();
    waitDispatching ([&] { return done.load(); }, std::chrono::hours (1));
    worker.join();
    return workerId;
}

std::map<ParamID, HeardEdit> lastEditOfEach (const std::vector<HeardEdit>& heard)
{
    std::map<ParamID, HeardEdit> last;

    for (const auto& edit : heard)
        last[edit.id] = edit;

    return last;
}

bool heardEach (const std::vector<HeardEdit>& heard, const std::vector<ParamID>& changed, const Values& program)
{
    const auto last = lastEditOfEach (heard);

    return std::all_of (changed.begin(), changed.end(), [&] (ParamID id)
    {
        const auto found = last.find (id);
        return found != last.end() && std::abs (found->second.value - program.at (id)) <= valueTolerance;
    });
}

// The edits heard so far, with those that follow until the host has heard each changed value or the
// deadline has passed: a host that set its handler after connecting can only hear a program chosen
// off the plug-in's message thread once that thread has announced it.
std::vector<HeardEdit> editsHeardBy (EditRecorder& host, std::vector<HeardEdit> heard, const std::vector<ParamID>& changed,
                                     const Values& program)
{
    waitDispatching ([&]
    {
        const auto more = host.take();
        heard.insert (heard.end(), more.begin(), more.end());
        return heardEach (heard, changed, program);
    }, catchUpDeadline);

    return heard;
}

std::string expectHostHeard (SdkPlugin& plugin, const std::vector<HeardEdit>& heard, const std::vector<ParamID>& changed,
                             const Values& program, const Threads& threads)
{
    const auto last = lastEditOfEach (heard);

    std::vector<std::string> unheard, wrong, on;

    for (const auto id : changed)
    {
        const auto found = last.find (id);

        if (found == last.end())
            unheard.push_back (plugin.titleOf (id));
        else if (std::abs (found->second.value - program.at (id)) > valueTolerance)
            wrong.push_back (plugin.titleOf (id) + " as " + std::to_string (found->second.value));
    }

    for (const auto& [id, edit] : last)
        if (std::find (on.begin(), on.end(), threads.nameOf (edit.thread)) == on.end())
            on.push_back (threads.nameOf (edit.thread));

    std::ostringstream summary;
    summary << "heard " << changed.size() - unheard.size() - wrong.size() << " of " << changed.size()
            << " changed values (performEdit on " << joined (on) << ")";

    EXPECT_TRUE (unheard.empty() && wrong.empty())
        << "The host " << summary.str() << ". Unheard: " << joined (unheard) << ". Heard with another value: " << joined (wrong);

    return summary.str();
}

std::vector<std::string> staleValues (SdkPlugin& plugin, const Values& program)
{
    std::vector<std::string> stale;

    for (const auto& [id, value] : plugin.controllerValues())
        if (std::abs (value - program.at (id)) > valueTolerance)
            stale.push_back (plugin.titleOf (id) + " " + std::to_string (value) + " for " + std::to_string (program.at (id)));

    return stale;
}

std::string expectControllerCatchesUp (SdkPlugin& plugin, const Values& program)
{
    const auto start = std::chrono::steady_clock::now();
    const bool caughtUp = waitDispatching ([&] { return staleValues (plugin, program).empty(); }, catchUpDeadline);
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - start);

    const auto stale = staleValues (plugin, program);
    EXPECT_TRUE (caughtUp) << "After " << waited.count() << " ms the controller still reports " << stale.size()
                           << " of the program's values wrong: " << joined (stale);

    std::ostringstream summary;

    if (caughtUp)
        summary << "controller up to date after " << waited.count() << " ms";
    else
        summary << "controller stale for " << stale.size() << " values after " << waited.count() << " ms";

    return summary.str();
}

std::string stringIdOf (ParamID id, const std::map<std::string, double>& saved)
{
    for (const auto& [stringId, value] : saved)
        if (hostParameterId (stringId) == id)
            return stringId;

    return {};
}

// An undo with the transport stopped and no audio running: the host writes the value through the
// controller alone, and the plug-in must take it.
std::string expectUndoSaved (SdkPlugin& plugin, const std::vector<ParamID>& changed, const Values& before,
                             const std::vector<char>& stateBefore)
{
    const auto savedBefore = savedPlainValues (stateBefore);
    const auto id = *std::find_if (changed.begin(), changed.end(),
                                   [&] (ParamID p) { return ! stringIdOf (p, savedBefore).empty(); });
    const auto stringId = stringIdOf (id, savedBefore);

    plugin.setControllerValue (id, before.at (id));

    const auto saved = savedPlainValues (plugin.componentState());
    const auto expected = savedBefore.at (stringId);
    const auto found = saved.find (stringId);
    const bool kept = found != saved.end() && std::abs (found->second - expected) <= 1.0e-4 * std::max (1.0, std::abs (expected));

    EXPECT_TRUE (kept) << "Setting " << plugin.titleOf (id) << " back to " << expected
                       << " through the controller was dropped: the saved state holds "
                       << (found != saved.end() ? std::to_string (found->second) : std::string ("nothing"));

    return "undo of " + plugin.titleOf (id) + (kept ? " saved" : " dropped");
}

// What the host hands the processor in the next block: the program it chose and every edit it
// heard, as the SDK has hosts pass controller-side changes on.
std::vector<std::pair<ParamID, ParamValue>> nextBlockChanges (SdkPlugin& plugin, int program, const std::vector<HeardEdit>& heard)
{
    const auto info = plugin.programParameter();
    std::vector<std::pair<ParamID, ParamValue>> changes { { info.id, (ParamValue) program / info.stepCount } };

    for (const auto& edit : heard)
        changes.emplace_back (edit.id, edit.value);

    return changes;
}

class SdkHostProgramTest : public ::testing::TestWithParam<Row>
{
};
} // namespace

// A host writes a program through the controller from a thread other than the plug-in's message
// thread. Whatever the order in which it set its handler, it must hear each new value, find the
// controller in step with the program, and be able to take a value back afterwards.
TEST_P (SdkHostProgramTest, ProgramChosenOffTheMessageThreadReachesHostAndController)
{
    const auto& row = GetParam();
    EditRecorder host;
    SdkPlugin plugin { &host, row.handler };
    plugin.startProcessing();
    plugin.processSilentBlock ({});

    for (const int program : { 3, 17, 46 })
    {
        SCOPED_TRACE (testing::Message() << "program " << program);

        const auto stateBefore = plugin.componentState();
        const auto before = valuesOf (stateBefore);
        host.take();

        const Threads threads { std::this_thread::get_id(), chooseProgram (plugin, program) };
        const auto heardInTheCall = host.take();
        const auto values = valuesOf (plugin.componentState());
        const auto changed = changedBetween (before, values);
        ASSERT_FALSE (changed.empty()) << "the program changed no value";

        if (row.blockAfterChange)
            plugin.processSilentBlock (nextBlockChanges (plugin, program, heardInTheCall));

        const auto caughtUp = expectControllerCatchesUp (plugin, values);
        const auto heard = editsHeardBy (host, heardInTheCall, changed, values);

        std::vector<std::string> summary { expectHostHeard (plugin, heard, changed, values, threads), caughtUp,
                                           expectUndoSaved (plugin, changed, before, stateBefore) };

        std::cout << "  " << row.name << ", program " << program << ": " << joined (summary) << std::endl;
    }
}

INSTANTIATE_TEST_SUITE_P (HostRules, SdkHostProgramTest, ::testing::ValuesIn (rows),
                          [] (const ::testing::TestParamInfo<Row>& info) { return std::string (info.param.name); });
