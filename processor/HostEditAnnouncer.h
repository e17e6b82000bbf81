#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace Steinberg::Vst
{
class IComponentHandler;
}

// A VST3 host's component handler, through which the processor tells the host the values it
// restored from a state. JUCE's wrapper does not report values restored from a state, and a host
// may still be about to apply the values of a program it selected just before the restore; the
// report after the restore is what comes last.
class HostEditAnnouncer
{
public:
    HostEditAnnouncer() = default;
    ~HostEditAnnouncer();

    // Any thread that the wrapper hands the handler over on; null forgets it.
    void setHandler (Steinberg::FUnknown* handler);

    // Reports every parameter's current value as an edit; does nothing without a handler.
    void announceValues (const juce::AudioProcessor& processor) const;

private:
    std::atomic<Steinberg::Vst::IComponentHandler*> handler { nullptr };

    JUCE_DECLARE_NON_COPYABLE (HostEditAnnouncer)
};
