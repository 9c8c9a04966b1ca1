/*
 * Runs the registry reader and writer against the real registry. Both offer the same serialize
 * calls with a name, a current value and a default: the writer stores the current value and
 * returns it, while the reader returns what is stored, or the default if the value is missing or
 * does not fit. The fixture's raw helpers go past both classes, so that stored bytes can be
 * inspected and unfitting values planted. The last test follows a help file name from the
 * machine's key into the shared help file path.
 */
#include "ResourceTestLibraries.h"

#include "foundation/VersionInfo.h"
#include "foundation/windows/HelpFile.h"
#include "foundation/windows/RegistryReader.h"
#include "foundation/windows/RegistryWriter.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// A key of its own below HKEY_CURRENT_USER for each test (other test programs run at the same
// time in the same prefix); deleted afterwards.
class Registry : public ::testing::Test {
protected:
    // The process id keeps programs running at the same time apart, and the test name keeps the
    // tests of one program apart. The tree is deleted first because an earlier process with the
    // same id may have left one behind.
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        keyPath = "Software\\OrvellaTests\\" + std::to_string(GetCurrentProcessId()) + "\\" + info->name();
        RegDeleteTreeW(HKEY_CURRENT_USER, utf8ToUtf16(keyPath).c_str());
    }
    void TearDown() override {
        RegDeleteTreeW(HKEY_CURRENT_USER, utf8ToUtf16(keyPath).c_str());
        // RegDeleteKeyW removes only a key without subkeys, so the test's own tree has to go
        // before this parent.
        RegDeleteKeyW(HKEY_CURRENT_USER, utf8ToUtf16("Software\\OrvellaTests\\" + std::to_string(GetCurrentProcessId())).c_str());
    }

    // Writes a value of any type directly.
    void putRaw(const std::string& name, DWORD type, const void* data, DWORD size) {
        HKEY key = nullptr;
        // Opens the key if it is there and otherwise creates it with every missing level above it.
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, utf8ToUtf16(keyPath).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &key, nullptr),
                  ERROR_SUCCESS);
        // The registry stores type and size as given without checking that they match, which lets
        // tests plant short or unterminated values.
        ASSERT_EQ(RegSetValueExW(key, utf8ToUtf16(name).c_str(), 0, type, static_cast<const BYTE*>(data), size),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    void putText(const std::string& name, DWORD type, const wchar_t* text) {
        // The size is in bytes and includes the terminating zero: L"1" gives (1 + 1) x 2 = 4.
        putRaw(name, type, text, static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t)));
    }
    // Reads a value's type and bytes directly.
    bool getRaw(const std::string& name, DWORD& type, std::vector<BYTE>& data) {
        DWORD size = 0;
        // The call without a buffer asks only for type and size; the second one fetches the bytes.
        // RRF_NOEXPAND keeps the variables in a REG_EXPAND_SZ text as they were written.
        if (RegGetValueW(HKEY_CURRENT_USER, utf8ToUtf16(keyPath).c_str(), utf8ToUtf16(name).c_str(),
                         RRF_RT_ANY | RRF_NOEXPAND, &type, nullptr, &size) != ERROR_SUCCESS)
            return false;
        data.resize(size);
        return RegGetValueW(HKEY_CURRENT_USER, utf8ToUtf16(keyPath).c_str(), utf8ToUtf16(name).c_str(),
                            RRF_RT_ANY | RRF_NOEXPAND, &type, data.empty() ? nullptr : data.data(), &size) ==
               ERROR_SUCCESS;
    }
    // The result keeps the stored terminating zero, so callers compare it with a wstring whose
    // length counts that zero, such as L"0.1" with length 4. A missing value or another type gives
    // a marker text.
    std::wstring getRawText(const std::string& name, DWORD expectedType) {
        DWORD type = 0;
        std::vector<BYTE> data;
        if (!getRaw(name, type, data) || type != expectedType) return L"<missing>";
        return std::wstring(reinterpret_cast<const wchar_t*>(data.data()), data.size() / 2);
    }

    // Relative to HKEY_CURRENT_USER and in UTF-8, so it is converted for each Win32 call.
    std::string keyPath;
};

std::string valueName(const char* prefix, std::size_t i) {
    std::string name = prefix;
    name += std::to_string(i);
    return name;
}

// Values that a text form easily spoils: 0.1 and 1/3 have no exact binary form, -0.0 differs from
// 0.0 only in its sign bit, 5e-324 is the smallest positive double, and 0.30000000000000004 needs
// all 17 digits.
const std::vector<double> kDoubles = {0.1, 1.0 / 3.0, 1e300, -0.0, 5e-324, -2.5, 44100.0, 0.30000000000000004};

// Also called under a comma locale further down. The default 9.0 is not in the list, so a value
// that fell back to it would be noticed.
void roundTripDoubles(const std::string& keyPath) {
    auto writer = RegistryWriter::create(keyPath);
    for (std::size_t i = 0; i < kDoubles.size(); ++i)
        EXPECT_EQ(writer->serializeDouble(valueName("d", i), kDoubles[i], 9.0), kDoubles[i]);
    auto reader = RegistryReader::create(keyPath);
    for (std::size_t i = 0; i < kDoubles.size(); ++i) {
        const double back = reader->serializeDouble(valueName("d", i), 0.0, 9.0);
        // Compares bytes because == takes -0.0 and 0.0 as equal.
        EXPECT_EQ(std::memcmp(&back, &kDoubles[i], sizeof back), 0) << i << ": " << back;
    }
}

} // namespace

TEST_F(Registry, EveryTypeRoundTrips) {
    const std::vector<std::int32_t> ints = {0, -1, 1, 0x7FFFFFFF, INT32_MIN, 12345};
    // Covers the empty text, letters beyond ASCII, and a character above U+FFFF that needs two
    // UTF-16 units.
    const std::vector<std::string> strings = {"", "Default", "C:\\Users\\J\xC3\xBCrgen\\Pr\xC3\xA9r\xC3\xA9glages",
                                              "\xF0\x9F\x8E\x9B knob"};
    std::vector<std::uint8_t> bytes(1000);
    // The cast keeps the low byte: i = 37 gives 259, stored as 3. All byte values occur, zero
    // included.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
    std::vector<std::uint8_t> noBytes;
    {
        auto writer = RegistryWriter::create(keyPath);
        EXPECT_TRUE(writer->isWriting());
        for (std::size_t i = 0; i < ints.size(); ++i) EXPECT_EQ(writer->serializeInt(valueName("i", i), ints[i], 7), ints[i]);
        for (std::size_t i = 0; i < strings.size(); ++i)
            EXPECT_EQ(writer->serializeString(valueName("s", i), strings[i], "dflt"), strings[i]);
        EXPECT_TRUE(writer->serializeBool("on", true, false));
        EXPECT_FALSE(writer->serializeBool("off", false, true));
        writer->serializeBinary("bytes", bytes);
        writer->serializeBinary("nothing", noBytes);
        EXPECT_FALSE(writer->hasFailed());
    }
    roundTripDoubles(keyPath);

    auto reader = RegistryReader::create(keyPath);
    EXPECT_FALSE(reader->isWriting());
    // The current value 99 and the default 7 are not among the stored numbers, so the result shows
    // where it came from.
    for (std::size_t i = 0; i < ints.size(); ++i) EXPECT_EQ(reader->serializeInt(valueName("i", i), 99, 7), ints[i]);
    for (std::size_t i = 0; i < strings.size(); ++i)
        EXPECT_EQ(reader->serializeString(valueName("s", i), "current", "dflt"), strings[i]);
    // Current value and default are both the opposite of what is stored.
    EXPECT_TRUE(reader->serializeBool("on", false, false));
    EXPECT_FALSE(reader->serializeBool("off", true, true));
    // Filled beforehand to show that the reader replaces the content and does not append to it.
    std::vector<std::uint8_t> back = {1, 2, 3};
    reader->serializeBinary("bytes", back);
    EXPECT_EQ(back, bytes);
    back = {1, 2, 3};
    // A stored value of no bytes clears the vector.
    reader->serializeBinary("nothing", back);
    EXPECT_TRUE(back.empty());
}

TEST_F(Registry, StoredEncodings) {
    {
        auto writer = RegistryWriter::create(keyPath);
        writer->serializeBool("on", true, false);
        writer->serializeBool("off", false, false);
        writer->serializeInt("int", -2, 0);
        writer->serializeDouble("double", 0.1, 0.0);
        writer->serializeString("text", "\xC3\xA9t\xC3\xA9", "");
        std::vector<std::uint8_t> bytes = {0, 255, 16};
        writer->serializeBinary("bytes", bytes);
    }
    DWORD type = 0;
    std::vector<BYTE> data;
    ASSERT_TRUE(getRaw("on", type, data));
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(data, (std::vector<BYTE>{1, 0, 0, 0}));
    ASSERT_TRUE(getRaw("off", type, data));
    EXPECT_EQ(data, (std::vector<BYTE>{0, 0, 0, 0}));
    ASSERT_TRUE(getRaw("int", type, data));
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    // -2 is 0xFFFFFFFE, stored with the lowest byte first.
    EXPECT_EQ(data, (std::vector<BYTE>{0xFE, 0xFF, 0xFF, 0xFF}));
    // Doubles are stored as text with a decimal point, not as eight raw bytes.
    EXPECT_EQ(getRawText("double", REG_SZ), std::wstring(L"0.1", 4));
    // UTF-16 with its terminating zero: (3 units + 1) x 2 bytes.
    ASSERT_TRUE(getRaw("text", type, data));
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(data.size(), 8u);
    EXPECT_EQ(getRawText("text", REG_SZ), std::wstring(L"\u00E9t\u00E9", 4));
    ASSERT_TRUE(getRaw("bytes", type, data));
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(data, (std::vector<BYTE>{0, 255, 16}));
}

TEST_F(Registry, ValuesOfAnotherTypeGiveTheDefault) {
    const DWORD seven = 7;
    const std::uint64_t big = 5;
    const BYTE four[4] = {1, 0, 0, 0};
    const std::uint16_t shortDword = 1;
    // Planted directly, because the writer has no calls for most of these mixes of type, size and
    // content.
    putText("intAsText", REG_SZ, L"1");
    putRaw("intAsBinary", REG_BINARY, four, 4);
    putRaw("intAsQword", REG_QWORD, &big, sizeof big);
    // Has the right type but 2 bytes instead of 4, so checking the type alone would let it
    // through.
    putRaw("intTooShort", REG_DWORD, &shortDword, sizeof shortDword);
    putText("textExpand", REG_EXPAND_SZ, L"%TEMP%");
    putText("textMulti", REG_MULTI_SZ, L"a");
    putRaw("textAsDword", REG_DWORD, &seven, sizeof seven);
    putText("doubleBad", REG_SZ, L"0.5x");
    putText("doubleEmpty", REG_SZ, L"");
    putRaw("doubleNoBytes", REG_SZ, nullptr, 0);
    putText("doubleComma", REG_SZ, L"0,5");
    putRaw("doubleAsDword", REG_DWORD, &seven, sizeof seven);
    putRaw("boolSeven", REG_DWORD, &seven, sizeof seven);
    putText("binaryAsText", REG_SZ, L"ab");
    // Six bytes are the three letters without a terminating zero. Five bytes cut the last letter
    // in half, and the reader drops that half, which leaves "ab".
    putRaw("unterminated", REG_SZ, L"abc", 6);
    putRaw("oddSize", REG_SZ, L"abc", 5);

    auto reader = RegistryReader::create(keyPath);
    EXPECT_EQ(reader->serializeInt("intAsText", 0, -1), -1);
    EXPECT_EQ(reader->serializeInt("intAsBinary", 0, -1), -1);
    EXPECT_EQ(reader->serializeInt("intAsQword", 0, -1), -1);
    EXPECT_EQ(reader->serializeInt("intTooShort", 0, -1), -1);
    // An expandable text counts as another type: it is neither expanded nor returned as written.
    EXPECT_EQ(reader->serializeString("textExpand", "v", "dflt"), "dflt");
    EXPECT_EQ(reader->serializeString("textMulti", "v", "dflt"), "dflt");
    EXPECT_EQ(reader->serializeString("textAsDword", "v", "dflt"), "dflt");
    EXPECT_EQ(reader->serializeDouble("doubleBad", 1.0, 2.5), 2.5);
    // An empty text and a value of no bytes read as 0.0, not as the default. Text that is not a
    // number to its end, such as "0.5x" or "0,5", gives the default.
    EXPECT_EQ(reader->serializeDouble("doubleEmpty", 1.0, 2.5), 0.0);
    EXPECT_EQ(reader->serializeDouble("doubleNoBytes", 1.0, 2.5), 0.0);
    EXPECT_EQ(reader->serializeDouble("doubleComma", 1.0, 2.5), 2.5);
    EXPECT_EQ(reader->serializeDouble("doubleAsDword", 1.0, 2.5), 2.5);
    // The reader does not compare with 1: a stored 7 is true as well.
    EXPECT_TRUE(reader->serializeBool("boolSeven", false, false));
    std::vector<std::uint8_t> bytes = {9};
    reader->serializeBinary("binaryAsText", bytes);
    // serializeBinary has no default argument, so a value of the wrong type leaves the vector
    // empty.
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(reader->serializeString("unterminated", "", "dflt"), "abc");
    EXPECT_EQ(reader->serializeString("oddSize", "", "dflt"), "ab");
}

TEST_F(Registry, MissingKeyGivesDefaultsAndWriterCreatesTheChain) {
    const std::string deep = keyPath + "\\Level1\\Level2\\Level3";
    // The reader is created while the key is missing and used again after the writer has made it.
    // The last check finds 42, so a reader must not settle at creation that there is nothing to
    // read.
    auto reader = RegistryReader::create(deep);
    EXPECT_EQ(reader->serializeInt("n", 5, 6), 6);
    EXPECT_EQ(reader->serializeString("s", "value", "default"), "default");
    EXPECT_EQ(reader->serializeDouble("d", 1.0, 0.25), 0.25);
    EXPECT_TRUE(reader->serializeBool("b", false, true));
    // syncString takes no default and hands back the text it was given when nothing is stored.
    EXPECT_EQ(reader->syncString("s", "kept"), "kept");
    std::vector<std::uint8_t> bytes = {1};
    reader->serializeBinary("x", bytes);
    EXPECT_TRUE(bytes.empty());

    auto writer = RegistryWriter::create(deep);
    EXPECT_EQ(writer->serializeInt("n", 42, 0), 42);
    EXPECT_FALSE(writer->hasFailed());
    EXPECT_EQ(reader->serializeInt("n", 5, 6), 42);
}

TEST_F(Registry, FailedWritesReturnTheValueAndAreNoted) {
    // A null root is no valid key, so nothing can be stored. The caller still gets its values
    // back, and the failure shows only in hasFailed.
    RegistryWriter writer(nullptr, keyPath);
    EXPECT_EQ(writer.serializeInt("n", 3, 0), 3);
    EXPECT_EQ(writer.serializeString("s", "text", ""), "text");
    EXPECT_TRUE(writer.hasFailed());
}

TEST_F(Registry, DoublesSurviveACommaDecimalLocale) {
    // With a null name setlocale only reports the current locale. Its text may be overwritten by a
    // later call, so it is copied before the loop changes the locale.
    const char* saved = std::setlocale(LC_NUMERIC, nullptr);
    const std::string restore = saved != nullptr ? saved : "C";
    bool comma = false;
    // Locale names differ between C runtimes, so several are tried. The printed text decides, not
    // the success of the call: 0.5 must really come out as "0,5".
    for (const char* name : {"German_Germany.1252", "German", "de-DE", "de_DE.UTF-8"}) {
        if (std::setlocale(LC_NUMERIC, name) == nullptr) continue;
        char text[16];
        std::snprintf(text, sizeof text, "%.1f", 0.5);
        if (std::string(text) == "0,5") {
            comma = true;
            break;
        }
    }
    if (comma) {
        roundTripDoubles(keyPath);
        // d0 holds 0.1, the first of kDoubles, and must be stored with a point even now.
        EXPECT_EQ(getRawText("d0", REG_SZ), std::wstring(L"0.1", 4));
    }
    // The locale holds for the whole process, so it is put back before GTEST_SKIP, which leaves
    // the test at once.
    std::setlocale(LC_NUMERIC, restore.c_str());
    if (!comma) GTEST_SKIP() << "no locale with a comma decimal mark";
}

TEST(ProductKey, HelpFileNameComesFromTheMachineKey) {
    const std::string product = "OrvellaHelpTest" + std::to_string(GetCurrentProcessId());
    const VersionInfo info(product, "2.01", "");
    const std::string key = info.getRegistryKeyPath();
    // The key carries a shorter version than the text passed in: "2.01" leads to "2.0".
    EXPECT_EQ(key, "Software\\Veltrane\\" + product + "\\2.0");
    const Utf16String wideKey = utf8ToUtf16(key);

    loadHelpFileName(info);
    EXPECT_EQ(getHelpFilePath(), "");

    RegistryWriter machine(HKEY_LOCAL_MACHINE, key);
    machine.serializeString("HelpFileName", "C:\\Program Files\\Veltrane\\Orvella 2 Hilfe.pdf", "");
    // Writing below the machine's key usually needs administrator rights; without them the rest is
    // skipped, not failed.
    if (machine.hasFailed()) GTEST_SKIP() << "HKEY_LOCAL_MACHINE is not writable here";
    loadHelpFileName(info);
    EXPECT_EQ(getHelpFilePath(), "C:\\Program Files\\Veltrane\\Orvella 2 Hilfe.pdf");
    // The current user's key plays no part.
    RegistryWriter user(HKEY_CURRENT_USER, key);
    user.serializeString("HelpFileName", "C:\\user.pdf", "");
    loadHelpFileName(info);
    EXPECT_EQ(getHelpFilePath(), "C:\\Program Files\\Veltrane\\Orvella 2 Hilfe.pdf");

    const wchar_t expand[] = L"%ProgramFiles%\\help.pdf";
    // Overwrites the value under the same name with an expandable text. The load then empties the
    // path instead of keeping the earlier one.
    RegSetKeyValueW(HKEY_LOCAL_MACHINE, wideKey.c_str(), L"HelpFileName", REG_EXPAND_SZ, expand, sizeof expand);
    loadHelpFileName(info);
    EXPECT_EQ(getHelpFilePath(), "");

    // One level above the version key, so that the product's key is removed along with it.
    const Utf16String productKey = utf8ToUtf16("Software\\Veltrane\\" + product);
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, productKey.c_str());
    RegDeleteTreeW(HKEY_CURRENT_USER, productKey.c_str());
}
