#pragma once

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/base/smartpointer.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

// A host that follows the VST3 SDK's rules and nothing more, as Steinberg's reference host does:
// it echoes no performEdit back with setParamNormalized, hands parameter changes to the processor
// only through process(), and takes the processor's output changes to the controller.
namespace sdkhost
{
using Steinberg::Vst::ParamID;
using Steinberg::Vst::ParamValue;

//==============================================================================
// The bundle's module, entered once for the whole run and left after the last test.
class PluginModule
{
public:
    ~PluginModule();

    // Loads the module on first use; throws when it cannot be loaded.
    static PluginModule& get();
    static void unload();

    // The bundle the build made, unless NIVOLA_TEST_BUNDLE names another one.
    static std::string bundlePath();

    Steinberg::IPluginFactory& factory() const noexcept { return *pluginFactory; }

private:
    explicit PluginModule (const std::string& bundle);

    void* library = nullptr;
    Steinberg::IPtr<Steinberg::IPluginFactory> pluginFactory;
};

//==============================================================================
// Runs one call into the plug-in and fails the running test when it has not returned within a
// second: a plug-in that waits on another thread deadlocks any host holding that thread.
void callPlugin (const std::string& what, const std::function<void()>& call);

template <typename Call, typename Result = std::invoke_result_t<Call>>
auto callPlugin (const std::string& what, Call&& call) -> std::enable_if_t<! std::is_void_v<Result>, Result>
{
    Result result {};
    callPlugin (what, std::function<void()> { [&] { result = call(); } });
    return result;
}

// Runs the window messages queued for this thread. On Windows the plug-in's message thread is the
// host thread that created its instances, and what it posts to itself runs only while that thread
// dispatches; elsewhere the plug-in runs a message thread of its own and this does nothing.
void dispatchHostMessages();

// Dispatches messages until done() holds or the deadline passes; returns whether done() held.
bool waitDispatching (const std::function<bool()>& done, std::chrono::milliseconds deadline);

//==============================================================================
struct HeardEdit
{
    ParamID id;
    ParamValue value;
    std::thread::id thread;
};

// The host's component handler: it keeps what the controller announces and changes nothing in
// return. It lives longer than every plug-in it is handed to, so its count only guards misuse.
class EditRecorder final : public Steinberg::Vst::IComponentHandler
{
public:
    Steinberg::tresult PLUGIN_API beginEdit (ParamID) override;
    Steinberg::tresult PLUGIN_API performEdit (ParamID id, ParamValue valueNormalized) override;
    Steinberg::tresult PLUGIN_API endEdit (ParamID) override;
    Steinberg::tresult PLUGIN_API restartComponent (Steinberg::int32) override;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

    std::vector<HeardEdit> take();

private:
    std::mutex lock;
    std::vector<HeardEdit> edits;
    std::atomic<Steinberg::uint32> references { 1 };
};

//==============================================================================
// One parameter's points in one block, with room reserved before processing starts.
class ParamValueQueue final : public Steinberg::Vst::IParamValueQueue
{
public:
    ParamValueQueue() { points.reserve (16); }

    void reset (ParamID parameterId);

    ParamID PLUGIN_API getParameterId() override { return id; }
    Steinberg::int32 PLUGIN_API getPointCount() override { return (Steinberg::int32) points.size(); }
    Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 index, Steinberg::int32& sampleOffset, ParamValue& value) override;
    Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32 sampleOffset, ParamValue value, Steinberg::int32& index) override;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    ParamID id = 0;
    std::vector<std::pair<Steinberg::int32, ParamValue>> points;
};

class ParameterChanges final : public Steinberg::Vst::IParameterChanges
{
public:
    explicit ParameterChanges (size_t maximumParameters);

    void clear() noexcept { used = 0; }

    Steinberg::int32 PLUGIN_API getParameterCount() override { return (Steinberg::int32) used; }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const ParamID& id, Steinberg::int32& index) override;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    std::vector<std::unique_ptr<ParamValueQueue>> queues;
    size_t used = 0;
};

//==============================================================================
// The parameter ID the plug-in's wrapper gives the host for a parameter ID string: the string's
// 31-based hash as JUCE 7.0.5's String::hashCode computes it, top bit cleared.
ParamID hostParameterId (const std::string& parameterId);

// The plain values a component state saves for each parameter ID string, read from the
// `<PARAM id=".." value=".."/>` children of the XML behind the "VC2!" header; empty when the
// state holds no such block.
std::map<std::string, double> savedPlainValues (const std::vector<char>& state);
} // namespace sdkhost
