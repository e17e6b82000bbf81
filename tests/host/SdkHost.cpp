#include "SdkHost.h"

#include <public.sdk/source/common/memorystream.h>
#include <public.sdk/source/vst/hosting/hostclasses.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <tuple>
#include <utility>

#ifdef _WIN32
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #define WIN32_LEAN_AND_MEAN
 #include <windows.h>
#else
 #include <dlfcn.h>
#endif

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace sdkhost
{
namespace
{
using Clock = std::chrono::steady_clock;

constexpr auto callLimit = std::chrono::seconds (1);

// A call stuck this long will not come back; the run stops so that it fails instead of hanging.
constexpr auto hangLimit = std::chrono::seconds (10);

class Watchdog
{
public:
    static Watchdog& get()
    {
        static Watchdog watchdog;
        return watchdog;
    }

    ~Watchdog()
    {
        {
            const std::scoped_lock hold { lock };
            stopping = true;
        }

        wake.notify_all();
        monitor.join();
    }

    size_t begin (const std::string& what)
    {
        const std::scoped_lock hold { lock };
        pending.emplace (next, Pending { what, Clock::now(), false });
        return next++;
    }

    void end (size_t token)
    {
        const std::scoped_lock hold { lock };
        pending.erase (token);
    }

private:
    struct Pending
    {
        std::string what;
        Clock::time_point start;
        bool reported;
    };

    std::mutex lock;
    std::condition_variable wake;
    std::map<size_t, Pending> pending;
    size_t next = 0;
    bool stopping = false;
    std::thread monitor { [this] { watch(); } };

    Watchdog() = default;

    void watch()
    {
        std::unique_lock hold { lock };

        while (! stopping)
        {
            wake.wait_for (hold, std::chrono::milliseconds (20));

            for (auto& [token, call] : pending)
                report (call, Clock::now() - call.start);
        }
    }

    static void report (Pending& call, Clock::duration waited)
    {
        if (! call.reported && waited > callLimit)
        {
            call.reported = true;
            ADD_FAILURE() << call.what << " did not return within a second: the plug-in waits on another thread";
        }

        if (waited > hangLimit)
        {
            std::fprintf (stderr, "%s has not returned after %d s; the run stops here\n",
                          call.what.c_str(), (int) std::chrono::duration_cast<std::chrono::seconds> (hangLimit).count());
            std::fflush (stderr);
            std::_Exit (EXIT_FAILURE);
        }
    }
};

FUnknown* hostContext()
{
    static const IPtr<HostApplication> context = owned (new HostApplication());
    return context.get();
}

std::string narrow (const String128 text)
{
    std::string result;

    for (size_t i = 0; i < 128 && text[i] != 0; ++i)
        result += text[i] < 0x80 ? (char) text[i] : '?';

    return result;
}

std::filesystem::path moduleBinary (const std::filesystem::path& bundle)
{
    if (! std::filesystem::is_directory (bundle))
        return bundle;

   #ifdef _WIN32
    return bundle / "Contents" / "x86_64-win" / bundle.filename();
   #else
    return bundle / "Contents" / "x86_64-linux" / (bundle.stem().string() + ".so");
   #endif
}

using FactoryFunction = IPluginFactory* (PLUGIN_API*)();

#ifdef _WIN32
using InitFunction = bool (*)();

void* openLibrary (const std::filesystem::path& binary)
{
    return LoadLibraryW (std::filesystem::path (binary).make_preferred().wstring().c_str());
}

void* symbol (void* library, const char* name)
{
    return reinterpret_cast<void*> (GetProcAddress (static_cast<HMODULE> (library), name));
}

bool enterModule (void* library)
{
    auto* init = reinterpret_cast<InitFunction> (symbol (library, "InitDll"));
    return init == nullptr || init();
}

void leaveModule (void* library)
{
    if (auto* exit = reinterpret_cast<InitFunction> (symbol (library, "ExitDll")))
        exit();

    FreeLibrary (static_cast<HMODULE> (library));
}
#else
using EntryFunction = bool (*)(void*);
using ExitFunction = bool (*)();

void* openLibrary (const std::filesystem::path& binary)
{
    return dlopen (binary.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* symbol (void* library, const char* name)
{
    return dlsym (library, name);
}

bool enterModule (void* library)
{
    auto* entry = reinterpret_cast<EntryFunction> (symbol (library, "ModuleEntry"));
    return entry != nullptr && entry (library);
}

void leaveModule (void* library)
{
    if (auto* exit = reinterpret_cast<ExitFunction> (symbol (library, "ModuleExit")))
        exit();

    dlclose (library);
}
#endif

std::unique_ptr<PluginModule>& loadedModule()
{
    static std::unique_ptr<PluginModule> module;
    return module;
}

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
    stream.write (const_cast<char*> (bytes.data()), (int32) bytes.size(), nullptr);
    stream.seek (0, IBStream::kIBSeekSet, nullptr);
}

void check (tresult result, const std::string& what)
{
    if (result != kResultOk)
        throw std::runtime_error (what + " returned " + std::to_string (result));
}
} // namespace

//==============================================================================
PluginModule::PluginModule (const std::string& bundle)
{
    const auto binary = moduleBinary (bundle);
    library = openLibrary (binary);

    if (library == nullptr)
        throw std::runtime_error ("could not open " + binary.string());

    if (! enterModule (library))
        throw std::runtime_error ("the module's entry function failed for " + binary.string());

    auto* getFactory = reinterpret_cast<FactoryFunction> (symbol (library, "GetPluginFactory"));

    if (getFactory == nullptr || (pluginFactory = owned (getFactory())) == nullptr)
        throw std::runtime_error (binary.string() + " gives no plug-in factory");
}

PluginModule::~PluginModule()
{
    pluginFactory = nullptr;
    leaveModule (library);
}

PluginModule& PluginModule::get()
{
    auto& module = loadedModule();

    if (module == nullptr)
        module.reset (new PluginModule (bundlePath()));

    return *module;
}

void PluginModule::unload()
{
    loadedModule().reset();
}

std::string PluginModule::bundlePath()
{
    if (const char* chosen = std::getenv ("NIVOLA_TEST_BUNDLE"); chosen != nullptr && *chosen != 0)
        return chosen;

    return NIVOLA_VST3_BUNDLE;
}

//==============================================================================
void callPlugin (const std::string& what, const std::function<void()>& call)
{
    auto& watchdog = Watchdog::get();
    const auto token = watchdog.begin (what);
    call();
    watchdog.end (token);
}

void dispatchHostMessages()
{
   #ifdef _WIN32
    MSG message;

    while (PeekMessageW (&message, nullptr, 0, 0, PM_REMOVE))
    {
        TranslateMessage (&message);
        DispatchMessageW (&message);
    }
   #endif
}

bool waitDispatching (const std::function<bool()>& done, std::chrono::milliseconds deadline)
{
    const auto end = Clock::now() + deadline;

    for (;;)
    {
        dispatchHostMessages();

        if (done())
            return true;

        if (Clock::now() > end)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
}

//==============================================================================
tresult PLUGIN_API EditRecorder::beginEdit (ParamID)
{
    return kResultOk;
}

tresult PLUGIN_API EditRecorder::performEdit (ParamID id, ParamValue valueNormalized)
{
    const std::scoped_lock hold { lock };
    edits.push_back ({ id, valueNormalized, std::this_thread::get_id() });
    return kResultOk;
}

tresult PLUGIN_API EditRecorder::endEdit (ParamID)
{
    return kResultOk;
}

tresult PLUGIN_API EditRecorder::restartComponent (int32)
{
    return kResultOk;
}

tresult PLUGIN_API EditRecorder::queryInterface (const TUID iid, void** obj)
{
    QUERY_INTERFACE (iid, obj, FUnknown::iid, IComponentHandler)
    QUERY_INTERFACE (iid, obj, IComponentHandler::iid, IComponentHandler)
    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API EditRecorder::addRef()
{
    return ++references;
}

uint32 PLUGIN_API EditRecorder::release()
{
    return --references;
}

std::vector<HeardEdit> EditRecorder::take()
{
    const std::scoped_lock hold { lock };
    return std::exchange (edits, {});
}

//==============================================================================
// A proxy between component and controller, as hosts that keep the two apart (Steinberg's
// reference host among them) place there: each side then sees only the proxy, and the two meet
// through the messages they send.
class ConnectionProxy final : public IConnectionPoint
{
public:
    explicit ConnectionProxy (IConnectionPoint* sourceToUse) : source (sourceToUse) {}

    tresult PLUGIN_API connect (IConnectionPoint* other) override
    {
        destination = other;
        return source->connect (this);
    }

    tresult PLUGIN_API disconnect (IConnectionPoint*) override
    {
        const auto result = source->disconnect (this);
        destination = nullptr;
        return result;
    }

    tresult PLUGIN_API notify (IMessage* message) override
    {
        return destination != nullptr ? destination->notify (message) : kResultFalse;
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        QUERY_INTERFACE (iid, obj, FUnknown::iid, IConnectionPoint)
        QUERY_INTERFACE (iid, obj, IConnectionPoint::iid, IConnectionPoint)
        *obj = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    IPtr<IConnectionPoint> source;
    IPtr<IConnectionPoint> destination;
};

//==============================================================================
void ParamValueQueue::reset (ParamID parameterId)
{
    id = parameterId;
    points.clear();
}

tresult PLUGIN_API ParamValueQueue::getPoint (int32 index, int32& sampleOffset, ParamValue& value)
{
    if (index < 0 || (size_t) index >= points.size())
        return kInvalidArgument;

    std::tie (sampleOffset, value) = points[(size_t) index];
    return kResultOk;
}

tresult PLUGIN_API ParamValueQueue::addPoint (int32 sampleOffset, ParamValue value, int32& index)
{
    if (points.size() == points.capacity())
        return kOutOfMemory;

    index = (int32) points.size();
    points.emplace_back (sampleOffset, value);
    return kResultOk;
}

tresult PLUGIN_API ParamValueQueue::queryInterface (const TUID iid, void** obj)
{
    QUERY_INTERFACE (iid, obj, FUnknown::iid, IParamValueQueue)
    QUERY_INTERFACE (iid, obj, IParamValueQueue::iid, IParamValueQueue)
    *obj = nullptr;
    return kNoInterface;
}

ParameterChanges::ParameterChanges (size_t maximumParameters)
{
    for (size_t i = 0; i < maximumParameters; ++i)
        queues.push_back (std::make_unique<ParamValueQueue>());
}

IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData (int32 index)
{
    return index >= 0 && (size_t) index < used ? queues[(size_t) index].get() : nullptr;
}

IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData (const ParamID& id, int32& index)
{
    for (size_t i = 0; i < used; ++i)
    {
        if (queues[i]->getParameterId() == id)
        {
            index = (int32) i;
            return queues[i].get();
        }
    }

    if (used == queues.size())
        return nullptr;

    queues[used]->reset (id);
    index = (int32) used;
    return queues[used++].get();
}

tresult PLUGIN_API ParameterChanges::queryInterface (const TUID iid, void** obj)
{
    QUERY_INTERFACE (iid, obj, FUnknown::iid, IParameterChanges)
    QUERY_INTERFACE (iid, obj, IParameterChanges::iid, IParameterChanges)
    *obj = nullptr;
    return kNoInterface;
}

//==============================================================================
SdkPlugin::SdkPlugin (IComponentHandler* handler, HandlerTiming timing)
{
    TUID classId;
    effectClassId (classId);
    component = createInstance<IComponent> (classId, "IComponent");
    check (callPlugin ("IComponent::initialize", [&] { return component->initialize (hostContext()); }),
           "IComponent::initialize");

    processor = FUnknownPtr<IAudioProcessor> (component);

    if (processor == nullptr)
        throw std::runtime_error ("the component is no IAudioProcessor");

    TUID controllerId;
    check (callPlugin ("IComponent::getControllerClassId", [&] { return component->getControllerClassId (controllerId); }),
           "IComponent::getControllerClassId");
    controller = createInstance<IEditController> (controllerId, "IEditController");
    check (callPlugin ("IEditController::initialize", [&] { return controller->initialize (hostContext()); }),
           "IEditController::initialize");

    if (timing == HandlerTiming::beforeConnecting)
        setHandler (handler);

    connect();

    MemoryStream stream;
    fill (stream, componentState());
    callPlugin ("IEditController::setComponentState", [&] { return controller->setComponentState (&stream); });

    if (timing == HandlerTiming::afterConnecting)
        setHandler (handler);
}

SdkPlugin::~SdkPlugin()
{
    if (processing)
    {
        callPlugin ("IAudioProcessor::setProcessing (false)", [&] { return processor->setProcessing (false); });
        callPlugin ("IComponent::setActive (false)", [&] { return component->setActive (false); });
    }

    disconnect();
    callPlugin ("IEditController::terminate", [&] { return controller->terminate(); });
    callPlugin ("IComponent::terminate", [&] { return component->terminate(); });
}

void SdkPlugin::setHandler (IComponentHandler* handler)
{
    if (handler != nullptr)
        callPlugin ("IEditController::setComponentHandler", [&] { return controller->setComponentHandler (handler); });
}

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

void SdkPlugin::disconnect()
{
    callPlugin ("IConnectionPoint::disconnect (component)", [&] { return componentSide->disconnect (nullptr); });
    callPlugin ("IConnectionPoint::disconnect (controller)", [&] { return controllerSide->disconnect (nullptr); });
}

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

ParameterInfo SdkPlugin::programParameter()
{
    for (const auto& info : parameters())
        if ((info.flags & ParameterInfo::kIsProgramChange) != 0)
            return info;

    throw std::runtime_error ("the controller has no program-change parameter");
}

std::string SdkPlugin::titleOf (ParamID id)
{
    for (const auto& info : parameters())
        if (info.id == id)
            return narrow (info.title);

    return "parameter " + std::to_string (id);
}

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
    return callPlugin ("IEditController::getParamNormalized", [&] { return controller->getParamNormalized (id); });
}

void SdkPlugin::setControllerValue (ParamID id, ParamValue value)
{
    callPlugin ("IEditController::setParamNormalized (" + titleOf (id) + ")",
                [&] { return controller->setParamNormalized (id, value); });
}

std::vector<char> SdkPlugin::componentState()
{
    MemoryStream stream;
    check (callPlugin ("IComponent::getState", [&] { return component->getState (&stream); }), "IComponent::getState");
    return { stream.getData(), stream.getData() + stream.getSize() };
}

void SdkPlugin::loadState (const std::vector<char>& state)
{
    MemoryStream stream;
    fill (stream, state);
    check (callPlugin ("IComponent::setState", [&] { return component->setState (&stream); }), "IComponent::setState");

    // JUCE's controller answers kNotImplemented, the SDK base class's answer, having read the state.
    stream.seek (0, IBStream::kIBSeekSet, nullptr);
    callPlugin ("IEditController::setComponentState", [&] { return controller->setComponentState (&stream); });
}

//==============================================================================
std::vector<std::vector<float>> SdkPlugin::activateMainBus (BusDirection direction)
{
    const auto buses = callPlugin ("IComponent::getBusCount", [&] { return component->getBusCount (kAudio, direction); });

    if (buses < 1)
        return {};

    BusInfo info {};
    check (callPlugin ("IComponent::getBusInfo", [&] { return component->getBusInfo (kAudio, direction, 0, info); }),
           "IComponent::getBusInfo");
    check (callPlugin ("IComponent::activateBus", [&] { return component->activateBus (kAudio, direction, 0, true); }),
           "IComponent::activateBus");

    return std::vector<std::vector<float>> ((size_t) info.channelCount, std::vector<float> (blockSize));
}

void SdkPlugin::startProcessing()
{
    ProcessSetup setup { kRealtime, kSample32, (int32) blockSize, 48000.0 };
    check (callPlugin ("IAudioProcessor::setupProcessing", [&] { return processor->setupProcessing (setup); }),
           "IAudioProcessor::setupProcessing");

    inputChannels = activateMainBus (kInput);
    outputChannels = activateMainBus (kOutput);

    check (callPlugin ("IComponent::setActive (true)", [&] { return component->setActive (true); }), "IComponent::setActive");
    processing = true;
    callPlugin ("IAudioProcessor::setProcessing (true)", [&] { return processor->setProcessing (true); });
}

void SdkPlugin::processSilentBlock (const std::vector<std::pair<ParamID, ParamValue>>& changes)
{
    inputChanges.clear();
    outputChanges.clear();

    for (const auto& [id, value] : changes)
    {
        int32 index = 0;

        if (auto* queue = inputChanges.addParameterData (id, index))
            queue->addPoint (0, value, index);
    }

    std::vector<float*> inputs, outputs;

    for (auto& channel : inputChannels)
    {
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
    data.numInputs = inputs.empty() ? 0 : 1;
    data.numOutputs = outputs.empty() ? 0 : 1;
    data.inputs = &inputBus;
    data.outputs = &outputBus;
    data.inputParameterChanges = &inputChanges;
    data.outputParameterChanges = &outputChanges;
    data.processContext = &context;

    check (callPlugin ("IAudioProcessor::process", [&] { return processor->process (data); }), "IAudioProcessor::process");

    for (int32 i = 0; i < outputChanges.getParameterCount(); ++i)
    {
        auto* queue = outputChanges.getParameterData (i);
        int32 offset = 0;
        ParamValue value = 0.0;

        if (queue->getPoint (queue->getPointCount() - 1, offset, value) == kResultOk)
            setControllerValue (queue->getParameterId(), value);
    }
}

//==============================================================================
ParamID hostParameterId (const std::string& parameterId)
{
    uint32 hash = 0;

    for (const auto c : parameterId)
        hash = 31u * hash + (uint32) (unsigned char) c;

    return hash & 0x7fffffffu;
}

namespace
{
std::string attribute (const std::string& tag, const char* name)
{
    const auto key = std::string (" ") + name + "=\"";
    const auto start = tag.find (key);

    if (start == std::string::npos)
        return {};

    const auto from = start + key.size();
    return tag.substr (from, tag.find ('"', from) - from);
}
} // namespace

std::map<std::string, double> savedPlainValues (const std::vector<char>& state)
{
    std::map<std::string, double> values;

    if (state.size() < 8 || std::memcmp (state.data(), "VC2!", 4) != 0)
        return values;

    uint32 length = 0;

    for (int i = 3; i >= 0; --i)
        length = (length << 8) | (uint8) state[4 + (size_t) i];

    const std::string text (state.data() + 8, std::min<size_t> (length, state.size() - 8));

    for (auto at = text.find ("<PARAM "); at != std::string::npos; at = text.find ("<PARAM ", at + 1))
    {
        const auto tag = text.substr (at, text.find ('>', at) - at);
        values[attribute (tag, "id")] = std::strtod (attribute (tag, "value").c_str(), nullptr);
    }

    return values;
}
} // namespace sdkhost
