#include "HostedPluginTest.h"
#include "HostedState.h"

#include <algorithm>
#include <cmath>
#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr const char* trailerMagic = "JUCEPrivateData";

// A plug-in validator's state checks, run as it runs them: from a thread of its own while the
// host's message thread goes on, with every state read and restored on the message thread, and
// each check drawing its random values afresh from the same seed.
class ValidatorStateChecks
{
public:
    ValidatorStateChecks (juce::AudioPluginInstance& pluginToCheck, juce::int64 seedToUse)
        : plugin (pluginToCheck), seed (seedToUse)
    {
    }

    // Runs the checks while this thread, the host's message thread, goes on dispatching; returns
    // what they found wrong.
    std::vector<std::string> run()
    {
        std::atomic<bool> finished { false };

        std::thread validator ([&]
        {
            chooseProgramsAtRandom();
            restoreOverRandomValues();
            restoreOverEachRandomValue();
            finished = true;
        });

        while (! finished)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

        validator.join();
        return findings;
    }

private:
    // From the validator's thread, JUCE's host only queues a parameter's value; the plug-in is
    // handed the queue at the host's next state call or on its timer.
    void chooseProgramsAtRandom()
    {
        juce::Random random (seed);
        const int firstProgram = plugin.getCurrentProgram();

        for (int i = 0; i < 5; ++i)
            plugin.setCurrentProgram (random.nextInt (plugin.getNumPrograms()));

        plugin.setCurrentProgram (firstProgram);
    }

    // The Program parameter is among those given a random value, so the restore that follows
    // first hands the plug-in a program change and then the state. Values the plug-in tells the host
    // of off the host's message thread are queued there and handed back to the plug-in at the host's
    // next state call; the state restored must still be what both hold then.
    void restoreOverRandomValues()
    {
        juce::Random random (seed);
        const auto state = readState();

        for (auto* parameter : checkedParameters())
            parameter->setValue (random.nextFloat());

        writeState (state);
    }

    // Each parameter in turn is given a random value and the state read before is restored: the
    // parameter must be back, and the state read at the end must be the one restored.
    void restoreOverEachRandomValue()
    {
        juce::Random random (seed);
        const auto state = readState();

        for (auto* parameter : checkedParameters())
        {
            const float before = parameter->getValue();
            parameter->setValue (random.nextFloat());
            writeState (state);

            const float after = parameter->getValue();

            if (std::abs (after - before) > 1.0e-6f)
                findings.push_back ((parameter->getName (64) + " not restored: expected " + juce::String (before)
                                     + ", holds " + juce::String (after)).toStdString());
        }

        if (! readState().matches (state.getData(), state.getSize()))
            findings.push_back ("the state read after the restores differs from the one restored");
    }

    juce::Array<juce::AudioProcessorParameter*> checkedParameters() const
    {
        juce::Array<juce::AudioProcessorParameter*> checked;

        for (auto* parameter : plugin.getParameters())
            if (parameter->isAutomatable() && parameter != plugin.getBypassParameter())
                checked.add (parameter);

        return checked;
    }

    juce::MemoryBlock readState()
    {
        juce::MemoryBlock state;
        onMessageThread ([&] { state = saveState (plugin); });
        return state;
    }

    void writeState (const juce::MemoryBlock& state)
    {
        onMessageThread ([&] { restoreState (plugin, state); });
    }

    static void onMessageThread (const std::function<void()>& job)
    {
        juce::WaitableEvent done;
        juce::MessageManager::callAsync ([&] { job(); done.signal(); });
        done.wait();
    }

    juce::AudioPluginInstance& plugin;
    const juce::int64 seed;
    std::vector<std::string> findings;
};
} // namespace

TEST_F (HostedPluginTest, ComponentStateIsTheXmlBlockFollowedByTheWrapperTrailer)
{
    const auto bytes = componentState (saveState (*plugin));
    ASSERT_GT (bytes.getSize(), 8u);

    const auto* data = static_cast<const char*> (bytes.getData());
    EXPECT_EQ (std::memcmp (data, "VC2!", 4), 0);

    const auto xmlLength = (size_t) juce::ByteOrder::littleEndianInt (data + 4);
    const auto blockSize = 8 + xmlLength + 1;
    const auto trailerSize = 16 + std::strlen (trailerMagic);
    ASSERT_EQ (bytes.getSize(), blockSize + trailerSize);
    EXPECT_EQ (data[blockSize - 1], 0);

    for (size_t i = 0; i < 16; ++i)
        EXPECT_EQ (data[blockSize + i], 0) << "trailer byte " << i;

    EXPECT_EQ (std::memcmp (data + blockSize + 16, trailerMagic, std::strlen (trailerMagic)), 0);

    const auto xml = pluginXml (saveState (*plugin));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "NIVOLA_STATE");
    EXPECT_EQ (xml->getStringAttribute ("schemaVersion"), "1");
    EXPECT_EQ (xml->getStringAttribute ("factoryProgram"), "50");
    EXPECT_EQ (xml->getStringAttribute ("uiScale"), "100");
    EXPECT_EQ (xml->getNumChildElements(), 21);

    for (auto* id : parameterIds)
        EXPECT_NE (paramChild (*xml, id), nullptr) << id;
}

TEST_F (HostedPluginTest, StateSavedByTheHostRestoresIntoASecondInstance)
{
    plugin->setCurrentProgram (20);

    // Only the product's own interface changes the scale, and a state it saved carries the
    // change; such a state is loaded here before the host edits more values. Loading it also
    // brings the host's parameter objects up to date with the program's values.
    {
        const auto saved = saveState (*plugin);
        auto xml = pluginXml (saved);
        ASSERT_NE (xml, nullptr);
        xml->setAttribute ("uiScale", 125);
        restoreState (*plugin, withPluginXml (saved, *xml));
    }

    const std::pair<const char*, float> edits[] = {
        { "room", 0.25f }, { "decay", 0.7f }, { "output", 0.9f }, { "mix", 0.4f },
        { "routing", 1.0f }, { "listen", 1.0f }, { "bypass", 1.0f },
    };

    for (const auto& [id, normalised] : edits)
        parameter (id).setValueNotifyingHost (normalised);

    const auto saved = saveState (*plugin);
    const auto savedXml = pluginXml (saved);
    ASSERT_NE (savedXml, nullptr);
    EXPECT_EQ (savedXml->getStringAttribute ("factoryProgram"), "20");
    EXPECT_EQ (savedXml->getStringAttribute ("uiScale"), "125");
    ASSERT_NE (paramChild (*savedXml, "room"), nullptr);
    EXPECT_NEAR (paramChild (*savedXml, "room")->getDoubleAttribute ("value"), 10.5, 1.0e-5);
    ASSERT_NE (paramChild (*savedXml, "listen"), nullptr);
    EXPECT_EQ (paramChild (*savedXml, "listen")->getDoubleAttribute ("value"), 3.0);

    auto second = PluginHost::get().createInstance();
    ASSERT_NE (second, nullptr);
    restoreState (*second, saved);

    EXPECT_EQ (second->getCurrentProgram(), 20);

    const std::pair<const char*, const char*> texts[] = {
        { "pan", "0.22" }, { "lowcut", "220.00" }, { "room", "10.50" }, { "listen", "Late field" },
        { "routing", "Send (wet only)" }, { "bypass", "On" },
    };

    for (const auto& [id, text] : texts)
        EXPECT_EQ (findHostedParameter (*second, id)->getCurrentValueAsText(), text) << id;

    for (auto* id : parameterIds)
    {
        auto& original = parameter (id);
        auto* restored = findHostedParameter (*second, id);
        ASSERT_NE (restored, nullptr) << id;
        EXPECT_NEAR (restored->getValue(), original.getValue(), 1.0e-6f) << id;
        EXPECT_EQ (restored->getCurrentValueAsText(), original.getCurrentValueAsText()) << id;
    }

    const auto resavedXml = pluginXml (saveState (*second));
    ASSERT_NE (resavedXml, nullptr);
    EXPECT_EQ (resavedXml->getStringAttribute ("factoryProgram"), "20");
    EXPECT_EQ (resavedXml->getStringAttribute ("uiScale"), "125");

    for (auto* id : parameterIds)
    {
        const auto* before = paramChild (*savedXml, id);
        const auto* after = paramChild (*resavedXml, id);
        ASSERT_TRUE (before != nullptr && after != nullptr) << id;
        const auto expected = before->getDoubleAttribute ("value");
        EXPECT_NEAR (after->getDoubleAttribute ("value"), expected, 1.0e-6 * std::max (1.0, std::abs (expected))) << id;
    }
}

TEST_F (HostedPluginTest, RefusedComponentStateChangesNothing)
{
    plugin->setCurrentProgram (3);

    const auto before = saveState (*plugin);
    auto xml = pluginXml (before);
    ASSERT_NE (xml, nullptr);
    xml->setAttribute ("schemaVersion", 2);
    xml->setAttribute ("factoryProgram", 7);
    restoreState (*plugin, withPluginXml (before, *xml));

    EXPECT_EQ (plugin->getCurrentProgram(), 3);
    EXPECT_EQ (pluginXml (saveState (*plugin))->toString(), pluginXml (before)->toString());
}

TEST_F (HostedPluginTest, StateAboveOneMebibyteIsRefusedWhole)
{
    plugin->setCurrentProgram (3);

    const auto before = saveState (*plugin);
    auto xml = pluginXml (before);
    ASSERT_NE (xml, nullptr);
    xml->setAttribute ("factoryProgram", 9);

    restoreState (*plugin, withPluginXml (before, paddedTo (*xml, 1048577)));
    EXPECT_EQ (plugin->getCurrentProgram(), 3);
    EXPECT_EQ (pluginXml (saveState (*plugin))->toString(), pluginXml (before)->toString());

    restoreState (*plugin, withPluginXml (before, paddedTo (*xml, 1048576)));
    EXPECT_EQ (plugin->getCurrentProgram(), 9);

    // What the plug-in saves after taking the largest state it accepts is accepted again.
    auto second = PluginHost::get().createInstance();
    ASSERT_NE (second, nullptr);
    restoreState (*second, saveState (*plugin));
    EXPECT_EQ (second->getCurrentProgram(), 9);
}

// Each seed draws a different program for the Program parameter's random value, and so different
// values for the program change inside the restore to tell the host of.
TEST (HostedValidatorStateChecks, EachParameterComesBackWhenTheStateIsRestoredOverRandomValues)
{
    for (const juce::int64 seed : { 0x1e0c513, 0x2a, 0x5eed, 0x7f3d11 })
    {
        SCOPED_TRACE (testing::Message() << "seed 0x" << std::hex << seed);

        auto plugin = PluginHost::get().createInstance();
        ASSERT_NE (plugin, nullptr) << "could not load " << PluginHost::bundle().getFullPathName();

        for (const auto& finding : ValidatorStateChecks (*plugin, seed).run())
            ADD_FAILURE() << finding;
    }
}
