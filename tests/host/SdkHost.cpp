/*
 * Hosts the bundle straight through the VST3 SDK interfaces: it opens the binary with the platform
 * loader, enters the module and keeps its factory in a lazily created static for the whole run.
 * callPlugin registers each call with a watchdog thread that fails the test after a second and
 * ends the process after ten. EditRecorder collects performEdit calls, while ParamValueQueue and
 * ParameterChanges carry preallocated per-block points to the processor. The remaining helpers
 * recompute the wrapper's numeric parameter IDs and read plain values out of a saved state.
 */
#include "SdkHost.h"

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

// Tracks each call in progress under a token and checks them from its own monitor thread; the
// single instance is created on the first callPlugin.
class Watchdog
{
public:
    static Watchdog& get()
    {
        static Watchdog watchdog;
        return watchdog;
    }

    // The flag is set under the lock so watch() sees it; the monitor is then woken and joined
    // before the members it reads are destroyed.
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
        // Set once the one-second failure has been added, so a slow call is reported only once
        // however many checks see it.
        bool reported;
    };

    std::mutex lock;
    std::condition_variable wake;
    std::map<size_t, Pending> pending;
    size_t next = 0;
    bool stopping = false;
    // Declared last, so the thread starts only after the lock, condition variable, map and flag
    // above are initialised, since watch() uses them at once.
    std::thread monitor { [this] { watch(); } };

    Watchdog() = default;

    void watch()
    {
        std::unique_lock hold { lock };

        while (! stopping)
        {
            // Only the destructor wakes it early; otherwise it rechecks every pending call each 20
            // ms while holding the lock, so begin and end wait for a check to finish.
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
            // _Exit ends the process without running destructors or atexit handlers, which could
            // wait on the stuck call; stderr is flushed by hand for that reason.
            std::_Exit (EXIT_FAILURE);
        }
    }
};

std::filesystem::path moduleBinary (const std::filesystem::path& bundle)
{
    // A path that is not a directory is taken as the binary itself; on Linux a bundle directory
    // X.vst3 gives X.vst3/Contents/x86_64-linux/X.so.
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
    // A module without InitDll counts as entered, whereas the Linux path requires ModuleEntry.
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
    // RTLD_NOW resolves every symbol at open, so a missing dependency fails here; RTLD_LOCAL keeps
    // the module's symbols out of the global namespace.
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

    // owned() takes over the reference GetPluginFactory returns without adding one; a null factory
    // throws just as a missing symbol does.
    if (getFactory == nullptr || (pluginFactory = owned (getFactory())) == nullptr)
        throw std::runtime_error (binary.string() + " gives no plug-in factory");
}

PluginModule::~PluginModule()
{
    // The factory is released first because its code lives in the library; releasing it after
    // leaveModule would call into unloaded code.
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
    // Resetting the pointer runs the destructor, which exits and closes the module; a later get()
    // loads it anew.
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
        // Messages are dispatched before done() is first checked, so even a zero deadline gives
        // one dispatch and one check; false comes only once the deadline has passed with done()
        // still false.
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
    // Swaps the list out under the lock, so an edit arriving meanwhile lands in the next take()
    // instead of being lost.
    return std::exchange (edits, {});
}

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
    // A full reserved capacity rejects further points rather than growing the vector during
    // processing; with a capacity of 16, the seventeenth point fails.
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
    // A repeated ID gets its existing queue back: with room for two, adding A, B and A again
    // yields indices 0, 1 and 0, and a third distinct ID gets nullptr.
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
    // The value runs to the next quote; with no closing quote, npos minus the start makes substr
    // take the rest of the tag. A missing attribute gives an empty string.
    return tag.substr (from, tag.find ('"', from) - from);
}
} // namespace

std::map<std::string, double> savedPlainValues (const std::vector<char>& state)
{
    std::map<std::string, double> values;

    // Needs the four-byte marker plus a four-byte length; anything shorter or different gives an
    // empty map.
    if (state.size() < 8 || std::memcmp (state.data(), "VC2!", 4) != 0)
        return values;

    uint32 length = 0;

    for (int i = 3; i >= 0; --i)
        length = (length << 8) | (uint8) state[4 + (size_t) i];

    const std::string text (state.data() + 8, std::min<size_t> (length, state.size() - 8));

    for (auto at = text.find ("<PARAM "); at != std::string::npos; at = text.find ("<PARAM ", at + 1))
    {
        const auto tag = text.substr (at, text.find ('>', at) - at);
        // A repeated ID keeps the last tag's value; a missing value reads as 0 through strtod.
        values[attribute (tag, "id")] = std::strtod (attribute (tag, "value").c_str(), nullptr);
    }

    return values;
}
} // namespace sdkhost
