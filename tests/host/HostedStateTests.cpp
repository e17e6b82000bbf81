#include "HostedPluginTest.h"
#include "HostedState.h"

#include <algorithm>
#include <cmath>
#include <atomic>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

namespace
{
constexpr const char* trailerMagic = "JUCEPrivateData";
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

// A validator's checks, run as it runs them: from a thread of its own while the host's message
// thread goes on, with the state read and restored on the message thread. Programs are chosen at
// random and the first one chosen again; then each parameter in turn is given a random value, the
// state read before is restored, and the parameter must be back.
TEST_F (HostedPluginTest, EachParameterComesBackWhenTheStateIsRestoredOverARandomValue)
{
    const auto onMessageThread = [] (std::function<void()> job)
    {
        juce::WaitableEvent done;
        juce::MessageManager::callAsync ([&] { job(); done.signal(); });
        done.wait();
    };

    struct Mismatch { juce::String name; float expected, actual; };
    std::vector<Mismatch> mismatches;
    std::atomic<bool> finished { false };

    std::thread validator ([&]
    {
        juce::Random random (0x1e0c513);
        const int firstProgram = plugin->getCurrentProgram();

        for (int i = 0; i < 5; ++i)
            plugin->setCurrentProgram (random.nextInt (plugin->getNumPrograms()));

        plugin->setCurrentProgram (firstProgram);

        juce::MemoryBlock original;
        onMessageThread ([&] { original = saveState (*plugin); });

        for (auto* parameter : plugin->getParameters())
        {
            if (! parameter->isAutomatable() || parameter == plugin->getBypassParameter())
                continue;

            const float before = parameter->getValue();
            parameter->setValue (random.nextFloat());
            onMessageThread ([&] { restoreState (*plugin, original); });

            if (std::abs (parameter->getValue() - before) > 1.0e-6f)
                mismatches.push_back ({ parameter->getName (64), before, parameter->getValue() });
        }

        finished = true;
    });

    while (! finished)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    validator.join();

    for (const auto& m : mismatches)
        ADD_FAILURE() << m.name << " not restored: expected " << m.expected << ", holds " << m.actual;
}
