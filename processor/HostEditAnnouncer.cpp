#include "HostEditAnnouncer.h"

// The SDK's headers are not written for this project's warning set.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wzero-as-null-pointer-constant", "-Wsign-conversion",
                                     "-Wpedantic", "-Wcast-align", "-Wredundant-decls", "-Wswitch-enum",
                                     "-Wunused-parameter", "-Wnon-virtual-dtor", "-Woverloaded-virtual")
#include <pluginterfaces/vst/ivsteditcontroller.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

namespace
{
// The interface ID of IComponentHandler, written out as pluginterfaces/vst/ivsteditcontroller.h
// declares it in the VST3 SDK that JUCE 7.0.5 bundles: the SDK's own constant is defined only in
// the VST3 wrapper, which the standalone program does not link.
const Steinberg::TUID componentHandlerId = INLINE_UID (0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);

// The parameter ID a VST3 host knows: JUCE's wrapper hashes the parameter's ID and clears the top
// bit, which some hosts reserve. Mirrors JuceAudioProcessor::generateVSTParamIDForParam in
// juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp of JUCE 7.0.5, with
// JUCE_USE_STUDIO_ONE_COMPATIBLE_PARAMETERS at its default of 1.
Steinberg::Vst::ParamID hostParameterId (const juce::String& parameterId)
{
    return (Steinberg::Vst::ParamID) parameterId.hashCode() & 0x7fffffffu;
}
} // namespace

HostEditAnnouncer::~HostEditAnnouncer()
{
    setHandler (nullptr);
}

void HostEditAnnouncer::setHandler (Steinberg::FUnknown* newHandler)
{
    Steinberg::Vst::IComponentHandler* queried = nullptr;

    if (newHandler != nullptr
        && newHandler->queryInterface (componentHandlerId, reinterpret_cast<void**> (&queried)) != Steinberg::kResultOk)
        queried = nullptr;

    if (auto* previous = handler.exchange (queried))
        previous->release();
}

void HostEditAnnouncer::announceValues (const juce::AudioProcessor& processor) const
{
    auto* host = handler.load();

    if (host == nullptr)
        return;

    for (auto* parameter : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            host->performEdit (hostParameterId (withId->paramID), parameter->getValue());
}
