#pragma once
// Host-side VST 3 objects: a memory stream (also the plug-in's own in-memory stream), attribute
// lists and messages, parameter-change queues, event lists and a host application that creates
// messages. Host input is untrusted: null pointers, bad indices and sizes are refused.

#include <map>
#include <string>
#include <vector>

#include "hosts/vst3/sdk/Vst3Object.h"

namespace Steinberg {

// A growable in-memory stream. Reads at or past the end are refused (kResultFalse); a read that
// crosses the end delivers the bytes up to the end and reports their count.
class MemoryStream : public FObject, public IBStream {
public:
    static constexpr int64 kMaxSize = 0x40000000;  // 1 GiB

    MemoryStream() = default;
    MemoryStream(const void* data, int32 size);

    tresult PLUGIN_API read(void* buffer, int32 numBytes, int32* numBytesRead = nullptr) override;
    tresult PLUGIN_API write(void* buffer, int32 numBytes, int32* numBytesWritten = nullptr) override;
    tresult PLUGIN_API seek(int64 pos, int32 mode, int64* result = nullptr) override;
    tresult PLUGIN_API tell(int64* pos) override;

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    VST3_REFCOUNT_METHODS(FObject)

    const char* getData() const { return bytes.data(); }
    int64 getSize() const { return static_cast<int64>(bytes.size()); }
    int64 getCursor() const { return cursor; }
    // Replaces the content; the position goes to the start. False when the size is refused.
    bool setContent(const void* data, int64 size);
    // Empties the stream; its memory is kept for reuse.
    void clear();

private:
    std::vector<char> bytes;
    int64 cursor = 0;
};

// Attribute values under text keys: integers, floats, UTF-16 strings and byte blocks.
class HostAttributeList : public FObject, public Vst::IAttributeList {
public:
    static constexpr uint32 kMaxBinarySize = 0x4000000;  // 64 MiB

    tresult PLUGIN_API setInt(AttrID id, int64 value) override;
    tresult PLUGIN_API getInt(AttrID id, int64& value) override;
    tresult PLUGIN_API setFloat(AttrID id, double value) override;
    tresult PLUGIN_API getFloat(AttrID id, double& value) override;
    tresult PLUGIN_API setString(AttrID id, const TChar* string) override;
    // sizeInBytes counts bytes, terminator included; a longer string is cut.
    tresult PLUGIN_API getString(AttrID id, TChar* string, uint32 sizeInBytes) override;
    tresult PLUGIN_API setBinary(AttrID id, const void* data, uint32 sizeInBytes) override;
    // The bytes stay owned by the list and valid until the attribute is set again.
    tresult PLUGIN_API getBinary(AttrID id, const void*& data, uint32& sizeInBytes) override;

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    VST3_REFCOUNT_METHODS(FObject)

    bool contains(AttrID id) const { return id != nullptr && values.count(id) != 0; }
    size_t size() const { return values.size(); }

private:
    enum class Kind { Int, Float, String, Binary };
    struct Value {
        Kind kind = Kind::Int;
        int64 i = 0;
        double f = 0.0;
        std::u16string s;
        std::vector<char> b;
    };
    std::map<std::string, Value> values;
};

class HostMessage : public FObject, public Vst::IMessage {
public:
    HostMessage();
    ~HostMessage() override;

    // Null until an identifier is set.
    FIDString PLUGIN_API getMessageID() override;
    void PLUGIN_API setMessageID(FIDString id) override;
    Vst::IAttributeList* PLUGIN_API getAttributes() override;

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    VST3_REFCOUNT_METHODS(FObject)

private:
    std::string messageId;
    bool hasId = false;
    HostAttributeList* attributes;
};

// A host application that makes messages and attribute lists.
class HostApplication : public FObject, public Vst::IHostApplication {
public:
    tresult PLUGIN_API getName(Vst::String128 name) override;
    tresult PLUGIN_API createInstance(TUID cid, TUID iid, void** obj) override;

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    VST3_REFCOUNT_METHODS(FObject)
};

// A host frame that records resize requests and answers them with a chosen result.
class HostPlugFrame : public FObject, public IPlugFrame {
public:
    tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* newSize) override;

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    VST3_REFCOUNT_METHODS(FObject)

    void setAnswer(tresult result) { answer = result; }
    int32 getRequestCount() const { return requests; }
    IPlugView* getLastView() const { return lastView; }
    const ViewRect& getLastSize() const { return lastSize; }

private:
    tresult answer = kResultOk;
    int32 requests = 0;
    IPlugView* lastView = nullptr;
    ViewRect lastSize;
};

namespace Vst {

// One parameter's points of a block, ordered by sample offset; a point at an offset already
// present replaces it.
class ParameterValueQueue : public FObject, public IParamValueQueue {
public:
    static constexpr int32 kMaxPoints = 0x10000;

    explicit ParameterValueQueue(ParamID id = 0);

    ParamID PLUGIN_API getParameterId() override { return paramId; }
    int32 PLUGIN_API getPointCount() override { return static_cast<int32>(points.size()); }
    tresult PLUGIN_API getPoint(int32 index, int32& sampleOffset, ParamValue& value) override;
    tresult PLUGIN_API addPoint(int32 sampleOffset, ParamValue value, int32& index) override;

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    VST3_REFCOUNT_METHODS(FObject)

    void setParameterId(ParamID id) { paramId = id; }
    void clear() { points.clear(); }

private:
    ParamID paramId;
    std::vector<std::pair<int32, ParamValue>> points;
};

// The queues of a block, one per parameter. Queues are kept for reuse after clearQueues.
class ParameterChanges : public FObject, public IParameterChanges {
public:
    static constexpr int32 kMaxQueues = 0x10000;

    explicit ParameterChanges(int32 reserve = 0);
    ~ParameterChanges() override;

    int32 PLUGIN_API getParameterCount() override { return used; }
    // Null outside the list; the pointer is borrowed (no reference added).
    IParamValueQueue* PLUGIN_API getParameterData(int32 index) override;
    // The queue of the identifier, added when there is none; null when the list is full.
    IParamValueQueue* PLUGIN_API addParameterData(const ParamID& id, int32& index) override;

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    VST3_REFCOUNT_METHODS(FObject)

    void clearQueues();
    // The queue of an identifier, or null.
    ParameterValueQueue* findQueue(ParamID id) const;

private:
    std::vector<ParameterValueQueue*> queues;
    int32 used = 0;
};

// A context menu that keeps its items and records where it was popped up.
class HostContextMenu : public FObject, public IContextMenu {
public:
    static constexpr int32 kMaxItems = 1024;
    ~HostContextMenu() override;

    int32 PLUGIN_API getItemCount() override { return static_cast<int32>(items.size()); }
    tresult PLUGIN_API getItem(int32 index, Item& item, IContextMenuTarget** target) override;
    tresult PLUGIN_API addItem(const Item& item, IContextMenuTarget* target) override;
    tresult PLUGIN_API removeItem(const Item& item, IContextMenuTarget* target) override;
    tresult PLUGIN_API popup(UCoord x, UCoord y) override;

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    VST3_REFCOUNT_METHODS(FObject)

    int32 getPopupCount() const { return popups; }
    UCoord getPopupX() const { return popupX; }
    UCoord getPopupY() const { return popupY; }

private:
    struct Entry {
        Item item;
        IContextMenuTarget* target;  // one reference held
    };
    std::vector<Entry> items;
    int32 popups = 0;
    UCoord popupX = 0;
    UCoord popupY = 0;
};

// A component handler that records every call, in order, for tests of edit controllers.
// It also makes context menus (IComponentHandler3) and records the parameter they were asked for.
class HostComponentHandler : public FObject,
                             public IComponentHandler,
                             public IComponentHandler2,
                             public IComponentHandler3 {
public:
    enum class Call { BeginEdit, PerformEdit, EndEdit, RestartComponent, SetDirty, RequestOpenEditor, StartGroupEdit,
                      FinishGroupEdit };
    struct Record {
        Call call;
        ParamID id;
        ParamValue value;  // the value of a perform edit, the flags of a restart, the state of set dirty
    };

    tresult PLUGIN_API beginEdit(ParamID id) override;
    tresult PLUGIN_API performEdit(ParamID id, ParamValue valueNormalized) override;
    tresult PLUGIN_API endEdit(ParamID id) override;
    tresult PLUGIN_API restartComponent(int32 flags) override;
    tresult PLUGIN_API setDirty(TBool state) override;
    tresult PLUGIN_API requestOpenEditor(FIDString name) override;
    tresult PLUGIN_API startGroupEdit() override;
    tresult PLUGIN_API finishGroupEdit() override;
    // A new menu (the caller owns its reference); kNoParamId is recorded when no ID is given.
    IContextMenu* PLUGIN_API createContextMenu(IPlugView* plugView, const ParamID* paramID) override;

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    VST3_REFCOUNT_METHODS(FObject)
    ~HostComponentHandler() override;

    // The last menu made, still referenced by this handler (null before the first).
    HostContextMenu* getLastMenu() const { return lastMenu; }
    ParamID getLastMenuParameter() const { return lastMenuParameter; }

    const std::vector<Record>& getRecords() const { return records; }
    // The records of one kind of call, in order.
    std::vector<Record> recordsOf(Call call) const;
    void clear() { records.clear(); }

private:
    std::vector<Record> records;
    HostContextMenu* lastMenu = nullptr;
    ParamID lastMenuParameter = kNoParamId;
};

class EventList : public FObject, public IEventList {
public:
    explicit EventList(int32 maxSize = 128);

    int32 PLUGIN_API getEventCount() override { return static_cast<int32>(events.size()); }
    tresult PLUGIN_API getEvent(int32 index, Event& e) override;
    // kResultFalse when the list is full.
    tresult PLUGIN_API addEvent(Event& e) override;

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    VST3_REFCOUNT_METHODS(FObject)

    void clear() { events.clear(); }

private:
    std::vector<Event> events;
    size_t maxSize;
};

}  // namespace Vst
}  // namespace Steinberg
