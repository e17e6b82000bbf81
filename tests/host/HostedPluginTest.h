#pragma once

#include "PluginHost.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

// The product's parameter IDs in the order hosts list them.
inline constexpr const char* parameterIds[] = {
    "depth", "room", "pan", "spread", "absorption", "early", "tail", "decay", "damping", "lowcut",
    "width", "lowfocus", "air", "protect", "motion", "levellock", "mix", "output",
    "routing", "listen", "bypass",
};

// One fresh plug-in instance per test, created from the scanned description.
class HostedPluginTest : public ::testing::Test
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> plugin = PluginHost::get().createInstance();

    void SetUp() override
    {
        ASSERT_NE (plugin, nullptr) << "could not load " << PluginHost::bundle().getFullPathName();
    }

    juce::AudioProcessorParameter& parameter (const juce::String& parameterId) const
    {
        auto* p = findHostedParameter (*plugin, parameterId);

        if (p == nullptr)
            throw std::runtime_error ("no host parameter for " + parameterId.toStdString());

        return *p;
    }
};
