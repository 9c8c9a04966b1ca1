// The two halves from inside: slicing of host blocks, hidden parameters, messages, the model's
// reports to the host, allocation on the audio thread and the display-data exchange.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "foundation/CriticalSection.h"
#include "framework/DisplayDataProxies.h"
#include "framework/GenericPlugin.h"
#include "framework/PluginParameter.h"
#include "hosts/HostParameterTable.h"
#include "hosts/vst3/Vst3Messages.h"
#include "hosts/vst3/Vst3PluginController.h"
#include "hosts/vst3/Vst3PluginProcessor.h"
#include "tests/support/CountingAllocator.h"
#include "tests/vst3/conformance/Vst3Fixture.h"

using namespace vst3test;
using namespace framework;
using namespace hosts;
using vst3host::Session;

namespace {

// Records the slices and MIDI messages the processor receives.
class RecordingProcessor : public Vst3PluginProcessor {
public:
    // One call to renderSlice: its length and the watched parameters' values as it began.
    struct Slice {
        int32 frames;
        std::vector<float> watched;
    };
    std::vector<Slice> slices;
    std::vector<GenericPluginProcessor::MidiItem> midi;
    // Holds parameter indices of the model, not host ids. While it is empty, recording a slice
    // copies no values.
    std::vector<int32_t> watch;

protected:
    void renderSlice(const float* const* inputs, int32 inputCount, float* const* outputs, int32 outputCount,
                     int32 frames, std::uint32_t& word) override
    {
        Slice s {frames, {}};
        // Read before the base class renders, so the values are those in force from the slice's
        // first sample.
        for (int32_t i : watch) s.watched.push_back(getProcessor()->getParameter(i)->getValue());
        slices.push_back(s);
        Vst3PluginProcessor::renderSlice(inputs, inputCount, outputs, outputCount, frames, word);
    }
    void deliverMidi(const GenericPluginProcessor::MidiItem& item) override
    {
        // Recorded first and then passed on, so the processor still acts on the message, for
        // instance through its controller mapping.
        midi.push_back(item);
        Vst3PluginProcessor::deliverMidi(item);
    }
};

// Finds the model's index of the first parameter with this name, or -1. The host's id is a
// different number, which callers get from the host table.
int32_t parameterIndex(GenericPluginBase* owner, const std::string& name)
{
    for (int32_t i = 0; i < owner->getParameterCount(); ++i)
        if (owner->getParameter(i)->getName() == name) return i;
    return -1;
}

// A processor driven directly, as a host's audio thread does.
class Vst3Slicing : public ::testing::Test {
protected:
    void SetUp() override
    {
        host = new HostApplication;
        // The order is that of a host: initialize, then setup, then processing on. Tests that
        // change the setup switch processing off first.
        ASSERT_EQ(p->initialize(host->unknownCast()), kResultOk);
        ProcessSetup setup {kRealtime, kSample32, 512, 44100.0};
        ASSERT_EQ(p->setupProcessing(setup), kResultOk);
        ASSERT_EQ(p->setProcessing(true), kResultOk);
        // 4096 samples exceed the longest block run here (1000), so the channel pointers stay
        // inside the vectors.
        left.assign(4096, 0.25f);
        right.assign(4096, 0.25f);
    }
    void TearDown() override
    {
        // The processor is terminated before its last reference goes, and the host it was
        // initialized with is released after it.
        p->terminate();
        p->release();
        host->release();
    }
    // Runs one block in place on left and right, so the input is overwritten by the output and a
    // test that looks at samples must refill it. Slices are cleared here, but the MIDI record and
    // the output changes pile up until a test clears them.
    tresult run(int32 frames, ParameterChanges* changes = nullptr, EventList* events = nullptr, bool inputActive = true)
    {
        p->slices.clear();
        float* ch[2] = {left.data(), right.data()};
        AudioBusBuffers in;
        in.numChannels = 2;
        in.channelBuffers32 = ch;
        // Copying the bus copies its pointer to the channel array, so input and output share the
        // same buffers.
        AudioBusBuffers out = in;
        ProcessData d;
        d.numSamples = frames;
        // With the input inactive there is no input bus at all, not a bus of silent channels.
        d.numInputs = inputActive ? 1 : 0;
        d.inputs = inputActive ? &in : nullptr;
        d.numOutputs = 1;
        d.outputs = &out;
        d.inputParameterChanges = changes;
        d.inputEvents = events;
        d.outputParameterChanges = &output;
        return p->process(d);
    }
    std::vector<int32> frames() const
    {
        std::vector<int32> out;
        for (const auto& s : p->slices) out.push_back(s.frames);
        return out;
    }
    // Adds one point to the queue of this id. The queues' order in the list is the order in which
    // ids are first added, which some tests depend on.
    static void point(ParameterChanges& c, ParamID id, int32 offset, double value)
    {
        int32 index = 0;
        c.addParameterData(id, index)->addPoint(offset, value, index);
    }

    // Reference counted and released in TearDown; the bypass test swaps another processor in here
    // so that run drives it.
    RecordingProcessor* p = new RecordingProcessor;
    HostApplication* host = nullptr;
    ParameterChanges output;
    std::vector<float> left, right;
};

}  // namespace

TEST_F(Vst3Slicing, SlicesBeginAtParameterChanges)
{
    // Without changes the whole block is a single slice.
    EXPECT_EQ(run(512), kResultOk);
    EXPECT_EQ(frames(), (std::vector<int32>{512}));

    const int32_t level = parameterIndex(p->getProcessor(), "Output Level");
    const int32_t pan = parameterIndex(p->getProcessor(), "Output Pan");
    ASSERT_GE(level, 0);
    ASSERT_GE(pan, 0);
    // A model parameter may have several host entries; the index of an entry serves as the
    // parameter id in the change lists.
    const int32_t levelEntry = p->getHostTable()->getFirstEntry(level);
    const int32_t panEntry = p->getHostTable()->getFirstEntry(pan);
    p->watch = {level, pan};

    ParameterChanges one;
    // The point at 100 splits 512 samples into 100 and 412; the first slice must still show the
    // old value.
    point(one, levelEntry, 100, 0.3);
    run(512, &one);
    ASSERT_EQ(frames(), (std::vector<int32>{100, 412}));
    // Converts the host's 0 .. 1 value to the model's own unit, which is what the slices record.
    const float target = p->getHostTable()->fromEntryNormalized(levelEntry, 0.3f);
    EXPECT_NE(p->slices[0].watched[0], target);
    EXPECT_EQ(p->slices[1].watched[0], target);

    // Two points at 0 are both in effect for the first slice; a later point of the same
    // parameter starts another.
    ParameterChanges two;
    // Points that share an offset make no empty slice between them: the blocks are 0 to 300 and
    // 300 to 512.
    point(two, levelEntry, 0, 0.6);
    point(two, panEntry, 0, 0.9);
    point(two, levelEntry, 300, 0.1);
    run(512, &two);
    ASSERT_EQ(frames(), (std::vector<int32>{300, 212}));
    EXPECT_EQ(p->slices[0].watched[0], p->getHostTable()->fromEntryNormalized(levelEntry, 0.6f));
    EXPECT_EQ(p->slices[0].watched[1], p->getHostTable()->fromEntryNormalized(panEntry, 0.9f));
    EXPECT_EQ(p->slices[1].watched[0], p->getHostTable()->fromEntryNormalized(levelEntry, 0.1f));

    // Points outside the block count at its nearest sample.
    ParameterChanges outside;
    // -20 is taken as sample 0 and 9000 as sample 511, which gives slices of 511 samples and 1
    // sample.
    point(outside, levelEntry, -20, 0.2);
    point(outside, panEntry, 9000, 0.4);
    run(512, &outside);
    ASSERT_EQ(frames(), (std::vector<int32>{511, 1}));
    EXPECT_EQ(p->slices[0].watched[0], p->getHostTable()->fromEntryNormalized(levelEntry, 0.2f));
    EXPECT_EQ(p->slices[1].watched[1], p->getHostTable()->fromEntryNormalized(panEntry, 0.4f));

    // A flush of no samples still applies its points.
    ParameterChanges flush;
    point(flush, levelEntry, 0, 0.7);
    // The parameter is read directly afterwards, since a call with no samples need not render a
    // slice to look at.
    run(0, &flush);
    EXPECT_EQ(p->getProcessor()->getParameter(level)->getValue(),
              p->getHostTable()->fromEntryNormalized(levelEntry, 0.7f));
}

TEST_F(Vst3Slicing, EventsArriveRelativeToTheirSlice)
{
    const int32_t levelEntry = p->getHostTable()->getFirstEntry(parameterIndex(p->getProcessor(), "Output Level"));
    ParameterChanges changes;
    // The point at 100 makes two slices, 0 to 100 and 100 to 512, so event offsets after it must
    // be counted from 100.
    point(changes, levelEntry, 100, 0.3);
    EventList events;
    Event e {};
    e.type = Event::kNoteOnEvent;
    e.sampleOffset = 300;
    e.noteOn.channel = 17;
    e.noteOn.pitch = 64;
    e.noteOn.velocity = 1.0f;
    events.addEvent(e);
    e.type = Event::kPolyPressureEvent;
    e.sampleOffset = 50;
    e.polyPressure.channel = 2;
    e.polyPressure.pitch = 10;
    e.polyPressure.pressure = 0.5f;
    // Out of order on purpose: the walk stops at the first event at or after the slice end.
    Event off {};
    off.type = Event::kNoteOffEvent;
    off.sampleOffset = 400;
    off.noteOff.pitch = 64;
    off.noteOff.velocity = 0.0f;
    EventList ordered;
    // At this point the event is the poly pressure at 50, so the list runs 50, 300, 400.
    ordered.addEvent(e);
    Event on = e;
    on.type = Event::kNoteOnEvent;
    on.sampleOffset = 300;
    on.noteOn.channel = 17;
    on.noteOn.pitch = 64;
    on.noteOn.velocity = 1.0f;
    ordered.addEvent(on);
    ordered.addEvent(off);
    run(512, &changes, &ordered);
    ASSERT_EQ(p->midi.size(), 3u);
    // Status 0xA0 plus channel 2; the pressure 0.5 * 127 = 63.5 is cut to 63.
    EXPECT_EQ(p->midi[0].status, 0xA2);
    EXPECT_EQ(p->midi[0].data2, 63);
    EXPECT_EQ(p->midi[0].offset, 50u);
    // MIDI has 16 channels, so channel 17 keeps its low four bits and becomes 1.
    EXPECT_EQ(p->midi[1].status, 0x91);
    EXPECT_EQ(p->midi[1].data1, 64);
    EXPECT_EQ(p->midi[1].data2, 127);
    // 300 in the block is 200 in the slice that begins at 100; likewise the note off at 400
    // becomes 300.
    EXPECT_EQ(p->midi[1].offset, 200u);
    EXPECT_EQ(p->midi[2].status, 0x80);
    EXPECT_EQ(p->midi[2].offset, 300u);
}

TEST_F(Vst3Slicing, BlocksLongerThanTheSetupRunInPieces)
{
    ProcessSetup setup {kRealtime, kSample32, 256, 44100.0};
    // Processing is switched off around the new setup, as a host must do before changing it.
    p->setProcessing(false);
    ASSERT_EQ(p->setupProcessing(setup), kResultOk);
    p->setProcessing(true);
    EXPECT_EQ(p->getZeroBufferLength(), 256);
    // The input bus is missing, so every slice reads the zero buffer.
    EXPECT_EQ(run(1000, nullptr, nullptr, false), kResultOk);
    // 1000 is 3 * 256 + 232. The pieces can't be longer than the zero buffer, as a missing input
    // reads from it.
    EXPECT_EQ(frames(), (std::vector<int32>{256, 256, 256, 232}));
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(std::isfinite(left[size_t(i)]));
    // Nonsense setups are refused and keep the last one.
    ProcessSetup bad {kRealtime, kSample32, 0, 44100.0};
    EXPECT_EQ(p->setupProcessing(bad), kResultFalse);
    bad = {kRealtime, kSample32, 512, std::nan("")};
    EXPECT_EQ(p->setupProcessing(bad), kResultFalse);
    EXPECT_EQ(p->getZeroBufferLength(), 256);
}

TEST_F(Vst3Slicing, HostBypassAndReplaceSignal)
{
    ParameterChanges half;
    // A value of exactly 0.5 still means no bypass.
    point(half, 0x40000000, 0, 0.5);
    run(64, &half);
    EXPECT_FALSE(p->getProcessor()->getBypassRequest(0));
    ParameterChanges full;
    point(full, 0x40000000, 0, 1.0);
    run(64, &full);
    EXPECT_TRUE(p->getProcessor()->getBypassRequest(0));
    // Hidden values are numbered from 0x40000000, so index 0 is the bypass.
    EXPECT_EQ(p->getHiddenValue(0), 1.0f);
    ParameterChanges back;
    point(back, 0x40000000, 0, 0.0);
    run(64, &back);
    EXPECT_FALSE(p->getProcessor()->getBypassRequest(0));

    // A level change ramps; with the replace signal in the same block it jumps.
    const int32_t levelEntry = p->getHostTable()->getFirstEntry(parameterIndex(p->getProcessor(), "Output Level"));
    // Runs the same level change on a new processor each time, so neither run inherits the other's
    // gain, and returns the first and last left sample of the block with the change.
    auto firstAndLast = [&](bool replace) {
        RecordingProcessor* fresh = new RecordingProcessor;
        fresh->initialize(host->unknownCast());
        ProcessSetup setup {kRealtime, kSample32, 512, 44100.0};
        fresh->setupProcessing(setup);
        fresh->setProcessing(true);
        // From here p is the new processor and fresh holds the fixture's own; the swap below
        // restores this, so that TearDown releases the right one.
        std::swap(p, fresh);
        // Refills both channels with a constant, since each block overwrites them. With constant
        // input, a difference within the block comes from the processing.
        auto dc = [&] {
            left.assign(512, 0.5f);
            right.assign(512, 0.5f);
        };
        ParameterChanges up;
        point(up, levelEntry, 0, 0.9);
        dc();
        run(512, &up);
        // 40 blocks are 20480 samples, nearly half a second, for the ramp to the first level to
        // end before the second begins.
        for (int i = 0; i < 40; ++i) {
            dc();
            run(512);
        }
        // The replace signal's queue comes after the level's, as hosts pass edits in order.
        ParameterChanges c;
        point(c, levelEntry, 0, 0.1);
        // 1/65536 is the first step of the replace signal from 0; what counts is that the value
        // changes, not how large it is.
        if (replace) point(c, 0x40000002, 0, 1.0 / 65536.0);
        dc();
        run(512, &c);
        std::swap(p, fresh);
        fresh->terminate();
        fresh->release();
        return std::make_pair(left[0], left[511]);
    };
    const auto ramped = firstAndLast(false);
    const auto jumped = firstAndLast(true);
    // A ramp leaves the two ends of the block apart, while a jump at sample 0 gives both ends the
    // same gain.
    EXPECT_GT(std::fabs(ramped.first - ramped.second), 1e-3);
    EXPECT_NEAR(jumped.first, jumped.second, 1e-6);
}

TEST_F(Vst3Slicing, HiddenMidiParametersAndMidiMessages)
{
    ParameterChanges c;
    // Controllers follow 0x40000005, so this is controller 7 at full value, 127. The next point,
    // 0x40000003, is pitch bend at its middle.
    point(c, 0x40000005 + 7, 0, 1.0);
    point(c, 0x40000003, 0, 0.5);
    run(64, &c);
    // Both points are at sample 0, and their messages come in the order of the queues.
    ASSERT_EQ(p->midi.size(), 2u);
    EXPECT_EQ(p->midi[0].status, 0xB0);
    EXPECT_EQ(p->midi[0].data1, 7);
    EXPECT_EQ(p->midi[0].data2, 127);
    EXPECT_EQ(p->midi[1].status, 0xE0);
    EXPECT_EQ(p->midi[1].data1, 0x7F);
    EXPECT_EQ(p->midi[1].data2, 0x3F);

    p->midi.clear();
    HostMessage* m = new HostMessage;
    m->setMessageID("VT_Msg_MidiMessage");
    // The bytes are packed from the low end: status 0x90, then 0x40, then 0x7F.
    m->getAttributes()->setInt("VT_Attr_Data", 0x7F4090);
    EXPECT_EQ(p->notify(m), kResultOk);
    ASSERT_EQ(p->midi.size(), 1u);
    EXPECT_EQ(p->midi[0].status, 0x90);
    EXPECT_EQ(p->midi[0].data1, 0x40);
    EXPECT_EQ(p->midi[0].data2, 0x7F);
    // A message carries no position, so it counts at the start.
    EXPECT_EQ(p->midi[0].offset, 0u);
    // The wrong attribute kind is an unknown message.
    m->getAttributes()->setBinary("VT_Attr_Data", "x", 1);
    EXPECT_EQ(p->notify(m), kResultFalse);
    m->setMessageID("VT_Msg_Unknown");
    EXPECT_EQ(p->notify(m), kResultFalse);
    m->release();
    EXPECT_EQ(p->notify(nullptr), kInvalidArgument);
}

TEST_F(Vst3Slicing, OutputChangesCarryNotificationsAndMappedParameters)
{
    // Controller 20 moves the output level inside the processor; the host hears of both the
    // level and the notification of the last controller.
    const int32_t level = parameterIndex(p->getProcessor(), "Output Level");
    // The mapping takes the model's index of the parameter, not its host id.
    ASSERT_TRUE(p->getProcessor()->getControllerMapping()->assign(20, std::uint32_t(level)));
    ParameterChanges c;
    point(c, 0x40000005 + 20, 0, 0.25);
    // Processing appends to this list, so it is emptied first to leave just the reports of this
    // block.
    output.clearQueues();
    run(256, &c);
    ParameterValueQueue* notice = output.findQueue(0x40000001);
    ASSERT_NE(notice, nullptr);
    int32 offset = -1;
    ParamValue v = 0;
    ASSERT_EQ(notice->getPoint(0, offset, v), kResultOk);
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(Vst3Hidden::decodeNotification(v), 20);
    // The first notification of a new processor has counter 1, and controller 20 is stored as 21:
    // (256 + 21) / 65536, about 0.0042.
    EXPECT_NEAR(v, (0x100 + 1 + 20) / 65536.0, 1e-7);
    // Of the host entries that can stand for this parameter, the report uses the one active at its
    // current value, so the expected id is looked up after the block.
    const int32_t entry = p->getHostTable()->findActiveAlias(level, p->getProcessor()->getParameter(level)->getValue());
    ParameterValueQueue* moved = output.findQueue(ParamID(entry));
    ASSERT_NE(moved, nullptr);
    // The last point is read because it is the value the host is left with.
    ASSERT_EQ(moved->getPoint(moved->getPointCount() - 1, offset, v), kResultOk);
    EXPECT_NEAR(v, p->getHostTable()->getEntryNormalizedValue(entry, p->getProcessor()->getParameter(level)->getValue()),
                1e-6);
    // Without an output list nothing is reported and nothing breaks.
    ProcessData d;
    d.numSamples = 16;
    point(c, 0x40000005 + 20, 0, 0.75);
    d.inputParameterChanges = &c;
    EXPECT_EQ(p->process(d), kResultOk);
}

TEST_F(Vst3Slicing, StateLoadedWhileProcessingTakesTheBypassOnTheAudioThread)
{
    // Bypass is on while the state is saved and off again before it is loaded, so the load has
    // something to change.
    ParameterChanges on;
    point(on, 0x40000000, 0, 1.0);
    run(64, &on);
    MemoryStream* stream = new MemoryStream;
    ASSERT_EQ(p->getState(stream), kResultOk);
    ParameterChanges off;
    point(off, 0x40000000, 0, 0.0);
    run(64, &off);
    EXPECT_FALSE(p->getProcessor()->getBypassRequest(0));
    // Saving left the position at the end of the stream, and loading reads from the current
    // position.
    stream->seek(0, IBStream::kIBSeekSet);
    ASSERT_EQ(p->setState(stream), kResultOk);
    stream->release();
    // The load must leave the running processor's bypass alone; the next block takes it over.
    // Applying it here would change it outside process.
    EXPECT_FALSE(p->getProcessor()->getBypassRequest(0));
    run(64);
    EXPECT_TRUE(p->getProcessor()->getBypassRequest(0));
    EXPECT_EQ(p->getHiddenValue(0), 1.0f);
}

TEST_F(Vst3Slicing, DefaultParameterStateOnlyBeforeAStateLoad)
{
    const int32_t count = p->getProcessor()->getParameterCount();
    const int32_t level = parameterIndex(p->getProcessor(), "Output Level");
    std::vector<float> values;
    p->getProcessor()->getParameterList().getValues(values);
    const float original = values[size_t(level)];
    AbstractPluginParameter* lp = p->getProcessor()->getParameter(level);
    // A quarter of the way through the range gives a valid value that can be told from the
    // original, which the assertion confirms.
    const float other = lp->getMinimum() + 0.25f * (lp->getMaximum() - lp->getMinimum());
    ASSERT_NE(other, original);
    HostMessage* m = new HostMessage;
    m->setMessageID("VT_Msg_DefaultParameterState");
    // Reuses one message and replaces its data. The size is passed separately so that a short
    // array can be sent.
    auto send = [&](const std::vector<float>& v, size_t bytes) {
        m->getAttributes()->setBinary("VT_Attr_Data", v.data(), uint32(bytes));
        return p->notify(m);
    };
    values[size_t(level)] = other;
    // One float too few. The message is known, so the answer is still kResultOk, but no value may
    // be taken.
    EXPECT_EQ(send(values, 4 * size_t(count) - 4), kResultOk);  // short: ignored
    EXPECT_EQ(p->getProcessor()->getParameter(level)->getValue(), original);
    std::vector<float> poisoned = values;
    // The level in this array is changed too, and just index 0 is bad, so an unchanged level shows
    // that one bad value rejects the whole set.
    poisoned[0] = std::nanf("");
    EXPECT_EQ(send(poisoned, 4 * size_t(count)), kResultOk);  // not finite: ignored
    EXPECT_EQ(p->getProcessor()->getParameter(level)->getValue(), original);
    EXPECT_EQ(send(values, 4 * size_t(count)), kResultOk);
    EXPECT_EQ(p->getProcessor()->getParameter(level)->getValue(), other);

    // After a state load the defaults no longer apply.
    MemoryStream* stream = new MemoryStream;
    // Saves and loads the current state, so no value changes; what changes is that the processor
    // now counts as loaded.
    ASSERT_EQ(p->getState(stream), kResultOk);
    stream->seek(0, IBStream::kIBSeekSet);
    ASSERT_EQ(p->setState(stream), kResultOk);
    stream->release();
    EXPECT_TRUE(p->isStateLoaded());
    values[size_t(level)] = original;
    // The answer is the same as before the load, but the values are ignored. Otherwise a
    // controller connected after a load would replace the loaded settings with its defaults.
    EXPECT_EQ(send(values, 4 * size_t(count)), kResultOk);
    EXPECT_EQ(p->getProcessor()->getParameter(level)->getValue(), other);
    m->release();
}

TEST_F(Vst3Slicing, StateAtAnOffsetOfTheStreamAndStateCounts)
{
    MemoryStream* stream = new MemoryStream;
    const char prefix[] = "host header";
    // Puts 12 bytes, the text and its terminating zero, in front of the state, as a host may store
    // its own data in the same stream.
    stream->write(const_cast<char*>(prefix), sizeof prefix);
    ASSERT_EQ(p->getState(stream), kResultOk);
    const int64 size = stream->getSize();
    // Tag, version, name length, bypass and count, then one float per parameter and 8 bytes of
    // extras. The preset name is empty here, so it adds nothing.
    EXPECT_EQ(size - int64(sizeof prefix), 4 + 4 + 4 + 4 + 4 + 4 * p->getProcessor()->getParameterCount() + 8);
    // Reading must start at the current position; from position 0 it would meet the prefix instead
    // of the tag.
    stream->seek(sizeof prefix, IBStream::kIBSeekSet);
    EXPECT_EQ(p->setState(stream), kResultOk);
    stream->seek(size, IBStream::kIBSeekSet);
    EXPECT_EQ(p->setState(stream), kResultFalse);  // nothing left to read
    stream->release();
    // The failed load just before must not have disturbed the flags of the successful one.
    EXPECT_EQ(p->getFlags(), 1u);

    // A state with fewer values gives the rest their defaults.
    const int32_t level = parameterIndex(p->getProcessor(), "Output Level");
    AbstractPluginParameter* lp = p->getProcessor()->getParameter(level);
    // Moves the level off its default first, or the check after the load would pass without the
    // load doing anything.
    lp->setValue(lp->getMinimum() + 0.25f * (lp->getMaximum() - lp->getMinimum()), 1);
    ASSERT_NE(lp->getValue(), lp->getDefaultValue());
    // The 20 bytes are the tag, version 2, an empty name, bypass 0 and a value count of 0, with no
    // extras. So the level must return to its default and the flags to 0.
    std::vector<char> bytes = {'V', 'l', 't', 'r', 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    MemoryStream* shortState = new MemoryStream(bytes.data(), int32(bytes.size()));
    EXPECT_EQ(p->setState(shortState), kResultOk);
    shortState->release();
    EXPECT_EQ(lp->getValue(), lp->getDefaultValue());
    EXPECT_EQ(p->getFlags(), 0u);
}

TEST_F(Vst3Slicing, ArrangementsAreRefusedWhileProcessing)
{
    SpeakerArrangement mono[1] = {SpeakerArr::kMono};
    // The refused call must also leave the model at two channels; the same request succeeds once
    // processing is off.
    EXPECT_EQ(p->setBusArrangements(mono, 1, mono, 1), kResultFalse);
    EXPECT_EQ(p->getProcessor()->getChannelCount(), 2);
    p->setProcessing(false);
    EXPECT_EQ(p->setBusArrangements(mono, 1, mono, 1), kResultOk);
    EXPECT_EQ(p->getProcessor()->getChannelCount(), 1);
    EXPECT_EQ(p->getInputChannelCount(), p->getBusCount(kAudio, kInput));
}

TEST_F(Vst3Slicing, ProcessAllocatesNothing)
{
    const int32_t levelEntry = p->getHostTable()->getFirstEntry(parameterIndex(p->getProcessor(), "Output Level"));
    ParameterChanges changes;
    EventList events;
    // Reserved so that recording MIDI does not allocate during the blocks that are counted.
    p->midi.reserve(1024);
    // Builds the input of one block outside the counted stretch: two level points, a controller, a
    // bypass that flips with each round, and a note.
    auto fill = [&](int round) {
        p->midi.clear();
        changes.clearQueues();
        point(changes, levelEntry, 0, 0.2 + 0.01 * round);
        point(changes, levelEntry, 200, 0.4 + 0.01 * round);
        point(changes, 0x40000005 + 1, 50, 0.1 * (round % 10));
        point(changes, 0x40000000, 300, round % 2 ? 1.0 : 0.0);
        events.clear();
        Event e {};
        e.type = Event::kNoteOnEvent;
        e.sampleOffset = 100;
        e.noteOn.pitch = 60;
        e.noteOn.velocity = 0.5f;
        events.addEvent(e);
    };
    // Four uncounted rounds let the lists and the recorder's slices grow to the size they need;
    // clearing them later keeps that memory.
    for (int round = 0; round < 4; ++round) {
        fill(round);
        output.clearQueues();
        run(512, &changes, &events);
    }
    long during = 0;
    for (int round = 4; round < 12; ++round) {
        fill(round);
        output.clearQueues();
        // The counter is read right before and after the block, so what fill and clearQueues
        // allocate is left out.
        const long before = allocations.load();
        run(512, &changes, &events);
        during += allocations.load() - before;
    }
    EXPECT_EQ(during, 0);
}

namespace {
// A plug-in window stand-in that records the model's notices.
class NoticeListener : public GenericPlugin::Listener {
public:
    // The model gets the lock that this object owns, so the listener must be taken off the model
    // before it is destroyed.
    CriticalSection* getUserInterfaceLock() override { return lock.get(); }
    void pluginNotification(int32_t code, int32_t argument) override { notices.emplace_back(code, argument); }
    std::unique_ptr<CriticalSection> lock {CriticalSection::create()};
    std::vector<std::pair<int32_t, int32_t>> notices;
};

// The cast holds because this program's own factory makes the controller, so the object is of this
// class.
Vst3PluginController* controllerOf(Session& s)
{
    return static_cast<Vst3PluginController*>(s.controller());
}
Vst3PluginProcessor* processorOf(Session& s)
{
    return static_cast<Vst3PluginProcessor*>(s.processor());
}
}  // namespace

TEST(Vst3Controller, InternalNotificationsReachTheWindowOnce)
{
    Session s(acquireFactory());
    ASSERT_TRUE(s.create());
    Vst3PluginController* c = controllerOf(s);
    NoticeListener listener;
    c->getModel()->setListener(&listener);
    // From 0, code 7 encodes as 0x108 / 65536.
    const double v = Vst3Hidden::encodeNotification(0.0f, 7);
    EXPECT_EQ(c->setParamNormalized(0x40000001, v), kResultOk);
    // The same value again, as a host may repeat it, is no new event. A second event with code 7
    // would have a higher counter and so another value.
    EXPECT_EQ(c->setParamNormalized(0x40000001, v), kResultOk);
    // The listener is a local object declared after the session, so it would be gone before the
    // model is.
    c->getModel()->setListener(nullptr);
    int got = 0;
    // Notices of other kinds may arrive too, so they are filtered out before counting.
    for (const auto& n : listener.notices)
        if (n.first == GenericPlugin::kProcessorEvent) {
            ++got;
            EXPECT_EQ(n.second, 7);
        }
    EXPECT_EQ(got, 1);
}

TEST(Vst3Controller, PresetLoadsReportToTheHostOnlyWithAHandler)
{
    Session s(acquireFactory());
    ASSERT_TRUE(s.create());
    Vst3PluginController* c = controllerOf(s);
    GenericPlugin* model = c->getModel();
    const int32_t level = parameterIndex(model, "Output Level");
    const int32_t entry = c->getHostTable()->getFirstEntry(level);
    // Sets the level inside one update of the model, to a fraction of its range, without going
    // through the host's side of the controller.
    auto change = [&](float fraction) {
        model->beginUpdate();
        AbstractPluginParameter* p = model->getParameter(level);
        p->setValue(p->getMinimum() + fraction * (p->getMaximum() - p->getMinimum()), 0);
        model->endUpdate();
    };
    // With no handler there is nobody to report to: no edits may be recorded and the replace
    // signal must stay at 0.
    c->setComponentHandler(nullptr);
    s.handler()->clear();
    change(0.2f);
    c->parameterChanged(-1, true);
    EXPECT_TRUE(s.handler()->getRecords().empty());
    EXPECT_EQ(c->getParamNormalized(0x40000002), 0.0);
    // The new value must still be readable by a host that asks for it.
    EXPECT_NEAR(c->getParamNormalized(ParamID(entry)), c->getHostTable()->getStoredValue(entry), 1e-7);

    c->setComponentHandler(s.handler());
    change(0.6f);
    c->parameterChanged(-1, true);
    const auto edits = s.handler()->recordsOf(HostComponentHandler::Call::PerformEdit);
    bool levelReported = false, replaced = false;
    for (const auto& e : edits) {
        levelReported |= e.id == ParamID(entry);
        // The expected value is the first step of the signal, which also shows that the change
        // made without a handler did not advance it.
        replaced |= e.id == 0x40000002 && std::fabs(e.value - 1.0 / 65536.0) < 1e-9;
    }
    EXPECT_TRUE(levelReported);
    EXPECT_TRUE(replaced);
}

TEST(Vst3Controller, UnitsAreTheModelsGroups)
{
    Session s(acquireFactory());
    ASSERT_TRUE(s.create());
    Vst3PluginController* c = controllerOf(s);
    // The root, 24 bands and the analyzer make 26, numbered 0 to 25.
    ASSERT_EQ(c->getUnitCount(), 26);
    UnitInfo info {};
    c->getUnitInfo(1, info);
    EXPECT_EQ(narrow16(info.name), "Band 1");
    c->getUnitInfo(24, info);
    EXPECT_EQ(narrow16(info.name), "Band 24");
    c->getUnitInfo(25, info);
    EXPECT_EQ(narrow16(info.name), "Analyzer");
    // An index past the end fills in the root instead of leaving the structure as it was.
    c->getUnitInfo(99, info);
    EXPECT_EQ(narrow16(info.name), "Root");
    // Starts at a value no unit has, so the 0 below must have been written by the call.
    UnitID unit = -5;
    EXPECT_EQ(c->getUnitByBus(kAudio, kInput, 0, 0, unit), kResultOk);
    EXPECT_EQ(unit, 0);
    EXPECT_EQ(c->getProgramListCount(), 0);
    EXPECT_EQ(c->getSelectedUnit(), 0);
    EXPECT_EQ(c->selectUnit(1), kNotImplemented);
    // Every parameter of a band set carries that band's unit.
    for (int32 i = 0; i < 190; ++i) {
        ParameterInfo p {};
        c->getParameterInfo(i, p);
        // The host's index goes through the table to the model's parameter, whose owner's group
        // number must be the unit id.
        const AbstractPluginParameter* param = c->getModel()->getParameter(int32_t(c->getHostTable()->getEntry(i).parameter));
        EXPECT_EQ(p.unitId, param->getOwner()->getParameterGroup()) << i;
    }
}

TEST(Vst3Messages, HalvesAgreeOnChannelsRateLatencyAndPresetName)
{
    Session s(acquireFactory());
    ASSERT_TRUE(s.create());
    Vst3PluginController* c = controllerOf(s);
    Vst3PluginProcessor* p = processorOf(s);
    ASSERT_TRUE(s.connect(Session::Link::Threaded));
    // Starts with one channel, so the halves have to agree on something other than the two
    // channels the processor has by default.
    ASSERT_TRUE(s.start(48000.0, 512, 1));
    s.flushMessages();
    EXPECT_EQ(c->getModel()->getChannelCount(), 1);
    EXPECT_EQ(p->getProcessor()->getChannelCount(), 1);
    EXPECT_EQ(c->getModel()->getSampleRate(), 48000.0f);
    EXPECT_EQ(p->getProcessor()->getEnvironment()->getSampleRate(), 48000.0f);
    // Nothing has set a name on the processor directly; it came over the connection.
    EXPECT_EQ(p->getPresetName(), c->getModel()->getCurrentPreset()->name.get());
    c->getModel()->getCurrentPreset()->name.set("Warm Vocal");
    // The rename alone is not what the test waits for: updateDisplay is called after it, and then
    // the messages are flushed.
    c->updateDisplay();
    s.flushMessages();
    EXPECT_EQ(p->getPresetName(), "Warm Vocal");
    EXPECT_EQ(s.processor()->getLatencySamples(), c->getModel()->getLatency());

    // Real-time data for another channel count is dropped, but answered.
    HostMessage* m = new HostMessage;
    m->setMessageID("VT_Msg_RealTimeData");
    // The data begins with a 32-bit channel count; 2 does not match the mono model.
    const std::uint32_t two = 2;
    m->getAttributes()->setBinary("VT_Attr_Data", &two, 4);
    EXPECT_EQ(c->notify(m), kResultOk);
    // No bytes at all, so not even the count can be read; the answer is still kResultOk.
    m->getAttributes()->setBinary("VT_Attr_Data", "", 0);
    EXPECT_EQ(c->notify(m), kResultOk);
    // The right count followed by bytes that are not this model's records: dropped too.
    const std::uint32_t spectrumUpdates =
        c->getModel()->getSpectrumProxyCount() > 0 ? c->getModel()->getSpectrumProxy(0)->getUpdateCount() : 0;
    std::vector<char> junk(4 + 300, char(0x7F));
    const std::uint32_t one = 1;
    // The count now matches, so the data gets past that check, and the 300 bytes behind it have to
    // be rejected as records.
    std::memcpy(junk.data(), &one, 4);
    m->getAttributes()->setBinary("VT_Attr_Data", junk.data(), uint32(junk.size()));
    EXPECT_EQ(c->notify(m), kResultOk);
    if (c->getModel()->getSpectrumProxyCount() > 0) {
        // An unchanged update count shows that no part of the junk reached the spectrum.
        EXPECT_EQ(c->getModel()->getSpectrumProxy(0)->getUpdateCount(), spectrumUpdates);
    }
    m->setMessageID("VT_Msg_NumChannels");
    // A channel count the model does not support leaves the present one in place.
    m->getAttributes()->setInt("VT_Attr_Data", 7);
    c->notify(m);
    EXPECT_EQ(c->getModel()->getChannelCount(), 1);
    m->release();
}

TEST(Vst3Messages, DisplayDataReachesTheControllerWithoutBlockingTheAudioThread)
{
    Session s(acquireFactory());
    ASSERT_TRUE(s.create());
    ASSERT_TRUE(s.connect(Session::Link::Direct));
    ASSERT_TRUE(s.start(44100.0, 256));
    Vst3PluginController* c = controllerOf(s);
    // The two threads of the test share these: running tells the audio loop to end, and blocks
    // shows this thread that it moves.
    std::atomic<bool> running {true};
    std::atomic<long> blocks {0};
    std::thread audio([&] {
        std::vector<float> l = sine(256, 1000.0, 44100.0, 0.5f), r = l;
        ProcessData d;
        float* ch[2] = {l.data(), r.data()};
        AudioBusBuffers in;
        in.numChannels = 2;
        in.channelBuffers32 = ch;
        AudioBusBuffers out = in;
        d.numSamples = 256;
        d.numInputs = d.numOutputs = 1;
        d.inputs = &in;
        d.outputs = &out;
        const std::vector<float> tone = sine(256, 1000.0, 44100.0, 0.5f);
        while (running.load()) {
            // Processing is in place, so the tone is copied back before each block; otherwise each
            // block would process the last one's output.
            std::copy(tone.begin(), tone.end(), l.begin());
            std::copy(tone.begin(), tone.end(), r.begin());
            s.processor()->process(d);
            blocks.fetch_add(1);
        }
    });
    GenericPlugin* model = c->getModel();
    SpectrumSourceProxy* spectrum = model->getSpectrumProxyCount() > 0 ? model->getSpectrumProxy(0) : nullptr;
    // The loop ends after 200 passes or 20 seconds, so a blocked exchange shows up as a failed
    // expectation where possible, not as an endless loop.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // A model without a spectrum has nothing to wait for, so the condition counts as met.
    bool spectrumSeen = spectrum == nullptr;
    long before = blocks.load();
    bool audioMoved = false;
    for (int i = 0; i < 200 && std::chrono::steady_clock::now() < deadline; ++i) {
        // This thread plays the part of the window's timer and asks for data while the audio
        // thread runs at full speed.
        c->exchangeDisplayData();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (spectrum && spectrum->getUpdateCount() > 0) spectrumSeen = true;
        // More than 20 blocks finished while the exchanges went on, so they do not hold up the
        // audio thread.
        if (blocks.load() > before + 20) audioMoved = true;
        // Passes at least 22 times even if both conditions are met early, so the two threads
        // overlap for a while.
        if (spectrumSeen && audioMoved && i > 20) break;
    }
    // The thread is stopped and joined before any assertion that can leave the test: destroying a
    // thread that is still joinable ends the program, and the session must outlive its use there.
    running = false;
    audio.join();
    EXPECT_TRUE(audioMoved);
    EXPECT_TRUE(spectrumSeen);
    ASSERT_GT(model->getLevelProxyCount(), 0);
    // Starts from silence and takes the highest of three levels per source, so one source that
    // heard the tone is enough.
    float loudest = LevelSourceProxy::kSilence;
    for (int32_t i = 0; i < model->getLevelProxyCount(); ++i)
        for (int32_t k = 0; k < 3; ++k) loudest = std::max(loudest, model->getLevelProxy(i)->getLevel(k));
    EXPECT_GT(loudest, LevelSourceProxy::kSilence);
}
