// The component state's bytes, and the signals hidden parameters carry.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "hosts/vst3/ComponentState.h"
#include "hosts/vst3/Vst3Messages.h"

using namespace hosts;

namespace {

// Copies the bytes because an offset need not be aligned for a 32-bit read. It does no bounds
// check, so the size must be known first.
std::uint32_t u32At(const std::vector<char>& b, size_t at)
{
    std::uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
float f32At(const std::vector<char>& b, size_t at)
{
    float v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
// Appends the four bytes in the machine's order, which on a little-endian machine is the order of
// the state.
void put32(std::vector<char>& b, std::uint32_t v)
{
    const char* p = reinterpret_cast<const char*>(&v);
    b.insert(b.end(), p, p + 4);
}
// Stores the bit pattern of the float, not its value converted to an integer.
void putF(std::vector<char>& b, float f)
{
    std::uint32_t v;
    std::memcpy(&v, &f, 4);
    put32(b, v);
}
// maxValues caps how many values are kept, not how many the state may hold. A negative one does
// not make the parse fail, as the last parse of the layout test shows.
ComponentState::Result parse(const std::vector<char>& b, int32_t maxValues, ComponentState& s)
{
    return ComponentState::parse(b.data(), b.size(), maxValues, s);
}

}  // namespace

// Pins the byte offsets of the saved form, since states already stored by hosts depend on them.
TEST(ComponentStateBytes, VersionTwoLayout)
{
    ComponentState s;
    s.presetName = "Init";
    s.hostBypass = 1.0f;
    // Multiples of 0.5 are exact in a float, so the values can be compared for equality; the last
    // one is 188 * 0.5 = 94.
    for (int i = 0; i < 189; ++i) s.values.push_back(float(i) * 0.5f);
    s.flags = 1;
    std::vector<char> b;
    s.write(b);
    // Six 4-byte pieces (tag, version, name length, name, bypass, count) make 24, 189 values add
    // 756 to reach 780, and the extra count and flags add 8.
    ASSERT_EQ(b.size(), 788u);
    EXPECT_EQ(std::string(b.data(), 4), "Vltr");
    EXPECT_EQ(u32At(b, 4), 2u);
    EXPECT_EQ(u32At(b, 8), 4u);
    EXPECT_EQ(std::string(b.data() + 12, 4), "Init");
    EXPECT_EQ(f32At(b, 16), 1.0f);
    EXPECT_EQ(u32At(b, 20), 189u);
    EXPECT_EQ(f32At(b, 24 + 4 * 188), 94.0f);
    // The extras follow the values: at 780 the number of extra words, at 784 the first of them,
    // the flags.
    EXPECT_EQ(u32At(b, 780), 1u);
    EXPECT_EQ(u32At(b, 784), 1u);

    ComponentState back;
    ASSERT_EQ(parse(b, 189, back), ComponentState::Result::Ok);
    EXPECT_EQ(back.presetName, "Init");
    EXPECT_EQ(back.hostBypass, 1.0f);
    EXPECT_EQ(back.values, s.values);
    EXPECT_EQ(back.flags, 1u);

    // An empty name is length 0 and reads back empty.
    s.presetName.clear();
    b.clear();
    s.write(b);
    EXPECT_EQ(u32At(b, 8), 0u);
    ASSERT_EQ(parse(b, -1, back), ComponentState::Result::Ok);
    EXPECT_EQ(back.presetName, "");
}

TEST(ComponentStateBytes, VersionOneAndOptionalExtras)
{
    // Version 1 has no bypass field: the value count follows the name directly, and the bypass
    // reads back as 0.
    std::vector<char> b = {'V', 'l', 't', 'r'};
    put32(b, 1);
    put32(b, 3);
    b.insert(b.end(), {'a', 'b', 'c'});
    put32(b, 2);
    putF(b, 0.25f);
    putF(b, 0.75f);
    ComponentState s;
    // A value that is not in the bytes, so the check for 0 below proves that missing flags are
    // reset and not left over.
    s.flags = 99;
    ASSERT_EQ(parse(b, 10, s), ComponentState::Result::Ok);
    EXPECT_EQ(s.presetName, "abc");
    EXPECT_EQ(s.hostBypass, 0.0f);
    EXPECT_EQ(s.values, (std::vector<float>{0.25f, 0.75f}));
    EXPECT_EQ(s.flags, 0u);
    // An extra count of 0 carries no flags; a positive one does.
    std::vector<char> zero = b;
    put32(zero, 0);
    ASSERT_EQ(parse(zero, 10, s), ComponentState::Result::Ok);
    EXPECT_EQ(s.flags, 0u);
    std::vector<char> two = b;
    // Two extra words are announced: the first, 6, is the flags, and the second, 123, is passed
    // over.
    put32(two, 2);
    put32(two, 6);
    put32(two, 123);
    ASSERT_EQ(parse(two, 10, s), ComponentState::Result::Ok);
    EXPECT_EQ(s.flags, 6u);
}

TEST(ComponentStateBytes, SurplusValuesAreSkippedBeforeTheExtras)
{
    ComponentState s;
    // Five values are written but three are wanted. The reader must step over the other 8 bytes,
    // or it would take the bits of 4.0 for the extra count and those of 5.0 for the flags.
    s.values = {1, 2, 3, 4, 5};
    s.flags = 0x11;
    std::vector<char> b;
    s.write(b);
    ComponentState back;
    ASSERT_EQ(parse(b, 3, back), ComponentState::Result::Ok);
    EXPECT_EQ(back.values, (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(back.flags, 0x11u);
}

TEST(ComponentStateBytes, MalformedStatesAreRefusedAndLeaveTheTargetAlone)
{
    ComponentState good;
    good.presetName = "Name";
    good.values = {0.5f, 0.25f, 0.125f};
    good.flags = 1;
    // With a 4-byte name and three values the state is 44 bytes: name length at 8, bypass at 16,
    // count at 20, values from 24, extra count at 36 and flags at 40.
    std::vector<char> b;
    good.write(b);

    std::vector<std::pair<std::vector<char>, ComponentState::Result>> cases;
    // Each case is a fresh copy of the good bytes with one 32-bit word replaced, so a refusal has
    // a single cause.
    auto with = [&](size_t at, std::uint32_t v) {
        std::vector<char> c = b;
        std::memcpy(c.data() + at, &v, 4);
        return c;
    };
    cases.push_back({with(0, 0x72746C76), ComponentState::Result::BadHeader});  // "vltr"
    cases.push_back({with(4, 3), ComponentState::Result::BadHeader});
    cases.push_back({with(4, 0), ComponentState::Result::BadHeader});
    cases.push_back({with(8, 0x7FFFFFFF), ComponentState::Result::BadName});
    // 200 is an acceptable length but goes past the 32 bytes left after the length field, so the
    // answer is Truncated, where 0x7FFFFFFF is refused as a length outright.
    cases.push_back({with(8, 200), ComponentState::Result::Truncated});
    // Read as a signed number this is -1. A count of 1000 is plausible but needs 4000 bytes where
    // 20 remain, hence the different result below.
    cases.push_back({with(20, 0xFFFFFFFF), ComponentState::Result::BadCount});
    cases.push_back({with(20, 1000), ComponentState::Result::Truncated});
    cases.push_back({with(20, 0x7FFFFFFF), ComponentState::Result::BadCount});
    std::uint32_t nan, inf;
    const float fnan = std::nanf(""), finf = INFINITY;
    std::memcpy(&nan, &fnan, 4);
    std::memcpy(&inf, &finf, 4);
    cases.push_back({with(24 + 4, nan), ComponentState::Result::NotFinite});
    cases.push_back({with(16, inf), ComponentState::Result::NotFinite});
    // This word already holds 1, so the bytes are unchanged; the case shows that the helper by
    // itself does not cause a refusal.
    cases.push_back({with(b.size() - 8, 1), ComponentState::Result::Ok});
    // The cuts fall, in order, at nothing, then inside the tag, version, name length, name,
    // bypass, count and second value.
    for (size_t cut : {size_t(0), size_t(3), size_t(7), size_t(11), size_t(14), size_t(18), size_t(22), size_t(30)})
        cases.push_back({std::vector<char>(b.begin(), b.begin() + cut), ComponentState::Result::Truncated});
    // Cut inside the flags after a positive extra count.
    cases.push_back({std::vector<char>(b.begin(), b.end() - 2), ComponentState::Result::Truncated});

    for (size_t i = 0; i < cases.size(); ++i) {
        // The target starts with contents that no case holds, so a parser that wrote fields before
        // finding the error would be noticed.
        ComponentState target;
        target.presetName = "untouched";
        target.values = {9.0f};
        target.flags = 7;
        EXPECT_EQ(parse(cases[i].first, 3, target), cases[i].second) << i;
        if (cases[i].second != ComponentState::Result::Ok) {
            EXPECT_EQ(target.presetName, "untouched") << i;
            EXPECT_EQ(target.values, std::vector<float>{9.0f}) << i;
            EXPECT_EQ(target.flags, 7u) << i;
        }
    }
    ComponentState target;
    // A null pointer is refused even though the size claims 10 bytes.
    EXPECT_EQ(ComponentState::parse(nullptr, 10, 3, target), ComponentState::Result::Truncated);
}

TEST(HiddenSignals, NotificationsCountAndCarryTheCode)
{
    // The value is a 16-bit number over 65536: a counter in the high byte and the code plus 1 in
    // the low byte. Code 7 gives 0x108 and then 0x208, and code -1 gives a low byte of 0.
    for (int32_t k : {-1, 0, 7, 127}) {
        const float first = Vst3Hidden::encodeNotification(0.0f, k);
        const float second = Vst3Hidden::encodeNotification(first, k);
        EXPECT_FLOAT_EQ(first, float(0x100 + 1 + k) / 65536.0f) << k;
        EXPECT_FLOAT_EQ(second, float(0x200 + 1 + k) / 65536.0f) << k;
        EXPECT_NE(first, second);
        EXPECT_EQ(Vst3Hidden::decodeNotification(first), k);
        EXPECT_EQ(Vst3Hidden::decodeNotification(second), k);
    }
    // The counter wraps inside 0 .. 1.
    float v = 0.0f;
    // 300 steps are more than the 256 states of the high byte, so the loop passes the wrap; the
    // code must survive it.
    for (int i = 0; i < 300; ++i) {
        v = Vst3Hidden::encodeNotification(v, 5);
        ASSERT_GE(v, 0.0f);
        ASSERT_LT(v, 1.0f);
        ASSERT_EQ(Vst3Hidden::decodeNotification(v), 5);
    }
}

TEST(HiddenSignals, ReplaceSignalStepsAndWraps)
{
    double w = 0.0;
    w = Vst3Hidden::advanceReplace(w);
    EXPECT_NEAR(w, 1.0 / 65536.0, 1e-12);
    w = Vst3Hidden::advanceReplace(w);
    EXPECT_NEAR(w, 2.0 / 65536.0, 1e-12);
    // Two steps are done, so this brings the total to 65536 and back to the start. Multiples of
    // 1/65536 are exact in a double, which allows the exact comparison with 0.
    for (int i = 2; i < 65536; ++i) w = Vst3Hidden::advanceReplace(w);
    EXPECT_EQ(w, 0.0);
}

TEST(HiddenSignals, MidiEncodings)
{
    const struct {
        // Controllers begin at 5, so 5 + 7 is controller 7 and 132 is controller 127. Values are
        // limited to 0 .. 1 and NaN counts as 0. Pitch bend has 14 bits: 0.5 * 16383 is cut to
        // 8191, sent as low part 0x7F and high part 0x3F.
        std::uint32_t n;
        double value;
        Vst3Hidden::Midi expected;
    } cases[] = {
        {5 + 7, 1.0, {0xB0, 7, 0x7F}},     {Vst3Hidden::kPitchBend, 0.5, {0xE0, 0x7F, 0x3F}},
        {Vst3Hidden::kChannelPressure, 1.0, {0xD0, 0x7F, 0}}, {5, 0.0, {0xB0, 0, 0}},
        {132, 2.0, {0xB0, 127, 0x7F}},      {5 + 1, -1.0, {0xB0, 1, 0}},
        {5 + 1, std::nan(""), {0xB0, 1, 0}},
    };
    for (const auto& c : cases) {
        const Vst3Hidden::Midi m = Vst3Hidden::midiFor(c.n, c.value);
        EXPECT_EQ(m.status, c.expected.status) << c.n;
        EXPECT_EQ(m.data1, c.expected.data1) << c.n;
        EXPECT_EQ(m.data2, c.expected.data2) << c.n;
    }
}
