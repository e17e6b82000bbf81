/*
 * Checks the hosted plug-in's factory program list, and checks that a program chosen through the
 * host rewrites every parameter value. Values are read back from the plug-in's XML inside the
 * state the host saves, using the HostedState helpers.
 */
#include "HostedPluginTest.h"
#include "HostedState.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// Returns -1.0e9 when the parameter or its value attribute is missing. That is far from any value
// checked, so a missing entry fails EXPECT_NEAR instead of dereferencing null.
double savedValue (const juce::XmlElement& xml, const char* id)
{
    const auto* child = paramChild (xml, id);
    return child != nullptr ? child->getDoubleAttribute ("value", -1.0e9) : -1.0e9;
}
} // namespace

TEST_F (HostedPluginTest, FiftyOneProgramsEndingWithInit)
{
    ASSERT_EQ (plugin->getNumPrograms(), 51);

    const std::pair<int, const char*> names[] = {
        { 0, "01 - The Placement" },
        { 1, "02 - Intimate Vocal" },
        { 5, "06 - Luminous Chamber Send" },
        { 20, "21 - Percussion Side Room" },
        { 36, "37 - Ensemble Room Only" },
        { 49, "50 - Tail Only Return" },
        { 50, "Init" },
    };

    for (const auto& [index, name] : names)
        EXPECT_EQ (plugin->getProgramName (index), name) << index;

    // A new instance starts on the last program, index 50. The parameter at index 21 reports that
    // program's name as its text.
    EXPECT_EQ (plugin->getCurrentProgram(), 50);
    EXPECT_EQ (plugin->getParameters()[21]->getCurrentValueAsText(), "Init");
}

// The program parameter is handled on the host's thread; what the plug-in holds after a program
// change shows in the state the host saves.
TEST_F (HostedPluginTest, ProgramChosenByTheHostSetsEveryParameter)
{
    // These are moved off their values first, so the checks below show each program writing over
    // them; program 20, for example, must bring listen and bypass back to 0.
    parameter ("listen").setValueNotifyingHost (1.0f);
    parameter ("bypass").setValueNotifyingHost (1.0f);
    parameter ("room").setValueNotifyingHost (1.0f);

    struct Expected { const char* id; double value; };

    const auto expectProgram = [this] (int program, std::initializer_list<Expected> values)
    {
        SCOPED_TRACE (testing::Message() << "program " << program);
        EXPECT_EQ (plugin->getCurrentProgram(), program);

        const auto xml = pluginXml (saveState (*plugin));
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getIntAttribute ("factoryProgram", -1), program);

        for (const auto& e : values)
            EXPECT_NEAR (savedValue (*xml, e.id), e.value, 1.0e-4 * std::max (1.0, std::abs (e.value))) << e.id;
    };

    plugin->setCurrentProgram (20);
    expectProgram (20, { { "pan", 0.22 }, { "room", 6.0 }, { "lowcut", 220.0 }, { "decay", 0.55 },
                         { "listen", 0.0 }, { "bypass", 0.0 }, { "routing", 0.0 }, { "output", -3.0 } });

    plugin->setCurrentProgram (5);
    expectProgram (5, { { "routing", 1.0 }, { "decay", 4.5 }, { "room", 24.0 }, { "pan", 0.0 },
                        { "damping", 4800.0 }, { "lowcut", 90.0 } });

    // Bypass is changed again so that Init, too, has to reset a value the host changed.
    parameter ("bypass").setValueNotifyingHost (1.0f);
    plugin->setCurrentProgram (50);

    // Init's expected values are whatever a newly created instance saves, not a fixed list, so the
    // check follows any change to the defaults.
    const auto fresh = PluginHost::get().createInstance();
    ASSERT_NE (fresh, nullptr);
    const auto defaults = pluginXml (saveState (*fresh));
    ASSERT_NE (defaults, nullptr);

    std::vector<Expected> defaultValues;

    for (auto* id : parameterIds)
        defaultValues.push_back ({ id, savedValue (*defaults, id) });

    EXPECT_EQ (plugin->getCurrentProgram(), 50);
    const auto xml = pluginXml (saveState (*plugin));
    ASSERT_NE (xml, nullptr);

    for (const auto& e : defaultValues)
        EXPECT_NEAR (savedValue (*xml, e.id), e.value, 1.0e-6 * std::max (1.0, std::abs (e.value))) << e.id;
}
