#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace Steinberg::Vst
{
class IComponentHandler;
}

// A VST3 host's component handler, through which the processor tells the host, inside the host's
// own call, the values of a program the host selected off the plug-in's message thread.
class HostEditAnnouncer
{
public:
    HostEditAnnouncer() = default;
    ~HostEditAnnouncer();

    // Any thread that the wrapper hands the handler over on; null forgets it.
    void setHandler (Steinberg::FUnknown* handler);

    // Reports every parameter's current value as an edit, on the calling thread; does nothing
    // without a handler.
    void announceValues (const juce::AudioProcessor& processor) const;

private:
    std::atomic<Steinberg::Vst::IComponentHandler*> handler { nullptr };

    JUCE_DECLARE_NON_COPYABLE (HostEditAnnouncer)
};
