// The VST 3 edit controller of the plug-in: owns its own plug-in model, declares one host
// parameter per host-table entry plus the hidden ones, answers texts, units and the MIDI mapping,
// and reaches the processor only through messages and the host.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/DisplayDataStream.h"
#include "framework/GenericPlugin.h"
#include "hosts/vst3/sdk/Vst3EditController.h"

namespace hosts {

// A forward declaration is enough for the unique_ptr member, as long as the destructor is defined
// where the full type is visible.
class HostParameterTable;

// An editor view of the controller, told when the controller goes before it.
class Vst3ControllerView {
public:
    virtual void controllerGone() = 0;

protected:
    // Protected and not virtual, so a view cannot be deleted through this interface; its lifetime
    // stays with the reference count of its IPlugView side.
    ~Vst3ControllerView() = default;
};

// The SDK base holds the declared parameters, the two extra Vst interfaces serve host queries, and
// the Adapter base is where the owned model calls back. A change can therefore come from the host,
// from the model or from a processor message, and has to reach the other sides.
class Vst3PluginController : public Steinberg::Vst::EditController,
                             public Steinberg::Vst::IMidiMapping,
                             public Steinberg::Vst::IUnitInfo,
                             public framework::GenericPlugin::Adapter {
public:
    // The processor passes this id to setControllerClass, which is how a host finds the controller
    // that belongs to it. The two must stay in step.
    static const Steinberg::FUID kClassId;

    // Makes the editor view of a controller; installed by the window layer. Without one the
    // controller offers no view.
    using EditorFactory = Steinberg::IPlugView* (*)(Vst3PluginController* controller);
    // The factory is static and so shared by all controllers in the loaded module. It has to be
    // installed before a host asks for a view.
    static void setEditorFactory(EditorFactory factory);

    // A new controller as its IEditController interface, or null.
    static Steinberg::FUnknown* createInstance(void* context);

    Vst3PluginController();
    ~Vst3PluginController() override;

    // IMidiMapping and IUnitInfo are added by this class, so a host can reach them only if this
    // override hands them out.
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    // Several bases carry addRef and release; this sends them to the one count in EditController,
    // so that references taken through different interfaces keep the same object alive.
    VST3_REFCOUNT_METHODS(EditController)

    // IConnectionPoint
    Steinberg::tresult PLUGIN_API connect(Steinberg::Vst::IConnectionPoint* other) override;
    // Receiving end for what the processor sends: sample rate, channel count, display data and the
    // note that a new latency has been applied.
    Steinberg::tresult PLUGIN_API notify(Steinberg::Vst::IMessage* message) override;

    // IEditController
    Steinberg::tresult PLUGIN_API setComponentState(Steinberg::IBStream* state) override;
    // The controller's own state, which VST 3 keeps apart from the processor state that arrives
    // through setComponentState.
    Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* state) override;
    Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream* state) override;
    Steinberg::tresult PLUGIN_API getParamStringByValue(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value,
                                                        Steinberg::Vst::String128 string) override;
    Steinberg::tresult PLUGIN_API getParamValueByString(Steinberg::Vst::ParamID id, Steinberg::TChar* string,
                                                        Steinberg::Vst::ParamValue& value) override;
    // Hosts work in the normalized range 0 to 1. This and plainParamToNormalized have to remain
    // inverse to each other, or a value shown and typed back would move.
    Steinberg::Vst::ParamValue PLUGIN_API normalizedParamToPlain(Steinberg::Vst::ParamID id,
                                                                 Steinberg::Vst::ParamValue value) override;
    Steinberg::Vst::ParamValue PLUGIN_API plainParamToNormalized(Steinberg::Vst::ParamID id,
                                                                 Steinberg::Vst::ParamValue value) override;
    // Brings the controller's copy up to date. The sound follows the parameter queues that the
    // processor gets in its own process call, not this one.
    Steinberg::tresult PLUGIN_API setParamNormalized(Steinberg::Vst::ParamID id,
                                                     Steinberg::Vst::ParamValue value) override;
    Steinberg::IPlugView* PLUGIN_API createView(Steinberg::FIDString name) override;
    // IEditController2
    Steinberg::tresult PLUGIN_API setKnobMode(Steinberg::Vst::KnobMode mode) override;
    // With onlyCheck set, the host merely asks whether there is help to show, and nothing may
    // open.
    Steinberg::tresult PLUGIN_API openHelp(Steinberg::TBool onlyCheck) override;
    Steinberg::tresult PLUGIN_API openAboutBox(Steinberg::TBool onlyCheck) override;

    // IMidiMapping
    Steinberg::tresult PLUGIN_API getMidiControllerAssignment(Steinberg::int32 busIndex, Steinberg::int16 channel,
                                                              Steinberg::Vst::CtrlNumber number,
                                                              Steinberg::Vst::ParamID& id) override;
    // IUnitInfo
    Steinberg::int32 PLUGIN_API getUnitCount() override;
    Steinberg::tresult PLUGIN_API getUnitInfo(Steinberg::int32 unitIndex, Steinberg::Vst::UnitInfo& info) override;
    Steinberg::int32 PLUGIN_API getProgramListCount() override;
    Steinberg::tresult PLUGIN_API getProgramListInfo(Steinberg::int32 listIndex,
                                                     Steinberg::Vst::ProgramListInfo& info) override;
    Steinberg::tresult PLUGIN_API getProgramName(Steinberg::Vst::ProgramListID listId, Steinberg::int32 programIndex,
                                                 Steinberg::Vst::String128 name) override;
    Steinberg::tresult PLUGIN_API getProgramInfo(Steinberg::Vst::ProgramListID listId, Steinberg::int32 programIndex,
                                                 Steinberg::Vst::CString attributeId,
                                                 Steinberg::Vst::String128 attributeValue) override;
    Steinberg::tresult PLUGIN_API hasProgramPitchNames(Steinberg::Vst::ProgramListID listId,
                                                       Steinberg::int32 programIndex) override;
    Steinberg::tresult PLUGIN_API getProgramPitchName(Steinberg::Vst::ProgramListID listId,
                                                      Steinberg::int32 programIndex, Steinberg::int16 midiPitch,
                                                      Steinberg::Vst::String128 name) override;
    Steinberg::Vst::UnitID PLUGIN_API getSelectedUnit() override;
    Steinberg::tresult PLUGIN_API selectUnit(Steinberg::Vst::UnitID unitId) override;
    Steinberg::tresult PLUGIN_API getUnitByBus(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                               Steinberg::int32 busIndex, Steinberg::int32 channel,
                                               Steinberg::Vst::UnitID& unitId) override;
    Steinberg::tresult PLUGIN_API setUnitProgramData(Steinberg::int32 listOrUnitId, Steinberg::int32 programIndex,
                                                     Steinberg::IBStream* data) override;

    // GenericPlugin::Adapter
    void controllerMappingChanged() override;
    // The processor takes a new latency from a kLatencyChange message and replies with
    // kLatencyApplied once it is set, so getLatencySamples is up to date when that reply arrives.
    void latencyChanged() override;
    // The processor unpacks a kMidiMessage integer with the status in the lowest byte, then data1,
    // then data2; the packing has to match.
    void sendMidiMessage(uint8_t status, uint8_t data1, uint8_t data2) override;
    void parameterChanged(int32_t index, bool replace) override;
    void updateDisplay() override;
    // A kRealTimeRequest may carry level reset requests. The processor's kRealTimeData reply
    // starts with its channel count, followed by the display data.
    void exchangeDisplayData() override;

    // A model parameter moved in the plug-in (window or model): to the declared parameters and
    // the host.
    void notifyHost(int32_t index, float plain);
    // The processor drops a kReplace value that lies within kEpsilon of the last one, so a signal
    // is noticed only if the value really moves.
    void sendReplaceSignal();
    // Called by an editor view that goes away.
    void removeEditor(Steinberg::IPlugView* editor);

    // The controller keeps ownership of the model and the table; callers must not delete these
    // pointers or hold them beyond its life.
    framework::GenericPlugin* getModel() const { return model.get(); }
    HostParameterTable* getHostTable() const { return hostTable.get(); }
    const std::vector<Steinberg::IPlugView*>& getEditors() const { return editors; }

private:
    void createParameters();
    // The processor expects one 4-byte float per parameter, in index order, and ignores the block
    // once it has loaded a state.
    void sendDefaultParameterState();
    void sendPresetName();
    void sendControllerMapping();
    // The declared parameters of the given host indices take the table's stored values.
    void refreshDeclared(const std::vector<int32_t>& changed, bool report);

    // Plain pointers: a view has to be taken out through removeEditor before it is destroyed, or
    // the list would keep a dangling entry.
    std::vector<Steinberg::IPlugView*> editors;
    std::unique_ptr<HostParameterTable> hostTable;
    std::unique_ptr<framework::GenericPlugin> model;
    framework::DisplayDataStream displayStream;
    std::string displayBytes;
    framework::DisplayDataStream requestStream;
};

} // namespace hosts
