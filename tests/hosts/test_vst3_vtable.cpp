// Slot order of every VST 3 interface: each probe records the published slot number of the
// operation that runs, and the test calls raw slots of the function-pointer table, so a
// reordered declaration makes a slot land on the wrong operation. The probes ignore their
// arguments, so the raw calls pass none.

#include <gtest/gtest.h>

#include "hosts/vst3/sdk/Vst3EditController.h"
#include "hosts/vst3/sdk/Vst3HostObjects.h"
#include "hosts/vst3/sdk/Vst3PluginFactory.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Calls one entry of an object's function table by number, with the object itself as the sole
// argument. Whatever the entry returns is dropped, so one function type serves for every slot, and
// the outcome is visible solely through what the probe records in last.
void callSlot(void* iface, int slot)
{
    using Fn = void (*)(void*);
    // The first word of the interface object holds the address of its function table, so one
    // dereference yields the table. iface must therefore point exactly at the interface part of
    // the object, since another address would make unrelated memory look like a table.
    void** table = *static_cast<void***>(iface);
    reinterpret_cast<Fn>(table[slot])(iface);
}

template <class I>
struct Probe : I {
    // Starts at -1, a value that equals no slot number, so an untouched probe can't pass for a
    // recorded call.
    int last = -1;
    // The comma operator stores the slot number first and then yields the result code. The same
    // form in addRef and release returns a constant 1: nothing is counted and nothing is deleted,
    // so a probe can be a local variable even though slot 2 gets called on it.
    tresult PLUGIN_API queryInterface(const TUID, void**) override { return last = 0, kResultOk; }
    uint32 PLUGIN_API addRef() override { return last = 1, 1u; }
    uint32 PLUGIN_API release() override { return last = 2, 1u; }
};

// Variadic because the signatures contain commas, which the preprocessor would otherwise take as
// argument separators; __VA_ARGS__ joins them again. The empty braces value-initialise any return
// type, giving 0 for integer codes and counts, 0.0 for floating-point values and null for
// interface pointers. A void function can't return braces, so it has to be written out by hand.
#define SLOT(n, ...) \
    __VA_ARGS__ override { last = n; return {}; }

struct StreamProbe : Probe<IBStream> {
    SLOT(3, tresult PLUGIN_API read(void*, int32, int32*))
    SLOT(4, tresult PLUGIN_API write(void*, int32, int32*))
    SLOT(5, tresult PLUGIN_API seek(int64, int32, int64*))
    SLOT(6, tresult PLUGIN_API tell(int64*))
};

// Probes the most derived factory interface, so one table covers the whole chain: a later factory
// version appends its operations after those of the earlier one, and the earlier numbers stay as
// they were.
struct FactoryProbe : Probe<IPluginFactory3> {
    SLOT(3, tresult PLUGIN_API getFactoryInfo(PFactoryInfo*))
    SLOT(4, int32 PLUGIN_API countClasses())
    SLOT(5, tresult PLUGIN_API getClassInfo(int32, PClassInfo*))
    SLOT(6, tresult PLUGIN_API createInstance(FIDString, FIDString, void**))
    SLOT(7, tresult PLUGIN_API getClassInfo2(int32, PClassInfo2*))
    SLOT(8, tresult PLUGIN_API getClassInfoUnicode(int32, PClassInfoW*))
    SLOT(9, tresult PLUGIN_API setHostContext(FUnknown*))
};

struct ViewProbe : Probe<IPlugView> {
    SLOT(3, tresult PLUGIN_API isPlatformTypeSupported(FIDString))
    SLOT(4, tresult PLUGIN_API attached(void*, FIDString))
    SLOT(5, tresult PLUGIN_API removed())
    SLOT(6, tresult PLUGIN_API onWheel(float))
    SLOT(7, tresult PLUGIN_API onKeyDown(char16, int16, int16))
    SLOT(8, tresult PLUGIN_API onKeyUp(char16, int16, int16))
    SLOT(9, tresult PLUGIN_API getSize(ViewRect*))
    SLOT(10, tresult PLUGIN_API onSize(ViewRect*))
    SLOT(11, tresult PLUGIN_API onFocus(TBool))
    SLOT(12, tresult PLUGIN_API setFrame(IPlugFrame*))
    SLOT(13, tresult PLUGIN_API canResize())
    SLOT(14, tresult PLUGIN_API checkSizeConstraint(ViewRect*))
};

struct FrameProbe : Probe<IPlugFrame> {
    SLOT(3, tresult PLUGIN_API resizeView(IPlugView*, ViewRect*))
};

// initialize and terminate take slots 3 and 4 ahead of the component's own operations, because the
// IPluginBase part of the table comes first. ControllerProbe follows the same pattern.
struct ComponentProbe : Probe<IComponent> {
    SLOT(3, tresult PLUGIN_API initialize(FUnknown*))
    SLOT(4, tresult PLUGIN_API terminate())
    SLOT(5, tresult PLUGIN_API getControllerClassId(TUID))
    SLOT(6, tresult PLUGIN_API setIoMode(IoMode))
    SLOT(7, int32 PLUGIN_API getBusCount(MediaType, BusDirection))
    SLOT(8, tresult PLUGIN_API getBusInfo(MediaType, BusDirection, int32, BusInfo&))
    SLOT(9, tresult PLUGIN_API getRoutingInfo(RoutingInfo&, RoutingInfo&))
    SLOT(10, tresult PLUGIN_API activateBus(MediaType, BusDirection, int32, TBool))
    SLOT(11, tresult PLUGIN_API setActive(TBool))
    SLOT(12, tresult PLUGIN_API setState(IBStream*))
    SLOT(13, tresult PLUGIN_API getState(IBStream*))
};

struct ProcessorProbe : Probe<IAudioProcessor> {
    SLOT(3, tresult PLUGIN_API setBusArrangements(SpeakerArrangement*, int32, SpeakerArrangement*, int32))
    SLOT(4, tresult PLUGIN_API getBusArrangement(BusDirection, int32, SpeakerArrangement&))
    SLOT(5, tresult PLUGIN_API canProcessSampleSize(int32))
    SLOT(6, uint32 PLUGIN_API getLatencySamples())
    SLOT(7, tresult PLUGIN_API setupProcessing(ProcessSetup&))
    SLOT(8, tresult PLUGIN_API setProcessing(TBool))
    SLOT(9, tresult PLUGIN_API process(ProcessData&))
    SLOT(10, uint32 PLUGIN_API getTailSamples())
};

struct EventListProbe : Probe<IEventList> {
    SLOT(3, int32 PLUGIN_API getEventCount())
    SLOT(4, tresult PLUGIN_API getEvent(int32, Event&))
    SLOT(5, tresult PLUGIN_API addEvent(Event&))
};

struct QueueProbe : Probe<IParamValueQueue> {
    SLOT(3, ParamID PLUGIN_API getParameterId())
    SLOT(4, int32 PLUGIN_API getPointCount())
    SLOT(5, tresult PLUGIN_API getPoint(int32, int32&, ParamValue&))
    SLOT(6, tresult PLUGIN_API addPoint(int32, ParamValue, int32&))
};

// The two operations returning IParamValueQueue* yield null through the macro's empty braces, and
// callSlot ignores the result.
struct ChangesProbe : Probe<IParameterChanges> {
    SLOT(3, int32 PLUGIN_API getParameterCount())
    SLOT(4, IParamValueQueue* PLUGIN_API getParameterData(int32))
    SLOT(5, IParamValueQueue* PLUGIN_API addParameterData(const ParamID&, int32&))
};

struct AttributesProbe : Probe<IAttributeList> {
    SLOT(3, tresult PLUGIN_API setInt(AttrID, int64))
    SLOT(4, tresult PLUGIN_API getInt(AttrID, int64&))
    SLOT(5, tresult PLUGIN_API setFloat(AttrID, double))
    SLOT(6, tresult PLUGIN_API getFloat(AttrID, double&))
    SLOT(7, tresult PLUGIN_API setString(AttrID, const TChar*))
    SLOT(8, tresult PLUGIN_API getString(AttrID, TChar*, uint32))
    SLOT(9, tresult PLUGIN_API setBinary(AttrID, const void*, uint32))
    SLOT(10, tresult PLUGIN_API getBinary(AttrID, const void*&, uint32&))
};

// setMessageID returns void, so it is spelled out without SLOT and records its number 4 itself.
// Keep that number in step with its neighbours 3 and 5 when editing.
struct MessageProbe : Probe<IMessage> {
    SLOT(3, FIDString PLUGIN_API getMessageID())
    void PLUGIN_API setMessageID(FIDString) override { last = 4; }
    SLOT(5, IAttributeList* PLUGIN_API getAttributes())
};

struct ConnectionProbe : Probe<IConnectionPoint> {
    SLOT(3, tresult PLUGIN_API connect(IConnectionPoint*))
    SLOT(4, tresult PLUGIN_API disconnect(IConnectionPoint*))
    SLOT(5, tresult PLUGIN_API notify(IMessage*))
};

struct HostProbe : Probe<IHostApplication> {
    SLOT(3, tresult PLUGIN_API getName(String128))
    SLOT(4, tresult PLUGIN_API createInstance(TUID, TUID, void**))
};

struct HandlerProbe : Probe<IComponentHandler> {
    SLOT(3, tresult PLUGIN_API beginEdit(ParamID))
    SLOT(4, tresult PLUGIN_API performEdit(ParamID, ParamValue))
    SLOT(5, tresult PLUGIN_API endEdit(ParamID))
    SLOT(6, tresult PLUGIN_API restartComponent(int32))
};

struct Handler2Probe : Probe<IComponentHandler2> {
    SLOT(3, tresult PLUGIN_API setDirty(TBool))
    SLOT(4, tresult PLUGIN_API requestOpenEditor(FIDString))
    SLOT(5, tresult PLUGIN_API startGroupEdit())
    SLOT(6, tresult PLUGIN_API finishGroupEdit())
};

struct Handler3Probe : Probe<IComponentHandler3> {
    SLOT(3, IContextMenu* PLUGIN_API createContextMenu(IPlugView*, const ParamID*))
};

// Slots 3 and 4 are the inherited initialize and terminate, and the controller's own operations
// run from 5 to 17. The ParamValue results in slots 12 to 14 are floating point, which makes no
// difference here because callSlot reads no result.
struct ControllerProbe : Probe<IEditController> {
    SLOT(3, tresult PLUGIN_API initialize(FUnknown*))
    SLOT(4, tresult PLUGIN_API terminate())
    SLOT(5, tresult PLUGIN_API setComponentState(IBStream*))
    SLOT(6, tresult PLUGIN_API setState(IBStream*))
    SLOT(7, tresult PLUGIN_API getState(IBStream*))
    SLOT(8, int32 PLUGIN_API getParameterCount())
    SLOT(9, tresult PLUGIN_API getParameterInfo(int32, ParameterInfo&))
    SLOT(10, tresult PLUGIN_API getParamStringByValue(ParamID, ParamValue, String128))
    SLOT(11, tresult PLUGIN_API getParamValueByString(ParamID, TChar*, ParamValue&))
    SLOT(12, ParamValue PLUGIN_API normalizedParamToPlain(ParamID, ParamValue))
    SLOT(13, ParamValue PLUGIN_API plainParamToNormalized(ParamID, ParamValue))
    SLOT(14, ParamValue PLUGIN_API getParamNormalized(ParamID))
    SLOT(15, tresult PLUGIN_API setParamNormalized(ParamID, ParamValue))
    SLOT(16, tresult PLUGIN_API setComponentHandler(IComponentHandler*))
    SLOT(17, IPlugView* PLUGIN_API createView(FIDString))
};

struct Controller2Probe : Probe<IEditController2> {
    SLOT(3, tresult PLUGIN_API setKnobMode(KnobMode))
    SLOT(4, tresult PLUGIN_API openHelp(TBool))
    SLOT(5, tresult PLUGIN_API openAboutBox(TBool))
};

struct MidiMappingProbe : Probe<IMidiMapping> {
    SLOT(3, tresult PLUGIN_API getMidiControllerAssignment(int32, int16, CtrlNumber, ParamID&))
};

struct UnitInfoProbe : Probe<IUnitInfo> {
    SLOT(3, int32 PLUGIN_API getUnitCount())
    SLOT(4, tresult PLUGIN_API getUnitInfo(int32, UnitInfo&))
    SLOT(5, int32 PLUGIN_API getProgramListCount())
    SLOT(6, tresult PLUGIN_API getProgramListInfo(int32, ProgramListInfo&))
    SLOT(7, tresult PLUGIN_API getProgramName(ProgramListID, int32, String128))
    SLOT(8, tresult PLUGIN_API getProgramInfo(ProgramListID, int32, CString, String128))
    SLOT(9, tresult PLUGIN_API hasProgramPitchNames(ProgramListID, int32))
    SLOT(10, tresult PLUGIN_API getProgramPitchName(ProgramListID, int32, int16, String128))
    SLOT(11, UnitID PLUGIN_API getSelectedUnit())
    SLOT(12, tresult PLUGIN_API selectUnit(UnitID))
    SLOT(13, tresult PLUGIN_API getUnitByBus(MediaType, BusDirection, int32, int32, UnitID&))
    SLOT(14, tresult PLUGIN_API setUnitProgramData(int32, int32, IBStream*))
};

struct FinderProbe : Probe<IParameterFinder> {
    SLOT(3, tresult PLUGIN_API findParameter(int32, int32, ParamID&))
};

struct MenuTargetProbe : Probe<IContextMenuTarget> {
    SLOT(3, tresult PLUGIN_API executeMenuItem(int32))
};

// Item is a type nested in IContextMenu; it can be named without qualification because the probe
// inherits from that interface.
struct MenuProbe : Probe<IContextMenu> {
    SLOT(3, int32 PLUGIN_API getItemCount())
    SLOT(4, tresult PLUGIN_API getItem(int32, Item&, IContextMenuTarget**))
    SLOT(5, tresult PLUGIN_API addItem(const Item&, IContextMenuTarget*))
    SLOT(6, tresult PLUGIN_API removeItem(const Item&, IContextMenuTarget*))
    SLOT(7, tresult PLUGIN_API popup(UCoord, UCoord))
};

#undef SLOT

// Walks every slot of one interface and checks that each lands on the operation with that number.
// slotCount includes the three FUnknown slots and is one more than the highest number in the
// probe: StreamProbe ends at 6, so it is passed 7. A smaller count leaves the last operations
// unchecked, and a larger one reads past the end of the table, so the count must change together
// with the probe.
template <class P>
void expectSlots(const char* name, int slotCount)
{
    P probe;
    for (int slot = 0; slot < slotCount; ++slot) {
        // Cleared before each call, so a failure report shows -1 when nothing was recorded instead
        // of the number left by the previous slot.
        probe.last = -1;
        // Converting to FUnknown* first selects the base part that holds the table pointer; only
        // then is the type erased to void*, as callSlot needs.
        callSlot(static_cast<void*>(static_cast<FUnknown*>(&probe)), slot);
        // If seek and tell changed places in the IBStream declaration, slot 5 would run tell, last
        // would be 6, and the report would name IBStream slot 5.
        EXPECT_EQ(probe.last, slot) << name << " slot " << slot;
    }
}

}  // namespace

// Each count is 3 plus the number of operations the interface adds or inherits beyond FUnknown.
// For IEditController that is 3 + 2 + 13 = 18, for slots 0 to 17. A new probe has no effect until
// it gets a line here.
TEST(Vst3Vtable, EveryInterfaceHasThePublishedSlotOrder)
{
    expectSlots<StreamProbe>("IBStream", 7);
    expectSlots<FactoryProbe>("IPluginFactory3", 10);
    expectSlots<ViewProbe>("IPlugView", 15);
    expectSlots<FrameProbe>("IPlugFrame", 4);
    expectSlots<ComponentProbe>("IComponent", 14);
    expectSlots<ProcessorProbe>("IAudioProcessor", 11);
    expectSlots<EventListProbe>("IEventList", 6);
    expectSlots<QueueProbe>("IParamValueQueue", 7);
    expectSlots<ChangesProbe>("IParameterChanges", 6);
    expectSlots<AttributesProbe>("IAttributeList", 11);
    expectSlots<MessageProbe>("IMessage", 6);
    expectSlots<ConnectionProbe>("IConnectionPoint", 6);
    expectSlots<HostProbe>("IHostApplication", 5);
    expectSlots<HandlerProbe>("IComponentHandler", 7);
    expectSlots<Handler2Probe>("IComponentHandler2", 7);
    expectSlots<Handler3Probe>("IComponentHandler3", 4);
    expectSlots<ControllerProbe>("IEditController", 18);
    expectSlots<Controller2Probe>("IEditController2", 6);
    expectSlots<MidiMappingProbe>("IMidiMapping", 4);
    expectSlots<UnitInfoProbe>("IUnitInfo", 15);
    expectSlots<FinderProbe>("IParameterFinder", 4);
    expectSlots<MenuTargetProbe>("IContextMenuTarget", 4);
    expectSlots<MenuProbe>("IContextMenu", 8);
}

// The real objects answer through the same slots a host uses.
TEST(Vst3Vtable, FactoryAndStreamAnswerThroughRawSlots)
{
    PFactoryInfo fi {};
    CPluginFactory* factory = new CPluginFactory(fi);
    PClassInfo2 ci {};
    // A nonzero byte marks this class, so finding it later in the zeroed out structure shows that
    // the class ID really was copied.
    ci.cid[0] = 1;
    // The test never asks for an instance, so a creator returning null is enough. The assertion
    // stops the test here because the checks below depend on exactly one registered class.
    ASSERT_TRUE(factory->registerClass(&ci, [](void*) -> FUnknown* { return nullptr; }));
    IPluginFactory* f = factory;
    // Taken from the IPluginFactory pointer, not from the concrete class, so the table is the one
    // belonging to that interface.
    void** table = *reinterpret_cast<void***>(f);
    using CountFn = int32 (*)(void*);
    EXPECT_EQ(reinterpret_cast<CountFn>(table[4])(f), 1);
    using InfoFn = tresult (*)(void*, int32, PClassInfo*);
    PClassInfo out {};
    // The class was registered with the larger PClassInfo2 but is read back here through the older
    // PClassInfo layout.
    EXPECT_EQ(reinterpret_cast<InfoFn>(table[5])(f, 0, &out), kResultOk);
    EXPECT_EQ(out.cid[0], 1);
    // With one class registered, 0 is the sole valid index, and 1 is the first one out of range.
    EXPECT_EQ(reinterpret_cast<InfoFn>(table[5])(f, 1, &out), kInvalidArgument);
    factory->release();

    MemoryStream* stream = new MemoryStream;
    IBStream* s = stream;
    void** st = *reinterpret_cast<void***>(s);
    char bytes[3] = {1, 2, 3};
    int32 written = 0;
    using WriteFn = tresult (*)(void*, void*, int32, int32*);
    EXPECT_EQ(reinterpret_cast<WriteFn>(st[4])(s, bytes, 3, &written), kResultOk);
    EXPECT_EQ(written, 3);
    using TellFn = tresult (*)(void*, int64*);
    // Starts at -1 so that the 3 expected below must have been stored by tell. Writing three bytes
    // to a new stream moves its position from 0 to 3.
    int64 pos = -1;
    EXPECT_EQ(reinterpret_cast<TellFn>(st[6])(s, &pos), kResultOk);
    EXPECT_EQ(pos, 3);
    stream->release();
}

// A host written in another language may pass null where the interface takes a reference.
TEST(Vst3Vtable, NullReferencesFromAHostAreRefused)
{
    // Fetches an entry without calling it; each call site casts it to its own function type. Those
    // types declare pointers where the interface has references, because both are passed as an
    // address, and this is what lets a null get through to the method.
    auto slot = [](void* iface, int n) { return (*static_cast<void***>(iface))[n]; };

    EventList* events = new EventList(4);
    Event e {};
    // Stores one event so that index 0 exists, leaving the null destination as the reason for the
    // refusal in getEvent.
    ASSERT_EQ(events->addEvent(e), kResultOk);
    IEventList* el = events;
    using EventFn = tresult (*)(void*, int32, Event*);
    EXPECT_EQ(reinterpret_cast<EventFn>(slot(el, 4))(el, 0, nullptr), kInvalidArgument);
    using AddEventFn = tresult (*)(void*, Event*);
    EXPECT_EQ(reinterpret_cast<AddEventFn>(slot(el, 5))(el, nullptr), kInvalidArgument);
    // Still the one event added above: the refused addEvent left the list unchanged.
    EXPECT_EQ(events->getEventCount(), 1);
    events->release();

    ParameterChanges* changes = new ParameterChanges;
    IParameterChanges* pc = changes;
    using AddDataFn = IParamValueQueue* (*)(void*, const ParamID*, int32*);
    int32 index = 0;
    // addParameterData returns a queue pointer and has no result code, so refusal shows as null.
    // The ID and the index are nulled in separate calls, so each check is exercised alone.
    EXPECT_EQ(reinterpret_cast<AddDataFn>(slot(pc, 5))(pc, nullptr, &index), nullptr);
    const ParamID id = 3;
    EXPECT_EQ(reinterpret_cast<AddDataFn>(slot(pc, 5))(pc, &id, nullptr), nullptr);
    IParamValueQueue* q = changes->addParameterData(id, index);
    using AddPointFn = tresult (*)(void*, int32, ParamValue, int32*);
    EXPECT_EQ(reinterpret_cast<AddPointFn>(slot(q, 6))(q, 0, 0.5, nullptr), kInvalidArgument);
    using GetPointFn = tresult (*)(void*, int32, int32*, ParamValue*);
    EXPECT_EQ(reinterpret_cast<GetPointFn>(slot(q, 5))(q, 0, nullptr, nullptr), kInvalidArgument);
    // The point at offset 0 with value 0.5 was refused for its null index, and the count confirms
    // that it wasn't stored before the refusal.
    EXPECT_EQ(q->getPointCount(), 0);
    changes->release();

    HostAttributeList* list = new HostAttributeList;
    // The attribute exists as an integer, so the getInt call below can't be failing for a missing
    // key.
    list->setInt("i", 1);
    IAttributeList* al = list;
    using GetIntFn = tresult (*)(void*, const char*, int64*);
    EXPECT_EQ(reinterpret_cast<GetIntFn>(slot(al, 4))(al, "i", nullptr), kInvalidArgument);
    using GetBinaryFn = tresult (*)(void*, const char*, const void**, uint32*);
    EXPECT_EQ(reinterpret_cast<GetBinaryFn>(slot(al, 10))(al, "i", nullptr, nullptr), kInvalidArgument);
    list->release();

    AudioEffect* effect = new AudioEffect;
    // Gives the effect one output bus, so index 0 is valid in the bus queries below and the null
    // destination is what they reject.
    effect->addAudioOutput(u"Stereo Out", SpeakerArr::kStereo);
    IComponent* component = effect;
    using BusInfoFn = tresult (*)(void*, MediaType, BusDirection, int32, BusInfo*);
    EXPECT_EQ(reinterpret_cast<BusInfoFn>(slot(component, 8))(component, kAudio, kOutput, 0, nullptr), kInvalidArgument);
    // The same effect seen through a second interface with its own slot numbering. The conversion
    // yields the pointer whose table matches, so component and processor can't be swapped in the
    // raw calls.
    IAudioProcessor* processor = effect;
    using ArrangementFn = tresult (*)(void*, BusDirection, int32, SpeakerArrangement*);
    EXPECT_EQ(reinterpret_cast<ArrangementFn>(slot(processor, 4))(processor, kOutput, 0, nullptr), kInvalidArgument);
    using SetupFn = tresult (*)(void*, ProcessSetup*);
    EXPECT_EQ(reinterpret_cast<SetupFn>(slot(processor, 7))(processor, nullptr), kInvalidArgument);
    effect->release();

    EditController* controller = new EditController;
    IEditController* ec = controller;
    using InfoFn = tresult (*)(void*, int32, ParameterInfo*);
    EXPECT_EQ(reinterpret_cast<InfoFn>(slot(ec, 9))(ec, 0, nullptr), kInvalidArgument);
    using ByStringFn = tresult (*)(void*, ParamID, TChar*, ParamValue*);
    // A writable array, because the operation takes TChar* without const and a string literal
    // wouldn't convert to that.
    char16 text[] = u"1";
    EXPECT_EQ(reinterpret_cast<ByStringFn>(slot(ec, 11))(ec, 0, text, nullptr), kInvalidArgument);
    controller->release();
}
