#pragma once

#include "NivolaProcessor.h"

#include <gtest/gtest.h>

#include <memory>

// Parameter state, timers and the generic editor need JUCE's message machinery, so every test
// that builds a processor holds the GUI initialiser for its lifetime.
class ProcessorTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    std::unique_ptr<NivolaProcessor> processor = std::make_unique<NivolaProcessor>();

    juce::RangedAudioParameter& parameter (const char* id) const
    {
        auto* p = processor->apvts.getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    float plainValue (const char* id) const
    {
        return processor->apvts.getRawParameterValue (id)->load();
    }

    void setPlainValue (const char* id, float value) const
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    }
};
