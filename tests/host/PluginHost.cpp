/*
 * Loads the built VST3 bundle through JUCE's plug-in format manager so tests can host it as a DAW
 * would. The constructed PluginHost becomes the one instance get() returns. descriptions() scans
 * the bundle once, and createInstance() builds plug-ins from the first description found.
 */
#include "PluginHost.h"

namespace
{
PluginHost* instance = nullptr;
}

PluginHost::PluginHost()
{
    formatManager.addFormat (new juce::VST3PluginFormat());
    instance = this;
}

PluginHost::~PluginHost()
{
    instance = nullptr;
}

PluginHost& PluginHost::get()
{
    jassert (instance != nullptr);
    return *instance;
}

juce::File PluginHost::bundle()
{
    const auto chosen = juce::SystemStats::getEnvironmentVariable ("NIVOLA_TEST_BUNDLE", {});
    return juce::File (chosen.isNotEmpty() ? chosen : juce::String (NIVOLA_VST3_BUNDLE));
}

const juce::OwnedArray<juce::PluginDescription>& PluginHost::descriptions()
{
    if (! scanned)
    {
        // Set before scanning, so a scan that finds nothing is not retried on later calls and the
        // list stays empty.
        scanned = true;

        for (auto* format : formatManager.getFormats())
            if (format->fileMightContainThisPluginType (bundle().getFullPathName()))
                format->findAllTypesForFile (found, bundle().getFullPathName());
    }

    return found;
}

std::unique_ptr<juce::AudioPluginInstance> PluginHost::createInstance (double sampleRate, int blockSize)
{
    if (descriptions().isEmpty())
        return nullptr;

    juce::String error;
    // Only the first description is used; with none, the call above has already returned nullptr.
    auto plugin = formatManager.createPluginInstance (*descriptions().getFirst(), sampleRate, blockSize, error);
    jassert (plugin != nullptr || error.isNotEmpty());
    return plugin;
}

juce::String hostIdFor (const juce::String& parameterId)
{
    // Clearing the top bit keeps the value in 31 bits, so a hash of 0x80000005 becomes 5, returned
    // as its decimal string.
    return juce::String ((juce::uint32) parameterId.hashCode() & 0x7fffffffu);
}

juce::AudioProcessorParameter* findHostedParameter (juce::AudioPluginInstance& plugin,
                                                    const juce::String& parameterId)
{
    const auto wanted = hostIdFor (parameterId);

    // Parameters that are not hosted parameters are skipped, since only those carry the wrapper's
    // ID string.
    for (auto* parameter : plugin.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            if (hosted->getParameterID() == wanted)
                return parameter;

    return nullptr;
}
