/*
 * Checks how product identity is read from a loaded library and how the version found there shapes
 * the registry path, the full name and the data folders. Each identity test loads its library,
 * stops if that failed, and sets up a PluginModuleScope over it before constructing VersionInfo,
 * so the lookup goes to that library. The last test stands apart and holds the project's text
 * conversions against the Windows ones.
 */
#include "ResourceTestLibraries.h"

#include "foundation/VersionInfo.h"
#include "foundation/windows/Folders.h"

#include "orvella_version.h"

#include <gtest/gtest.h>

namespace {
// The size test must come first: for a text shorter than the ending, the unsigned subtraction
// would wrap to a huge offset and compare would throw.
bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}
} // namespace

TEST(ProductIdentity, ReadsTheLibrarysVersionBlock) {
    LoadedLibrary library(testLibraryPath("orvella_testres"));
    ASSERT_NE(library.get(), nullptr);
    PluginModuleScope scope(library.get());
    const VersionInfo info("Orvella");
    EXPECT_EQ(info.getVersion().major, ORVELLA_VERSION_MAJOR);
    EXPECT_EQ(info.getVersion().minor, ORVELLA_VERSION_MINOR);
    EXPECT_EQ(info.getVersion().patch, ORVELLA_VERSION_BUILD);
    EXPECT_EQ(info.getVersion().beta, 0);
    EXPECT_EQ(info.getCopyright(), "Copyright (C) 2014 Veltrane");
    EXPECT_EQ(info.getFullNameWithSuffix(), "Veltrane Orvella 2");
    EXPECT_EQ(info.getRegistryKeyPath(), "Software\\Veltrane\\Orvella\\2.0");
    EXPECT_EQ(info.getAppDataFolder(), getVendorAppDataFolder("Orvella 2"));
    // The helper called above could share a mistake with VersionInfo, so the ending is also
    // checked as literal text.
    EXPECT_TRUE(endsWith(info.getAppDataFolder(), "\\Veltrane\\Orvella 2\\")) << info.getAppDataFolder();
    EXPECT_EQ(info.getDocumentsFolder(), getVendorDocumentsFolder("Orvella 2"));
    EXPECT_TRUE(endsWith(info.getDocumentsFolder(), "\\Veltrane\\Orvella 2\\")) << info.getDocumentsFolder();
}

TEST(ProductIdentity, LibraryWithoutVersionBlockIsVersionOne) {
    LoadedLibrary library(testLibraryPath("orvella_testres_none"));
    ASSERT_NE(library.get(), nullptr);
    PluginModuleScope scope(library.get());
    const VersionInfo info("Orvella");
    EXPECT_EQ(info.getVersion(), VersionNumber{});
    EXPECT_EQ(info.getCopyright(), "");
    EXPECT_EQ(info.getVersionSuffix(), "");
    // Without a version block the registry path still gets 1.0, while the name suffix stays empty
    // and the folder carries no number.
    EXPECT_EQ(info.getRegistryKeyPath(), "Software\\Veltrane\\Orvella\\1.0");
    EXPECT_TRUE(endsWith(info.getAppDataFolder(), "\\Veltrane\\Orvella\\")) << info.getAppDataFolder();
}

TEST(ProductIdentity, VersionFromTheFallbackStringTable) {
    LoadedLibrary library(testLibraryPath("orvella_testres_fallback"));
    ASSERT_NE(library.get(), nullptr);
    PluginModuleScope scope(library.get());
    const VersionInfo info("Orvella");
    EXPECT_EQ(info.getVersion().major, 3);
    EXPECT_EQ(info.getVersion().minor, 1);
    EXPECT_EQ(info.getVersion().patch, 2);
    EXPECT_EQ(info.getVersion().beta, 4);
    // Minor, patch and beta leave no trace here: 3.1.2 beta 4 gives 3.0 in the path and 3 in the
    // name.
    EXPECT_EQ(info.getRegistryKeyPath(), "Software\\Veltrane\\Orvella\\3.0");
    EXPECT_EQ(info.getFullNameWithSuffix(), "Veltrane Orvella 3");
}

TEST(TextEncodingOnWindows, AgreesWithTheSystemConversion) {
    const std::string texts[] = {"", "Knob.png", "C:\\Pr\xC3\xA9r\xC3\xA9glages", "\xE6\x97\xA5\xE6\x9C\xAC",
                                 "a\xF0\x9F\x98\x80z", "\xF4\x8F\xBF\xBF"};
    for (const std::string& text : texts) {
        // UTF-16 needs at most one unit per UTF-8 byte, and the extra unit keeps the buffer from
        // being empty.
        std::wstring system(text.size() + 1, L'\0');
        const int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), system.data(),
                                              static_cast<int>(system.size()));
        system.resize(static_cast<std::size_t>(units));
        EXPECT_EQ(utf8ToUtf16(text), system) << text;
        // Four bytes per unit is ample, since one UTF-16 unit takes at most three in UTF-8.
        std::string back(system.size() * 4 + 1, '\0');
        const int bytes = WideCharToMultiByte(CP_UTF8, 0, system.data(), static_cast<int>(system.size()), back.data(),
                                              static_cast<int>(back.size()), nullptr, nullptr);
        back.resize(static_cast<std::size_t>(bytes));
        EXPECT_EQ(utf16ToUtf8(system), back) << text;
    }
}
