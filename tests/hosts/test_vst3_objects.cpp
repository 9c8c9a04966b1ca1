// Behaviour of the VST 3 base classes and host-side objects: reference counting and interface
// queries, the factory's class records, the memory stream, attribute lists and messages,
// components and their buses, edit controllers, views and parameter-change queues. Host input
// is untrusted: null pointers, bad indices and huge sizes are refused without touching memory.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "hosts/vst3/sdk/Vst3EditController.h"
#include "hosts/vst3/sdk/Vst3HostObjects.h"
#include "hosts/vst3/sdk/Vst3PluginFactory.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Drives the plug-in and host objects through the calls they make on each other and checks
// results, reference counts and stored state. Objects are made with new, start with one reference
// and end through release(), so a test must give back each reference it takes, including those
// from query(). Deletion happens inside release(), so the Counted classes report it by raising
// this shared counter in their destructors. A test that reads the counter sets it to zero first,
// because it keeps its value from one test to the next.
int gDestroyed = 0;

// An effect with the base behaviour, apart from a destructor that makes its deletion visible.
struct CountedEffect : AudioEffect {
    ~CountedEffect() override { ++gDestroyed; }
};

// Counts the three editor callbacks separately, so a test can tell a detached view from a
// destroyed one.
struct CountedController : EditController {
    ~CountedController() override { ++gDestroyed; }
    int attached = 0, removed = 0, destroyed = 0;
    void editorAttached(EditorView*) override { ++attached; }
    void editorRemoved(EditorView*) override { ++removed; }
    void editorDestroyed(EditorView*) override { ++destroyed; }
    // Gives tests the controller's own container by reference, so parameters added here are at
    // once visible through the controller.
    ParameterContainer& container() { return parameters; }
};

// An editor view that accepts one window type. The rest, including the calls back to the
// controller, comes from EditorView.
struct HwndView : EditorView {
    using EditorView::EditorView;
    // The null test comes first because building a std::string from null is undefined. The string
    // then makes the comparison one of text rather than of pointers.
    tresult PLUGIN_API isPlatformTypeSupported(FIDString type) override
    {
        return type != nullptr && std::string(type) == kPlatformTypeHWND ? kResultTrue : kNotImplemented;
    }
};

// Keeps the low byte of each unit, so it suits the ASCII texts used here. It stops at the zero
// unit and needs a terminated, non-null input.
std::string narrow(const char16* s)
{
    std::string out;
    for (; *s; ++s) out += static_cast<char>(*s);
    return out;
}

template <class I>
I* query(FUnknown* u)
{
    void* obj = reinterpret_cast<void*>(1);
    if (u->queryInterface(I::iid, &obj) != kResultOk) return nullptr;
    return static_cast<I*>(obj);
}

}  // namespace

// Follows the count from 1 up to 8 and back to 0, and checks that deletion comes with the last
// release and not before.
TEST(Vst3Objects, QueriesAddOneReferenceAndReleaseToZeroDeletesOnce)
{
    gDestroyed = 0;
    CountedEffect* effect = new CountedEffect;
    // A class with several interface bases contains more than one path to FUnknown. unknownCast
    // settles on one, which serves as the object's identity below.
    FUnknown* unknown = effect->unknownCast();
    EXPECT_EQ(effect->getRefCount(), 1);

    IComponent* component = query<IComponent>(unknown);
    IAudioProcessor* processor = query<IAudioProcessor>(unknown);
    IConnectionPoint* connection = query<IConnectionPoint>(unknown);
    IPluginBase* base = query<IPluginBase>(unknown);
    ASSERT_TRUE(component && processor && connection && base);
    // One reference from creation and four from the queries.
    EXPECT_EQ(effect->getRefCount(), 5);

    // Every interface leads back to the same FUnknown identity.
    FUnknown* fromProcessor = query<FUnknown>(processor);
    FUnknown* fromConnection = query<FUnknown>(connection);
    EXPECT_EQ(fromProcessor, unknown);
    EXPECT_EQ(fromConnection, unknown);
    EXPECT_EQ(query<IAudioProcessor>(component), processor);
    // Three more queries took it from 5 to 8. The one made inside the comparison above is not
    // stored, but its reference still counts.
    EXPECT_EQ(effect->getRefCount(), 8);

    // Refusals: unknown identifier, null identifier, null output.
    void* obj = reinterpret_cast<void*>(1);
    EXPECT_EQ(unknown->queryInterface(IEditController::iid, &obj), kNoInterface);
    // The output started as the address 1, so null here proves that a refused query clears it. A
    // caller that ignores the result then cannot use a stale pointer.
    EXPECT_EQ(obj, nullptr);
    obj = reinterpret_cast<void*>(1);
    EXPECT_EQ(unknown->queryInterface(nullptr, &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
    EXPECT_EQ(unknown->queryInterface(IComponent::iid, nullptr), kInvalidArgument);
    EXPECT_EQ(effect->getRefCount(), 8);

    component->release();
    processor->release();
    connection->release();
    base->release();
    fromProcessor->release();
    fromConnection->release();
    // The second release of processor pays for the query made inside the comparison. This is the
    // seventh release, and it brings the count from 8 to 1.
    processor->release();
    EXPECT_EQ(gDestroyed, 0);
    // The creation reference goes last. The object is deleted in this call, so none of the
    // pointers may be used afterwards.
    EXPECT_EQ(unknown->release(), 0u);
    EXPECT_EQ(gDestroyed, 1);
}

// Registers one class with overlong texts, reads it back through the three record forms, then
// creates instances from it.
TEST(Vst3Objects, FactoryRecordsAreCutToTheirFieldsAndInstancesAreOwnedByTheCaller)
{
    PFactoryInfo fi {};
    std::memset(&fi, 'v', sizeof(fi));  // unterminated texts
    // Has to follow the memset, which would otherwise leave the flags filled with 'v' bytes.
    fi.flags = PFactoryInfo::kUnicode;
    CPluginFactory* factory = new CPluginFactory(fi);

    PClassInfo2 ci {};
    const FUID cid(0xA1D94F30, 0x7B2C4E85, 0x9C612F08, 0xB5E3D47A);
    cid.toTUID(ci.cid);
    ci.cardinality = PClassInfo::kManyInstances;
    copyText8(ci.category, sizeof(ci.category), kVstAudioEffectClass);
    std::memset(ci.name, 'n', sizeof(ci.name));  // 64 bytes, no terminator
    ci.classFlags = kDistributable;
    copyText8(ci.subCategories, sizeof(ci.subCategories), "Fx|EQ");
    copyText8(ci.version, sizeof(ci.version), "2.0.1.0");
    copyText8(ci.sdkVersion, sizeof(ci.sdkVersion), kVstVersionString);
    gDestroyed = 0;
    // The cast chooses one path to FUnknown, since a direct conversion from the effect would be
    // ambiguous. The new object carries one reference, which the factory has to pass on or drop.
    auto create = [](void*) -> FUnknown* { return static_cast<IAudioProcessor*>(new CountedEffect); };
    ASSERT_TRUE(factory->registerClass(&ci, create));
    EXPECT_FALSE(factory->registerClass(&ci, create));  // same class ID
    // The cast picks the PClassInfo2 overload, which a bare nullptr would not identify.
    EXPECT_FALSE(factory->registerClass(static_cast<const PClassInfo2*>(nullptr), create));

    PFactoryInfo outFi {};
    ASSERT_EQ(factory->getFactoryInfo(&outFi), kResultOk);
    // The field holds 64 bytes, so 63 characters remain and the last byte becomes the terminator.
    // The 128-byte email keeps 127 in the same way.
    EXPECT_EQ(std::string(outFi.vendor), std::string(63, 'v'));
    EXPECT_EQ(std::string(outFi.email), std::string(127, 'v'));
    EXPECT_EQ(outFi.flags, 16);
    EXPECT_EQ(factory->getFactoryInfo(nullptr), kInvalidArgument);

    EXPECT_EQ(factory->countClasses(), 1);
    PClassInfo c1 {};
    // The class was registered as PClassInfo2, yet the oldest record form answers for it too.
    ASSERT_EQ(factory->getClassInfo(0, &c1), kResultOk);
    EXPECT_EQ(std::memcmp(c1.cid, ci.cid, 16), 0);
    EXPECT_EQ(std::string(c1.name), std::string(63, 'n'));
    EXPECT_STREQ(c1.category, "Audio Module Class");
    PClassInfo2 c2 {};
    ASSERT_EQ(factory->getClassInfo2(0, &c2), kResultOk);
    EXPECT_STREQ(c2.subCategories, "Fx|EQ");
    EXPECT_STREQ(c2.sdkVersion, "VST 3.5.1");
    EXPECT_EQ(c2.classFlags, 1u);
    EXPECT_EQ(c2.cardinality, 0x7FFFFFFF);
    PClassInfoW cw {};
    // The wide record is filled from the 8-bit registration, with the name cut at the same 63
    // characters.
    ASSERT_EQ(factory->getClassInfoUnicode(0, &cw), kResultOk);
    EXPECT_EQ(narrow(cw.name), std::string(63, 'n'));
    EXPECT_EQ(narrow(cw.version), "2.0.1.0");
    EXPECT_EQ(narrow(cw.sdkVersion), "VST 3.5.1");
    // Below the range, equal to the class count, and the largest int32. The middle one catches a
    // bound written with <= instead of <.
    for (int32 bad : {-1, 1, std::numeric_limits<int32>::max()}) {
        EXPECT_EQ(factory->getClassInfo(bad, &c1), kInvalidArgument);
        EXPECT_EQ(factory->getClassInfo2(bad, &c2), kInvalidArgument);
        EXPECT_EQ(factory->getClassInfoUnicode(bad, &cw), kInvalidArgument);
    }
    EXPECT_EQ(factory->getClassInfo2(0, nullptr), kInvalidArgument);

    void* obj = nullptr;
    ASSERT_EQ(factory->createInstance(ci.cid, IAudioProcessor::iid, &obj), kResultOk);
    auto* processor = static_cast<IAudioProcessor*>(obj);
    EXPECT_EQ(processor->getTailSamples(), 0u);
    // A return of zero shows that the caller held the sole reference, so the factory kept none
    // from the creation.
    EXPECT_EQ(processor->release(), 0u);
    EXPECT_EQ(gDestroyed, 1);

    // An interface the class does not offer: nothing leaks, nothing is returned.
    obj = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory->createInstance(ci.cid, IEditController::iid, &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
    // The effect was created before its interface could be asked for. The refusal must therefore
    // delete it, which raises the counter from 1 to 2.
    EXPECT_EQ(gDestroyed, 2);
    const TUID other = VST3_UID(1, 2, 3, 4);
    // A well-formed but unregistered class ID gives kNoInterface, while null arguments give
    // kInvalidArgument.
    EXPECT_EQ(factory->createInstance(other, IAudioProcessor::iid, &obj), kNoInterface);
    EXPECT_EQ(factory->createInstance(nullptr, IAudioProcessor::iid, &obj), kInvalidArgument);
    EXPECT_EQ(factory->createInstance(ci.cid, nullptr, &obj), kInvalidArgument);
    EXPECT_EQ(factory->createInstance(ci.cid, IAudioProcessor::iid, nullptr), kInvalidArgument);

    IPluginFactory3* f3 = query<IPluginFactory3>(factory->unknownCast());
    ASSERT_NE(f3, nullptr);
    // The query raised the factory's count from 1 to 2, so one is left for the final release.
    EXPECT_EQ(f3->release(), 1u);
    EXPECT_EQ(factory->release(), 0u);
}

// Moves one cursor through writes, seeks and reads, including positions past the end.
TEST(Vst3Objects, MemoryStreamRoundTripAndRefusedReads)
{
    MemoryStream* stream = new MemoryStream;
    // The text contains zero bytes, so its length is always passed as 8 and not taken from strlen.
    char text[] = "Vltr\x02\x00\x00\x00";
    int32 n = -1;
    ASSERT_EQ(stream->write(text, 8, &n), kResultOk);
    EXPECT_EQ(n, 8);
    int64 pos = -1;
    EXPECT_EQ(stream->seek(0, IBStream::kIBSeekEnd, &pos), kResultOk);
    EXPECT_EQ(pos, 8);
    EXPECT_EQ(stream->seek(2, IBStream::kIBSeekSet, &pos), kResultOk);
    char back[16] = {};
    ASSERT_EQ(stream->read(back, 16, &n), kResultOk);  // crosses the end: the bytes up to it
    // From position 2 of 8 bytes, a request for 16 delivers 6. A short read still counts as
    // success, so callers must look at n.
    EXPECT_EQ(n, 6);
    EXPECT_EQ(std::memcmp(back, text + 2, 6), 0);
    EXPECT_EQ(stream->read(back, 1, &n), kResultFalse);  // at the end
    EXPECT_EQ(n, 0);
    // Seeking past the end is allowed and does not enlarge the stream. The failed read leaves the
    // cursor at 100.
    EXPECT_EQ(stream->seek(100, IBStream::kIBSeekSet, &pos), kResultOk);
    EXPECT_EQ(stream->read(back, 4, &n), kResultFalse);  // past the end
    EXPECT_EQ(n, 0);
    EXPECT_EQ(stream->tell(&pos), kResultOk);
    EXPECT_EQ(pos, 100);

    // Writing past the end fills the gap with zeros.
    ASSERT_EQ(stream->seek(10, IBStream::kIBSeekSet), kResultOk);
    ASSERT_EQ(stream->write(text, 1), kResultOk);
    // One byte written at 10 makes the size 11. The old content ended at 8, so bytes 8 and 9 form
    // the gap.
    EXPECT_EQ(stream->getSize(), 11);
    EXPECT_EQ(stream->getData()[9], 0);

    // Untrusted arguments.
    EXPECT_EQ(stream->read(nullptr, 4, &n), kInvalidArgument);
    EXPECT_EQ(stream->read(back, -1, &n), kInvalidArgument);
    EXPECT_EQ(stream->write(nullptr, 4, &n), kInvalidArgument);
    EXPECT_EQ(stream->write(text, std::numeric_limits<int32>::max(), &n), kResultFalse);  // refused before reading
    EXPECT_EQ(n, 0);
    EXPECT_EQ(stream->seek(-1, IBStream::kIBSeekSet, &pos), kInvalidArgument);
    // The cursor is at 11, so adding the largest int64 would overflow. The check has to come
    // before the sum is formed.
    EXPECT_EQ(stream->seek(std::numeric_limits<int64>::max(), IBStream::kIBSeekCur, &pos), kInvalidArgument);
    // Size plus the smallest int64 does not overflow, but it gives a negative position, which is
    // refused as well.
    EXPECT_EQ(stream->seek(std::numeric_limits<int64>::min(), IBStream::kIBSeekEnd, &pos), kInvalidArgument);
    EXPECT_EQ(stream->seek(0, 7, &pos), kInvalidArgument);
    EXPECT_EQ(stream->tell(nullptr), kInvalidArgument);
    // Still 11, so none of the refused calls moved the cursor.
    EXPECT_EQ(stream->getCursor(), 11);

    // New content replaces the old and rewinds the cursor, ready for reading from the start.
    ASSERT_TRUE(stream->setContent("abc", 3));
    EXPECT_EQ(stream->getCursor(), 0);
    EXPECT_FALSE(stream->setContent(nullptr, 3));
    EXPECT_FALSE(stream->setContent("abc", -1));
    // Both refused calls left the three bytes in place.
    EXPECT_EQ(stream->getSize(), 3);
    stream->clear();
    EXPECT_EQ(stream->getSize(), 0);
    EXPECT_EQ(stream->release(), 0u);
}

// Gets a message from the host application as a plug-in would, then stores values of different
// kinds in its attribute list.
TEST(Vst3Objects, AttributeListsAndMessagesKeepTheirKindAndRefuseBadInput)
{
    HostApplication* host = new HostApplication;
    TUID cid;
    TUID iid;
    // The identifiers are copied into local arrays, which can be passed where the call wants a
    // writable TUID.
    std::memcpy(cid, IMessage::iid, 16);
    std::memcpy(iid, IMessage::iid, 16);
    void* obj = nullptr;
    ASSERT_EQ(host->createInstance(cid, iid, &obj), kResultOk);
    IMessage* message = static_cast<IMessage*>(obj);
    std::memcpy(cid, IComponent::iid, 16);
    EXPECT_EQ(host->createInstance(cid, iid, &obj), kResultFalse);
    // obj still held the message from the first call, so null shows that the refusal cleared it.
    // The message itself lives on through its own pointer.
    EXPECT_EQ(obj, nullptr);
    EXPECT_EQ(host->createInstance(cid, iid, nullptr), kInvalidArgument);

    EXPECT_EQ(message->getMessageID(), nullptr);
    message->setMessageID("VT_Msg_SampleRate");
    EXPECT_STREQ(message->getMessageID(), "VT_Msg_SampleRate");
    // The list is used as part of the message and is not released here. It must not be used after
    // the message is gone.
    IAttributeList* a = message->getAttributes();
    ASSERT_NE(a, nullptr);

    EXPECT_EQ(a->setInt("VT_Attr_Data", 48000), kResultOk);
    int64 i = 0;
    EXPECT_EQ(a->getInt("VT_Attr_Data", i), kResultOk);
    EXPECT_EQ(i, 48000);
    const void* data = nullptr;
    uint32 size = 0;
    // A value is returned just for the kind it was stored as. The integer is not handed out as raw
    // bytes.
    EXPECT_EQ(a->getBinary("VT_Attr_Data", data, size), kResultFalse);  // the other kind
    EXPECT_EQ(a->getInt("missing", i), kResultFalse);

    const char bytes[] = {1, 0, 2};
    // Setting an existing key replaces both value and kind, so getInt on the same key fails a few
    // lines below.
    EXPECT_EQ(a->setBinary("VT_Attr_Data", bytes, 3), kResultOk);
    ASSERT_EQ(a->getBinary("VT_Attr_Data", data, size), kResultOk);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(std::memcmp(data, bytes, 3), 0);
    EXPECT_EQ(a->getInt("VT_Attr_Data", i), kResultFalse);
    // Null is accepted together with size zero, an empty value. With size 4 the same null is
    // refused further down.
    EXPECT_EQ(a->setBinary("empty", nullptr, 0), kResultOk);
    ASSERT_EQ(a->getBinary("empty", data, size), kResultOk);
    EXPECT_EQ(size, 0u);

    const char16 text[] = u"Stereo Side Chain";
    EXPECT_EQ(a->setString("s", text), kResultOk);
    char16 out[7];
    // The size is given in bytes: 7 units of two bytes make 14. Passing the number of units would
    // halve the usable space.
    ASSERT_EQ(a->getString("s", out, sizeof(out)), kResultOk);
    EXPECT_EQ(narrow(out), "Stereo");  // cut to 6 units and a terminator
    // One byte cannot hold even the two-byte terminator.
    EXPECT_EQ(a->getString("s", out, 1), kInvalidArgument);
    double f = 0;
    EXPECT_EQ(a->setFloat("f", 0.25), kResultOk);
    EXPECT_EQ(a->getFloat("f", f), kResultOk);
    // 0.25 has an exact binary form, so an exact comparison is fine here.
    EXPECT_EQ(f, 0.25);

    // Untrusted arguments: a huge size is refused before the bytes are read.
    EXPECT_EQ(a->setBinary("big", bytes, 0xFFFFFFFFu), kInvalidArgument);
    EXPECT_EQ(a->setBinary("null", nullptr, 4), kInvalidArgument);
    EXPECT_EQ(a->setInt(nullptr, 1), kInvalidArgument);
    EXPECT_EQ(a->getInt(nullptr, i), kInvalidArgument);
    EXPECT_EQ(a->setString("s", nullptr), kInvalidArgument);
    EXPECT_EQ(a->getString("s", nullptr, 16), kInvalidArgument);
    EXPECT_EQ(a->getBinary(nullptr, data, size), kInvalidArgument);

    message->setMessageID(nullptr);
    EXPECT_EQ(message->getMessageID(), nullptr);
    EXPECT_EQ(message->release(), 0u);
    EXPECT_EQ(host->release(), 0u);
}

namespace {
// Stands in for the other half of a plug-in and records the IDs it receives. They are copied as
// strings, so they outlive the message.
struct Receiver : ComponentBase {
    std::vector<std::string> ids;
    tresult PLUGIN_API notify(IMessage* m) override
    {
        // Both the message and its ID are checked, because a message without an ID returns null
        // and a std::string cannot be built from that.
        if (m == nullptr || m->getMessageID() == nullptr) return kInvalidArgument;
        ids.push_back(m->getMessageID());
        return kResultOk;
    }
};
}  // namespace

// Connects a to b in one direction and watches the reference counts of host and peer.
TEST(Vst3Objects, ComponentBaseKeepsOneContextAndOnePeerAndSendsMessages)
{
    HostApplication* host = new HostApplication;
    Receiver* a = new Receiver;
    Receiver* b = new Receiver;
    EXPECT_EQ(a->allocateMessage(), nullptr);  // no host context yet
    EXPECT_EQ(a->initialize(host->unknownCast()), kResultOk);
    // A second initialize is refused and takes no reference, so the host stays at 2: the test's
    // own and the one held by a.
    EXPECT_EQ(a->initialize(host->unknownCast()), kResultFalse);
    EXPECT_EQ(host->getRefCount(), 2);

    EXPECT_EQ(a->connect(nullptr), kInvalidArgument);
    EXPECT_EQ(a->connect(b), kResultOk);
    EXPECT_EQ(a->connect(b), kResultFalse);
    // The peer is kept alive by one reference, and the repeated connect did not add another.
    EXPECT_EQ(b->getRefCount(), 2);

    IMessage* m = a->allocateMessage();
    ASSERT_NE(m, nullptr);
    m->setMessageID("VT_Msg_SampleRateRequest");
    // Delivery is a direct call of b's notify, so the result is b's answer.
    EXPECT_EQ(a->sendMessage(m), kResultOk);
    EXPECT_EQ(a->sendMessage(nullptr), kInvalidArgument);
    EXPECT_EQ(b->sendMessage(m), kResultFalse);  // b has no peer
    // The message is given up before the recorded ID is read, which works because Receiver stored
    // a copy.
    m->release();
    ASSERT_EQ(b->ids.size(), 1u);
    EXPECT_EQ(b->ids[0], "VT_Msg_SampleRateRequest");

    // Disconnecting takes the current peer as its argument. Naming another object is refused and
    // leaves the connection in place.
    EXPECT_EQ(a->disconnect(a), kResultFalse);
    EXPECT_EQ(a->disconnect(b), kResultOk);
    EXPECT_EQ(b->getRefCount(), 1);
    EXPECT_EQ(a->terminate(), kResultOk);
    // terminate gives back the host context, which leaves the test's own reference.
    EXPECT_EQ(host->getRefCount(), 1);

    ComponentBase* plain = new ComponentBase;
    EXPECT_EQ(plain->notify(nullptr), kInvalidArgument);
    plain->release();
    a->release();
    b->release();
    host->release();
}

// Builds two audio inputs, one audio output and one event input, then checks queries, activation,
// arrangements and process setup against them.
TEST(Vst3Objects, BusesAnswerTheirInfoAndRefuseBadIndices)
{
    gDestroyed = 0;
    CountedEffect* effect = new CountedEffect;
    const FUID ctrl(0x6F2B8C17, 0xD4A34091, 0xB7E25C3A, 0x1F9E0D84);
    TUID out;
    // Until a controller class is set there is no ID to hand out, and the result says so instead
    // of an error about the argument.
    EXPECT_EQ(effect->getControllerClassId(out), kResultFalse);  // not set yet
    effect->setControllerClass(ctrl);
    ASSERT_EQ(effect->getControllerClassId(out), kResultOk);
    EXPECT_TRUE(FUID::fromTUID(out) == ctrl);
    EXPECT_EQ(effect->getControllerClassId(nullptr), kInvalidArgument);

    effect->addAudioInput(u"Stereo In", SpeakerArr::kStereo);
    effect->addAudioInput(u"Stereo Side Chain", SpeakerArr::kStereo, kAux);
    effect->addAudioOutput(u"Stereo Out", SpeakerArr::kStereo);
    // 200 characters are more than the 128 units of BusInfo::name, so 127 and a terminator come
    // back below.
    std::u16string longName(200, u'x');
    effect->addEventInput(longName.c_str(), 1);
    EXPECT_EQ(effect->getBusCount(kAudio, kInput), 2);
    EXPECT_EQ(effect->getBusCount(kAudio, kOutput), 1);
    EXPECT_EQ(effect->getBusCount(kEvent, kInput), 1);
    EXPECT_EQ(effect->getBusCount(kEvent, kOutput), 0);
    // An unknown media type counts as having no buses.
    EXPECT_EQ(effect->getBusCount(7, kInput), 0);

    BusInfo info {};
    // Buses are indexed in the order they were added, separately for each media type and
    // direction.
    ASSERT_EQ(effect->getBusInfo(kAudio, kInput, 1, info), kResultOk);
    EXPECT_EQ(info.mediaType, kAudio);
    EXPECT_EQ(info.direction, kInput);
    EXPECT_EQ(info.channelCount, 2);
    EXPECT_EQ(narrow(info.name), "Stereo Side Chain");
    EXPECT_EQ(info.busType, kAux);
    // The side chain reports kDefaultActive although it was added as kAux without any flags.
    EXPECT_EQ(info.flags, 1u);
    ASSERT_EQ(effect->getBusInfo(kEvent, kInput, 0, info), kResultOk);
    EXPECT_EQ(info.channelCount, 1);
    EXPECT_EQ(narrow(info.name), std::string(127, 'x'));
    // In order: index equal to the count, negative index, empty list, unknown media type, unknown
    // direction. getBusInfo and activateBus have to refuse the same set.
    const int32 badBuses[][3] = {{kAudio, kInput, 2}, {kAudio, kOutput, -1}, {kEvent, kOutput, 0}, {9, kInput, 0}, {kAudio, 5, 0}};
    for (const auto& bad : badBuses) {
        const int32 type = bad[0], dir = bad[1], index = bad[2];
        EXPECT_EQ(effect->getBusInfo(type, dir, index, info), kInvalidArgument);
        EXPECT_EQ(effect->activateBus(type, dir, index, 1), kInvalidArgument);
    }
    EXPECT_TRUE(effect->getAudioInput(1)->isActive());
    EXPECT_EQ(effect->activateBus(kAudio, kInput, 1, 0), kResultOk);
    EXPECT_FALSE(effect->getAudioInput(1)->isActive());
    EXPECT_EQ(effect->getAudioInput(5), nullptr);

    // Arrangements: one per audio bus at most.
    SpeakerArrangement ins[2] = {SpeakerArr::kMono, SpeakerArr::kMono};
    SpeakerArrangement outs[2] = {SpeakerArr::kMono, SpeakerArr::kMono};
    // Two output arrangements for a single output bus are too many, even though the two inputs
    // match.
    EXPECT_EQ(effect->setBusArrangements(ins, 2, outs, 2), kResultFalse);
    EXPECT_EQ(effect->setBusArrangements(nullptr, 1, outs, 1), kInvalidArgument);
    EXPECT_EQ(effect->setBusArrangements(ins, -1, outs, 1), kInvalidArgument);
    EXPECT_EQ(effect->setBusArrangements(ins, 2, outs, 1), kResultOk);
    SpeakerArrangement arr = 0;
    ASSERT_EQ(effect->getBusArrangement(kOutput, 0, arr), kResultOk);
    // The output was added as stereo, so mono shows that the accepted call was stored.
    EXPECT_EQ(arr, SpeakerArr::kMono);
    EXPECT_EQ(effect->getBusArrangement(kOutput, 1, arr), kInvalidArgument);

    EXPECT_EQ(effect->canProcessSampleSize(kSample32), kResultTrue);
    // The base effect takes 32-bit samples alone. Its setupProcessing refuses a setup with the
    // other size, as checked next.
    EXPECT_EQ(effect->canProcessSampleSize(kSample64), kResultFalse);
    ProcessSetup setup {kRealtime, kSample64, 512, 48000.0};
    EXPECT_EQ(effect->setupProcessing(setup), kResultFalse);
    setup.symbolicSampleSize = kSample32;
    EXPECT_EQ(effect->setupProcessing(setup), kResultOk);
    EXPECT_EQ(effect->getProcessSetup().maxSamplesPerBlock, 512);
    EXPECT_EQ(effect->getProcessSetup().sampleRate, 48000.0);
    EXPECT_EQ(effect->setIoMode(kSimple), kNotImplemented);
    RoutingInfo ri {};
    EXPECT_EQ(effect->getRoutingInfo(ri, ri), kNotImplemented);

    EXPECT_EQ(effect->terminate(), kResultOk);
    // terminate removes the buses, so a component has to add them again before it can be used once
    // more.
    EXPECT_EQ(effect->getBusCount(kAudio, kInput), 0);
    effect->release();
    EXPECT_EQ(gDestroyed, 1);
}

// Covers parameter lookup and conversion, then the edit calls with no handler, with one, and after
// it was taken away.
TEST(Vst3Objects, EditControllerParametersAndComponentHandler)
{
    gDestroyed = 0;
    CountedController* controller = new CountedController;
    ParameterContainer& params = controller->container();
    ASSERT_NE(params.addParameter(u"Band 1 Gain", nullptr, 0, 0.5, ParameterInfo::kCanAutomate, 2, 1), nullptr);
    // The identifier 0x40000000 differs widely from the index 1, so mixing up the two would show.
    // 0x10001 is kCanAutomate together with kIsBypass.
    ASSERT_NE(params.addParameter(u"Host Bypass", nullptr, 1, 0.0, 0x10001, 0x40000000), nullptr);
    EXPECT_EQ(params.addParameter(u"again", nullptr, 0, 0.0, 0, 2), nullptr);  // duplicate identifier
    EXPECT_EQ(params.addParameter(static_cast<Parameter*>(nullptr)), nullptr);
    // The two refused additions left no entry behind.
    EXPECT_EQ(controller->getParameterCount(), 2);

    ParameterInfo info {};
    // This call takes an index, while the parameter value calls below take the identifier.
    ASSERT_EQ(controller->getParameterInfo(1, info), kResultOk);
    EXPECT_EQ(info.id, 0x40000000u);
    EXPECT_EQ(narrow(info.title), "Host Bypass");
    EXPECT_EQ(info.stepCount, 1);
    EXPECT_EQ(info.flags, 0x10001);
    EXPECT_EQ(controller->getParameterInfo(2, info), kInvalidArgument);
    EXPECT_EQ(controller->getParameterInfo(-1, info), kInvalidArgument);

    EXPECT_EQ(controller->getParamNormalized(2), 0.5);
    EXPECT_EQ(controller->setParamNormalized(2, 1.5), kResultOk);
    // 1.5 was accepted but limited to the normalized range of 0 to 1.
    EXPECT_EQ(controller->getParamNormalized(2), 1.0);
    EXPECT_EQ(controller->setParamNormalized(2, std::nan("")), kResultOk);
    EXPECT_EQ(controller->getParamNormalized(2), 1.0);  // not a number: kept
    EXPECT_EQ(controller->setParamNormalized(77, 0.5), kResultFalse);
    // An unknown identifier reads as 0.0, which is also a legal value. The return type leaves no
    // room for an error.
    EXPECT_EQ(controller->getParamNormalized(77), 0.0);
    // One step means two plain values, 0 and 1, so 0.7 becomes 1 rather than staying a fraction.
    EXPECT_EQ(controller->normalizedParamToPlain(0x40000000, 0.7), 1.0);
    EXPECT_EQ(controller->plainParamToNormalized(0x40000000, 1.0), 1.0);
    String128 text;
    EXPECT_EQ(controller->getParamStringByValue(0x40000000, 1.0, text), kResultOk);
    EXPECT_EQ(narrow(text), "On");
    EXPECT_EQ(controller->getParamStringByValue(2, 0.25, nullptr), kInvalidArgument);
    EXPECT_EQ(controller->getParamStringByValue(77, 0.25, text), kResultFalse);
    ParamValue v = -1;
    // A writable array rather than a literal, because the call takes a non-const pointer.
    char16 entry[] = u"0.75";
    EXPECT_EQ(controller->getParamValueByString(2, entry, v), kResultOk);
    EXPECT_EQ(v, 0.75);
    char16 junk[] = u"abc";
    EXPECT_EQ(controller->getParamValueByString(2, junk, v), kResultFalse);
    EXPECT_EQ(controller->getParamValueByString(2, nullptr, v), kInvalidArgument);

    // Without a handler the host calls are skipped.
    EXPECT_EQ(controller->performEdit(2, 0.5), kResultFalse);
    EXPECT_EQ(controller->setDirty(1), kResultFalse);
    HostComponentHandler* handler = new HostComponentHandler;
    EXPECT_EQ(controller->setComponentHandler(handler), kResultOk);
    EXPECT_EQ(handler->getRefCount(), 3);  // both handler interfaces are kept
    // An edit is bracketed by beginEdit and endEdit, and the handler records the calls in the
    // order they arrive.
    controller->beginEdit(2);
    controller->performEdit(2, 0.5);
    controller->endEdit(2);
    controller->restartComponent(kLatencyChanged);
    controller->setDirty(1);
    using Call = HostComponentHandler::Call;
    const auto& r = handler->getRecords();
    // The edit made before the handler was set is not among the five.
    ASSERT_EQ(r.size(), 5u);
    EXPECT_TRUE(r[0].call == Call::BeginEdit && r[0].id == 2);
    EXPECT_TRUE(r[1].call == Call::PerformEdit && r[1].id == 2 && r[1].value == 0.5);
    EXPECT_TRUE(r[2].call == Call::EndEdit && r[2].id == 2);
    // The restart flags share the value field with parameter values, so 8 comes back as the double
    // 8.0.
    EXPECT_TRUE(r[3].call == Call::RestartComponent && r[3].value == 8.0);
    EXPECT_TRUE(r[4].call == Call::SetDirty && r[4].value == 1.0);
    EXPECT_EQ(handler->recordsOf(Call::PerformEdit).size(), 1u);
    // Clearing the handler gives back both interface references, taking the count from 3 to 1.
    EXPECT_EQ(controller->setComponentHandler(nullptr), kResultOk);
    EXPECT_EQ(handler->getRefCount(), 1);
    handler->release();

    EXPECT_EQ(controller->setKnobMode(kLinearMode), kResultOk);
    EXPECT_EQ(controller->openHelp(0), kResultFalse);
    // The base controller has no editor of its own and returns null, so a host has to check for
    // that.
    EXPECT_EQ(controller->createView("editor"), nullptr);
    EXPECT_EQ(controller->setComponentState(nullptr), kNotImplemented);
    IEditController2* c2 = query<IEditController2>(controller->unknownCast());
    ASSERT_NE(c2, nullptr);
    c2->release();
    EXPECT_EQ(controller->release(), 0u);
    EXPECT_EQ(gDestroyed, 1);
}

// Takes a view through creation, attaching, removal, resizing and deletion, and counts what its
// controller is told.
TEST(Vst3Objects, EditorViewHoldsItsControllerAndTellsItAboutItsLife)
{
    gDestroyed = 0;
    CountedController* controller = new CountedController;
    const ViewRect r {0, 0, 800, 500};
    HwndView* view = new HwndView(controller, &r);
    // The view takes a reference to its controller, so the controller cannot go away while the
    // view still calls it.
    EXPECT_EQ(controller->getRefCount(), 2);

    ViewRect size {};
    ASSERT_EQ(view->getSize(&size), kResultOk);
    EXPECT_EQ(size.getWidth(), 800);
    EXPECT_EQ(view->getSize(nullptr), kInvalidArgument);
    EXPECT_EQ(view->onSize(nullptr), kInvalidArgument);
    // This refusal is kResultFalse, unlike the two calls above, which report kInvalidArgument for
    // null.
    EXPECT_EQ(view->checkSizeConstraint(nullptr), kResultFalse);

    // The address of any local variable serves as the window handle here, as the test just
    // compares it.
    int window = 0;
    EXPECT_EQ(view->attached(&window, "NSView"), kResultFalse);
    EXPECT_EQ(view->attached(nullptr, "HWND"), kInvalidArgument);
    EXPECT_EQ(view->attached(&window, nullptr), kInvalidArgument);
    // None of the three refused attempts reached the controller. The platform check and the null
    // checks come before the callback.
    EXPECT_EQ(controller->attached, 0);
    ASSERT_EQ(view->attached(&window, "HWND"), kResultOk);
    EXPECT_EQ(view->getSystemWindow(), &window);
    EXPECT_EQ(controller->attached, 1);
    EXPECT_EQ(view->removed(), kResultOk);
    EXPECT_EQ(controller->removed, 1);
    EXPECT_FALSE(view->isAttached());

    // This reference to the view has to be given back before the view's last release can return
    // zero.
    IPlugView* plugView = query<IPlugView>(view->unknownCast());
    ASSERT_NE(plugView, nullptr);

    // The base view keeps the frame without a reference; the frame sees the resize request.
    HostPlugFrame* frame = new HostPlugFrame;
    EXPECT_EQ(view->setFrame(frame), kResultOk);
    EXPECT_EQ(frame->getRefCount(), 1);
    ViewRect wanted {0, 0, 1000, 600};
    EXPECT_EQ(view->getFrame()->resizeView(plugView, &wanted), kResultOk);
    EXPECT_EQ(frame->getLastView(), plugView);
    // Height is bottom minus top, 600 - 0.
    EXPECT_EQ(frame->getLastSize().getHeight(), 600);
    frame->setAnswer(kResultFalse);
    EXPECT_EQ(frame->resizeView(plugView, &wanted), kResultFalse);
    EXPECT_EQ(frame->resizeView(nullptr, &wanted), kInvalidArgument);
    EXPECT_EQ(frame->resizeView(plugView, nullptr), kInvalidArgument);
    // The accepted request and the one answered with kResultFalse both count. The two with null
    // arguments were refused before being recorded.
    EXPECT_EQ(frame->getRequestCount(), 2);
    // The view holds no reference to the frame, so its pointer has to be cleared before the frame
    // is released or it would dangle.
    EXPECT_EQ(view->setFrame(nullptr), kResultOk);
    frame->release();
    plugView->release();
    EXPECT_EQ(view->release(), 0u);
    // The last release of the view told the controller and then dropped the view's reference to
    // it, which leaves one.
    EXPECT_EQ(controller->destroyed, 1);
    EXPECT_EQ(controller->getRefCount(), 1);
    controller->release();
    EXPECT_EQ(gDestroyed, 1);
}

// Checks the two containers that carry automation points and events for a processing block.
TEST(Vst3Objects, ParameterChangesKeepPointsOrderedAndEventListsBounded)
{
    ParameterChanges* changes = new ParameterChanges(2);
    int32 index = -1;
    IParamValueQueue* q = changes->addParameterData(7, index);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(index, 0);
    // Asking again for a known identifier returns the existing queue and its index, so a parameter
    // has one queue.
    EXPECT_EQ(changes->addParameterData(7, index), q);
    EXPECT_EQ(index, 0);
    ASSERT_NE(changes->addParameterData(0x40000002, index), nullptr);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(changes->getParameterCount(), 2);
    EXPECT_EQ(q->getParameterId(), 7u);

    int32 at = -1;
    EXPECT_EQ(q->addPoint(300, 0.3, at), kResultOk);
    EXPECT_EQ(q->addPoint(100, 0.1, at), kResultOk);
    // Offset 100 arrived after 300 but goes in front of it. The index reports where the point
    // ended up, not how many there are.
    EXPECT_EQ(at, 0);
    EXPECT_EQ(q->addPoint(300, 0.35, at), kResultOk);  // same offset: replaced
    EXPECT_EQ(at, 1);
    // Three points were added, but the second one at 300 replaced the first.
    EXPECT_EQ(q->getPointCount(), 2);
    int32 offset = 0;
    ParamValue value = 0;
    ASSERT_EQ(q->getPoint(1, offset, value), kResultOk);
    EXPECT_EQ(offset, 300);
    EXPECT_EQ(value, 0.35);
    // A bad point index gives kResultFalse here, while EventList below answers kInvalidArgument.
    EXPECT_EQ(q->getPoint(2, offset, value), kResultFalse);
    EXPECT_EQ(q->getPoint(-1, offset, value), kResultFalse);
    EXPECT_EQ(changes->getParameterData(2), nullptr);
    EXPECT_EQ(changes->getParameterData(-1), nullptr);
    EXPECT_EQ(changes->findQueue(0x40000002)->getParameterId(), 0x40000002u);

    // The queue pointers taken above must not be relied on from here, since a queue may now serve
    // another parameter.
    changes->clearQueues();
    EXPECT_EQ(changes->getParameterCount(), 0);
    IParamValueQueue* reused = changes->addParameterData(9, index);
    // A queue handed out after clearing must hold no points from its earlier use, or old
    // automation would be applied to parameter 9.
    EXPECT_EQ(reused->getPointCount(), 0);
    EXPECT_EQ(reused->getParameterId(), 9u);
    EXPECT_EQ(changes->release(), 0u);

    // 2 is a fixed limit: the third addEvent fails instead of enlarging the list.
    EventList* events = new EventList(2);
    Event e {};
    e.type = Event::kNoteOnEvent;
    e.sampleOffset = 300;
    // noteOn is the member that matches the type set above, and the other members share its
    // memory.
    e.noteOn.pitch = 64;
    e.noteOn.velocity = 1.0f;
    EXPECT_EQ(events->addEvent(e), kResultOk);
    EXPECT_EQ(events->addEvent(e), kResultOk);
    EXPECT_EQ(events->addEvent(e), kResultFalse);
    EXPECT_EQ(events->getEventCount(), 2);
    Event back {};
    // The event is copied into the caller's record, and index 1 is the last valid one of two.
    ASSERT_EQ(events->getEvent(1, back), kResultOk);
    EXPECT_EQ(back.sampleOffset, 300);
    EXPECT_EQ(back.noteOn.pitch, 64);
    EXPECT_EQ(events->getEvent(2, back), kInvalidArgument);
    EXPECT_EQ(events->getEvent(-5, back), kInvalidArgument);
    EXPECT_EQ(events->release(), 0u);
}

// Opens a menu for one parameter, adds an item, shows and removes it, then opens another without a
// parameter.
TEST(Vst3Objects, HostContextMenusRecordTheirParameterItemsAndPopup)
{
    HostComponentHandler* handler = new HostComponentHandler;
    // The handler implements several interfaces, so the cast names the one whose FUnknown is used.
    IComponentHandler3* h3 = query<IComponentHandler3>(static_cast<IComponentHandler*>(handler));
    ASSERT_NE(h3, nullptr);
    const ParamID id = 15;
    // The identifier is passed by address so that null can mean no parameter. The null view is
    // accepted too.
    IContextMenu* menu = h3->createContextMenu(nullptr, &id);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(handler->getLastMenuParameter(), 15u);

    IContextMenuItem item {};
    widenText(item.name, 128, "Automate");
    item.tag = 3;
    EXPECT_EQ(menu->addItem(item, nullptr), kResultOk);
    EXPECT_EQ(menu->getItemCount(), 1);
    IContextMenuItem back {};
    // The marker address shows that getItem writes the target even when the item has none.
    IContextMenuTarget* target = reinterpret_cast<IContextMenuTarget*>(1);
    ASSERT_EQ(menu->getItem(0, back, &target), kResultOk);
    EXPECT_EQ(back.tag, 3);
    EXPECT_EQ(target, nullptr);
    EXPECT_EQ(menu->getItem(1, back, &target), kInvalidArgument);
    EXPECT_EQ(menu->popup(40, 50), kResultOk);
    // The handler's last menu is the same object as menu, so the popup made through the interface
    // shows up here.
    EXPECT_EQ(handler->getLastMenu()->getPopupCount(), 1);
    EXPECT_EQ(handler->getLastMenu()->getPopupX(), 40);
    EXPECT_EQ(menu->removeItem(item, nullptr), kResultOk);
    // The first call removed the item, so an equal one is no longer found.
    EXPECT_EQ(menu->removeItem(item, nullptr), kResultFalse);
    EXPECT_EQ(menu->release(), 1u);  // the handler keeps the last menu

    IContextMenu* noId = h3->createContextMenu(nullptr, nullptr);
    // Without an identifier the handler records kNoParamId, so the 15 from the earlier menu does
    // not linger.
    EXPECT_EQ(handler->getLastMenuParameter(), kNoParamId);
    noId->release();
    h3->release();
    // The h3 reference was given back first, so this release is the last. It ends the handler's
    // hold on the second menu as well.
    EXPECT_EQ(handler->release(), 0u);
}
