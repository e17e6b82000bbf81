#pragma once

#include "SdkHost.h"

namespace sdkhost
{
class ConnectionProxy;

enum class HandlerTiming
{
    beforeConnecting,
    afterConnecting,
};

// One instance of the bundle's effect, set up the way the SDK describes: component and controller
// initialised with the host's context and connected, the component's state handed to the
// controller, the component handler set before or after connecting.
class SdkPlugin
{
public:
    // A null handler leaves the controller without one.
    SdkPlugin (Steinberg::Vst::IComponentHandler* handler, HandlerTiming timing);
    ~SdkPlugin();

    std::vector<Steinberg::Vst::ParameterInfo> parameters();
    Steinberg::Vst::ParameterInfo programParameter();
    std::string titleOf (ParamID id);

    // The controller's values of every parameter but the program.
    std::map<ParamID, ParamValue> controllerValues();

    ParamValue controllerValue (ParamID id);
    void setControllerValue (ParamID id, ParamValue value);

    std::vector<char> componentState();

    // The SDK's way of restoring: the component first, then the controller from the same bytes.
    void loadState (const std::vector<char>& state);

    // 48 kHz, blocks of 512, main buses active, processing on.
    void startProcessing();

    // One block of silence with the given changes as its input; the block's output changes go to
    // the controller.
    void processSilentBlock (const std::vector<std::pair<ParamID, ParamValue>>& changes);

private:
    static constexpr size_t blockSize = 512;

    // Declared first so that they outlive the plug-in's references to them.
    std::unique_ptr<ConnectionProxy> componentSide, controllerSide;

    Steinberg::IPtr<Steinberg::Vst::IComponent> component;
    Steinberg::IPtr<Steinberg::Vst::IAudioProcessor> processor;
    Steinberg::IPtr<Steinberg::Vst::IEditController> controller;
    Steinberg::IPtr<Steinberg::Vst::IConnectionPoint> componentConnection, controllerConnection;
    bool processing = false;

    std::vector<std::vector<float>> inputChannels, outputChannels;
    ParameterChanges inputChanges { 64 }, outputChanges { 64 };

    void connect();
    void disconnect();
    void setHandler (Steinberg::Vst::IComponentHandler* handler);
    std::vector<std::vector<float>> activateMainBus (Steinberg::Vst::BusDirection direction);
};
} // namespace sdkhost
