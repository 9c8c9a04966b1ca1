/*
 * Runs the editing half of a VST 3 instance: it owns a plug-in model and a table of host entries,
 * and mirrors the table in the parameters declared to the host. setParamNormalized writes host
 * values to the table, while setComponentState loads the model and refreshes the table from it.
 * Changes made in the model arrive as adapter callbacks and leave through performEdit, and connect
 * and notify exchange messages with the processor. Table entries are declared before the hidden
 * parameters, so an entry's number is both its parameter ID and its index.
 */
#include "hosts/vst3/Vst3PluginController.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <sstream>

#include "framework/PluginFactory.h"
#include "foundation/BinaryDataReader.h"
#include "foundation/BinaryDataWriter.h"
#include "framework/ControllerMapping.h"
#include "framework/GenericParameterOwner.h"
#include "framework/PluginParameter.h"
#include "hosts/HostParameterTable.h"
#include "hosts/vst3/Vst3Messages.h"

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace framework;

namespace hosts {

const FUID Vst3PluginController::kClassId(0x6F2B8C17, 0xD4A34091, 0xB7E25C3A, 0x1F9E0D84);

namespace {
// Shared by all controllers in the module; createView returns no view while it is null.
Vst3PluginController::EditorFactory editorFactory = nullptr;

constexpr int32 kTextUnits = 128;

const char* hiddenTitle(std::uint32_t n)
{
    switch (n) {
    case Vst3Hidden::kHostBypass: return "Host Bypass";
    case Vst3Hidden::kNotification:
    case Vst3Hidden::kReplace: return "Internal";
    case Vst3Hidden::kPitchBend: return "Pitch Bend";
    case Vst3Hidden::kChannelPressure: return "Channel Pressure";
    default: return "MIDI CC";
    }
}

// The low byte of each unit, up to the terminator, at most 128 units.
std::string narrow(const TChar* text)
{
    std::string out;
    if (text == nullptr) return out;
    for (int32 i = 0; i < kTextUnits && text[i] != 0; ++i) out.push_back(static_cast<char>(text[i] & 0xFF));
    return out;
}
}  // namespace

void Vst3PluginController::setEditorFactory(EditorFactory factory)
{
    editorFactory = factory;
}

FUnknown* Vst3PluginController::createInstance(void*)
{
    try {
        auto* c = new Vst3PluginController();
        // The constructor cannot return a failure, so a missing model is found here and the object
        // is released. Methods such as connect use the model without a check and rely on this.
        if (c->getModel() != nullptr) return static_cast<IEditController*>(c);
        c->release();
    } catch (const std::bad_alloc&) {
    }
    return nullptr;
}

Vst3PluginController::Vst3PluginController()
{
    model.reset(createPlugin(2));
    if (!model) return;
    model->setAdapter(this);
    // The table has to be built and its alias names assigned before createParameters reads its
    // entries.
    hostTable = std::make_unique<HostParameterTable>(model.get());
    hostTable->build();
    hostTable->assignAliasNames();
    createParameters();
}

Vst3PluginController::~Vst3PluginController()
{
    // Open views close their windows (they show this model) and no longer call back.
    std::vector<IPlugView*> open;
    // Emptying the member first keeps the list being walked intact if a view calls removeEditor
    // while it shuts down.
    open.swap(editors);
    for (IPlugView* view : open)
        if (auto* v = dynamic_cast<Vst3ControllerView*>(view)) v->controllerGone();
    if (model) model->setAdapter(nullptr);
    // The table was made from a pointer to the model, so it goes first.
    hostTable.reset();
    model.reset();
}

void Vst3PluginController::createParameters()
{
    const int32_t count = hostTable->getEntryCount();
    // The order of declaration matters: refreshDeclared and notifyHost look parameters up by index
    // e. Declaring anything before this loop would shift the index away from the entry number.
    for (int32_t e = 0; e < count; ++e) {
        ParameterInfo info {};
        info.id = static_cast<ParamID>(e);
        widenText(info.title, kTextUnits, hostTable->getEntryName(e).c_str());
        info.stepCount = hostTable->getEntryStepCount(e);
        info.defaultNormalizedValue = hostTable->getEntryDefaultValue(e);
        const AbstractPluginParameter* p = model->getParameter(static_cast<int32_t>(hostTable->getEntry(e).parameter));
        // The unit is the group number of the parameter's owner, the same number that getUnitInfo
        // gives out as unit ID.
        info.unitId = p != nullptr && p->getOwner() != nullptr ? p->getOwner()->getParameterGroup() : kRootUnitId;
        info.flags = p != nullptr && p->isAutomatable() ? ParameterInfo::kCanAutomate : 0;
        // Stepped parameters are lists of choices; continuous ones are not.
        if (info.stepCount > 0) info.flags |= ParameterInfo::kIsList;
        if (Parameter* declared = parameters.addParameter(info)) declared->setNormalized(hostTable->getStoredValue(e));
    }
    // Only the bypass gets flags and a step count here; the others carry signals and MIDI and are
    // not marked for automation.
    for (std::uint32_t n = 0; n < Vst3Hidden::kCount; ++n) {
        ParameterInfo info {};
        info.id = Vst3Hidden::kBase + n;
        widenText(info.title, kTextUnits, hiddenTitle(n));
        info.unitId = kRootUnitId;
        info.defaultNormalizedValue = 0.0;
        if (n == Vst3Hidden::kHostBypass) {
            info.stepCount = 1;
            info.flags = ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass;
        }
        parameters.addParameter(info);
    }
}

tresult PLUGIN_API Vst3PluginController::queryInterface(const TUID iid, void** obj)
{
    if (obj == nullptr) return kInvalidArgument;
    if (queryAs<IMidiMapping>(this, iid, obj) || queryAs<IUnitInfo>(this, iid, obj)) return kResultOk;
    return EditController::queryInterface(iid, obj);
}

//------------------------------------------------------------------------ connection and messages

tresult PLUGIN_API Vst3PluginController::connect(IConnectionPoint* other)
{
    if (other == nullptr) return kInvalidArgument;
    if (isConnected()) return kResultFalse;
    // The base call comes first because the send helpers do nothing while isConnected is false.
    const tresult result = EditController::connect(other);
    if (result != kResultOk) return result;
    sendDefaultParameterState();
    sendPresetName();
    sendControllerMapping();
    // The 0 carries no information; notify takes the rate when it comes back as kSampleRate.
    sendIntMessage(this, Vst3Message::kSampleRateRequest, 0);
    return kResultOk;
}

void Vst3PluginController::sendDefaultParameterState()
{
    std::vector<float> values;
    model->getParameterList().getValues(values);
    // The floats go out as they lie in memory, 4 bytes each, so 10 values make 40 bytes.
    sendBinaryMessage(this, Vst3Message::kDefaultParameterState, values.data(),
                      static_cast<std::uint32_t>(values.size() * sizeof(float)));
}

void Vst3PluginController::sendPresetName()
{
    const std::string name = model->getCurrentPreset() ? model->getCurrentPreset()->name.get() : std::string();
    sendBinaryMessage(this, Vst3Message::kPresetName, name.data(), static_cast<std::uint32_t>(name.size()));
}

void Vst3PluginController::sendControllerMapping()
{
    ControllerMapping* map = GenericPlugin::getControllerMapping();
    if (map == nullptr) return;
    std::stringstream block(std::ios::in | std::ios::out | std::ios::binary);
    BinaryDataWriter writer(&block);
    map->writeBlock(writer);
    const std::string bytes = block.str();
    sendBinaryMessage(this, Vst3Message::kControllerMapping, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

tresult PLUGIN_API Vst3PluginController::notify(IMessage* message)
{
    using namespace Vst3Message;
    if (message == nullptr) return kInvalidArgument;
    std::int64_t number = 0;
    if (is(message, kSampleRate) && readMessageInt(message, number)) {
        const float rate = static_cast<float>(number);
        // The rate arrives as a whole number. Rates outside 1 to 10,000,000 are ignored, and an
        // unchanged rate does not trigger sampleRateChanged.
        if (rate >= 1.0f && rate <= 1.0e7f && std::fabs(rate - model->getSampleRate()) > Vst3Hidden::kEpsilon) {
            model->setSampleRate(rate);
            model->sampleRateChanged();
        }
        return EditController::notify(message);
    }
    if (is(message, kNumChannels) && readMessageInt(message, number)) {
        if (number == 1 || number == 2) model->setChannelCount(static_cast<int32_t>(number));
        return EditController::notify(message);
    }
    // The number has to be readable but is not used; the message itself makes the controller tell
    // the host that the latency has changed.
    if (is(message, kLatencyApplied) && readMessageInt(message, number)) {
        restartComponent(kLatencyChanged);
        return EditController::notify(message);
    }
    if (is(message, kRealTimeData) && readMessageData(message, displayBytes)) {
        // Bytes that came through the host: applied only when they hold exactly the records of
        // this model's layout.
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(displayBytes.data());
        std::uint32_t channels = 0;
        // The message starts with a 4-byte channel count and the records follow it. A shorter
        // message leaves channels at 0 and is turned away by the size test below.
        if (displayBytes.size() >= 4) std::memcpy(&channels, bytes, 4);
        if (displayBytes.size() >= 4 && channels == static_cast<std::uint32_t>(model->getChannelCount()) &&
            DisplayDataStream::matches(DisplayDataStream::Layout::of(*model), bytes + 4, displayBytes.size() - 4)) {
            displayStream.assign(bytes + 4, displayBytes.size() - 4);
            model->applyDisplayData(displayStream.reader());
        }
        // Display data that was not applied also reports success, and this kind of message is not
        // passed to the base class.
        return kResultOk;
    }
    return EditController::notify(message);
}

//------------------------------------------------------------------------ state and parameters

tresult PLUGIN_API Vst3PluginController::setComponentState(IBStream* stream)
{
    if (stream == nullptr) return kInvalidArgument;
    int64 position = 0;
    if (stream->tell(&position) != kResultOk) return kResultFalse;
    std::string name;
    float bypass = 0.0f;
    std::uint32_t flags = 0;
    // Reading starts at the stream's current position, not at 0. A failure returns before the
    // table, the preset name or the bypass is touched.
    const tresult result = readComponentState(stream, model.get(), name, bypass, flags, position);
    if (result != kResultOk) return result;
    std::vector<int32_t> changed;
    hostTable->refreshValues(&changed);
    // Passing false keeps performEdit out of it: these values came from the host's own state and
    // are not edits by the user.
    refreshDeclared(changed, false);
    model->setCurrentPresetName(name, -1);
    if (Parameter* p = parameters.getParameter(Vst3Hidden::kBase + Vst3Hidden::kHostBypass)) p->setNormalized(bypass);
    return kResultOk;
}

tresult PLUGIN_API Vst3PluginController::setState(IBStream*)
{
    return kNotImplemented;
}

tresult PLUGIN_API Vst3PluginController::getState(IBStream*)
{
    return kNotImplemented;
}

void Vst3PluginController::refreshDeclared(const std::vector<int32_t>& changed, bool report)
{
    for (int32_t e : changed) {
        Parameter* p = parameters.getParameterByIndex(e);
        if (p == nullptr || !hostTable->isValidEntry(e)) continue;
        p->setNormalized(hostTable->getStoredValue(e));
        // The value is read back from p, so the host hears what the declared parameter holds after
        // setNormalized.
        if (report) performEdit(static_cast<ParamID>(e), p->getNormalized());
    }
}

tresult PLUGIN_API Vst3PluginController::getParamStringByValue(ParamID id, ParamValue value, String128 string)
{
    if (string == nullptr) return kInvalidArgument;
    if (Vst3Hidden::isHidden(id)) {
        if (id == Vst3Hidden::kBase + Vst3Hidden::kHostBypass) {
            // Rounds at one half: 0.5 gives 1 and reads as Bypassed, while 0.49 gives 0. NaN and
            // infinity read as Not Bypassed.
            const bool on = std::isfinite(value) && static_cast<int64>(value + 0.5) >= 1;
            widenText(string, kTextUnits, on ? "Bypassed" : "Not Bypassed");
        } else {
            widenText(string, kTextUnits, "-");
        }
        return kResultOk;
    }
    if (!hostTable->isValidEntry(static_cast<int32_t>(id))) {
        string[0] = 0;
        return kResultFalse;
    }
    const std::string text = hostTable->formatEntryValue(static_cast<int32_t>(id), static_cast<float>(value));
    widenText(string, kTextUnits, text.c_str());
    return kResultOk;
}

tresult PLUGIN_API Vst3PluginController::getParamValueByString(ParamID id, TChar* string, ParamValue& value)
{
    if (string == nullptr || isNullArgument(&value)) return kInvalidArgument;
    if (Vst3Hidden::isHidden(id)) {
        value = 0.0;
        return kResultOk;
    }
    const int32_t e = static_cast<int32_t>(id);
    if (!hostTable->isValidEntry(e)) return kResultFalse;
    AbstractPluginParameter* p = model->getParameter(static_cast<int32_t>(hostTable->getEntry(e).parameter));
    float plain = 0.0f;
    // The text is reduced to one byte per unit before parsing. value is written only after a
    // finite number is found, so a failure leaves it as it was.
    if (p == nullptr || !p->parseText(narrow(string), plain) || !std::isfinite(plain)) return kResultFalse;
    value = hostTable->getEntryNormalizedValue(e, plain);
    return kResultOk;
}

ParamValue PLUGIN_API Vst3PluginController::normalizedParamToPlain(ParamID id, ParamValue value)
{
    if (Vst3Hidden::isHidden(id)) return value;
    return hostTable->fromEntryNormalized(static_cast<int32_t>(id), static_cast<float>(value));
}

ParamValue PLUGIN_API Vst3PluginController::plainParamToNormalized(ParamID id, ParamValue value)
{
    if (Vst3Hidden::isHidden(id)) return value;
    return hostTable->getEntryNormalizedValue(static_cast<int32_t>(id), static_cast<float>(value));
}

tresult PLUGIN_API Vst3PluginController::setParamNormalized(ParamID id, ParamValue value)
{
    if (!std::isfinite(value)) return kResultFalse;
    if (Vst3Hidden::isHidden(id)) {
        Parameter* p = parameters.getParameter(id);
        if (p == nullptr) return kResultFalse;
        // The listener hears a notification only when the value has changed, which is why
        // encodeNotification moves it even for a repeated code: 260 / 65536 to 516 / 65536 is
        // about 0.0039, far above kEpsilon.
        if (std::fabs(static_cast<float>(value) - static_cast<float>(p->getNormalized())) > Vst3Hidden::kEpsilon) {
            p->setNormalized(value);
            if (id == Vst3Hidden::kBase + Vst3Hidden::kNotification)
                model->notifyListener(GenericPlugin::kProcessorEvent, Vst3Hidden::decodeNotification(value));
        }
        return kResultOk;
    }
    // Only table entries; identifiers between the table and the hidden range name nothing.
    const int32_t e = static_cast<int32_t>(id);
    // The unsigned comparison also rejects IDs that would turn negative as int32, such as
    // 0x80000000.
    if (id >= static_cast<ParamID>(hostTable->getEntryCount()) || !hostTable->isValidEntry(e)) return kResultFalse;
    hostTable->setFromHost(e, static_cast<float>(value));
    Parameter* p = parameters.getParameterByIndex(e);
    if (p == nullptr) return kResultFalse;
    // The declared parameter keeps the full double, while the table above gets it as a float. This
    // method does not call performEdit, since the value came from outside.
    p->setNormalized(value);
    return kResultOk;
}

IPlugView* PLUGIN_API Vst3PluginController::createView(FIDString name)
{
    if (name == nullptr || std::string(name) != ViewType::kEditor || editorFactory == nullptr) return nullptr;
    IPlugView* view = editorFactory(this);
    // The list holds plain pointers and takes no reference, so a view has to leave through
    // removeEditor before it is destroyed; the destructor would otherwise call into an object that
    // is gone.
    if (view != nullptr) editors.push_back(view);
    return view;
}

void Vst3PluginController::removeEditor(IPlugView* editor)
{
    // Does nothing for a view that is not in the list, such as one that calls after the destructor
    // has emptied it.
    editors.erase(std::remove(editors.begin(), editors.end(), editor), editors.end());
}

tresult PLUGIN_API Vst3PluginController::setKnobMode(KnobMode)
{
    return kResultOk;
}

tresult PLUGIN_API Vst3PluginController::openHelp(TBool)
{
    return kResultFalse;
}

tresult PLUGIN_API Vst3PluginController::openAboutBox(TBool)
{
    return kResultFalse;
}

//------------------------------------------------------------------------ MIDI mapping and units

tresult PLUGIN_API Vst3PluginController::getMidiControllerAssignment(int32, int16, CtrlNumber number, ParamID& id)
{
    if (isNullArgument(&id)) return kInvalidArgument;
    if (number == kAfterTouch) {
        id = Vst3Hidden::kBase + Vst3Hidden::kChannelPressure;
    } else if (number == kPitchBend) {
        id = Vst3Hidden::kBase + Vst3Hidden::kPitchBend;
    } else if (number >= 0 && number <= 127) {
        // Controller 7 becomes kBase + 12, and midiFor turns offset 12 back into 7. Controller 127
        // gets offset 132, the last one within kCount. The bus and channel arguments play no part.
        id = Vst3Hidden::kBase + Vst3Hidden::kFirstController + static_cast<ParamID>(number);
    } else {
        return kResultFalse;
    }
    return kResultOk;
}

int32 PLUGIN_API Vst3PluginController::getUnitCount()
{
    return static_cast<int32>(model->getParameterGroups().size());
}

tresult PLUGIN_API Vst3PluginController::getUnitInfo(int32 unitIndex, UnitInfo& info)
{
    if (isNullArgument(&info)) return kInvalidArgument;
    const auto& groups = model->getParameterGroups();
    // Unit IDs equal positions in the group list, with 0 as the root and the parent of the others.
    info.id = unitIndex;
    info.parentUnitId = unitIndex == 0 ? kNoParentUnitId : kRootUnitId;
    const bool named = unitIndex > 0 && unitIndex < static_cast<int32>(groups.size());
    // Group 0 is shown as Root whatever text the list holds for it.
    widenText(info.name, kTextUnits, named ? groups[static_cast<size_t>(unitIndex)].c_str() : "Root");
    info.programListId = kNoProgramListId;
    return kResultOk;
}

int32 PLUGIN_API Vst3PluginController::getProgramListCount()
{
    return 0;
}

tresult PLUGIN_API Vst3PluginController::getProgramListInfo(int32, ProgramListInfo&)
{
    return kNotImplemented;
}

tresult PLUGIN_API Vst3PluginController::getProgramName(ProgramListID, int32, String128)
{
    return kNotImplemented;
}

tresult PLUGIN_API Vst3PluginController::getProgramInfo(ProgramListID, int32, CString, String128)
{
    return kNotImplemented;
}

tresult PLUGIN_API Vst3PluginController::hasProgramPitchNames(ProgramListID, int32)
{
    return kNotImplemented;
}

tresult PLUGIN_API Vst3PluginController::getProgramPitchName(ProgramListID, int32, int16, String128)
{
    return kNotImplemented;
}

UnitID PLUGIN_API Vst3PluginController::getSelectedUnit()
{
    return 0;
}

tresult PLUGIN_API Vst3PluginController::selectUnit(UnitID)
{
    return kNotImplemented;
}

tresult PLUGIN_API Vst3PluginController::getUnitByBus(MediaType, BusDirection, int32, int32, UnitID& unitId)
{
    if (isNullArgument(&unitId)) return kInvalidArgument;
    // Every bus is reported as belonging to the root unit.
    unitId = 0;
    return kResultOk;
}

tresult PLUGIN_API Vst3PluginController::setUnitProgramData(int32, int32, IBStream*)
{
    return kNotImplemented;
}

//------------------------------------------------------------------------ the model's adapter

void Vst3PluginController::controllerMappingChanged()
{
    sendControllerMapping();
}

void Vst3PluginController::latencyChanged()
{
    sendIntMessage(this, Vst3Message::kLatencyChange, model->getLatency());
}

void Vst3PluginController::sendMidiMessage(uint8_t status, uint8_t data1, uint8_t data2)
{
    // Packs the three bytes into one number, lowest first: status 0x90 with data 60 and 100
    // becomes 0x643C90.
    sendIntMessage(this, Vst3Message::kMidiMessage, status + (data1 << 8) + (data2 << 16));
}

void Vst3PluginController::parameterChanged(int32_t index, bool replace)
{
    // A negative index stands for a change of unknown extent, so the table works out which entries
    // differ. Declared values are refreshed even without a component handler; only the edits and
    // the replace signal need one.
    if (index < 0) {
        std::vector<int32_t> changed;
        hostTable->refreshValues(&changed);
        const bool report = getComponentHandler() != nullptr;
        refreshDeclared(changed, report);
        if (report && replace) sendReplaceSignal();
        return;
    }
    if (AbstractPluginParameter* p = model->getParameter(index)) notifyHost(index, p->getValue());
}

void Vst3PluginController::notifyHost(int32_t index, float plain)
{
    // One parameter can have several entries. The walk starts at the alias chosen for this plain
    // value and follows next until an invalid entry ends it, and each entry visited gets its own
    // normalized value.
    for (int32_t e = hostTable->findActiveAlias(index, plain); hostTable->isValidEntry(e);
         e = hostTable->getEntry(e).next) {
        const float v = hostTable->getEntryNormalizedValue(e, plain);
        if (Parameter* p = parameters.getParameterByIndex(e)) p->setNormalized(v);
        // The declared value and the table are both updated before performEdit, so a host that
        // asks for the value during that call finds the new one.
        hostTable->setFromHost(e, v);
        performEdit(static_cast<ParamID>(e), v);
    }
}

void Vst3PluginController::sendReplaceSignal()
{
    Parameter* p = parameters.getParameter(Vst3Hidden::kBase + Vst3Hidden::kReplace);
    if (p == nullptr) return;
    // Steps the value on instead of setting a fixed one, because a repeated equal value would not
    // count as a change: 0 goes to 1 / 65536, then to 2 / 65536.
    p->setNormalized(Vst3Hidden::advanceReplace(p->getNormalized()));
    performEdit(Vst3Hidden::kBase + Vst3Hidden::kReplace, p->getNormalized());
}

void Vst3PluginController::updateDisplay()
{
    sendPresetName();
    // Marks the project as changed in the host, which a new preset name alone would not do.
    if (IComponentHandler2* handler = getComponentHandler2()) handler->setDirty(true);
}

void Vst3PluginController::exchangeDisplayData()
{
    // The stream is a member used again for each exchange, so it is rewound before the new
    // requests are written. Display data comes back separately, as kRealTimeData in notify.
    requestStream.rewind();
    model->writeLevelResetRequests(requestStream.writer());
    sendBinaryMessage(this, Vst3Message::kRealTimeRequest, requestStream.data(),
                      static_cast<std::uint32_t>(requestStream.size()));
}

} // namespace hosts
