/*
 * Hosts one instance of the module's audio effect through the VST 3 interfaces, so tests can drive
 * it the way a host does. The constructor takes the first class in the factory whose category is
 * the audio effect class. It creates and initialises the component, takes its IAudioProcessor, and
 * creates the controller from the component's controller class id. It then joins the two through a
 * pair of ConnectionProxy objects and hands the controller the component's state. Calls to
 * component, processor and controller go through callPlugin with a label, and check turns any
 * result but kResultOk into an exception. startProcessing must run before processSilentBlock, and
 * the destructor undoes it before disconnecting and terminating.
 */
#include "SdkPlugin.h"

#include <public.sdk/source/common/memorystream.h>
#include <public.sdk/source/vst/hosting/hostclasses.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace sdkhost
{
namespace
{
// One context for every instance, as in a host: JUCE's wrapper has it allocate the messages its
// controller sends the component through the proxies. The plug-in's factory keeps a reference until
// the module is unloaded, so the context is not counted down to deletion but lives as long as the
// program.
FUnknown* hostContext()
{
    // A function-local static: built on the first call, after which every call returns the same
    // address.
    static HostApplication context;
    return &context;
}

// Copies UTF-16 units up to the first zero, replacing any unit at or above 0x80 with '?'; for
// example "Gain é" becomes "Gain ?".
std::string narrow (const String128 text)
{
    std::string result;

    // The 128 bound stops at the end of the array when a title has no terminating zero.
    for (size_t i = 0; i < 128 && text[i] != 0; ++i)
        result += text[i] < 0x80 ? (char) text[i] : '?';

    return result;
}

// Asks the module's factory for the class under Interface::iid and wraps the pointer with owned,
// so the IPtr takes over the reference the factory handed out without adding one. A null pointer
// throws even when the factory reported success; the factory's result code itself is not checked.
template <typename Interface>
IPtr<Interface> createInstance (const TUID classId, const char* what)
{
    void* created = nullptr;
    callPlugin (std::string ("IPluginFactory::createInstance (") + what + ")",
                [&] { return PluginModule::get().factory().createInstance (classId, Interface::iid, &created); });

    if (created == nullptr)
        throw std::runtime_error (std::string ("the factory made no ") + what);

    return owned (static_cast<Interface*> (created));
}

// Copies the cid of the first class whose category equals kVstAudioEffectClass. Classes whose
// getClassInfo fails are skipped, and the function throws if no class matches.
void effectClassId (TUID classId)
{
    auto& factory = PluginModule::get().factory();

    for (int32 i = 0; i < factory.countClasses(); ++i)
    {
        PClassInfo info;

        if (factory.getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
        {
            std::memcpy (classId, info.cid, sizeof (TUID));
            return;
        }
    }

    throw std::runtime_error ("the factory lists no audio effect class");
}

// Leaves the stream holding the bytes, read from the start.
void fill (MemoryStream& stream, const std::vector<char>& bytes)
{
    // write takes a non-const buffer, hence the cast; the size is narrowed to int32.
    stream.write (const_cast<char*> (bytes.data()), (int32) bytes.size(), nullptr);
    // Writing leaves the position at the end, where a reader would find nothing, so the stream is
    // rewound.
    stream.seek (0, IBStream::kIBSeekSet, nullptr);
}

// Any other answer, kResultFalse and kNotImplemented included, becomes a runtime_error carrying
// the call's label and the numeric result.
void check (tresult result, const std::string& what)
{
    if (result != kResultOk)
        throw std::runtime_error (what + " returned " + std::to_string (result));
}
} // namespace

//==============================================================================
// A proxy between component and controller, as hosts that keep the two apart (Steinberg's
// reference host among them) place there: each side then sees only the proxy, and the two meet
// through the messages they send.
class ConnectionProxy final : public IConnectionPoint
{
public:
    // source is the plug-in's own connection point that this proxy stands in front of.
    explicit ConnectionProxy (IConnectionPoint* sourceToUse) : source (sourceToUse) {}

    // Remembers the other side as the target for messages, then connects the source to this proxy
    // rather than to the other side. The source therefore sends everything to the proxy, which
    // forwards it.
    tresult PLUGIN_API connect (IConnectionPoint* other) override
    {
        destination = other;
        return source->connect (this);
    }

    // The argument is ignored. The source is disconnected from the proxy first and the target
    // dropped after, so later notify calls get kResultFalse.
    tresult PLUGIN_API disconnect (IConnectionPoint*) override
    {
        const auto result = source->disconnect (this);
        destination = nullptr;
        return result;
    }

    // Passes each message on unchanged. Before connect or after disconnect there is no target and
    // the answer is kResultFalse.
    tresult PLUGIN_API notify (IMessage* message) override
    {
        return destination != nullptr ? destination->notify (message) : kResultFalse;
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        // QUERY_INTERFACE calls addRef on a match, which here changes nothing.
        QUERY_INTERFACE (iid, obj, FUnknown::iid, IConnectionPoint)
        QUERY_INTERFACE (iid, obj, IConnectionPoint::iid, IConnectionPoint)
        *obj = nullptr;
        return kNoInterface;
    }

    // Reference counting does nothing: SdkPlugin's unique_ptr alone decides when a proxy is
    // destroyed, so releases from the plug-in cannot delete it.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    // Both IPtrs hold references to the plug-in's connection points until the proxy is destroyed.
    IPtr<IConnectionPoint> source;
    IPtr<IConnectionPoint> destination;
};

//==============================================================================
SdkPlugin::SdkPlugin (IComponentHandler* handler, HandlerTiming timing)
{
    TUID classId;
    // Throws when the factory lists no audio effect, before anything is created.
    effectClassId (classId);
    component = createInstance<IComponent> (classId, "IComponent");
    check (callPlugin ("IComponent::initialize", [&] { return component->initialize (hostContext()); }),
           "IComponent::initialize");

    // FUnknownPtr queries the component and stays null if it does not implement IAudioProcessor.
    processor = FUnknownPtr<IAudioProcessor> (component);

    if (processor == nullptr)
        throw std::runtime_error ("the component is no IAudioProcessor");

    TUID controllerId;
    // The component names the class of its controller; that id is what the factory is then asked
    // for.
    check (callPlugin ("IComponent::getControllerClassId", [&] { return component->getControllerClassId (controllerId); }),
           "IComponent::getControllerClassId");
    controller = createInstance<IEditController> (controllerId, "IEditController");
    check (callPlugin ("IEditController::initialize", [&] { return controller->initialize (hostContext()); }),
           "IEditController::initialize");

    // With beforeConnecting the handler is in place while the two sides connect and the state is
    // handed over.
    if (timing == HandlerTiming::beforeConnecting)
        setHandler (handler);

    connect();

    MemoryStream stream;
    fill (stream, componentState());
    // componentState throws if getState fails. The controller's answer is not checked, since
    // loadState notes that a controller may answer kNotImplemented after reading the state.
    callPlugin ("IEditController::setComponentState", [&] { return controller->setComponentState (&stream); });

    // With afterConnecting the handler arrives only once the controller already has the
    // component's state.
    if (timing == HandlerTiming::afterConnecting)
        setHandler (handler);
}

SdkPlugin::~SdkPlugin()
{
    // processing is set only once setActive (true) succeeded, so teardown runs in reverse order:
    // processing off, then deactivate.
    if (processing)
    {
        callPlugin ("IAudioProcessor::setProcessing (false)", [&] { return processor->setProcessing (false); });
        callPlugin ("IComponent::setActive (false)", [&] { return component->setActive (false); });
    }

    // The proxies are disconnected before either side terminates; results are ignored during
    // teardown.
    disconnect();
    callPlugin ("IEditController::terminate", [&] { return controller->terminate(); });
    callPlugin ("IComponent::terminate", [&] { return component->terminate(); });
}

// A null handler calls nothing, leaving the controller without one.
void SdkPlugin::setHandler (IComponentHandler* handler)
{
    if (handler != nullptr)
        callPlugin ("IEditController::setComponentHandler", [&] { return controller->setComponentHandler (handler); });
}

// Each proxy wraps one side and is connected to the other side's real point. The component then
// sends to componentSide, which forwards to the controller, and the controller reaches the
// component through controllerSide. The connect results are not checked.
void SdkPlugin::connect()
{
    const FUnknownPtr<IConnectionPoint> componentPoint (component), controllerPoint (controller);

    if (componentPoint == nullptr || controllerPoint == nullptr)
        throw std::runtime_error ("component and controller are not both IConnectionPoints");

    componentSide = std::make_unique<ConnectionProxy> (componentPoint);
    controllerSide = std::make_unique<ConnectionProxy> (controllerPoint);
    callPlugin ("IConnectionPoint::connect (component)", [&] { return componentSide->connect (controllerPoint); });
    callPlugin ("IConnectionPoint::connect (controller)", [&] { return controllerSide->connect (componentPoint); });
}

// Each proxy ignores the null argument and disconnects its own source.
void SdkPlugin::disconnect()
{
    callPlugin ("IConnectionPoint::disconnect (component)", [&] { return componentSide->disconnect (nullptr); });
    callPlugin ("IConnectionPoint::disconnect (controller)", [&] { return controllerSide->disconnect (nullptr); });
}

// Queries the count, then each index in order, into a zero-initialised ParameterInfo. A failing
// getParameterInfo throws, and a count of zero or less gives an empty list. Each call asks the
// controller afresh.
std::vector<ParameterInfo> SdkPlugin::parameters()
{
    std::vector<ParameterInfo> result;
    const auto count = callPlugin ("IEditController::getParameterCount", [&] { return controller->getParameterCount(); });

    for (int32 i = 0; i < count; ++i)
    {
        ParameterInfo info {};
        check (callPlugin ("IEditController::getParameterInfo", [&] { return controller->getParameterInfo (i, info); }),
               "IEditController::getParameterInfo");
        result.push_back (info);
    }

    return result;
}

// Returns the first match in the controller's index order.
ParameterInfo SdkPlugin::programParameter()
{
    for (const auto& info : parameters())
        if ((info.flags & ParameterInfo::kIsProgramChange) != 0)
            return info;

    throw std::runtime_error ("the controller has no program-change parameter");
}

// Falls back to a generated name, for example "parameter 7" for id 7, when no parameter has the
// id.
std::string SdkPlugin::titleOf (ParamID id)
{
    for (const auto& info : parameters())
        if (info.id == id)
            return narrow (info.title);

    return "parameter " + std::to_string (id);
}

// Keyed by id, so a repeated id keeps the value of the last entry read.
std::map<ParamID, ParamValue> SdkPlugin::controllerValues()
{
    std::map<ParamID, ParamValue> values;

    for (const auto& info : parameters())
        if ((info.flags & ParameterInfo::kIsProgramChange) == 0)
            values[info.id] = controllerValue (info.id);

    return values;
}

ParamValue SdkPlugin::controllerValue (ParamID id)
{
    // getParamNormalized returns the value itself, with no result code to check.
    return callPlugin ("IEditController::getParamNormalized", [&] { return controller->getParamNormalized (id); });
}

void SdkPlugin::setControllerValue (ParamID id, ParamValue value)
{
    // titleOf lists every parameter to build the label, so each set queries the whole list once.
    // The setParamNormalized result is not checked.
    callPlugin ("IEditController::setParamNormalized (" + titleOf (id) + ")",
                [&] { return controller->setParamNormalized (id, value); });
}

std::vector<char> SdkPlugin::componentState()
{
    MemoryStream stream;
    check (callPlugin ("IComponent::getState", [&] { return component->getState (&stream); }), "IComponent::getState");
    // Copies exactly the bytes getState wrote, from the start of the stream's memory.
    return { stream.getData(), stream.getData() + stream.getSize() };
}

void SdkPlugin::loadState (const std::vector<char>& state)
{
    MemoryStream stream;
    fill (stream, state);
    // Both calls read the same bytes from the start. The rewind below is needed because setState
    // leaves the position wherever it stopped reading.
    check (callPlugin ("IComponent::setState", [&] { return component->setState (&stream); }), "IComponent::setState");

    // JUCE's controller answers kNotImplemented, the SDK base class's answer, having read the state.
    stream.seek (0, IBStream::kIBSeekSet, nullptr);
    callPlugin ("IEditController::setComponentState", [&] { return controller->setComponentState (&stream); });
}

//==============================================================================
std::vector<std::vector<float>> SdkPlugin::activateMainBus (BusDirection direction)
{
    // With no audio bus in this direction nothing is activated and no buffers are returned.
    // Otherwise bus 0 is activated and gets channelCount buffers of blockSize zeros; a stereo bus,
    // for example, gets two vectors of 512 floats.
    const auto buses = callPlugin ("IComponent::getBusCount", [&] { return component->getBusCount (kAudio, direction); });

    if (buses < 1)
        return {};

    BusInfo info {};
    check (callPlugin ("IComponent::getBusInfo", [&] { return component->getBusInfo (kAudio, direction, 0, info); }),
           "IComponent::getBusInfo");
    check (callPlugin ("IComponent::activateBus", [&] { return component->activateBus (kAudio, direction, 0, true); }),
           "IComponent::activateBus");

    // The buffers are sized once here; each block only passes their data pointers to the plug-in.
    return std::vector<std::vector<float>> ((size_t) info.channelCount, std::vector<float> (blockSize));
}

void SdkPlugin::startProcessing()
{
    // Realtime mode, 32-bit samples, at most blockSize samples per block, 48 kHz.
    ProcessSetup setup { kRealtime, kSample32, (int32) blockSize, 48000.0 };
    check (callPlugin ("IAudioProcessor::setupProcessing", [&] { return processor->setupProcessing (setup); }),
           "IAudioProcessor::setupProcessing");

    // Buses are activated after setupProcessing and before setActive (true).
    inputChannels = activateMainBus (kInput);
    outputChannels = activateMainBus (kOutput);

    check (callPlugin ("IComponent::setActive (true)", [&] { return component->setActive (true); }), "IComponent::setActive");
    // Set once the component is active, so the destructor switches processing off and deactivates
    // even if setProcessing (true) fails. That result is not checked.
    processing = true;
    callPlugin ("IAudioProcessor::setProcessing (true)", [&] { return processor->setProcessing (true); });
}

void SdkPlugin::processSilentBlock (const std::vector<std::pair<ParamID, ParamValue>>& changes)
{
    // Both lists are emptied so that no change from the previous block is sent again or read
    // again.
    inputChanges.clear();
    outputChanges.clear();

    for (const auto& [id, value] : changes)
    {
        int32 index = 0;

        // Each change becomes a point at sample offset 0. If no queue is returned, that change is
        // dropped.
        if (auto* queue = inputChanges.addParameterData (id, index))
            queue->addPoint (0, value, index);
    }

    std::vector<float*> inputs, outputs;

    for (auto& channel : inputChannels)
    {
        // The input is zeroed every block, so the plug-in reads silence whatever the previous call
        // left in these buffers.
        std::fill (channel.begin(), channel.end(), 0.0f);
        inputs.push_back (channel.data());
    }

    for (auto& channel : outputChannels)
        outputs.push_back (channel.data());

    AudioBusBuffers inputBus {}, outputBus {};
    inputBus.numChannels = (int32) inputs.size();
    inputBus.channelBuffers32 = inputs.data();
    outputBus.numChannels = (int32) outputs.size();
    outputBus.channelBuffers32 = outputs.data();

    // The transport stands still: audio runs, nothing plays.
    ProcessContext context {};
    context.sampleRate = 48000.0;

    ProcessData data;
    data.processMode = kRealtime;
    data.symbolicSampleSize = kSample32;
    data.numSamples = (int32) blockSize;
    // A bus with no channels, or no bus at all, is reported as no bus.
    data.numInputs = inputs.empty() ? 0 : 1;
    data.numOutputs = outputs.empty() ? 0 : 1;
    data.inputs = &inputBus;
    data.outputs = &outputBus;
    data.inputParameterChanges = &inputChanges;
    data.outputParameterChanges = &outputChanges;
    data.processContext = &context;

    check (callPlugin ("IAudioProcessor::process", [&] { return processor->process (data); }), "IAudioProcessor::process");

    // Only the last point of each output queue goes to the controller, the value the block ended
    // on. If getPoint fails, the controller is left as it was.
    for (int32 i = 0; i < outputChanges.getParameterCount(); ++i)
    {
        auto* queue = outputChanges.getParameterData (i);
        int32 offset = 0;
        ParamValue value = 0.0;

        if (queue->getPoint (queue->getPointCount() - 1, offset, value) == kResultOk)
            setControllerValue (queue->getParameterId(), value);
    }
}
} // namespace sdkhost
