/*
 * Tests how settings of type double, int, bool and string turn into text and back. A small
 * serializer keeps the texts in a map; one instance writes and a second one reads the same map, so
 * a test can inspect or plant the text between the two. The double tests also run under a locale
 * with a comma decimal mark, because stored settings must not depend on the user's locale.
 */
#include "foundation/SettingSerializer.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace {

// Keeps settings as texts, so the base encodings of bool, int and double are what it stores.
class TextSerializer : public SettingSerializer {
public:
    // The map is held by reference and has to outlive the serializer; that sharing is what lets a
    // reader see what a writer stored.
    explicit TextSerializer(std::map<std::string, std::string>& store, bool writing) : store(store), writing(writing) {}
    bool isWriting() override { return writing; }
    void serializeBinary(const std::string&, std::vector<std::uint8_t>&) override {}
    std::string serializeString(const std::string& name, const std::string& value,
                                const std::string& defaultValue) override {
        // Writing hands the value back unchanged. Reading falls back to the default for an absent
        // name alone: a stored empty text is returned as it is, and the number parsing above has
        // to deal with it.
        if (writing) {
            store[name] = value;
            return value;
        }
        const auto it = store.find(name);
        return it == store.end() ? defaultValue : it->second;
    }

private:
    std::map<std::string, std::string>& store;
    bool writing;
};

// Switches LC_NUMERIC to a locale with a comma decimal mark for the scope, when one exists.
class CommaLocale {
public:
    CommaLocale() {
        const char* current = std::setlocale(LC_NUMERIC, nullptr);
        // Copied because a later setlocale call may overwrite the text behind the returned
        // pointer.
        saved = current != nullptr ? current : "C";
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "German_Germany.1252", "German",
                                 "de-DE"}) {
            // A locale name being accepted does not prove that it uses a comma, so 0.5 is printed
            // as a probe. A locale that fails the probe stays set until the next name succeeds or
            // the saved one is restored below.
            if (std::setlocale(LC_NUMERIC, name) != nullptr) {
                char text[16];
                std::snprintf(text, sizeof text, "%.1f", 0.5);
                if (std::string(text) == "0,5") {
                    active = true;
                    return;
                }
            }
        }
        std::setlocale(LC_NUMERIC, saved.c_str());
    }
    // Restores the locale on each way out of the scope, including the early return of a skipped
    // test.
    ~CommaLocale() { std::setlocale(LC_NUMERIC, saved.c_str()); }
    bool isActive() const { return active; }

private:
    std::string saved;
    bool active = false;
};

// Values that expose lossy texts: a negative zero, the smallest subnormal 5e-324, the smallest
// normal 2.2250738585072014e-308, and 0.30000000000000004, which needs 17 significant digits to
// differ from 0.3.
const std::vector<double> kDoubles = {0.0,
                                      -0.0,
                                      0.1,
                                      0.5,
                                      -2.75,
                                      1.0 / 3.0,
                                      44100.0,
                                      1e300,
                                      -1.7976931348623157e308,
                                      5e-324,
                                      2.2250738585072014e-308,
                                      0.30000000000000004,
                                      123456789.123456789,
                                      std::numeric_limits<double>::infinity()};

std::string doubleKey(std::size_t i) {
    std::string key = "d";
    key += std::to_string(i);
    return key;
}

void expectDoublesRoundTrip() {
    std::map<std::string, std::string> store;
    TextSerializer writer(store, true);
    // The default 7.0 is not among the values, so a text that fails to parse cannot pass for a
    // good result.
    for (std::size_t i = 0; i < kDoubles.size(); ++i) writer.serializeDouble(doubleKey(i), kDoubles[i], 7.0);
    TextSerializer reader(store, false);
    for (std::size_t i = 0; i < kDoubles.size(); ++i) {
        const double back = reader.serializeDouble(doubleKey(i), 0.0, 7.0);
        // Compares the bytes, because == would treat -0.0 and 0.0 as equal.
        EXPECT_EQ(std::memcmp(&back, &kDoubles[i], sizeof back), 0) << store[doubleKey(i)];
    }
}

} // namespace

TEST(SettingSerializer, DoublesRoundTripExactly) {
    expectDoublesRoundTrip();
}

TEST(SettingSerializer, DoublesIgnoreTheNumericLocale) {
    CommaLocale comma;
    // CI machines often lack such locales; without one the test would prove nothing, so it is
    // skipped rather than passed.
    if (!comma.isActive()) GTEST_SKIP() << "no locale with a comma decimal mark here";
    expectDoublesRoundTrip();
    std::map<std::string, std::string> store;
    TextSerializer writer(store, true);
    writer.serializeDouble("Level", 0.5, 0.0);
    EXPECT_EQ(store["Level"], "0.5");
    // Planted by hand, so reading a text with a point is checked apart from what the writer makes.
    store["Old"] = "0.25";
    TextSerializer reader(store, false);
    EXPECT_EQ(reader.serializeDouble("Old", 0.0, 9.0), 0.25);
}

TEST(SettingSerializer, DoubleTexts) {
    std::map<std::string, std::string> store;
    TextSerializer writer(store, true);
    writer.serializeDouble("a", 0.1, 0.0);
    writer.serializeDouble("b", 1e300, 0.0);
    writer.serializeDouble("c", 48000.0, 0.0);
    EXPECT_EQ(store["a"], "0.1");
    EXPECT_EQ(store["c"], "48000");
    double back = 0;
    // Parsed rather than compared as text, so the spelling of the exponent (1e300 or 1e+300) is
    // left open.
    ASSERT_TRUE(parseSettingDouble(store["b"], back));
    EXPECT_EQ(back, 1e300);

    struct Case {
        const char* text;
        double expected;
    };
    // 9.0 is the default and marks a refused text. The whole text must be a number: leading spaces
    // pass, but "1.5 " and "0.5x" do not. Empty text reads as 0 while a single space is refused.
    // Overflow as in "1e999" gives the default, yet a spelled-out "-inf" is accepted.
    const Case cases[] = {
        {"0.5x", 9.0},   {"", 0.0},        {"  2.5", 2.5}, {"+1.5", 1.5}, {"1.5 ", 9.0}, {"0,5", 9.0},
        {"abc", 9.0},    {"-", 9.0},       {"+", 9.0},     {"+-1", 9.0},  {" ", 9.0},    {"1e3", 1000.0},
        {"1e999", 9.0},  {"-inf", -INFINITY}, {"%.15g", 9.0}, {"0.1000000000000000055511151231257827", 0.1},
        {"3.14159265358979", 3.14159265358979},
    };
    for (const auto& c : cases) {
        store.clear();
        store["x"] = c.text;
        TextSerializer reader(store, false);
        EXPECT_EQ(reader.serializeDouble("x", 0.0, 9.0), c.expected) << '"' << c.text << '"';
    }
}

TEST(SettingSerializer, IntegerTextsReadLikeOneDecimalItem) {
    struct Case {
        const char* text;
        std::int32_t expected;
    };
    // Unlike doubles, integers ignore what follows the digits, so "12abc" is 12. Empty text gives
    // the default -99 here, not 0. Both int32 limits are read, and 2147483648, one past the upper
    // limit, falls back to the default instead of wrapping or clamping.
    const Case cases[] = {
        {"12", 12},         {"-5", -5},           {" 7", 7},           {"+3", 3},   {"12abc", 12},
        {"abc", -99},       {"", -99},            {"2147483647", 2147483647}, {"-2147483648", INT32_MIN},
        {"2147483648", -99}, {"99999999999", -99}, {"--1", -99},
    };
    for (const auto& c : cases) {
        std::map<std::string, std::string> store{{"n", c.text}};
        TextSerializer reader(store, false);
        EXPECT_EQ(reader.serializeInt("n", 0, -99), c.expected) << '"' << c.text << '"';
    }
    std::map<std::string, std::string> store;
    TextSerializer writer(store, true);
    EXPECT_EQ(writer.serializeInt("n", -42, 0), -42);
    EXPECT_EQ(store["n"], "-42");
}

TEST(SettingSerializer, BoolsGoThroughIntegers) {
    std::map<std::string, std::string> store;
    TextSerializer writer(store, true);
    EXPECT_TRUE(writer.serializeBool("on", true, false));
    EXPECT_FALSE(writer.serializeBool("off", false, true));
    EXPECT_EQ(store["on"], "1");
    EXPECT_EQ(store["off"], "0");
    // A nonzero number other than 1 also has to read as true.
    store.emplace("seven", "7");
    TextSerializer reader(store, false);
    EXPECT_TRUE(reader.serializeBool("on", false, false));
    EXPECT_FALSE(reader.serializeBool("off", true, true));
    EXPECT_TRUE(reader.serializeBool("seven", false, false));
    // Value and default are opposites in both calls, which shows that a missing name yields the
    // default and not the value passed in.
    EXPECT_TRUE(reader.serializeBool("missing", false, true));
    EXPECT_FALSE(reader.serializeBool("missing", true, false));
}

TEST(SettingSerializer, SyncStringKeepsTheValueWhenAbsent) {
    std::map<std::string, std::string> store{{"present", "stored"}};
    TextSerializer reader(store, false);
    EXPECT_EQ(reader.syncString("present", "current"), "stored");
    // An absent name must leave the current value in place rather than turn it into an empty text.
    EXPECT_EQ(reader.syncString("absent", "current"), "current");
}
