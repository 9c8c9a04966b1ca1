// Processing as hosts drive it: activation, block sizes, flushes, silence, inactive buses and
// automation points.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/vst3/conformance/Vst3Fixture.h"

using namespace vst3test;
using vst3host::Session;

namespace {

// Renders short blocks through a running processor and checks result codes, finite output, silence
// flags and where automation takes effect. The fixture's SetUp creates, connects and starts a
// session, so the test bodies begin with processing switched on and a block limit of 1024 samples.
// Most blocks go through session.process(); the flush and the silence test build a ProcessData
// themselves to control fields directly. The last test renders the same signal in two sessions,
// whole and in pieces, and requires identical samples.
bool allFinite(const std::vector<float>& v)
{
    for (float x : v)
        if (!std::isfinite(x)) return false;
    return true;
}

// GoogleTest builds a new fixture object for each test, so filter state, bus activation and
// parameter values do not carry over from one test to the next.
class Vst3Processing : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so the tests can use the
        // session without checking these steps again.
        ASSERT_TRUE(session.create());
        ASSERT_TRUE(session.connect(Session::Link::Direct));
        ASSERT_TRUE(session.start(44100.0, 1024));
    }
    Session session {acquireFactory()};
};

}  // namespace

TEST_F(Vst3Processing, ActiveAndProcessingToggleRepeatedly)
{
    IComponent* c = session.component();
    IAudioProcessor* p = session.processor();
    for (int i = 0; i < 3; ++i) {
        // Processing is switched off before the component is deactivated and on again after it is
        // activated, the order VST 3 asks for. The doubled calls check that repeating a state is
        // accepted.
        EXPECT_EQ(p->setProcessing(false), kResultOk);
        EXPECT_EQ(p->setProcessing(false), kResultOk);
        EXPECT_EQ(c->setActive(false), kResultOk);
        EXPECT_EQ(c->setActive(true), kResultOk);
        EXPECT_EQ(c->setActive(true), kResultOk);
        EXPECT_EQ(p->setProcessing(true), kResultOk);
        EXPECT_EQ(p->setProcessing(true), kResultOk);
    }
    std::vector<float> l(64, 0.1f), r(64, 0.1f);
    // A block after the toggling shows that the last state reached can really process.
    EXPECT_EQ(session.process({l.data(), r.data()}, {l.data(), r.data()}, 64), kResultOk);
    EXPECT_TRUE(allFinite(l));
}

TEST_F(Vst3Processing, BlockSizesFlushAndVariableBlocks)
{
    // A flush: no samples, no buffers, parameter changes only.
    const ParamID level = findParameter(session.controller(), "Output Level");
    ASSERT_NE(level, kNoParamId);
    session.setParameter(level, 0.3);
    // Left at its defaults, this has zero samples and no buses, so the processor must handle the
    // changes without touching audio.
    ProcessData flush;
    ParameterChanges changes;
    int32 index = 0;
    changes.addParameterData(level, index)->addPoint(0, 0.3, index);
    flush.inputParameterChanges = &changes;
    EXPECT_EQ(session.processor()->process(flush), kResultOk);

    // The sizes go from 1 to the limit of 1024 given in SetUp, with odd ones between, and jump up
    // and down so that nothing can depend on a steady block size.
    const int32 sizes[] = {1, 32, 64, 1024, 7, 1000, 3, 513, 1024, 1};
    std::vector<float> l(1024), r(1024);
    for (int32 n : sizes) {
        // Processing is in place, so the signal is made anew for each size; otherwise a block
        // would start from the previous output.
        l = sine(1024, 440.0, 44100.0, 0.5f);
        r = l;
        ASSERT_EQ(session.process({l.data(), r.data()}, {l.data(), r.data()}, n), kResultOk) << n;
        ASSERT_TRUE(allFinite(l) && allFinite(r)) << n;
        // Nothing past the block is touched.
        EXPECT_EQ(l[static_cast<size_t>(std::min(n, 1023))], n < 1024 ? sine(1024, 440.0, 44100.0, 0.5f)[n] : l[1023]);
    }
}

TEST_F(Vst3Processing, SilenceFlagsAndSilentOutput)
{
    std::vector<float> l(256, 0.0f), r(256, 0.0f);
    AudioBusBuffers in;
    float* inPtrs[2] = {l.data(), r.data()};
    in.numChannels = 2;
    in.channelBuffers32 = inPtrs;
    // One bit per channel: 3 is bits 0 and 1, so both inputs are declared silent.
    in.silenceFlags = 3;
    // The outputs start at 1.0, so the zeros checked below have to be written by the processor.
    std::vector<float> ol(256, 1.0f), orr(256, 1.0f);
    float* outPtrs[2] = {ol.data(), orr.data()};
    AudioBusBuffers out;
    out.numChannels = 2;
    out.channelBuffers32 = outPtrs;
    ProcessData data;
    data.numSamples = 256;
    data.numInputs = 1;
    data.inputs = &in;
    data.numOutputs = 1;
    data.outputs = &out;
    // Long enough of silence for the tail to run out, then the output is flagged silent.
    bool flagged = false;
    // At most 400 * 256 = 102400 samples, about 2.3 seconds at 44100 Hz. The loop ends at the
    // first flagged block, so the sample check below looks at that very block.
    for (int block = 0; block < 400 && !flagged; ++block) {
        ASSERT_EQ(session.processor()->process(data), kResultOk);
        flagged = out.silenceFlags != 0;
    }
    EXPECT_TRUE(flagged);
    for (float v : ol) EXPECT_EQ(v, 0.0f);
    // Signal again: the flags clear.
    l.assign(256, 0.5f);
    // The size stays 256, so the vectors keep their storage and the pointers in inPtrs remain
    // valid. A larger size could leave them dangling.
    r.assign(256, 0.5f);
    in.silenceFlags = 0;
    ASSERT_EQ(session.processor()->process(data), kResultOk);
    EXPECT_EQ(out.silenceFlags, 0u);
}

TEST_F(Vst3Processing, InactiveAndMissingBusesReadSilence)
{
    IComponent* c = session.component();
    std::vector<float> l(128, 0.5f), r(128, 0.5f);
    // Input bus inactive: processed silence, never the host's buffers.
    ASSERT_EQ(c->activateBus(kAudio, kInput, 0, false), kResultOk);
    // 9.0 is a marker that neither silence nor the 0.5 input would produce, so samples left
    // unwritten would show.
    std::vector<float> ol(128, 9.0f), orr(128, 9.0f);
    // Eight blocks are rendered, but only the output of the last one is checked.
    for (int i = 0; i < 8; ++i) ASSERT_EQ(session.process({l.data(), r.data()}, {ol.data(), orr.data()}, 128), kResultOk);
    for (float v : ol) ASSERT_EQ(v, 0.0f);
    ASSERT_EQ(c->activateBus(kAudio, kInput, 0, true), kResultOk);
    // Null channel pointers and a bus with no channels.
    EXPECT_EQ(session.process({nullptr, r.data()}, {ol.data(), nullptr}, 128), kResultOk);
    // An empty list stands for a bus without channels, first on the input side and then on the
    // output side.
    EXPECT_EQ(session.process({}, {ol.data(), orr.data()}, 128), kResultOk);
    EXPECT_EQ(session.process({l.data(), r.data()}, {}, 128), kResultOk);
    EXPECT_TRUE(allFinite(ol));
    // Output bus inactive: nothing is written.
    ASSERT_EQ(c->activateBus(kAudio, kOutput, 0, false), kResultOk);
    // The calls above have written to ol, so the marker is set again before checking that it
    // survives.
    ol.assign(128, 9.0f);
    EXPECT_EQ(session.process({l.data(), r.data()}, {ol.data(), orr.data()}, 128), kResultOk);
    for (float v : ol) ASSERT_EQ(v, 9.0f);
}

TEST_F(Vst3Processing, AutomationPointsAtStartMiddleAndLastSample)
{
    const ParamID level = findParameter(session.controller(), "Output Level");
    ASSERT_NE(level, kNoParamId);
    std::vector<float> l(512), r(512);
    // -1 marks an unused slot and is not sent; -5 stands in for a negative offset. The sets cover
    // the first and last sample, two points at one offset, and offsets on both sides of the block,
    // 600 and -5, in falling order.
    const int32 offsets[][3] = {{0, -1, -1}, {0, 256, 511}, {511, -1, -1}, {100, 100, 300}, {600, -5, -1}};
    for (const auto& set : offsets) {
        ParameterChanges changes;
        int32 index = 0;
        IParamValueQueue* q = changes.addParameterData(level, index);
        // v grows before it is used, so the points of a set carry 0.3, 0.4 and 0.5.
        double v = 0.2;
        for (int32 o : set)
            if (o != -1) q->addPoint(o, v += 0.1, index);
        l = sine(512, 1000.0, 44100.0, 0.5f);
        r = l;
        ASSERT_EQ(session.process({l.data(), r.data()}, {l.data(), r.data()}, 512, &changes), kResultOk);
        EXPECT_TRUE(allFinite(l));
    }
    // Points for identifiers that name nothing are ignored.
    ParameterChanges bogus;
    int32 index = 0;
    // The identifiers lie between the table and the hidden range, just past the hidden range, and
    // at the top of the 32-bit range.
    for (ParamID id : {ParamID(5000), ParamID(0x40000085), ParamID(0xFFFFFFFF), ParamID(200)})
        bogus.addParameterData(id, index)->addPoint(10, 0.7, index);
    EXPECT_EQ(session.process({l.data(), r.data()}, {l.data(), r.data()}, 512, &bogus), kResultOk);
}

TEST_F(Vst3Processing, EventsInsideAndOutsideTheBlock)
{
    EventList events;
    // For a block of 512 samples, 511 is the last valid offset and 512 the first one outside; -10
    // and 4000 lie well beyond either end.
    const int32 offsets[] = {-10, 0, 100, 511, 512, 4000};
    for (int32 o : offsets) {
        Event e {};
        e.type = Event::kNoteOnEvent;
        e.sampleOffset = o;
        e.noteOn.pitch = 60;
        e.noteOn.velocity = 2.0f;  // out of range on purpose
        events.addEvent(e);
        // The same note goes out again for bus 3, although the component has a single event input.
        e.busIndex = 3;
        events.addEvent(e);
    }
    Event odd {};
    odd.type = Event::kNoteOffEvent;
    // MIDI pitches end at 127, so 400 would overrun a table sized for them if it were used as an
    // index unchecked.
    odd.noteOff.pitch = 400;
    events.addEvent(odd);
    std::vector<float> l(512, 0.1f), r(512, 0.1f);
    EXPECT_EQ(session.process({l.data(), r.data()}, {l.data(), r.data()}, 512, nullptr, &events), kResultOk);
    EXPECT_TRUE(allFinite(l));
}

TEST_F(Vst3Processing, ProcessContextTempoAndPosition)
{
    ProcessContext context {};
    // The state bits tell the processor which fields it may read; the rest of the context stays
    // zero.
    context.state = ProcessContext::kTempoValid | ProcessContext::kProjectTimeMusicValid;
    context.tempo = 140.0;
    context.projectTimeMusic = 16.0;
    std::vector<float> l(256, 0.1f), r(256, 0.1f);
    EXPECT_EQ(session.process({l.data(), r.data()}, {l.data(), r.data()}, 256, nullptr, nullptr, &context), kResultOk);
    // The tempo is still marked valid, so the processor has to cope with the NaN itself. The
    // finite check below would show it if it reached the sound.
    context.tempo = std::nan("");
    EXPECT_EQ(session.process({l.data(), r.data()}, {l.data(), r.data()}, 256, nullptr, nullptr, &context), kResultOk);
    EXPECT_TRUE(allFinite(l));
}

// Points inside one block land on the sample they name: the block equals the same signal
// rendered as separate blocks cut at the points, each taking its points at its first sample.
TEST_F(Vst3Processing, AutomatedBlockEqualsBlocksCutAtThePoints)
{
    IEditController* c = session.controller();
    const ParamID level = findParameter(c, "Output Level");
    const ParamID state = findParameter(c, "Band 1 State");
    const ParamID gain = findParameter(c, "Band 1 Gain");
    const ParamID frequency = findParameter(c, "Band 1 Frequency");
    ASSERT_NE(level, kNoParamId);
    ASSERT_NE(state, kNoParamId);
    ASSERT_NE(gain, kNoParamId);
    ASSERT_NE(frequency, kNoParamId);
    struct Point {
        ParamID id;
        int32 offset;  // as sent
        int32 at;      // the sample it lands on
        double value;
    };
    // Queues in this order; offsets outside the block land on its first or last sample, and two
    // points at one offset apply in turn.
    const Point points[] = {
        {state, -20, 0, 1.0},        {gain, 0, 0, 0.7},          {gain, 37, 37, 0.2},
        {gain, 37, 37, 0.9},         {gain, 300, 300, 0.1},      {gain, 900, 511, 0.6},
        {level, 64, 64, 0.4},        {level, 65, 65, 0.8},       {level, 300, 300, 0.5},
        {frequency, 200, 200, 0.3},  {frequency, 511, 511, 0.9}, {ParamID(5000), 120, 120, 0.5},
    };
    const std::vector<float> in = sine(512, 1000.0, 44100.0, 0.5f);

    ParameterChanges whole;
    int32 index = 0;
    for (const Point& p : points) {
        IParamValueQueue* q = nullptr;
        // Points for one identifier belong in one queue, so an existing queue is looked up first
        // and a new one added only when there is none.
        for (int32 i = 0; i < whole.getParameterCount() && q == nullptr; ++i)
            if (whole.getParameterData(i)->getParameterId() == p.id) q = whole.getParameterData(i);
        if (q == nullptr) q = whole.addParameterData(p.id, index);
        // The offset goes out as written in the table, so moving -20 to sample 0 and 900 to sample
        // 511 is left to the processor.
        q->addPoint(p.offset, p.value, index);
    }
    // The cut rendering needs its own processor, because filter state and parameter values carry
    // on from block to block.
    Session cut {acquireFactory()};
    ASSERT_TRUE(cut.create());
    ASSERT_TRUE(cut.connect(Session::Link::Direct));
    ASSERT_TRUE(cut.start(44100.0, 1024));
    // Twice: the second block reads its queues from their first points again.
    for (int round = 0; round < 2; ++round) {
        std::vector<float> wl = in, wr = in;
        ASSERT_EQ(session.process({wl.data(), wr.data()}, {wl.data(), wr.data()}, 512, &whole), kResultOk);
        std::vector<float> cl = in, cr = in;
        // These are the distinct values of at, plus the block's end. They give eight blocks, from
        // 0 to 37 up to the single sample 511. A point added to the table needs its at here too,
        // or the cut rendering leaves it out.
        const int32 edges[] = {0, 37, 64, 65, 120, 200, 300, 511, 512};
        for (size_t e = 0; e + 1 < std::size(edges); ++e) {
            ParameterChanges changes;
            for (const Point& p : points) {
                // Each point goes only to the block that begins at its sample. The table order is
                // kept, so of the two gain points at 37 the 0.9 still comes after the 0.2.
                if (p.at != edges[e]) continue;
                IParamValueQueue* q = nullptr;
                for (int32 i = 0; i < changes.getParameterCount() && q == nullptr; ++i)
                    if (changes.getParameterData(i)->getParameterId() == p.id) q = changes.getParameterData(i);
                if (q == nullptr) q = changes.addParameterData(p.id, index);
                // Within its own block the point lies at offset 0: the gain point sent at 900 is
                // applied here at the start of the block that begins at 511.
                q->addPoint(0, p.value, index);
            }
            float* l = cl.data() + edges[e];
            float* r = cr.data() + edges[e];
            ASSERT_EQ(cut.process({l, r}, {l, r}, edges[e + 1] - edges[e], &changes), kResultOk);
        }
        // The samples are compared for exact equality with no tolerance, so a point landing one
        // sample off can show up as a difference. Counting gives one failure per round instead of
        // hundreds.
        int32 differing = 0;
        for (size_t i = 0; i < 512; ++i)
            if (wl[i] != cl[i] || wr[i] != cr[i]) ++differing;
        EXPECT_EQ(differing, 0) << "round " << round;
        // The points changed the sound.
        EXPECT_NE(wl[400], in[400]);
    }
}
