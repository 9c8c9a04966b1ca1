/*
 * Checks the path helpers as plain string functions, using tables of input and expected output.
 * The paths needn't exist, and backslash is the separator throughout.
 */
#include "foundation/Paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
struct PathCase {
    std::string path;
    std::string expected;
};
} // namespace

TEST(Paths, ResourceNameDropsTheLastExtension) {
    // The cut is made at the last point, even if it is the first or last character: ".hidden"
    // becomes empty and "name." loses only its point. Without a point the name stays whole.
    const std::vector<PathCase> cases = {
        {"Knob.png", "Knob"}, {"archive.tar.gz", "archive.tar"}, {"WindowsSetupDocs", "WindowsSetupDocs"},
        {".hidden", ""},      {"name.", "name"},                {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(getResourceName(c.path), c.expected) << c.path;
}

TEST(Paths, TrailingBackslashes) {
    const std::vector<PathCase> add = {{"", ""}, {"C:\\Data\\", "C:\\Data\\"}, {"C:\\Data", "C:\\Data\\"}, {"\\", "\\"}};
    for (const auto& c : add) EXPECT_EQ(addTrailingBackslash(c.path), c.expected) << c.path;
    // One backslash at most is removed, so a doubled one leaves one behind and a lone one leaves
    // nothing.
    const std::vector<PathCase> remove = {{"C:\\Data\\", "C:\\Data"}, {"C:\\Data", "C:\\Data"}, {"", ""}, {"\\", ""},
                                          {"C:\\Data\\\\", "C:\\Data\\"}};
    for (const auto& c : remove) EXPECT_EQ(removeTrailingBackslash(c.path), c.expected) << c.path;
}

TEST(Paths, FileAndBaseNames) {
    EXPECT_EQ(getFileName("C:\\A\\b.vtp"), "b.vtp");
    EXPECT_EQ(getBaseName("C:\\A\\b.vtp"), "b");
    EXPECT_EQ(getFileName("b.vtp"), "b.vtp");
    EXPECT_EQ(getFileName("C:\\A\\"), "");
    // A point in a folder name is not an extension of the file.
    EXPECT_EQ(getBaseName("C:\\My.Folder\\Preset"), "Preset");
    EXPECT_EQ(getBaseName("C:\\Presets\\Vocal (Mono).vtp"), "Vocal (Mono)");
}

TEST(Paths, MakerFoldersAndKeys) {
    // A base folder with or without a final backslash gives one separator, and the folder result
    // ends in a backslash. The registry keys don't, and a whole version number gets ".0" appended.
    EXPECT_EQ(makeVendorFolder("C:\\Users\\u\\AppData\\Roaming", "Orvella 2"),
              "C:\\Users\\u\\AppData\\Roaming\\Veltrane\\Orvella 2\\");
    EXPECT_EQ(makeVendorFolder("C:\\Docs\\", "Orvella"), "C:\\Docs\\Veltrane\\Orvella\\");
    EXPECT_EQ(getVendorRegistryKey(), "Software\\Veltrane");
    EXPECT_EQ(makeProductRegistryKey("Orvella", 2), "Software\\Veltrane\\Orvella\\2.0");
    EXPECT_EQ(makeProductRegistryKey("Orvella", 10), "Software\\Veltrane\\Orvella\\10.0");
}
