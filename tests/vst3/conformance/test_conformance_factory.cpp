// The factory, the interfaces each class answers, reference counts, the life cycle and the buses,
// checked the way a host's plug-in validator does.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

#include "tests/vst3/conformance/Vst3Fixture.h"

using namespace vst3test;

namespace {

// Drives the plug-in's factory and its two classes through their VST 3 interfaces and checks
// return codes, counts and bus records. The factory tests create objects straight from the class
// IDs below; the component tests go through a vst3host::Session, whose create() has to succeed
// before component() or processor() is used. References are handed over by raw pointer, so each
// test either adopts them in an IPtr or releases them by hand. Several checks depend on order: a
// refused call is followed by a read showing that the earlier state is still there.
const FUID kProcessorId(0xA1D94F30, 0x7B2C4E85, 0x9C612F08, 0xB5E3D47A);
const FUID kControllerId(0x6F2B8C17, 0xD4A34091, 0xB7E25C3A, 0x1F9E0D84);

// "M.m.b.0": a number, then one digit each for minor and build, then a zero.
bool isVersionText(const std::string& s)
{
    // The bounds test comes first, so an index past the end gives false instead of an outside
    // read. The cast keeps isdigit defined for negative char values.
    const auto digit = [&](std::size_t i) { return i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); };
    std::size_t n = 0;
    while (digit(n)) ++n;
    return n > 0 && s.size() == n + 6 && s[n] == '.' && digit(n + 1) && s[n + 2] == '.' && digit(n + 3)
        && s.compare(n + 4, 2, ".0") == 0;
}

IPtr<IPluginFactory> factory()
{
    // The false makes the IPtr adopt the reference acquireFactory() already holds; adding another
    // would leave the factory's count above zero at the end.
    return IPtr<IPluginFactory>(acquireFactory(), false);
}

template <class I>
FUnknown* create(IPluginFactory* f, const FUID& cid)
{
    void* obj = nullptr;
    if (f->createInstance(cid.toTUID(), I::iid, &obj) != kResultOk) return nullptr;
    return static_cast<I*>(obj);
}

// Leaves the object's reference count as it found it, so it can be called repeatedly on one
// object.
bool answers(FUnknown* object, const TUID iid)
{
    void* obj = nullptr;
    const tresult r = object->queryInterface(iid, &obj);
    if (r != kResultOk) {
        // A refused query must also clear the out pointer, since a caller may test the pointer
        // instead of the result.
        EXPECT_EQ(obj, nullptr);
        return false;
    }
    EXPECT_NE(obj, nullptr);
    // A successful query adds a reference, which is given back here; the caller's own reference
    // keeps the object alive.
    static_cast<FUnknown*>(obj)->release();
    return true;
}

}  // namespace

TEST(Vst3Factory, InfoAndClasses)
{
    IPtr<IPluginFactory> f = factory();
    ASSERT_TRUE(f);
    PFactoryInfo info {};
    ASSERT_EQ(f->getFactoryInfo(&info), kResultOk);
    EXPECT_STREQ(info.vendor, "Veltrane");
    EXPECT_EQ(info.flags, PFactoryInfo::kUnicode);
    EXPECT_NE(std::strstr(info.url, "veltrane"), nullptr);
    EXPECT_NE(std::strchr(info.email, '@'), nullptr);

    // The loop below indexes two expected entries, so the count has to match before it runs.
    ASSERT_EQ(f->countClasses(), 2);
    IPtr<IPluginFactory2> f2 = queryInterfaceOf<IPluginFactory2>(f.get());
    IPtr<IPluginFactory3> f3 = queryInterfaceOf<IPluginFactory3>(f.get());
    ASSERT_TRUE(f2);
    ASSERT_TRUE(f3);
    // The order is the factory's index order: the processor at 0, the controller at 1.
    const struct {
        FUID cid;
        const char* category;
        const char* sub;
    } expected[] = {{kProcessorId, "Audio Module Class", "Fx|EQ"}, {kControllerId, "Component Controller Class", ""}};
    for (int32 i = 0; i < 2; ++i) {
        PClassInfo2 c {};
        ASSERT_EQ(f2->getClassInfo2(i, &c), kResultOk);
        EXPECT_TRUE(FUID::fromTUID(c.cid) == expected[i].cid) << i;
        EXPECT_STREQ(c.category, expected[i].category);
        EXPECT_STREQ(c.subCategories, expected[i].sub);
        EXPECT_EQ(c.cardinality, PClassInfo::kManyInstances);
        EXPECT_EQ(c.classFlags, 1u);
        EXPECT_STREQ(c.vendor, "");
        EXPECT_STREQ(c.sdkVersion, "VST 3.5.1");
        EXPECT_TRUE(isVersionText(c.version)) << c.version;
        // rfind with position 0 can match only at the start, so this is a prefix test and the rest
        // of the name is free.
        EXPECT_EQ(std::string(c.name).rfind("Veltrane Orvella", 0), 0u) << c.name;
        // 63 characters leave room for the terminating zero in the 64-character name field.
        EXPECT_LE(std::strlen(c.name), 63u);
        PClassInfoW w {};
        ASSERT_EQ(f3->getClassInfoUnicode(i, &w), kResultOk);
        // The Unicode and the basic records must give the same name as the PClassInfo2 record,
        // whichever one a host reads.
        EXPECT_EQ(narrow16(w.name), std::string(c.name));
        PClassInfo basic {};
        ASSERT_EQ(f->getClassInfo(i, &basic), kResultOk);
        EXPECT_STREQ(basic.name, c.name);
    }
    PClassInfo2 none {};
    // With two classes, 2 is the first index past the end and -1 lies before the start.
    EXPECT_NE(f2->getClassInfo2(2, &none), kResultOk);
    EXPECT_NE(f2->getClassInfo2(-1, &none), kResultOk);

    // Unknown class IDs and interfaces a class does not have give no object.
    void* obj = reinterpret_cast<void*>(1);
    // The pointer starts as a non-null dummy, so the null check that follows proves the factory
    // cleared it.
    EXPECT_NE(f->createInstance(FUID(1, 2, 3, 4).toTUID(), IComponent::iid, &obj), kResultOk);
    EXPECT_EQ(obj, nullptr);
    obj = reinterpret_cast<void*>(1);
    // The class ID is valid here, but the interface belongs to the other class; creation has to
    // fail as a whole.
    EXPECT_NE(f->createInstance(kProcessorId.toTUID(), IEditController::iid, &obj), kResultOk);
    EXPECT_EQ(obj, nullptr);
}

TEST(Vst3Factory, ReferenceCountsReturnToZero)
{
    // A raw pointer is used because the exact counts are the subject; an IPtr would add a release
    // of its own at the end.
    IPluginFactory* f = acquireFactory();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->addRef(), 2u);
    EXPECT_EQ(f->release(), 1u);
    for (const FUID* cid : {&kProcessorId, &kControllerId}) {
        FUnknown* object = create<FUnknown>(f, *cid);
        ASSERT_NE(object, nullptr);
        void* other = nullptr;
        // Both classes answer IPluginBase, so one loop body serves the two of them.
        ASSERT_EQ(object->queryInterface(IPluginBase::iid, &other), kResultOk);
        // One reference from create, one from queryInterface and this one make 3.
        EXPECT_EQ(object->addRef(), 3u);
        EXPECT_EQ(object->release(), 2u);
        // Releasing through the second interface lowers the same count, which shows that both
        // pointers share one object. The next release reaches 0, and neither pointer may be used
        // after it.
        EXPECT_EQ(static_cast<FUnknown*>(other)->release(), 1u);
        EXPECT_EQ(object->release(), 0u);
    }
    // Reaching 0 here also shows that the objects created above left no reference on the factory.
    EXPECT_EQ(f->release(), 0u);
}

TEST(Vst3Factory, EachClassAnswersItsInterfacesAndNoOthers)
{
    IPtr<IPluginFactory> f = factory();
    // f is declared before the two objects, so it is destroyed after them.
    IPtr<FUnknown> component(create<IComponent>(f.get(), kProcessorId), false);
    IPtr<FUnknown> controller(create<IEditController>(f.get(), kControllerId), false);
    ASSERT_TRUE(component);
    ASSERT_TRUE(controller);
    for (const char* iid : {FUnknown::iid, IPluginBase::iid, IComponent::iid, IAudioProcessor::iid,
                            IConnectionPoint::iid})
        EXPECT_TRUE(answers(component.get(), iid));
    // The controller's interfaces must be refused: component and controller are separate objects,
    // and a host tells them apart by these answers.
    for (const char* iid : {IEditController::iid, IEditController2::iid, IMidiMapping::iid, IUnitInfo::iid,
                            IPluginFactory::iid, IBStream::iid, IPlugView::iid})
        EXPECT_FALSE(answers(component.get(), iid));
    for (const char* iid : {FUnknown::iid, IPluginBase::iid, IEditController::iid, IEditController2::iid,
                            IMidiMapping::iid, IUnitInfo::iid, IConnectionPoint::iid})
        EXPECT_TRUE(answers(controller.get(), iid));
    for (const char* iid : {IComponent::iid, IAudioProcessor::iid, IPluginFactory::iid, IBStream::iid})
        EXPECT_FALSE(answers(controller.get(), iid));
    void* obj = nullptr;
    // A null interface ID has to be refused without being read.
    EXPECT_NE(component->queryInterface(nullptr, &obj), kResultOk);
}

TEST(Vst3Component, InitializeTerminateInitializeAndBuses)
{
    vst3host::Session session(acquireFactory());
    ASSERT_TRUE(session.create());
    IComponent* c = session.component();
    TUID controllerId {};
    ASSERT_EQ(c->getControllerClassId(controllerId), kResultOk);
    // Hosts create the controller from the ID the component names, so it must be the one the
    // factory lists.
    EXPECT_TRUE(FUID::fromTUID(controllerId) == kControllerId);
    // The session has already initialised the component; a second call without a terminate() in
    // between is refused.
    EXPECT_EQ(c->initialize(session.host()->unknownCast()), kResultFalse);
    EXPECT_EQ(c->setIoMode(kSimple), kNotImplemented);
    // Round 0 sees the buses as the session made them, round 1 after a terminate and a new
    // initialize. The fixed counts would expose buses that were lost or added twice.
    for (int round = 0; round < 2; ++round) {
        if (round == 1) {
            ASSERT_EQ(c->terminate(), kResultOk);
            ASSERT_EQ(c->initialize(session.host()->unknownCast()), kResultOk);
        }
        ASSERT_EQ(c->getBusCount(kAudio, kOutput), 1);
        // A side chain input is optional, so the test asks for at least one input and looks at the
        // second only when it exists.
        ASSERT_GE(c->getBusCount(kAudio, kInput), 1);
        ASSERT_EQ(c->getBusCount(kEvent, kInput), 1);
        EXPECT_EQ(c->getBusCount(kEvent, kOutput), 0);
        BusInfo info {};
        ASSERT_EQ(c->getBusInfo(kAudio, kInput, 0, info), kResultOk);
        EXPECT_EQ(narrow16(info.name), "Stereo In");
        EXPECT_EQ(info.channelCount, 2);
        EXPECT_EQ(info.busType, kMain);
        EXPECT_EQ(info.flags, uint32(BusInfo::kDefaultActive));
        ASSERT_EQ(c->getBusInfo(kAudio, kOutput, 0, info), kResultOk);
        EXPECT_EQ(narrow16(info.name), "Stereo Out");
        EXPECT_EQ(info.direction, kOutput);
        ASSERT_EQ(c->getBusInfo(kEvent, kInput, 0, info), kResultOk);
        EXPECT_EQ(narrow16(info.name), "Midi In");
        EXPECT_EQ(info.channelCount, 1);
        if (c->getBusCount(kAudio, kInput) > 1) {
            ASSERT_EQ(c->getBusInfo(kAudio, kInput, 1, info), kResultOk);
            EXPECT_EQ(narrow16(info.name), "Stereo Side Chain");
            EXPECT_EQ(info.busType, kAux);
        }
        // Indices, types and directions that name no bus.
        EXPECT_NE(c->getBusInfo(kAudio, kOutput, 1, info), kResultOk);
        EXPECT_NE(c->getBusInfo(kAudio, kInput, -1, info), kResultOk);
        // 7 is no media type, and the 9 in the next call is no direction.
        EXPECT_NE(c->getBusInfo(7, kInput, 0, info), kResultOk);
        EXPECT_NE(c->getBusInfo(kAudio, 9, 0, info), kResultOk);
        EXPECT_NE(c->activateBus(kAudio, kOutput, 5, true), kResultOk);
        EXPECT_EQ(c->activateBus(kAudio, kOutput, 0, true), kResultOk);
        RoutingInfo in {}, out {};
        EXPECT_EQ(c->getRoutingInfo(in, out), kNotImplemented);
    }
}

TEST(Vst3Component, ArrangementsStereoAcceptedOthersRefusedUnchanged)
{
    vst3host::Session session(acquireFactory());
    ASSERT_TRUE(session.create());
    IAudioProcessor* p = session.processor();
    const SpeakerArrangement stereo = SpeakerArr::kStereo;
    // Two inputs are prepared, but the calls pass a count of 1, so only the main input is
    // proposed.
    SpeakerArrangement in[2] = {stereo, stereo}, out[1] = {stereo};
    EXPECT_EQ(p->setBusArrangements(in, 1, out, 1), kResultOk);
    // The last entry has a single speaker, yet it is not kMono: the channel count alone does not
    // make an arrangement acceptable.
    const SpeakerArrangement refused[] = {0, 0x3F /* 5.1 */, 0x7 /* LRC */, SpeakerArr::kSpeakerL};
    for (SpeakerArrangement a : refused) {
        // Both sides get the same value, so the refusal comes from the arrangement itself and not
        // from a mismatch.
        SpeakerArrangement i2[1] = {a}, o2[1] = {a};
        EXPECT_EQ(p->setBusArrangements(i2, 1, o2, 1), kResultFalse) << a;
        // Starting from 0, which is not stereo, shows that the call really filled the value in.
        SpeakerArrangement now = 0;
        ASSERT_EQ(p->getBusArrangement(kOutput, 0, now), kResultOk);
        EXPECT_EQ(now, stereo);
        ASSERT_EQ(p->getBusArrangement(kInput, 0, now), kResultOk);
        EXPECT_EQ(now, stereo);
    }
    // The input must follow the output; no output at all is refused.
    SpeakerArrangement mono[1] = {SpeakerArr::kMono};
    EXPECT_EQ(p->setBusArrangements(mono, 1, out, 1), kResultFalse);
    EXPECT_EQ(p->setBusArrangements(in, 1, nullptr, 0), kResultFalse);
    // Counts of zero come with null arrays here, so the counts have to be checked before the
    // arrays are read.
    EXPECT_EQ(p->setBusArrangements(nullptr, 0, out, 1), kResultFalse);
    SpeakerArrangement now = 0;
    EXPECT_NE(p->getBusArrangement(kOutput, 3, now), kResultOk);

    EXPECT_EQ(p->canProcessSampleSize(kSample32), kResultOk);
    EXPECT_EQ(p->canProcessSampleSize(kSample64), kResultFalse);
    ProcessSetup setup64 {kRealtime, kSample64, 512, 44100.0};
    // The setup must be refused in line with canProcessSampleSize, even if a host never asked that
    // first.
    EXPECT_EQ(p->setupProcessing(setup64), kResultFalse);
    EXPECT_EQ(p->getTailSamples(), 0u);
}

TEST(Vst3Component, MonoArrangementRebuildsForOneChannel)
{
    vst3host::Session session(acquireFactory());
    ASSERT_TRUE(session.create());
    // The recorded link keeps the component's messages, which are read from seen below.
    ASSERT_TRUE(session.connect(vst3host::Session::Link::Recorded));
    IAudioProcessor* p = session.processor();
    IComponent* c = session.component();
    SpeakerArrangement mono[2] = {SpeakerArr::kMono, SpeakerArr::kMono};
    ASSERT_EQ(p->setBusArrangements(mono, 1, mono, 1), kResultOk);
    BusInfo info {};
    ASSERT_EQ(c->getBusInfo(kAudio, kInput, 0, info), kResultOk);
    EXPECT_EQ(narrow16(info.name), "Mono In");
    EXPECT_EQ(info.channelCount, 1);
    ASSERT_EQ(c->getBusInfo(kAudio, kOutput, 0, info), kResultOk);
    EXPECT_EQ(narrow16(info.name), "Mono Out");
    if (c->getBusCount(kAudio, kInput) > 1) {
        ASSERT_EQ(c->getBusInfo(kAudio, kInput, 1, info), kResultOk);
        EXPECT_EQ(narrow16(info.name), "Mono Side Chain");
    }
    // This is a reference to the live list, so later messages appear in it without fetching it
    // again.
    const auto& seen = session.toController()->seen;
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().id, "VT_Msg_NumChannels");
    EXPECT_EQ(seen.back().number, 1);
    // The same count again changes nothing and sends nothing.
    const size_t messages = seen.size();
    EXPECT_EQ(p->setBusArrangements(mono, 1, mono, 1), kResultOk);
    EXPECT_EQ(seen.size(), messages);

    // A mono block renders into one channel.
    ASSERT_TRUE(session.start(44100.0, 256, 1));
    std::vector<float> buffer(256, 0.25f);
    // Input and output are the same buffer, so the block is processed in place.
    EXPECT_EQ(session.process({buffer.data()}, {buffer.data()}, 256), kResultOk);
    for (float v : buffer) ASSERT_TRUE(std::isfinite(v));
    // VST 3 allows new bus arrangements only while the component is inactive, so the session stops
    // before going back to stereo.
    session.stop();
    SpeakerArrangement stereo[2] = {SpeakerArr::kStereo, SpeakerArr::kStereo};
    ASSERT_EQ(p->setBusArrangements(stereo, 1, stereo, 1), kResultOk);
    EXPECT_EQ(seen.back().number, 2);
}
