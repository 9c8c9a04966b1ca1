/*
 * Turns parameter values into display text and reads typed text back. The formatters for levels
 * and frequencies choose a format and leave the work to formatNumber, which checks the format
 * before printf sees it. Notes go through a log2 frequency scale on which note 69 is 440 Hz, and
 * parsing uses the same reference as formatting, so the two directions agree. The scanners at the
 * end read a number from the start of a text and ignore what follows it.
 */
#include "foundation/ValueText.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

constexpr float kEpsilon = 1.1920929e-7f;
// Longest number text; snprintf cuts anything beyond it.
constexpr std::size_t kMaxNumberText = 31;
constexpr int64_t kMaxFieldWidth = 31;
constexpr int64_t kMaxPrecision = 40;

const char* const kNoteNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

// Pitch class of the letters A .. G.
constexpr int kLetterPitch[7] = {9, 11, 0, 2, 4, 5, 7};

char toLowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

char toUpperAscii(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

float log2Of440()
{
    return static_cast<float>(std::log(440.0) / std::log(2.0));
}

// Reads the digits of a non-negative decimal integer; saturates at limit.
std::size_t scanDigits(std::string_view text, int64_t limit, int64_t& value)
{
    std::size_t i = 0;
    value = 0;
    while (i < text.size() && isDigit(text[i])) {
        value = value * 10 + (text[i] - '0');
        // Clamping after each digit keeps value from overflowing however long the number is, while
        // i still passes all its digits. With limit 40, "123" goes 1, 12, 40 and returns 3.
        if (value > limit)
            value = limit;
        ++i;
    }
    return i;
}

// True when format holds exactly one conversion that takes a double (plus "%%" escapes). With
// starPrecision the conversion must read its precision from an int argument (".*"); without it
// no "*" is allowed. Anything else would make printf read arguments that are not there.
bool isSingleDoubleFormat(std::string_view format, bool starPrecision)
{
    int conversions = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%')
            continue;
        ++i;
        if (i < format.size() && format[i] == '%')
            continue;
        while (i < format.size() && std::string_view("-+ #0").find(format[i]) != std::string_view::npos)
            ++i;
        // Width and precision stay within what a number text can hold: printf would otherwise pad
        // or expand for as long as the format asks.
        int64_t width = 0;
        // The limit is one above the maximum, so a saturated width is still seen as too wide:
        // "100" stops at 32 and is rejected.
        i += scanDigits(format.substr(i), kMaxFieldWidth + 1, width);
        if (width > kMaxFieldWidth)
            return false;
        bool star = false;
        if (i < format.size() && format[i] == '.') {
            ++i;
            if (i < format.size() && format[i] == '*') {
                star = true;
                ++i;
            } else {
                int64_t precision = 0;
                i += scanDigits(format.substr(i), kMaxPrecision + 1, precision);
                if (precision > kMaxPrecision)
                    return false;
            }
        }
        if (star != starPrecision)
            return false;
        // An 'l' changes nothing for a conversion that takes a double.
        if (i < format.size() && format[i] == 'l')
            ++i;
        // Also rejects a '%' at the very end, which has no conversion letter.
        if (i >= format.size() || std::string_view("fFeEgGaA").find(format[i]) == std::string_view::npos)
            return false;
        ++conversions;
    }
    return conversions == 1;
}

// printf output uses the C locale's decimal mark; texts here always use ".".
void useDecimalPoint(char* text)
{
    const std::lconv* conv = std::localeconv();
    const char mark = (conv && conv->decimal_point && conv->decimal_point[0]) ? conv->decimal_point[0] : '.';
    if (mark == '.')
        return;
    for (char* p = text; *p; ++p)
        if (*p == mark)
            *p = '.';
}

// "-0.00" and the like lose their sign.
std::string dropNegativeZero(const char* text)
{
    std::string result(text);
    if (!result.empty() && result[0] == '-') {
        bool nonZeroDigit = false;
        for (char c : result)
            if (c >= '1' && c <= '9')
                nonZeroDigit = true;
        // "-0.00" becomes "0.00", while "-0.01" keeps its sign.
        if (!nonZeroDigit)
            result.erase(0, 1);
    }
    return result;
}

} // namespace

bool approximatelyEqual(float a, float b, float tolerance)
{
    // The limit itself counts as equal, and a NaN on either side gives false.
    return std::fabs(a - b) <= tolerance;
}

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3. NaN gives the smallest integer. Values
// out of range are clamped before the cast, which would be undefined for them.
int32_t roundToInt(float x)
{
    constexpr float kTwo31 = 2147483648.0f;
    if (!(x == x))
        return std::numeric_limits<int32_t>::min();
    const float y = x >= 0.0f ? x + 0.5f : x - 0.5f;
    if (y >= kTwo31)
        return std::numeric_limits<int32_t>::max();
    if (y <= -kTwo31)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(y);
}

int compareNoCase(const std::string& a, const std::string& b)
{
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Compared as unsigned, so bytes of 0x80 and above sort after ASCII whatever the sign of
        // char.
        const auto ca = static_cast<unsigned char>(toLowerAscii(a[i]));
        const auto cb = static_cast<unsigned char>(toLowerAscii(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

// Takes a printf format for one double, or "*", an optional "+", a number of decimals and the rest
// of a conversion. "*+1f" becomes "%+.*f" with at most one decimal. A format that fails the check
// gives an empty text.
std::string formatNumber(double value, const std::string& format)
{
    if (value >= std::numeric_limits<double>::infinity())
        return "INF";
    // Written as a negation so that NaN ends here as well.
    if (!(value > -std::numeric_limits<double>::infinity()))
        return "-INF";

    char text[kMaxNumberText + 1];
    int written = 0;
    if (!format.empty() && format[0] == '*') {
        std::size_t i = 1;
        std::string printfFormat = "%";
        if (i < format.size() && format[i] == '+') {
            printfFormat += '+';
            ++i;
        }
        int64_t decimals = 0;
        i += scanDigits(std::string_view(format).substr(i), 40, decimals);
        printfFormat += ".*";
        printfFormat.append(format, i, std::string::npos);
        // Checked after assembly, because the tail copied from the format could hold a second
        // conversion.
        if (!isSingleDoubleFormat(printfFormat, true))
            return std::string();

        int n = static_cast<int>(decimals);
        // Larger numbers get fewer decimals. The threshold is where rounding would add a digit:
        // for one decimal it is 9.95, so 9.94 prints as 9.9, but 9.96 drops its decimal and prints
        // as 10 instead of 10.0.
        const float threshold = 10.0f - 0.5f / std::pow(10.0f, static_cast<float>(n));
        double a = std::fabs(value);
        while (n > 0 && a >= threshold) {
            a *= 0.1;
            --n;
        }
        written = std::snprintf(text, sizeof text, printfFormat.c_str(), n, value);
    } else {
        if (!isSingleDoubleFormat(format, false))
            return std::string();
        written = std::snprintf(text, sizeof text, format.c_str(), value);
    }
    if (written < 0)
        return std::string();
    useDecimalPoint(text);
    return dropNegativeZero(text);
}

std::string formatDecibels(float db)
{
    // The negated test sends NaN here too. A zero level is shown without a sign, unlike the values
    // below.
    if (!(std::fabs(db) > kEpsilon))
        return "0.0";
    // Levels at or below -179.9 dB count as silence. Above that, 3 gives "+3.0" and -24.3 gives
    // "-24".
    if (db > -179.9f)
        return formatNumber(db, "*+1f");
    return "-INF";
}

std::string formatDecibelsPrecise(float db)
{
    if (!(std::fabs(db) > kEpsilon))
        return "0.00";
    if (db > -179.9f)
        return formatNumber(db, "%+.2f");
    return "-INF";
}

std::string formatFrequency(float hz)
{
    const double f = hz;
    const char* format = "%.0f";
    // The limits sit where rounding would carry into a new digit, which keeps five digits from 10
    // Hz up to 99999 Hz: 440 gives "440.00", 1000 gives "1000.0", and 99.9996 gives "100.00"
    // instead of "100.000".
    if (f <= 99.9995)
        format = "%.3f";
    else if (f <= 999.995)
        format = "%.2f";
    else if (f <= 9999.95)
        format = "%.1f";
    return formatNumber(f, format);
}

std::string intToString(int32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
    return text;
}

// The nearest note names the pitch and the remainder becomes cents from -50 to +50 in the usual
// range. 60.25 gives "C4 +25"; 60.5 rounds up and gives "C#4 -50".
std::string formatNoteName(float note)
{
    const int32_t n = roundToInt(note);
    // Floor division keeps the pitch class in 0 .. 11 below note 0 as well.
    const int64_t n64 = n;
    // For note -13 this is -((13 + 11) / 12) = -2, and the pitch class is -13 + 24 = 11.
    const int64_t octave = n64 >= 0 ? n64 / 12 : -((-n64 + 11) / 12);
    const int pitchClass = static_cast<int>(n64 - 12 * octave);
    const int32_t cents = roundToInt((note - static_cast<float>(n)) * 100.0f);

    char centsText[16];
    // The sign is always printed, with at least two digits: 5 gives "+05".
    std::snprintf(centsText, sizeof centsText, "%+03d", static_cast<int>(cents));
    return std::string(kNoteNames[pitchClass]) + intToString(static_cast<int32_t>(octave - 1)) + " " + centsText;
}

std::string formatNoteFromLog2Frequency(float log2Hz)
{
    const float note = (log2Hz - log2Of440()) * 12.0f + 69.0f;
    return formatNoteName(note);
}

// Reads a letter, an optional accidental, an octave and cents. On false, out is unchanged; text
// left after the parts it knows is ignored. "A#5 + 20" gives 72 + 0.2 + 10 - 69 = 13.2 semitones
// above 440 Hz.
bool parseNoteToLog2Frequency(const std::string& text, float& out)
{
    const std::string_view s(text);
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    if (i >= s.size())
        return false;
    const char letter = toUpperAscii(s[i]);
    if (letter < 'A' || letter > 'G')
        return false;
    int semitone = kLetterPitch[letter - 'A'];
    ++i;

    if (i < s.size()) {
        const char accidental = toUpperAscii(s[i]);
        // The semitone may leave 0 .. 11, which the sum below absorbs: "Cb4" gives 60 - 1 = 59,
        // the same note as B3.
        if (accidental == '#') {
            ++semitone;
            ++i;
        } else if (accidental == 'B') {
            --semitone;
            ++i;
        }
    }

    // A name alone means octave 4, so "A" is 440 Hz.
    int64_t octave = 4;
    float cents = 0.0f;
    {
        std::size_t j = i;
        bool negative = false;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) {
            negative = s[j] == '-';
            ++j;
        }
        // The first number is taken as the octave even when signed, so "C-1" is octave -1 and
        // cents can only follow an octave. A sign with no digit after it leaves the defaults.
        if (j < s.size() && isDigit(s[j])) {
            // Octaves far beyond hearing are kept bounded so the sum below stays finite.
            j += scanDigits(s.substr(j), 1000000, octave);
            if (negative)
                octave = -octave;

            // Cents: blanks, an optional sign (blanks may follow it: "A#5 + 20"), a decimal number.
            while (j < s.size() && s[j] == ' ')
                ++j;
            bool centsNegative = false;
            if (j < s.size() && (s[j] == '+' || s[j] == '-')) {
                centsNegative = s[j] == '-';
                ++j;
                while (j < s.size() && s[j] == ' ')
                    ++j;
            }
            double value = 0.0;
            std::size_t length = 0;
            // Testing for a digit or point first keeps scanDecimal from accepting a second sign.
            if (j < s.size() && (isDigit(s[j]) || s[j] == '.') && scanDecimal(s.substr(j), value, length))
                cents = static_cast<float>(centsNegative ? -value : value);
        }
    }

    const float semitones = static_cast<float>((octave + 1) * 12) + cents * 0.01f + static_cast<float>(semitone) - 69.0f;
    const float result = log2Of440() + semitones * 0.083333336f;
    // Cents such as "1e999" reach infinity and are refused here.
    if (!std::isfinite(result))
        return false;
    out = result;
    return true;
}

// Empty parts are kept: "a,,b" gives three entries and an empty text gives one empty entry. The
// text must not be an element of the list, which is cleared first.
void splitAtCommas(const std::string& text, std::vector<std::string>& list)
{
    list.clear();
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        if (comma == std::string::npos) {
            list.push_back(text.substr(start));
            return;
        }
        list.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
}

std::string replaceAll(const std::string& text, const std::string& from, const std::string& to)
{
    // An empty search text would be found at the same place forever.
    if (from.empty())
        return text;
    std::string result;
    result.reserve(text.size());
    std::size_t start = 0;
    for (;;) {
        const std::size_t found = text.find(from, start);
        if (found == std::string::npos) {
            result.append(text, start, std::string::npos);
            return result;
        }
        result.append(text, start, found - start);
        result += to;
        // The search goes on behind the match in the source text, so inserted text is not searched
        // again and replacing "a" with "aa" ends. Replacing "aa" with "b" in "aaa" gives "ba".
        start = found + from.size();
    }
}

// Skips leading white space and stops at the first non-digit, so " -12dB" gives -12. Without a
// digit it returns false and leaves value alone.
bool scanInteger(std::string_view text, int32_t& value)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i >= text.size() || !isDigit(text[i]))
        return false;
    int64_t magnitude = 0;
    // The limit 2^31 lets the smallest int32_t through exactly; the same magnitude with a plus
    // sign is clamped below.
    scanDigits(text.substr(i), int64_t(1) << 31, magnitude);
    const int64_t v = negative ? -magnitude : magnitude;
    if (v > std::numeric_limits<int32_t>::max())
        value = std::numeric_limits<int32_t>::max();
    else
        value = static_cast<int32_t>(v);
    return true;
}

// Finds the end of the number by hand, then converts that range with from_chars, which does not
// depend on the locale. Leading blanks are not accepted, and length includes the sign. On false,
// value and length are unchanged.
bool scanDecimal(std::string_view text, double& value, std::size_t& length)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::size_t mantissaStart = i;
    std::size_t digits = 0;
    while (i < text.size() && isDigit(text[i])) {
        ++i;
        ++digits;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i])) {
            ++i;
            ++digits;
        }
    }
    // At least one digit is needed on either side of the point: ".5" and "5." pass, "." does not.
    if (digits == 0)
        return false;
    bool negativeExponent = false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
            negativeExponent = text[j] == '-';
            ++j;
        }
        // An exponent counts only when a digit follows. "1.5e" is read as 1.5 with length 3,
        // leaving the "e" to the caller.
        if (j < text.size() && isDigit(text[j])) {
            while (j < text.size() && isDigit(text[j]))
                ++j;
            i = j;
        }
    }

    double magnitude = 0.0;
    const char* first = text.data() + mantissaStart;
    const char* last = text.data() + i;
    const auto result = std::from_chars(first, last, magnitude, std::chars_format::general);
    // from_chars leaves magnitude untouched when the result is out of range, so the exponent's
    // sign picks the outcome: "1e999" gives infinity and "1e-999" gives 0.
    if (result.ec == std::errc::result_out_of_range)
        magnitude = negativeExponent ? 0.0 : std::numeric_limits<double>::infinity();
    else if (result.ec != std::errc())
        return false;
    value = negative ? -magnitude : magnitude;
    length = i;
    return true;
}
