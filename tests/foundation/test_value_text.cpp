/*
 * Pins down the exact texts shown for numbers, decibels, frequencies and notes, and how typed
 * texts are read back. Most tests are tables of input and expected output, chosen around the
 * points where rounding changes the number of decimals, a sign disappears or a value becomes
 * "INF". Output and parsing are also tried under a comma locale, and notes are formatted and
 * parsed again to bound the error. The last tests cover the string and scanning helpers.
 */
#include "foundation/ValueText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

struct NumberCase {
    double value;
    const char* format;
    const char* text;
};

} // namespace

TEST(ValueText, RoundToIntHalvesAwayFromZeroAndClampsOutOfRange)
{
    EXPECT_EQ(roundToInt(2.5f), 3);
    EXPECT_EQ(roundToInt(-2.5f), -3);
    EXPECT_EQ(roundToInt(-0.4f), 0);
    EXPECT_EQ(roundToInt(0.49f), 0);
    // Converting an out-of-range float to int is undefined in C++, so large values and infinities
    // have to be clamped first. NaN has no nearest integer and is fixed to the minimum.
    EXPECT_EQ(roundToInt(1e20f), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(roundToInt(-1e20f), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(roundToInt(kInf), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(roundToInt(-kInf), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(roundToInt(kNaN), std::numeric_limits<int32_t>::min());
}

TEST(ValueText, FormatNumberTable)
{
    // With "*3f", 12.3456 has reached ten and loses one of three decimals: 12.35. The rounded
    // value decides, so 9.9996, which would print as 10.000, becomes 10.00 while 9.9994 stays
    // 9.999. Decimals stop at zero, as for 123456.7. A result that rounds to zero loses its sign,
    // even when the format asks for a plus.
    const NumberCase cases[] = {
        // bounded decimals: one fewer per power of ten of the rounded magnitude beyond 10
        {5.1234, "*3f", "5.123"},
        {12.3456, "*3f", "12.35"},
        {123.456, "*3f", "123.5"},
        {1234.56, "*3f", "1235"},
        {123456.7, "*3f", "123457"},
        {9.9994, "*3f", "9.999"},
        {9.9996, "*3f", "10.00"},
        {-12.3456, "*3f", "-12.35"},
        {3.5, "*+1f", "+3.5"},
        {-12.0, "*+1f", "-12"},
        {12.0, "*+1f", "+12"},
        {9.94, "*+1f", "+9.9"},
        {9.96, "*+1f", "+10"},
        {45.678, "*3f", "45.68"},
        {1.5, "*0f", "2"},
        {12.3456, "*3f %%", "12.35 %"},
        // plain printf formats
        {440.0, "%.3f", "440.000"},
        {-0.001, "%.2f", "0.00"},
        {-0.01, "%.2f", "-0.01"},
        {-0.0, "%+.2f", "0.00"},
        {-0.004, "*+2f", "0.00"},
        {1.0, "%g", "1"},
        // infinities and NaN
        {std::numeric_limits<double>::infinity(), "%.2f", "INF"},
        {std::numeric_limits<double>::infinity(), "*3f", "INF"},
        {-std::numeric_limits<double>::infinity(), "%.2f", "-INF"},
        {std::numeric_limits<double>::quiet_NaN(), "*+1f", "-INF"},
        // formats that would read arguments that are not there are refused
        {1.0, "%s", ""},
        {1.0, "%d", ""},
        {1.0, "%f %f", ""},
        {1.0, "%*f", ""},
        {1.0, "no conversion", ""},
        {1.0, "*3", ""},
        {1.0, "*3f%s", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatNumber(c.value, c.format), c.text) << c.value << " with " << c.format;
}

TEST(ValueText, FormatNumberIsLimitedTo31Characters)
{
    // 1e300 alone has 301 digits before the point, so the text is cut at 31 characters rather than
    // refused.
    EXPECT_EQ(formatNumber(1e300, "%.3f").size(), 31u);
    EXPECT_EQ(formatNumber(1.0, "%.40f").size(), 31u);
}

// Field widths beyond what a number text holds, and precisions beyond 40, are refused rather than
// padded or expanded for as long as they ask.
TEST(ValueText, FormatNumberRefusesUnboundedWidths)
{
    // The value is 1.5 throughout. Width 31 just fits, as 28 spaces plus three characters, and 32
    // is refused; likewise precision 40 passes in the test above and 41 does not. The very long
    // digit runs would overflow an integer while the width is being read.
    const struct {
        const char* format;
        const char* text;
    } cases[] = {
        {"%31.1f", "                            1.5"},
        {"%-8.2f|", "1.50    |"},
        {"%32f", ""},
        {"%1777777777A", ""},
        {"%99999999999999999999f", ""},
        {"%.41f", ""},
        {"%.99999999999f", ""},
        {"*3f", "1.500"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatNumber(1.5, c.format), c.text) << c.format;
}

// The short form drops decimals from ten upwards, so 12 reads "+12"; the precise form keeps two.
// Values within a tiny distance of zero lose their sign, but 0.001 still reads "+0.0". Silence
// begins between -179.8 and -179.9, where the text changes to "-INF". NaN reads as zero here,
// unlike in formatNumber.
TEST(ValueText, DecibelTexts)
{
    const struct {
        float db;
        const char* text;
        const char* precise;
    } cases[] = {
        {0.0f, "0.0", "0.00"},
        {0.00000005f, "0.0", "0.00"},
        {-0.00000005f, "0.0", "0.00"},
        {kNaN, "0.0", "0.00"},
        {3.5f, "+3.5", "+3.50"},
        {-3.5f, "-3.5", "-3.50"},
        {12.0f, "+12", "+12.00"},
        {-12.0f, "-12", "-12.00"},
        {36.0f, "+36", "+36.00"},
        {0.001f, "+0.0", "+0.00"},
        {-0.001f, "0.0", "0.00"},
        {-179.8f, "-180", "-179.80"},
        {-179.9f, "-INF", "-INF"},
        {-180.0f, "-INF", "-INF"},
        {-kInf, "-INF", "-INF"},
        {kInf, "INF", "INF"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatDecibels(c.db), c.text) << c.db;
        EXPECT_EQ(formatDecibelsPrecise(c.db), c.precise) << c.db;
    }
}

// Three decimals below 100, two below 1000, one below 10000, then none, decided after rounding:
// 99.9996 would print as 100.000, so it moves to the next step and reads "100.00".
TEST(ValueText, FrequencyPrecisionSteps)
{
    const struct {
        float hz;
        const char* text;
    } cases[] = {
        {20.0f, "20.000"},      {99.9994f, "99.999"}, {99.9996f, "100.00"}, {440.0f, "440.00"},
        {999.99f, "999.99"},    {999.996f, "1000.0"}, {1000.0f, "1000.0"},  {9999.9f, "9999.9"},
        {9999.96f, "10000"},    {20000.0f, "20000"},  {0.0f, "0.000"},      {-0.0001f, "0.000"},
        {kInf, "INF"},          {kNaN, "-INF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatFrequency(c.hz), c.text) << c.hz;
}

TEST(ValueText, NumbersUseAPointWhateverTheLocale)
{
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // The copy is needed because the next setlocale call may overwrite the text that old points
    // to.
    const std::string saved = old ? old : "C";
    bool comma = false;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "German_Germany.1252", "de-DE", "fr_FR.UTF-8"}) {
        if (std::setlocale(LC_NUMERIC, name)) {
            char probe[16];
            std::snprintf(probe, sizeof probe, "%.1f", 1.5);
            // In "1,5" the decimal mark is at index 1. A locale may exist and still use a point,
            // so its name proves nothing.
            comma = probe[1] == ',';
            if (comma)
                break;
        }
    }
    // Results are gathered first and the locale is restored before any check, so that neither a
    // failure nor the skip leaves later tests in a comma locale.
    const std::string number = formatNumber(1.5, "%.2f");
    const std::string frequency = formatFrequency(440.0f);
    float log2Hz = 0.0f;
    const bool parsed = parseNoteToLog2Frequency("A4 +50.5", log2Hz);
    std::setlocale(LC_NUMERIC, saved.c_str());
    if (!comma)
        GTEST_SKIP() << "no locale with a decimal comma available";
    EXPECT_EQ(number, "1.50");
    EXPECT_EQ(frequency, "440.00");
    EXPECT_TRUE(parsed);
    // 50.5 cents are 0.505 semitones, and twelve semitones make one unit of log2. Losing the ".5"
    // would shift the result by about 0.0004, well outside the tolerance.
    EXPECT_NEAR(log2Hz, std::log2(440.0) + 0.505 / 12.0, 1e-5);
}

TEST(ValueText, NoteNamesWithCents)
{
    // The nearest note gives the name and the remainder gives the cents: 59.6 goes to 60, so it
    // reads C4 -40, and 69.5 goes up to 70, A#4 -50. Below zero the octave has to be rounded down,
    // not towards zero, so -1 is B-2.
    const struct {
        float note;
        const char* text;
    } cases[] = {
        {69.0f, "A4 +00"},   {60.25f, "C4 +25"},  {59.6f, "C4 -40"},   {69.5f, "A#4 -50"},
        {12.0f, "C0 +00"},   {127.0f, "G9 +00"},  {0.0f, "C-1 +00"},   {11.0f, "B-1 +00"},
        // below note 0 the names continue downwards instead of leaving the table
        {-1.0f, "B-2 +00"},  {-12.0f, "C-2 +00"}, {-13.0f, "B-3 +00"}, {-0.6f, "B-2 +40"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatNoteName(c.note), c.text) << c.note;

    // A frequency maps to the note 69 + 12 * (log2 f - log2 440). For the 1 Hz case below that is
    // about -36.38, hence C-4 with -38 cents.
    EXPECT_EQ(formatNoteFromLog2Frequency(static_cast<float>(std::log2(440.0))), "A4 +00");
    EXPECT_EQ(formatNoteFromLog2Frequency(static_cast<float>(std::log2(261.6256))), "C4 +00");
    // 1 Hz lies far below note 0
    EXPECT_EQ(formatNoteFromLog2Frequency(0.0f), "C-4 -38");

    // non-finite notes give some text without reading outside the table
    for (float odd : {kNaN, kInf, -kInf, 3e9f, -3e9f})
        EXPECT_FALSE(formatNoteName(odd).empty());
}

TEST(ValueText, ParseNoteNames)
{
    const double log2Of440 = std::log2(440.0);
    // Letters may be in either case and a missing octave means 4, so "c#" is 8 semitones below A4.
    // The minus in "C-1" belongs to the octave, while the one in "C4 -40" begins the cents. In "A
    // 5" the 5 counts neither as octave nor as cents.
    const struct {
        const char* text;
        double semitonesFromA4;
    } cases[] = {
        {"A4", 0.0},
        {"A", 0.0},
        {"a4", 0.0},
        {"c#", -8.0},
        {"  c#", -8.0},
        {"C4", -9.0},
        {"C4 +25", -8.75},
        {"C4 -40", -9.4},
        {"Eb3+50", -17.5},
        {"A#5 + 20", 13.2},
        {"Bb4", 1.0},
        {"Cb4", -10.0},
        {"C-1", -69.0},
        {"G9", 58.0},
        {"A4 12.5", 0.125},
        {"A4 garbage", 0.0},
        {"A 5", 0.0},
    };
    for (const auto& c : cases) {
        float out = -1.0f;
        ASSERT_TRUE(parseNoteToLog2Frequency(c.text, out)) << c.text;
        EXPECT_NEAR(out, log2Of440 + c.semitonesFromA4 / 12.0, 2e-6) << c.text;
    }

    float c4 = 0.0f;
    ASSERT_TRUE(parseNoteToLog2Frequency("C4", c4));
    EXPECT_NEAR(std::exp2(c4), 261.63, 0.005);

    for (const char* refused : {"H4", "", "   ", "4A", "x", "#4", "1000"}) {
        // A value no note in these tests produces, to show that a refused text leaves the output
        // untouched.
        float out = 123.0f;
        EXPECT_FALSE(parseNoteToLog2Frequency(refused, out)) << refused;
        EXPECT_EQ(out, 123.0f) << refused;
    }

    // absurd octaves and cents stay finite or are refused; never UB
    float out = 7.0f;
    // The octave is too large for an integer; the result is left open as long as it is finite.
    // Cents that overflow to infinity, as in the next text, are refused instead.
    EXPECT_TRUE(parseNoteToLog2Frequency("A99999999999999999999", out));
    EXPECT_TRUE(std::isfinite(out));
    out = 7.0f;
    EXPECT_FALSE(parseNoteToLog2Frequency("A4 1e400", out));
    EXPECT_EQ(out, 7.0f);
}

TEST(ValueText, NoteTextsParseBackWithinOneCent)
{
    const double log2Of440 = std::log2(440.0);
    // The step of 0.37 lands on many different cent values. Texts carry whole cents, so rounding
    // alone costs up to 0.005 semitones, within the allowed 0.01.
    for (float note = 12.0f; note <= 127.0f; note += 0.37f) {
        const std::string text = formatNoteName(note);
        float log2Hz = 0.0f;
        ASSERT_TRUE(parseNoteToLog2Frequency(text, log2Hz)) << text;
        const double back = (log2Hz - log2Of440) * 12.0 + 69.0;
        EXPECT_NEAR(back, note, 0.01) << text;
    }
}

TEST(ValueText, CompareNoCase)
{
    // The result is exactly -1, 0 or 1, not just a sign, and a text that is the beginning of
    // another sorts before it.
    EXPECT_EQ(compareNoCase("Hz", "hz"), 0);
    EXPECT_EQ(compareNoCase("k", "kHz"), -1);
    EXPECT_EQ(compareNoCase("kHz", "k"), 1);
    EXPECT_EQ(compareNoCase("", ""), 0);
    EXPECT_EQ(compareNoCase("", "a"), -1);
    EXPECT_EQ(compareNoCase("DB", "dB"), 0);
    EXPECT_EQ(compareNoCase("abc", "abd"), -1);
    EXPECT_EQ(compareNoCase("ABD", "abc"), 1);
    // bytes above 0x7F compare unsigned and are not folded
    EXPECT_EQ(compareNoCase("\xC3\xA9", "a"), 1);
    EXPECT_EQ(compareNoCase("\xC3\x89", "\xC3\xA9"), -1);
}

TEST(ValueText, SplitAtCommas)
{
    // The old entry shows that the list is replaced, not appended to. Each comma separates two
    // items, so a trailing comma adds an empty one, and an empty text still gives one empty item.
    std::vector<std::string> list = {"stale"};
    splitAtCommas("a,,b,", list);
    EXPECT_EQ(list, (std::vector<std::string>{"a", "", "b", ""}));
    splitAtCommas("Low,Medium,High,Very High,Maximum", list);
    EXPECT_EQ(list, (std::vector<std::string>{"Low", "Medium", "High", "Very High", "Maximum"}));
    splitAtCommas("whole", list);
    EXPECT_EQ(list, (std::vector<std::string>{"whole"}));
    splitAtCommas("", list);
    EXPECT_EQ(list, (std::vector<std::string>{""}));
}

TEST(ValueText, ReplaceAll)
{
    EXPECT_EQ(replaceAll("1,5", ",", "."), "1.5");
    // The search goes on after the inserted text; looking at it again would never end here.
    // Matches are taken from the left without overlap, so "aaa" becomes "ba". An empty search text
    // changes nothing.
    EXPECT_EQ(replaceAll("a", "a", "aa"), "aa");
    EXPECT_EQ(replaceAll("aaa", "aa", "b"), "ba");
    EXPECT_EQ(replaceAll("x,y,,z", ",", ", "), "x, y, , z");
    EXPECT_EQ(replaceAll("abc", "", "x"), "abc");
    EXPECT_EQ(replaceAll("", "a", "b"), "");
}

TEST(ValueText, ScanNumbers)
{
    int32_t i = 0;
    // Leading spaces are skipped and reading stops at the first character that is not a digit.
    // Values out of range are clamped and still count as success.
    EXPECT_TRUE(scanInteger("  -12x", i));
    EXPECT_EQ(i, -12);
    EXPECT_TRUE(scanInteger("99999999999", i));
    EXPECT_EQ(i, std::numeric_limits<int32_t>::max());
    EXPECT_TRUE(scanInteger("-99999999999", i));
    EXPECT_EQ(i, std::numeric_limits<int32_t>::min());
    i = 5;
    EXPECT_FALSE(scanInteger("+", i));
    EXPECT_FALSE(scanInteger("", i));
    EXPECT_EQ(i, 5);

    // length is the number of characters used. An exponent without digits is given back, so "3e+x"
    // is 3 with length 1. Unlike scanInteger, leading spaces are refused, and so are "inf" and
    // "nan". Underflow in "1e-400" is accepted as zero with all six characters used.
    const struct {
        const char* text;
        bool ok;
        double value;
        std::size_t length;
    } cases[] = {
        {"1.5", true, 1.5, 3},    {"-2.5e3 kHz", true, -2500.0, 6}, {"+.5", true, 0.5, 3},
        {"7.", true, 7.0, 2},     {"3e", true, 3.0, 1},             {"3e+x", true, 3.0, 1},
        {".", false, 0.0, 0},     {"-", false, 0.0, 0},             {" 1", false, 0.0, 0},
        {"inf", false, 0.0, 0},   {"nan", false, 0.0, 0},           {"1e-400", true, 0.0, 6},
    };
    for (const auto& c : cases) {
        double value = -99.0;
        std::size_t length = 99;
        EXPECT_EQ(scanDecimal(c.text, value, length), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(value, c.value) << c.text;
            EXPECT_EQ(length, c.length) << c.text;
        } else {
            EXPECT_EQ(value, -99.0) << c.text;
        }
    }
    double big = 0.0;
    std::size_t length = 0;
    // Overflow also succeeds and yields infinity, so a caller that needs a finite number has to
    // test for it.
    EXPECT_TRUE(scanDecimal("1e400", big, length));
    EXPECT_TRUE(std::isinf(big));
}
