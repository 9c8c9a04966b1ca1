/*
 * Checks which file a module handle leads to and which version texts are read from a library file.
 * Paths are asked for from two sides: the program passes a handle to getModulePath, and
 * pluginPathSeenBy has the loaded library answer through one of its own exports. The plug-in
 * module is shared state that PluginModuleScope sets for one block; getPluginModulePath and
 * readVersionString with an empty path both depend on it. The version tests compare the texts with
 * the build's version macros and read the fixed version block directly through the Win32 calls.
 */
#include "ResourceTestLibraries.h"

#include "orvella_version.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using PathFunction = int (*)(char*, int);

// Lets the library report its own path. The export fills the buffer and returns the length, or a
// negative number. The bracketed texts cannot equal a real path, so a missing export or a failed
// call shows up as a readable mismatch in the caller's check.
std::string pluginPathSeenBy(const LoadedLibrary& library) {
    auto function = library.function<PathFunction>("orvellaTestPluginModulePath");
    if (function == nullptr) return "<no export>";
    // Far above MAX_PATH (260), so that the path of more than 300 characters used below fits.
    std::vector<char> buffer(70000);
    const int length = function(buffer.data(), static_cast<int>(buffer.size()));
    return length < 0 ? "<too long>" : std::string(buffer.data(), static_cast<std::size_t>(length));
}

// Ignores case, because Windows paths may differ in case and still name the same file. The length
// -1 makes the call stop at the terminating zero.
bool sameFile(const std::string& a, const std::string& b) {
    return CompareStringOrdinal(utf8ToUtf16(a).c_str(), -1, utf8ToUtf16(b).c_str(), -1, TRUE) == CSTR_EQUAL;
}

} // namespace

TEST(ModulePath, ProgramAndLibraryPaths) {
    const std::string exe = getModulePath(nullptr);
    EXPECT_EQ(getFileName(exe), "test_foundation_windows.exe");
    EXPECT_NE(exe.find('\\'), std::string::npos);
    // A handle that names no module gives the empty text.
    EXPECT_EQ(getModulePath(reinterpret_cast<HMODULE>(static_cast<std::uintptr_t>(0x10))), "");

    const std::string path = testLibraryPath("orvella_testres");
    LoadedLibrary library(path);
    ASSERT_NE(library.get(), nullptr);
    EXPECT_TRUE(sameFile(getModulePath(library.get()), path)) << getModulePath(library.get());
    EXPECT_TRUE(sameFile(pluginPathSeenBy(library), path)) << pluginPathSeenBy(library);

    // From here to the end of the test the path without a handle follows the library instead of
    // the program.
    PluginModuleScope scope(library.get());
    EXPECT_TRUE(sameFile(getPluginModulePath(), path));
}

TEST(ModulePath, PathsLongerThanMaxPathAreNotCut) {
    // A library in a folder far below MAX_PATH, with the variant in its name.
    std::string folder = uniqueTempFolder("longpath");
    // The part that exists as one level; creation starts here and the removal at the end stops
    // here.
    const std::string base = folder;
    while (folder.size() < 300) folder += "\\" + std::string(60, 'd');
    // This prefix lifts the MAX_PATH limit of the wide file functions. It also turns off path
    // normalisation, so the path behind it must be absolute and use backslashes.
    const Utf16String prefix = L"\\\\?\\";
    std::string current = base;
    ASSERT_TRUE(CreateDirectoryW((prefix + utf8ToUtf16(current)).c_str(), nullptr));
    // CreateDirectoryW makes one level at a time, so the chain is built from the top. pos stands
    // on the backslash before the next level and the search from pos + 1 finds that level's end;
    // at the last level npos makes substr take the whole path and ends the loop. A base of 40
    // characters gets five levels of 61 characters and ends at 345.
    for (std::size_t pos = base.size(); pos < folder.size();) {
        const std::size_t next = folder.find('\\', pos + 1);
        current = folder.substr(0, next);
        ASSERT_TRUE(CreateDirectoryW((prefix + utf8ToUtf16(current)).c_str(), nullptr)) << current.size();
        pos = next == std::string::npos ? folder.size() : next;
    }
    const std::string copy = folder + "\\Orvella 2 (Mono SC).dll";
    ASSERT_TRUE(CopyFileW(utf8ToUtf16(testLibraryPath("orvella_testres")).c_str(), (prefix + utf8ToUtf16(copy)).c_str(),
                          FALSE));
    {
        // The inner block ends the library's life before DeleteFileW, since Windows refuses to
        // delete a DLL that is loaded.
        LoadedLibrary library(copy);
        ASSERT_NE(library.get(), nullptr) << "cannot load a library from a long path";
        EXPECT_GT(copy.size(), 300u);
        EXPECT_TRUE(sameFile(getModulePath(library.get()), copy)) << getModulePath(library.get());
        const std::string seen = pluginPathSeenBy(library);
        EXPECT_TRUE(sameFile(seen, copy)) << seen;
        EXPECT_EQ(getFileName(seen), "Orvella 2 (Mono SC).dll");
        EXPECT_EQ(readVersionString(kProductName, copy), "Orvella");
    }
    DeleteFileW((prefix + utf8ToUtf16(copy)).c_str());
    // RemoveDirectoryW takes only empty folders, so this goes from the deepest one up. Cutting at
    // the last backslash gives the parent, and the break keeps the loop from cutting into base
    // itself.
    for (std::string f = folder; f.size() >= base.size(); f.resize(f.rfind('\\'))) {
        RemoveDirectoryW((prefix + utf8ToUtf16(f)).c_str());
        if (f.size() == base.size()) break;
    }
}

TEST(VersionString, ReadsEveryValueOfTheVersionBlock) {
    const std::string path = testLibraryPath("orvella_testres");
    // The position in this list is the index given to readVersionString, so the order matters.
    const std::vector<std::string> expected = {"Veltrane",
                                               "Orvella test resources",
                                               ORVELLA_FILE_VERSION_TEXT,
                                               "Copyright (C) 2014 Veltrane",
                                               "Orvella",
                                               ORVELLA_VERSION_TEXT,
                                               ""};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(readVersionString(i, path), expected[i]) << i;
    // The indexes just outside 0 to 6 give an empty text instead of an error.
    EXPECT_EQ(readVersionString(-1, path), "");
    EXPECT_EQ(readVersionString(7, path), "");
    EXPECT_EQ(std::string(ORVELLA_VERSION_TEXT), "2.01");
}

TEST(VersionString, FixedVersionComesFromTheBuildsVersion) {
    const Utf16String path = utf8ToUtf16(testLibraryPath("orvella_testres"));
    DWORD handle = 0;
    // The size is 0 when no version data can be read, which the next check catches before the
    // block is used.
    std::vector<BYTE> block(GetFileVersionInfoSizeW(path.c_str(), &handle));
    ASSERT_FALSE(block.empty());
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, static_cast<DWORD>(block.size()), block.data()));
    void* value = nullptr;
    UINT length = 0;
    // The path "\" selects the fixed part. The pointer that comes back points into block, so block
    // must outlive it.
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", &value, &length));
    ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    // Each DWORD packs two 16-bit numbers with the first in the high half: 2 and 1 give
    // 0x00020001. The build number fills the high half of the second DWORD and leaves the low half
    // zero.
    EXPECT_EQ(fixed->dwProductVersionMS, static_cast<DWORD>(ORVELLA_VERSION_MAJOR << 16 | ORVELLA_VERSION_MINOR));
    EXPECT_EQ(fixed->dwProductVersionLS, static_cast<DWORD>(ORVELLA_VERSION_BUILD << 16));
    EXPECT_EQ(fixed->dwFileVersionMS, fixed->dwProductVersionMS);
    EXPECT_EQ(fixed->dwFileVersionLS, fixed->dwProductVersionLS);
}

TEST(VersionString, FallsBackToTheUsEnglishWesternTable) {
    const std::string path = testLibraryPath("orvella_testres_fallback");
    EXPECT_EQ(readVersionString(kCompanyName, path), "Veltrane");
    EXPECT_EQ(readVersionString(kProductVersion, path), "3.12 beta 4");
    EXPECT_EQ(readVersionString(kComments, path), "fallback table");
    EXPECT_EQ(readVersionString(kFileVersion, path), "");
}

TEST(VersionString, NoVersionBlockGivesEmptyTexts) {
    for (const std::string& path : {testLibraryPath("orvella_testres_none"), testProgramFolder() + "missing.dll",
                                   std::string("C:\\no\\such\\folder\\x.dll")})
        for (int i = 0; i < 7; ++i) EXPECT_EQ(readVersionString(i, path), "") << path << " " << i;
}

TEST(VersionString, EmptyPathReadsThePluginModule) {
    LoadedLibrary library(testLibraryPath("orvella_testres"));
    ASSERT_NE(library.get(), nullptr);
    {
        PluginModuleScope scope(library.get());
        EXPECT_EQ(readVersionString(kProductVersion, ""), ORVELLA_VERSION_TEXT);
    }
    // The library is still loaded, but with the scope gone it is no longer the one consulted.
    EXPECT_EQ(readVersionString(kProductVersion, ""), "");
}
