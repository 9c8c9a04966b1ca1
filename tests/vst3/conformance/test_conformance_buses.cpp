// Bus arrangements as a host's validator asks for them: an accepted request must read back as
// requested on every bus, and a refused one must leave every bus as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/vst3/conformance/Vst3Fixture.h"

using namespace vst3test;

namespace {

const SpeakerArrangement kM = SpeakerArr::kMono;
const SpeakerArrangement kS = SpeakerArr::kStereo;

std::string name(SpeakerArrangement a)
{
    return a == kM ? "Mono" : a == kS ? "Stereo" : std::to_string(a);
}

std::string describe(const std::vector<SpeakerArrangement>& in, const std::vector<SpeakerArrangement>& out)
{
    std::string text = "in {";
    for (SpeakerArrangement a : in) text.append(" ").append(name(a));
    text.append(" } out {");
    for (SpeakerArrangement a : out) text.append(" ").append(name(a));
    return text.append(" }");
}

// Every audio bus of one direction: its arrangement and the channel count its info gives.
struct Bus {
    SpeakerArrangement arrangement = 0;
    int32 channels = 0;
    bool operator==(const Bus& o) const { return arrangement == o.arrangement && channels == o.channels; }
};

std::vector<Bus> buses(vst3host::Session& session, BusDirection dir)
{
    std::vector<Bus> list;
    const int32 n = session.component()->getBusCount(kAudio, dir);
    for (int32 i = 0; i < n; ++i) {
        Bus b;
        EXPECT_EQ(session.processor()->getBusArrangement(dir, i, b.arrangement), kResultOk);
        BusInfo info {};
        EXPECT_EQ(session.component()->getBusInfo(kAudio, dir, i, info), kResultOk);
        b.channels = info.channelCount;
        // What a bus declares and what its arrangement says agree.
        EXPECT_EQ(b.channels, SpeakerArr::getChannelCount(b.arrangement)) << "bus " << i;
        list.push_back(b);
    }
    return list;
}

// Asks for the arrangements and checks the answer against what the buses then read back.
tresult request(vst3host::Session& session, std::vector<SpeakerArrangement> in, std::vector<SpeakerArrangement> out)
{
    const std::vector<Bus> inBefore = buses(session, kInput), outBefore = buses(session, kOutput);
    const tresult answer = session.processor()->setBusArrangements(in.data(), int32(in.size()), out.data(),
                                                                   int32(out.size()));
    const std::vector<Bus> inAfter = buses(session, kInput), outAfter = buses(session, kOutput);
    if (answer == kResultOk) {
        for (size_t i = 0; i < in.size(); ++i) {
            EXPECT_LT(i, inAfter.size()) << describe(in, out);
            if (i < inAfter.size()) {
                EXPECT_EQ(inAfter[i].arrangement, in[i]) << describe(in, out) << ", input " << i;
            }
        }
        for (size_t i = 0; i < out.size(); ++i) {
            EXPECT_LT(i, outAfter.size()) << describe(in, out);
            if (i < outAfter.size()) {
                EXPECT_EQ(outAfter[i].arrangement, out[i]) << describe(in, out) << ", output " << i;
            }
        }
    } else {
        EXPECT_EQ(answer, kResultFalse) << describe(in, out);
        EXPECT_TRUE(inAfter == inBefore) << describe(in, out) << ": refused but the inputs changed";
        EXPECT_TRUE(outAfter == outBefore) << describe(in, out) << ": refused but the outputs changed";
    }
    // The bus count never changes with the arrangement.
    EXPECT_EQ(inAfter.size(), inBefore.size());
    EXPECT_EQ(outAfter.size(), outBefore.size());
    return answer;
}

class Vst3Buses : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(session.create());
        ASSERT_TRUE(session.connect(vst3host::Session::Link::Direct));
        ASSERT_EQ(session.component()->getBusCount(kAudio, kInput), 2) << "main input and side chain";
    }
    vst3host::Session session {acquireFactory()};
};

}  // namespace

TEST_F(Vst3Buses, SideChainThatDiffersFromTheMainIsRefusedAndNothingChanges)
{
    struct Case {
        const char* what;
        std::vector<SpeakerArrangement> before;  // main arrangement set first ({} = as created)
        std::vector<SpeakerArrangement> in, out;
    };
    const Case cases[] = {
        // A validator's side-chain test: mono main with a stereo side chain.
        {"mono main, stereo side chain", {}, {kM, kS}, {kM}},
        {"the same when already mono", {kM}, {kM, kS}, {kM}},
        {"mono side chain on a stereo main", {}, {kS, kM}, {kS}},
        {"mono side chain on a stereo main, from mono", {kM}, {kS, kM}, {kS}},
        {"an input bus that does not exist", {}, {kS, kS, kS}, {kS}},
        {"an output bus that does not exist", {kM}, {kM, kM}, {kM, kM}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.before.empty()) {
            ASSERT_EQ(request(session, {c.before[0], c.before[0]}, {c.before[0]}), kResultOk);
        }
        EXPECT_EQ(request(session, c.in, c.out), kResultFalse);
        // The processor still renders with the buses it declares.
        const int32 channels = buses(session, kOutput)[0].channels;
        ASSERT_TRUE(session.start(44100.0, 64, channels));
        std::vector<float> l(64, 0.25f), r(64, 0.25f);
        std::vector<float*> io = channels == 1 ? std::vector<float*>{l.data()} : std::vector<float*>{l.data(), r.data()};
        EXPECT_EQ(session.process(io, io, 64), kResultOk);
        session.stop();
        ASSERT_EQ(request(session, {kS, kS}, {kS}), kResultOk);
    }
}

TEST_F(Vst3Buses, EveryAcceptedArrangementReadsBackAsRequested)
{
    // From stereo and from mono, every mono/stereo combination on one, two and three inputs and
    // on the output.
    for (SpeakerArrangement start : {kS, kM}) {
        for (int32 inputs = 1; inputs <= 3; ++inputs) {
            for (int32 bits = 0; bits < (1 << (inputs + 1)); ++bits) {
                ASSERT_EQ(request(session, {start, start}, {start}), kResultOk);
                std::vector<SpeakerArrangement> in, out;
                for (int32 i = 0; i < inputs; ++i) in.push_back((bits >> i) & 1 ? kM : kS);
                out.push_back((bits >> inputs) & 1 ? kM : kS);
                bool uniform = true;
                for (SpeakerArrangement a : in) uniform = uniform && a == out[0];
                const tresult answer = request(session, in, out);
                // What can be honoured is honoured.
                if (uniform && inputs <= 2) {
                    EXPECT_EQ(answer, kResultOk) << describe(in, out) << " from " << name(start);
                }
            }
        }
    }
    // Only the main bus named: the side chain follows it.
    ASSERT_EQ(request(session, {kM}, {kM}), kResultOk);
    EXPECT_EQ(buses(session, kInput)[1].arrangement, kM);
    ASSERT_EQ(request(session, {kS}, {kS}), kResultOk);
    EXPECT_EQ(buses(session, kInput)[1].arrangement, kS);
}
