#include "HostedPluginTest.h"
#include "HostedState.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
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
            case Step::selectProgram:  plugin->setCurrentProgram (programIndex); break;
            case Step::selectOtherProgram: plugin->setCurrentProgram (otherProgramIndex); break;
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

        plugin = PluginHost::get().createInstance();
        ASSERT_NE (plugin, nullptr);
        plugin->prepareToPlay (48000.0, 256);

        for (auto step : order.steps)
            perform (step, project);

        runBlocks (*plugin, cycles);

        const auto held = heldPluginXml (*plugin);
        ASSERT_NE (held, nullptr);

        for (const auto& [id, value] : expectedAfter (order.steps))
        {
            const auto* child = paramChild (*held, id);
            ASSERT_NE (child, nullptr) << id;
            EXPECT_NEAR (child->getDoubleAttribute ("value"), value, 1.0e-5 * std::max (1.0, value)) << id;
        }

        plugin->releaseResources();
    }
}
