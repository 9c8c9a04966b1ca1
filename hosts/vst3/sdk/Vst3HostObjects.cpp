/*
 * Implements the host's side of the VST 3 interfaces in memory: a stream, messages with
 * attributes, parameter changes, events, a context menu, and handlers that record what a plug-in
 * asks for. HostApplication creates messages and attribute lists on request, and a message owns
 * its attribute list. ParameterChanges hands out one ParameterValueQueue per parameter and
 * recycles the queues after clearQueues. The recording classes do not act on a request; they store
 * it for later reading. Several getters return borrowed pointers, which last no longer than the
 * object that gave them.
 */
#include "hosts/vst3/sdk/Vst3HostObjects.h"

#include <algorithm>
#include <new>

namespace Steinberg {

//------------------------------------------------------------------------ MemoryStream

MemoryStream::MemoryStream(const void* data, int32 size)
{
    if (data != nullptr && size > 0) setContent(data, size);
}

// Replaces the content and rewinds. A null pointer is accepted only with size 0, which empties the
// stream. On failure the cursor stays where it was.
bool MemoryStream::setContent(const void* data, int64 size)
{
    if (size < 0 || size > kMaxSize || (size > 0 && data == nullptr)) return false;
    try {
        bytes.assign(static_cast<const char*>(data), static_cast<const char*>(data) + size);
    } catch (const std::bad_alloc&) {
        return false;
    }
    cursor = 0;
    return true;
}

void MemoryStream::clear()
{
    bytes.clear();
    cursor = 0;
}

// Reads what is left when less remains than asked for: with 10 bytes and the cursor at 8, a
// request for 5 copies 2 and succeeds. At or past the end it returns kResultFalse with a count of
// 0, yet a request for 0 bytes succeeds anywhere.
tresult PLUGIN_API MemoryStream::read(void* buffer, int32 numBytes, int32* numBytesRead)
{
    // Set first so that every early return below leaves a defined count.
    if (numBytesRead != nullptr) *numBytesRead = 0;
    if (numBytes < 0 || (buffer == nullptr && numBytes > 0)) return kInvalidArgument;
    if (numBytes == 0) return kResultOk;
    // Can be negative, because seek may place the cursor beyond the last byte.
    const int64 available = getSize() - cursor;
    if (available <= 0) return kResultFalse;
    const int32 n = static_cast<int32>(std::min<int64>(available, numBytes));
    std::memcpy(buffer, bytes.data() + cursor, static_cast<size_t>(n));
    cursor += n;
    if (numBytesRead != nullptr) *numBytesRead = n;
    return kResultOk;
}

// Overwrites from the cursor and grows the stream when needed; a request is written whole or not
// at all. After a seek past the end the gap is filled with zeros: with 4 bytes and the cursor at
// 10, writing 2 makes the size 12 and bytes 4 to 9 zero.
tresult PLUGIN_API MemoryStream::write(void* buffer, int32 numBytes, int32* numBytesWritten)
{
    if (numBytesWritten != nullptr) *numBytesWritten = 0;
    if (numBytes < 0 || (buffer == nullptr && numBytes > 0)) return kInvalidArgument;
    if (numBytes == 0) return kResultOk;
    const int64 end = cursor + numBytes;
    if (end > kMaxSize) return kResultFalse;
    try {
        // Resizing comes before the copy and the cursor update, so running out of memory leaves
        // content and cursor as they were. A write inside the existing content never shortens it.
        if (end > getSize()) bytes.resize(static_cast<size_t>(end));
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
    std::memcpy(bytes.data() + cursor, buffer, static_cast<size_t>(numBytes));
    cursor = end;
    if (numBytesWritten != nullptr) *numBytesWritten = numBytes;
    return kResultOk;
}

// The target may lie past the end of the content, and the stream does not grow until something is
// written there. With 10 bytes, -4 from the end gives 6. A refused seek moves nothing and leaves
// result untouched.
tresult PLUGIN_API MemoryStream::seek(int64 pos, int32 mode, int64* result)
{
    int64 base = 0;
    switch (mode) {
        case kIBSeekSet: base = 0; break;
        case kIBSeekCur: base = cursor; break;
        case kIBSeekEnd: base = getSize(); break;
        default: return kInvalidArgument;
    }
    // Positions beyond 0 .. kMaxSize (and offsets that would overflow) are refused.
    if (pos < -kMaxSize || pos > kMaxSize) return kInvalidArgument;
    const int64 target = base + pos;
    if (target < 0 || target > kMaxSize) return kInvalidArgument;
    cursor = target;
    if (result != nullptr) *result = cursor;
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::tell(int64* pos)
{
    if (pos == nullptr) return kInvalidArgument;
    *pos = cursor;
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::queryInterface(const TUID iid, void** obj)
{
    if (obj == nullptr) return kInvalidArgument;
    if (queryAs<IBStream>(this, iid, obj)) return kResultOk;
    return FObject::queryInterface(iid, obj);
}

//------------------------------------------------------------------------ HostAttributeList

tresult PLUGIN_API HostAttributeList::setInt(AttrID id, int64 value)
{
    if (id == nullptr) return kInvalidArgument;
    Value& v = values[id];
    // Resetting the whole entry discards a string or byte block left from an earlier kind. An id
    // holds one value of one kind, and the latest set call wins.
    v = Value {};
    v.kind = Kind::Int;
    v.i = value;
    return kResultOk;
}

tresult PLUGIN_API HostAttributeList::getInt(AttrID id, int64& value)
{
    if (id == nullptr || isNullArgument(&value)) return kInvalidArgument;
    const auto it = values.find(id);
    // Kinds are not converted: asking for an integer where a float was stored gives kResultFalse,
    // the same as a missing id.
    if (it == values.end() || it->second.kind != Kind::Int) return kResultFalse;
    value = it->second.i;
    return kResultOk;
}

tresult PLUGIN_API HostAttributeList::setFloat(AttrID id, double value)
{
    if (id == nullptr) return kInvalidArgument;
    Value& v = values[id];
    v = Value {};
    v.kind = Kind::Float;
    v.f = value;
    return kResultOk;
}

tresult PLUGIN_API HostAttributeList::getFloat(AttrID id, double& value)
{
    if (id == nullptr || isNullArgument(&value)) return kInvalidArgument;
    const auto it = values.find(id);
    if (it == values.end() || it->second.kind != Kind::Float) return kResultFalse;
    value = it->second.f;
    return kResultOk;
}

tresult PLUGIN_API HostAttributeList::setString(AttrID id, const TChar* string)
{
    if (id == nullptr || string == nullptr) return kInvalidArgument;
    size_t n = 0;
    while (string[n] != 0) {
        // The scan stops once the text exceeds the limit, so its length is bounded even without a
        // terminator. This happens before the map is touched, and a refused string leaves the old
        // value in place.
        if (++n > kMaxBinarySize / sizeof(TChar)) return kInvalidArgument;
    }
    Value& v = values[id];
    v = Value {};
    v.kind = Kind::String;
    v.s.assign(string, n);
    return kResultOk;
}

// Copies as much as fits and always terminates; a shortened text still returns kResultOk. The size
// is in bytes, not characters: with 2-byte units, 7 bytes hold 3 units, which is 2 characters and
// the terminator.
tresult PLUGIN_API HostAttributeList::getString(AttrID id, TChar* string, uint32 sizeInBytes)
{
    if (id == nullptr || string == nullptr || sizeInBytes < sizeof(TChar)) return kInvalidArgument;
    const auto it = values.find(id);
    if (it == values.end() || it->second.kind != Kind::String) return kResultFalse;
    const size_t units = sizeInBytes / sizeof(TChar);
    const size_t n = std::min(units - 1, it->second.s.size());
    std::memcpy(string, it->second.s.data(), n * sizeof(TChar));
    string[n] = 0;
    return kResultOk;
}

tresult PLUGIN_API HostAttributeList::setBinary(AttrID id, const void* data, uint32 sizeInBytes)
{
    if (id == nullptr || (data == nullptr && sizeInBytes > 0) || sizeInBytes > kMaxBinarySize)
        return kInvalidArgument;
    try {
        // The copy is built aside and moved in afterwards, so a failed allocation of the bytes
        // does not disturb an existing value.
        Value v;
        v.kind = Kind::Binary;
        v.b.assign(static_cast<const char*>(data), static_cast<const char*>(data) + sizeInBytes);
        values[id] = std::move(v);
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
    return kResultOk;
}

tresult PLUGIN_API HostAttributeList::getBinary(AttrID id, const void*& data, uint32& sizeInBytes)
{
    if (id == nullptr || isNullArgument(&data) || isNullArgument(&sizeInBytes)) return kInvalidArgument;
    const auto it = values.find(id);
    if (it == values.end() || it->second.kind != Kind::Binary) return kResultFalse;
    // Points into the list's own storage without copying. Setting the same id again or destroying
    // the list ends the pointer's life.
    data = it->second.b.data();
    sizeInBytes = static_cast<uint32>(it->second.b.size());
    return kResultOk;
}

tresult PLUGIN_API HostAttributeList::queryInterface(const TUID iid, void** obj)
{
    if (obj == nullptr) return kInvalidArgument;
    if (queryAs<Vst::IAttributeList>(this, iid, obj)) return kResultOk;
    return FObject::queryInterface(iid, obj);
}

//------------------------------------------------------------------------ HostMessage

HostMessage::HostMessage() : attributes(new HostAttributeList) {}

HostMessage::~HostMessage()
{
    // Drops the message's own reference. The list survives only if someone else took a reference
    // to it.
    attributes->release();
}

// Null means that no identifier was set, which differs from an empty one. The text belongs to the
// message and is valid until the next setMessageID.
FIDString PLUGIN_API HostMessage::getMessageID()
{
    return hasId ? messageId.c_str() : nullptr;
}

void PLUGIN_API HostMessage::setMessageID(FIDString id)
{
    hasId = id != nullptr;
    // A std::string must not be assigned a null pointer, so hasId carries that case and the text
    // is emptied.
    messageId = hasId ? id : "";
}

Vst::IAttributeList* PLUGIN_API HostMessage::getAttributes()
{
    // No reference is added, so the caller must not release this pointer unless it first calls
    // addRef.
    return attributes;
}

tresult PLUGIN_API HostMessage::queryInterface(const TUID iid, void** obj)
{
    if (obj == nullptr) return kInvalidArgument;
    if (queryAs<Vst::IMessage>(this, iid, obj)) return kResultOk;
    return FObject::queryInterface(iid, obj);
}

//------------------------------------------------------------------------ HostApplication

tresult PLUGIN_API HostApplication::getName(Vst::String128 name)
{
    if (name == nullptr) return kInvalidArgument;
    widenText(name, 128, "Orvella Test Host");
    return kResultOk;
}

// The class id picks the object and iid picks the interface returned on it. An unknown class gives
// kResultFalse, while a known class without that interface gives kNoInterface.
tresult PLUGIN_API HostApplication::createInstance(TUID cid, TUID iid, void** obj)
{
    if (obj == nullptr) return kInvalidArgument;
    *obj = nullptr;
    if (cid == nullptr || iid == nullptr) return kInvalidArgument;
    FObject* made = nullptr;
    if (FUnknownPrivate::iidEqual(cid, Vst::IMessage::iid))
        made = new HostMessage;
    else if (FUnknownPrivate::iidEqual(cid, Vst::IAttributeList::iid))
        made = new HostAttributeList;
    else
        return kResultFalse;
    const tresult result = made->queryInterface(iid, obj);
    // Gives back the reference from new. After a successful query the caller's reference keeps the
    // object alive; after a failed one this destroys it.
    made->release();
    return result == kResultOk ? kResultOk : kNoInterface;
}

tresult PLUGIN_API HostApplication::queryInterface(const TUID iid, void** obj)
{
    if (obj == nullptr) return kInvalidArgument;
    if (queryAs<Vst::IHostApplication>(this, iid, obj)) return kResultOk;
    return FObject::queryInterface(iid, obj);
}

//------------------------------------------------------------------------ HostPlugFrame

tresult PLUGIN_API HostPlugFrame::resizeView(IPlugView* view, ViewRect* newSize)
{
    if (view == nullptr || newSize == nullptr) return kInvalidArgument;
    // Only valid requests are counted. The view is not resized and its onSize is not called here;
    // the plug-in just receives the preset answer.
    ++requests;
    lastView = view;
    lastSize = *newSize;
    return answer;
}

tresult PLUGIN_API HostPlugFrame::queryInterface(const TUID iid, void** obj)
{
    if (obj == nullptr) return kInvalidArgument;
    if (queryAs<IPlugFrame>(this, iid, obj)) return kResultOk;
    return FObject::queryInterface(iid, obj);
}

namespace Vst {

//------------------------------------------------------------------------ ParameterValueQueue

ParameterValueQueue::ParameterValueQueue(ParamID id) : paramId(id)
{
    // Room for the first 16 points, so that adding them does not allocate.
    points.reserve(16);
}

tresult PLUGIN_API ParameterValueQueue::getPoint(int32 index, int32& sampleOffset, ParamValue& value)
{
    if (isNullArgument(&sampleOffset) || isNullArgument(&value)) return kInvalidArgument;
    if (index < 0 || index >= getPointCount()) return kResultFalse;
    sampleOffset = points[static_cast<size_t>(index)].first;
    value = points[static_cast<size_t>(index)].second;
    return kResultOk;
}

// Keeps the points sorted by sample offset with one point per offset. With points at 0 and 64,
// adding 32 inserts it at index 1; adding 64 again only replaces that point's value and returns
// index 2. Inserting shifts later points, so indices returned earlier may no longer match.
tresult PLUGIN_API ParameterValueQueue::addPoint(int32 sampleOffset, ParamValue value, int32& index)
{
    if (isNullArgument(&index)) return kInvalidArgument;
    auto it = std::lower_bound(points.begin(), points.end(), sampleOffset,
                               [](const std::pair<int32, ParamValue>& p, int32 offset) { return p.first < offset; });
    if (it != points.end() && it->first == sampleOffset) {
        it->second = value;
    } else {
        // The limit applies to new offsets only; a full queue still accepts a new value for an
        // offset it already has.
        if (getPointCount() >= kMaxPoints) return kResultFalse;
        it = points.insert(it, {sampleOffset, value});
    }
    index = static_cast<int32>(it - points.begin());
    return kResultOk;
}

tresult PLUGIN_API ParameterValueQueue::queryInterface(const TUID iid, void** obj)
{
    if (obj == nullptr) return kInvalidArgument;
    if (queryAs<IParamValueQueue>(this, iid, obj)) return kResultOk;
    return FObject::queryInterface(iid, obj);
}

//------------------------------------------------------------------------ ParameterChanges

ParameterChanges::ParameterChanges(int32 reserve)
{
    // These are spares: used does not count them, so getParameterData does not show them until
    // addParameterData takes them. Queues made in advance spare that call an allocation.
    for (int32 i = 0; i < reserve && i < kMaxQueues; ++i) queues.push_back(new ParameterValueQueue);
}

ParameterChanges::~ParameterChanges()
{
    // Covers the spares as well as the queues in use.
    for (ParameterValueQueue* q : queues) q->release();
}

IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData(int32 index)
{
    // The bound is used, not queues.size(), because the entries behind it are spares.
    if (index < 0 || index >= used) return nullptr;
    return queues[static_cast<size_t>(index)];
}

ParameterValueQueue* ParameterChanges::findQueue(ParamID id) const
{
    for (int32 i = 0; i < used; ++i)
        if (queues[static_cast<size_t>(i)]->getParameterId() == id) return queues[static_cast<size_t>(i)];
    return nullptr;
}

// Returns the existing queue if the parameter already has one, so there is at most one per
// identifier. Otherwise it takes the next spare, or makes one when none is left: after reserving
// 2, the third parameter causes an allocation. Null means that the limit is reached. The queue
// stays owned by this object.
IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData(const ParamID& id, int32& index)
{
    if (isNullArgument(&id) || isNullArgument(&index)) return nullptr;
    for (int32 i = 0; i < used; ++i) {
        if (queues[static_cast<size_t>(i)]->getParameterId() == id) {
            index = i;
            return queues[static_cast<size_t>(i)];
        }
    }
    if (used >= kMaxQueues) return nullptr;
    if (used == static_cast<int32>(queues.size())) queues.push_back(new ParameterValueQueue);
    ParameterValueQueue* q = queues[static_cast<size_t>(used)];
    // A recycled queue may have received points through a pointer kept from an earlier round, so
    // it is emptied before it gets its new identifier.
    q->clear();
    q->setParameterId(id);
    index = used++;
    return q;
}

// Empties the queues but keeps them for reuse. A pointer obtained before this call still refers to
// a live queue, which may later serve another parameter.
void ParameterChanges::clearQueues()
{
    for (int32 i = 0; i < used; ++i) queues[static_cast<size_t>(i)]->clear();
    used = 0;
}

tresult PLUGIN_API ParameterChanges::queryInterface(const TUID iid, void** obj)
{
    if (obj == nullptr) return kInvalidArgument;
    if (queryAs<IParameterChanges>(this, iid, obj)) return kResultOk;
    return FObject::queryInterface(iid, obj);
}

//------------------------------------------------------------------------ HostContextMenu

HostContextMenu::~HostContextMenu()
{
    for (Entry& e : items)
        if (e.target != nullptr) e.target->release();
}

tresult PLUGIN_API HostContextMenu::getItem(int32 index, Item& item, IContextMenuTarget** target)
{
    if (index < 0 || index >= getItemCount() || isNullArgument(&item)) return kInvalidArgument;
    const Entry& e = items[static_cast<size_t>(index)];
    item = e.item;
    // The target is lent without a reference; it is held by the menu for as long as the item stays
    // in it.
    if (target != nullptr) *target = e.target;
    return kResultOk;
}

tresult PLUGIN_API HostContextMenu::addItem(const Item& item, IContextMenuTarget* target)
{
    if (isNullArgument(&item)) return kInvalidArgument;
    if (getItemCount() >= kMaxItems) return kResultFalse;
    Entry e {item, target};
    // Ends the stored name within its 128 units whatever the caller passed. Only the copy is
    // changed.
    e.item.name[127] = 0;
    // The menu holds one reference per item, returned in removeItem or in the destructor. A target
    // used by three items is therefore referenced three times.
    if (target != nullptr) target->addRef();
    items.push_back(e);
    return kResultOk;
}

// Matches on tag and target together and ignores the name and other fields. Only the first match
// goes, so an item that was added twice needs two calls.
tresult PLUGIN_API HostContextMenu::removeItem(const Item& item, IContextMenuTarget* target)
{
    if (isNullArgument(&item)) return kInvalidArgument;
    for (auto it = items.begin(); it != items.end(); ++it) {
        if (it->item.tag == item.tag && it->target == target) {
            if (it->target != nullptr) it->target->release();
            items.erase(it);
            return kResultOk;
        }
    }
    return kResultFalse;
}

// Shows nothing: it counts the call and keeps the position. No target is executed here.
tresult PLUGIN_API HostContextMenu::popup(UCoord x, UCoord y)
{
    ++popups;
    popupX = x;
    popupY = y;
    return kResultOk;
}

tresult PLUGIN_API HostContextMenu::queryInterface(const TUID iid, void** obj)
{
    if (obj == nullptr) return kInvalidArgument;
    if (queryAs<IContextMenu>(this, iid, obj)) return kResultOk;
    return FObject::queryInterface(iid, obj);
}

//------------------------------------------------------------------------ HostComponentHandler

tresult PLUGIN_API HostComponentHandler::beginEdit(ParamID id)
{
    // Calls that carry no value store 0.0, and calls that concern no parameter store id 0, so call
    // has to be checked before the other fields are read.
    records.push_back({Call::BeginEdit, id, 0.0});
    return kResultOk;
}

tresult PLUGIN_API HostComponentHandler::performEdit(ParamID id, ParamValue valueNormalized)
{
    records.push_back({Call::PerformEdit, id, valueNormalized});
    return kResultOk;
}

tresult PLUGIN_API HostComponentHandler::endEdit(ParamID id)
{
    records.push_back({Call::EndEdit, id, 0.0});
    return kResultOk;
}

tresult PLUGIN_API HostComponentHandler::restartComponent(int32 flags)
{
    // The flags share the value field with parameter values. A double holds every int32 exactly,
    // so casting back restores them.
    records.push_back({Call::RestartComponent, 0, static_cast<ParamValue>(flags)});
    return kResultOk;
}

tresult PLUGIN_API HostComponentHandler::setDirty(TBool state)
{
    records.push_back({Call::SetDirty, 0, static_cast<ParamValue>(state)});
    return kResultOk;
}

tresult PLUGIN_API HostComponentHandler::requestOpenEditor(FIDString)
{
    // The requested editor name is not kept, only the fact that the call was made.
    records.push_back({Call::RequestOpenEditor, 0, 0.0});
    return kResultOk;
}

tresult PLUGIN_API HostComponentHandler::startGroupEdit()
{
    records.push_back({Call::StartGroupEdit, 0, 0.0});
    return kResultOk;
}

tresult PLUGIN_API HostComponentHandler::finishGroupEdit()
{
    records.push_back({Call::FinishGroupEdit, 0, 0.0});
    return kResultOk;
}

HostComponentHandler::~HostComponentHandler()
{
    if (lastMenu != nullptr) lastMenu->release();
}

// The menu ends up with two references, one for the caller and one for the handler, so it can
// still be examined after the plug-in has released it. The handler keeps only the latest menu and
// drops its reference to the previous one here.
IContextMenu* PLUGIN_API HostComponentHandler::createContextMenu(IPlugView*, const ParamID* paramID)
{
    if (lastMenu != nullptr) lastMenu->release();
    lastMenu = new HostContextMenu;
    lastMenu->addRef();  // the handler's own reference
    // A null pointer means that the menu belongs to no particular parameter, which is stored as
    // kNoParamId.
    lastMenuParameter = paramID != nullptr ? *paramID : kNoParamId;
    return lastMenu;
}

// Returns copies in the order the calls arrived; the records themselves stay as they are.
std::vector<HostComponentHandler::Record> HostComponentHandler::recordsOf(Call call) const
{
    std::vector<Record> out;
    for (const Record& r : records)
        if (r.call == call) out.push_back(r);
    return out;
}

tresult PLUGIN_API HostComponentHandler::queryInterface(const TUID iid, void** obj)
{
    if (obj == nullptr) return kInvalidArgument;
    if (queryAs<IComponentHandler>(this, iid, obj) || queryAs<IComponentHandler2>(this, iid, obj) ||
        queryAs<IComponentHandler3>(this, iid, obj))
        return kResultOk;
    return FObject::queryInterface(iid, obj);
}

//------------------------------------------------------------------------ EventList

EventList::EventList(int32 max) : maxSize(max > 0 ? static_cast<size_t>(max) : 0)
{
    // Reserving the full capacity up front means addEvent does not reallocate. A max of 0 or less
    // gives a list that refuses every event.
    events.reserve(maxSize);
}

tresult PLUGIN_API EventList::getEvent(int32 index, Event& e)
{
    if (index < 0 || index >= getEventCount() || isNullArgument(&e)) return kInvalidArgument;
    e = events[static_cast<size_t>(index)];
    return kResultOk;
}

tresult PLUGIN_API EventList::addEvent(Event& e)
{
    if (isNullArgument(&e)) return kInvalidArgument;
    // A full list turns the new event away and keeps the ones it has. Events stay in the order
    // they were added and are not sorted by time.
    if (events.size() >= maxSize) return kResultFalse;
    events.push_back(e);
    return kResultOk;
}

tresult PLUGIN_API EventList::queryInterface(const TUID iid, void** obj)
{
    if (obj == nullptr) return kInvalidArgument;
    if (queryAs<IEventList>(this, iid, obj)) return kResultOk;
    return FObject::queryInterface(iid, obj);
}

}  // namespace Vst
}  // namespace Steinberg
