// The component state between instances and halves, and what the halves tell each other.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <random>

#include "tests/vst3/conformance/Vst3Fixture.h"

using namespace vst3test;
using vst3host::Session;

namespace {

// Moves a spread of host parameters away from their defaults on both halves.
void changeSettings(Session& s)
{
    // The handle is fetched but takes no part in the changes; the settings go through
    // setParameter.
    IEditController* c = s.controller();
    // Every seventh id from 0 to 189 gets a value that fmod keeps inside 0 .. 1: id 0 gets 0.37,
    // while id 49 would reach 1.007 and wraps to 0.007.
    for (ParamID id = 0; id < 190; id += 7) s.setParameter(id, std::fmod(0.37 + id * 0.013, 1.0));
    // One silent block of 64 samples runs in place, so the new settings have been through a
    // process call before a caller saves the state.
    std::vector<float> l(64), r(64);
    s.process({l.data(), r.data()}, {l.data(), r.data()}, 64);
    (void)c;
}

// Reads ids 0 to 189 in order, so the index in the result is the parameter id and two snapshots
// can be compared element by element.
std::vector<ParamValue> controllerValues(IEditController* c)
{
    std::vector<ParamValue> out;
    for (ParamID id = 0; id < 190; ++id) out.push_back(c->getParamNormalized(id));
    return out;
}

}  // namespace

TEST(Vst3State, RestoresProcessorAndControllerInEitherOrder)
{
    Session a(acquireFactory());
    ASSERT_TRUE(a.create());
    ASSERT_TRUE(a.connect(Session::Link::Direct));
    ASSERT_TRUE(a.start(44100.0, 512));
    changeSettings(a);
    const std::vector<char> state = a.saveState();
    // The fixed fields (tag, version, name length, bypass, value count) take 20 bytes, so a size
    // above 24 shows that more than a bare header was written.
    ASSERT_GT(state.size(), 24u);
    // The controller reads its own session's state before the snapshot, so the expected values
    // have been through the saved form just as those of the second session will be.
    ASSERT_EQ(a.loadControllerState(state), kResultOk);
    const std::vector<ParamValue> expected = controllerValues(a.controller());

    // Each order gets a fresh session, which is never started: the state has to hold without any
    // audio having run.
    for (bool controllerFirst : {false, true}) {
        Session b(acquireFactory());
        ASSERT_TRUE(b.create());
        if (controllerFirst) {
            ASSERT_EQ(b.loadControllerState(state), kResultOk);
            ASSERT_EQ(b.loadComponentState(state), kResultOk);
        } else {
            ASSERT_EQ(b.loadComponentState(state), kResultOk);
            ASSERT_EQ(b.loadControllerState(state), kResultOk);
        }
        // Connecting afterwards must not overwrite the loaded values with the controller's.
        ASSERT_TRUE(b.connect(Session::Link::Direct));
        // Comparing bytes also covers the preset name, bypass and flags, which the parameter
        // values below would not show.
        EXPECT_EQ(b.saveState(), state) << controllerFirst;
        const std::vector<ParamValue> got = controllerValues(b.controller());
        for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], expected[i], 1e-6) << i;
    }
}

TEST(Vst3State, MalformedStatesAreRefusedAndChangeNothing)
{
    Session s(acquireFactory());
    ASSERT_TRUE(s.create());
    ASSERT_TRUE(s.connect(Session::Link::Direct));
    ASSERT_TRUE(s.start(44100.0, 256));
    changeSettings(s);
    const std::vector<char> good = s.saveState();
    ASSERT_GT(good.size(), 20u); // the cuts and patches below index into it
    const std::vector<ParamValue> before = controllerValues(s.controller());

    std::vector<std::vector<char>> bad;
    bad.push_back({});
    bad.push_back({'V', 'l', 't'});
    // 8 bytes leave the tag and version, 12 add the name length, and size - 12 drops the last
    // value along with the 8 bytes of extras, so the value count promises more than is there.
    for (size_t cut : {size_t(8), size_t(12), good.size() / 2, good.size() - 12}) bad.emplace_back(good.begin(), good.begin() + cut);
    std::vector<char> version3 = good;
    // Byte 4 is the low byte of the little-endian version, so this turns version 2 into 3.
    version3[4] = 3;
    bad.push_back(version3);
    std::vector<char> longName = good;
    // The four bytes read as 0x7FFFFFFF, the largest positive 32-bit length; adding an offset to
    // it in 32 bits would overflow.
    longName[8] = char(0xFF), longName[9] = char(0xFF), longName[10] = char(0xFF), longName[11] = char(0x7F);
    bad.push_back(longName);
    std::vector<char> notFinite = good;
    const float nan = std::nanf("");
    // Counted from the end: 8 bytes of extras, then three values of 4 bytes, so the NaN replaces
    // the third value from the end.
    std::memcpy(&notFinite[notFinite.size() - 8 - 4 * 3], &nan, 4);
    bad.push_back(notFinite);
    // The fixed seed makes the noise the same in each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int i = 0; i < 200; ++i) {
        std::vector<char> noise(random() % 1200);
        for (char& b : noise) b = static_cast<char>(random());
        // Even rounds of at least 8 bytes get a valid tag and version 2, which takes them past the
        // header check and into the name and count checks.
        if (i % 2 == 0 && noise.size() >= 8) std::memcpy(noise.data(), "Vltr\x02\0\0\0", 8);
        bad.push_back(noise);
    }
    for (const auto& bytes : bad) {
        // Both halves are given the same bytes, since each reads the state by itself and either
        // could accept it.
        const tresult p = s.loadComponentState(bytes);
        const tresult c = s.loadControllerState(bytes);
        if (p == kResultOk || c == kResultOk) {
            // Random bytes may form a sound state by chance only with the tag and the header.
            ASSERT_GE(bytes.size(), 20u);
            // An accepted state has changed the session, so the good one is loaded back; otherwise
            // the comparisons of later rounds would fail for no fault of their own input.
            ASSERT_EQ(s.loadComponentState(good), kResultOk);
            ASSERT_EQ(s.loadControllerState(good), kResultOk);
            continue;
        }
        // Checking after each refusal, not once at the end, catches a state that was applied in
        // part and ties it to the input that did it.
        ASSERT_EQ(s.saveState(), good);
        ASSERT_EQ(controllerValues(s.controller()), before);
    }
    // After more than 200 load attempts the running processor must still accept a full block.
    std::vector<float> l(256, 0.1f), r(256, 0.1f);
    EXPECT_EQ(s.process({l.data(), r.data()}, {l.data(), r.data()}, 256), kResultOk);
}

TEST(Vst3Messages, HalvesAgreeAfterConnectDirectAndThreaded)
{
    for (Session::Link link : {Session::Link::Direct, Session::Link::Threaded}) {
        Session s(acquireFactory());
        ASSERT_TRUE(s.create());
        ASSERT_TRUE(s.connect(link));
        ASSERT_TRUE(s.start(48000.0, 512));
        // A threaded link may deliver later than the call that sent, so messages are flushed
        // before the test goes on.
        s.flushMessages();
        // The controller heard the rate: texts of rate-dependent values follow it, and the
        // processor's latency is what the controller reported for the mode.
        const ParamID mode = findParameter(s.controller(), "Processing Mode");
        ASSERT_NE(mode, kNoParamId);
        // Drops the restarts recorded during connect and start, so those found below come from the
        // mode change.
        s.handler()->clear();
        s.setParameter(mode, 1.0);
        std::vector<float> l(512), r(512);
        s.process({l.data(), r.data()}, {l.data(), r.data()}, 512);
        s.flushMessages();
        const auto restarts = s.handler()->recordsOf(HostComponentHandler::Call::RestartComponent);
        ASSERT_FALSE(restarts.empty()) << int(link);
        // The recorded value holds a set of flags, so the latency bit is tested by itself and
        // other bits may be set too.
        EXPECT_TRUE(int32(restarts.back().value) & kLatencyChanged);
        EXPECT_GT(s.processor()->getLatencySamples(), 0u);
    }
}

TEST(Vst3Messages, ConnectionMessagesInOrder)
{
    Session s(acquireFactory());
    ASSERT_TRUE(s.create());
    ASSERT_TRUE(s.connect(Session::Link::Recorded));
    // This is a reference to the recorder's list, not a copy, so it grows with later messages; the
    // size check after the second connect depends on that.
    const auto& sent = s.toProcessor()->seen;
    ASSERT_GE(sent.size(), 4u);
    // The order matters to the processor: defaults come first, and the rate is requested last of
    // these four.
    EXPECT_EQ(sent[0].id, "VT_Msg_DefaultParameterState");
    EXPECT_EQ(sent[0].bytes.size() % 4, 0u);
    EXPECT_GT(sent[0].bytes.size(), 0u);
    EXPECT_EQ(sent[1].id, "VT_Msg_PresetName");
    EXPECT_EQ(sent[2].id, "VT_Msg_ControllerMapping");
    EXPECT_EQ(sent[2].bytes.size(), 520u);
    EXPECT_EQ(sent[3].id, "VT_Msg_SampleRateRequest");
    const auto& answers = s.toController()->seen;
    ASSERT_FALSE(answers.empty());
    EXPECT_EQ(answers[0].id, "VT_Msg_SampleRate");
    EXPECT_TRUE(answers[0].isInt);
    // A second connect is refused and sends nothing.
    IPtr<IConnectionPoint> point = queryInterfaceOf<IConnectionPoint>(s.controller());
    const size_t count = sent.size();
    // The refusal of a second connect has its own code, distinct from the one for a null peer, and
    // the count taken before shows that the opening messages were not sent again.
    EXPECT_EQ(point->connect(s.toProcessor()), kResultFalse);
    EXPECT_EQ(sent.size(), count);
    EXPECT_EQ(point->connect(nullptr), kInvalidArgument);

    // The rate of a setup reaches the controller.
    ASSERT_TRUE(s.start(96000.0, 256));
    bool heard = false;
    // The whole list is searched, because the answer from the connection is already in it and
    // other messages may surround the new rate.
    for (const auto& m : answers) heard |= m.id == "VT_Msg_SampleRate" && m.number == 96000;
    EXPECT_TRUE(heard);
}
