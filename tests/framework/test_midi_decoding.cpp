#include "ProcessorHarness.h"
#include "framework/DefaultEventReceiver.h"
#include "framework/MidiDecoder.h"

#include <gtest/gtest.h>

#include <string>

using namespace framework;

namespace {

// Writes every call as text, so a table can say what a message should produce.
class RecordingReceiver : public AbstractChannelEventReceiver {
public:
    void rawMessage(std::uint8_t s, std::uint8_t a, std::uint8_t b) override { raw.push_back({s, a, b}); }
    void channelPressure(float v) override { add("pressure", v); }
    void polyPressure(std::uint8_t n, float v) override { add("poly " + std::to_string(n), v); }
    void controlChange(std::int32_t c, std::int32_t rawValue, float v) override {
        add("cc " + std::to_string(c) + " " + std::to_string(rawValue), v);
    }
    void noteOff(std::uint8_t n, float v) override { add("off " + std::to_string(n), v); }
    void noteOn(std::uint8_t n, float v) override { add("on " + std::to_string(n), v); }
    void pitchBend(float v) override { add("bend", v); }
    void programChange(std::int32_t bank, std::int32_t program) override {
        add("program " + std::to_string(bank) + " " + std::to_string(program), 0.0f);
    }

    void add(const std::string& what, float value) {
        calls.push_back(what);
        values.push_back(value);
    }
    std::vector<std::string> calls;
    std::vector<float> values;
    struct Raw {
        std::uint8_t s, a, b;
    };
    std::vector<Raw> raw;
};

struct DecoderFixture {
    DecoderFixture() {
        events.setChannelReceiver(0, &all);
        events.setChannelReceiver(3, &third); // MIDI channel 3: status low nibble 2
    }
    void send(std::uint8_t s, std::uint8_t a, std::uint8_t b) { decoder.receiveMidiMessage(s, a, b); }

    AbstractMusicEventReceiver events;
    RecordingReceiver all, third;
    MidiDecoder decoder{&events};
};

TEST(MidiDecoderTest, ChannelMessagesDecodeToReceiverCalls) {
    struct Case {
        std::uint8_t s, a, b;
        const char* call; // empty: no call
        float value;
    };
    const Case cases[] = {
        {0x92, 60, 127, "on 60", 1.0f},
        {0x92, 60, 64, "on 60", 64 * 0.007874016f},
        {0x92, 61, 0, "off 61", 0.0f}, // note-on with velocity 0
        {0x82, 62, 10, "off 62", 10 * 0.007874016f},
        {0xA2, 63, 127, "poly 63", 1.0f},
        {0xB2, 7, 127, "cc 7 127", 1.0f},
        {0xB2, 123, 0, "off 0", 0.0f}, // all notes off
        {0xD2, 127, 99, "pressure", 1.0f},
        {0xE2, 0x00, 0x40, "bend", 8192 * 6.103888e-05f - 0.5f},
        {0xE2, 0x7F, 0x7F, "bend", 0.5f},
        {0xE2, 0x00, 0x00, "bend", -0.5f},
        {0xC2, 9, 0, "program 0 9", 0.0f},
        {0xF8, 0, 0, "", 0.0f},    // clock
        {0x40, 60, 100, "", 0.0f}, // a data byte without status
        {0x92, 0x80, 100, "", 0.0f}, // data bytes with the top bit are no MIDI
        {0xB2, 7, 0xFF, "", 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.s) << " " << int(c.a) << " " << int(c.b));
        DecoderFixture f;
        f.send(c.s, c.a, c.b);
        ASSERT_EQ(f.all.raw.size(), 1u); // slot 0 sees every raw message first
        if (std::string(c.call).empty()) {
            EXPECT_TRUE(f.all.calls.empty());
            EXPECT_TRUE(f.third.calls.empty());
            continue;
        }
        ASSERT_EQ(f.all.calls, std::vector<std::string>{c.call});
        EXPECT_NEAR(f.all.values[0], c.value, 1e-6f);
        EXPECT_EQ(f.third.calls, f.all.calls);
        EXPECT_TRUE(f.third.raw.empty()); // raw messages only go to slot 0
    }
    // Centre pitch bend lies just above 0.
    DecoderFixture f;
    f.send(0xE0, 0x00, 0x40);
    EXPECT_GT(f.all.values[0], 0.0f);
    EXPECT_LT(f.all.values[0], 1e-4f);
    EXPECT_TRUE(f.third.calls.empty()); // channel 1 does not reach slot 3
}

TEST(MidiDecoderTest, BankSelectPerDispatchIndex) {
    DecoderFixture f;
    f.send(0xB2, 0, 2);
    f.send(0xB2, 32, 5);
    f.send(0xC2, 7, 0);
    EXPECT_EQ(f.all.calls, std::vector<std::string>{"program 261 7"});
    EXPECT_EQ(f.third.calls, std::vector<std::string>{"program 261 7"});

    // Slot 0 collects bank selects of every channel; slot 3 only its own.
    f.send(0xB5, 0, 1);
    f.send(0xC2, 8, 0);
    EXPECT_EQ(f.all.calls.back(), "program 133 8");
    EXPECT_EQ(f.third.calls.back(), "program 261 8");
    // Replacing the least significant part keeps the most significant one.
    f.send(0xB2, 32, 0x7F);
    EXPECT_EQ(f.decoder.getBank(3), 2u * 128 + 0x7F);
    f.send(0xB2, 0, 0x7F);
    EXPECT_EQ(f.decoder.getBank(3), 0x3FFFu);
}

TEST(MidiDecoderTest, NoReceiverAndEmptySlots) {
    MidiDecoder none(nullptr);
    none.receiveMidiMessage(0x90, 60, 100);
    AbstractMusicEventReceiver events;
    MidiDecoder decoder(&events);
    decoder.receiveMidiMessage(0xB0, 0, 5); // no receiver in slot 0: no bank either
    EXPECT_EQ(decoder.getBank(0), 0u);
    EXPECT_EQ(events.getChannelReceiver(17), nullptr);
    EXPECT_EQ(decoder.getBank(-1), 0u);
}

// The default receiver follows its channel selection from slot to slot.
TEST(DefaultEventReceiverTest, ChannelSelectionMovesTheReceiver) {
    ControlWordGuard guard;
    TestProcessor p;
    auto* events = dynamic_cast<DefaultEventReceiver*>(p.getEventReceiver());
    ASSERT_NE(events, nullptr);
    AbstractChannelEventReceiver* own = events->getOwnedReceiver();
    EXPECT_EQ(events->getChannelReceiver(0), own);

    events->channelSelection = 5;
    EXPECT_EQ(events->getChannelReceiver(0), nullptr);
    EXPECT_EQ(events->getChannelReceiver(5), own);
    // Only messages of MIDI channel 5 reach the processor now.
    p.getMidiDecoder()->receiveMidiMessage(0x90, 60, 100);
    p.getMidiDecoder()->receiveMidiMessage(0x94, 61, 100);
    ASSERT_EQ(p.notes.size(), 1u);
    EXPECT_EQ(p.notes[0].note, 61);

    events->channelSelection = 40; // held at 16
    EXPECT_EQ(events->channelSelection.get(), 16);
    EXPECT_EQ(events->getChannelReceiver(16), own);

    auto* replacement = new RecordingReceiver;
    events->installChannelReceiver(replacement);
    EXPECT_EQ(events->getChannelReceiver(16), replacement);
    p.getMidiDecoder()->receiveMidiMessage(0x9F, 62, 1);
    EXPECT_EQ(replacement->calls, std::vector<std::string>{"on 62"});
}

// Through the processor: a controller mapped to parameter 12 moves it and leads to a host
// automation call; an unmapped one only becomes the last controller.
TEST(DefaultEventReceiverTest, ControllersAndNotesReachTheProcessor) {
    ControlWordGuard guard;
    struct Many : TestProcessor {
        Many() {
            for (int i = 0; i < 10; ++i) extra.push_back(std::make_unique<FloatPluginParameter>(this, "P"));
        }
        std::vector<std::unique_ptr<FloatPluginParameter>> extra;
    } p;
    ASSERT_GE(p.getParameterCount(), 13);
    AbstractPluginParameter* twelve = p.getParameter(12);
    RecordingAdapter adapter;
    p.setAdapter(&adapter);
    p.getControllerMapping()->setEntry(20, 12);

    p.receiveMidiMessage({0xB0, 20, 127, 0});
    p.receiveMidiMessage({0xB0, 21, 64, 0});
    p.receiveMidiMessage({0x90, 70, 127, 0});
    HostBlock block(2, 64);
    block.run(p);
    EXPECT_EQ(twelve->getValue(), twelve->fromNormalized(1.0f));
    EXPECT_EQ(adapter.reported, std::vector<std::int32_t>{12});
    EXPECT_EQ(adapter.notifications, std::vector<std::int32_t>{21});
    ASSERT_EQ(p.notes.size(), 1u);
    EXPECT_TRUE(p.notes[0].on);
    EXPECT_EQ(p.notes[0].velocity, 1.0f);
    EXPECT_EQ(p.getLastController(), 21);
}

} // namespace
