/*
 * Lists a small folder tree through FileEnumerator and checks which names each mode and pattern
 * gives. The fixture builds the tree afresh for each test and removes it afterwards. Callers
 * advance with next() and read getName() only after it returned true.
 */
#include "foundation/windows/WindowsFileEnumerator.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

class FileEnumeration : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs running side by side apart. Leftovers under the same
        // name are removed next, as a stray file would change the expected lists.
        root = std::filesystem::temp_directory_path() / ("orvella_enum_" + std::to_string(GetCurrentProcessId()));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "Bass");
        std::filesystem::create_directories(root / L"K\u00e4the");
        std::ofstream(root / "a.vtp") << "a";
        std::ofstream(root / "b.txt") << "b";
        std::ofstream(root / L"S\u00fc\u00df.vtp") << "c";
        std::ofstream(root / "Bass" / "inner.vtp") << "d";
    }
    void TearDown() override {
        std::error_code ec;
        // The error code overload reports failure without throwing, so a locked file does not fail
        // the test during cleanup.
        std::filesystem::remove_all(root, ec);
    }
    std::string rootUtf8() const {
        const auto u8 = root.u8string();
        // Copying by iterators works whether u8string() returns char or char8_t elements, which
        // depends on the language standard.
        return std::string(u8.begin(), u8.end());
    }
    static std::vector<std::string> listAll(FileEnumerator& e) {
        std::vector<std::string> names;
        while (e.next()) names.push_back(e.getName());
        // The file system decides the order of results, so names are sorted by bytes: the capital
        // S comes before the small a.
        std::sort(names.begin(), names.end());
        return names;
    }

    std::filesystem::path root;
};

TEST_F(FileEnumeration, FolderModeListsDotsAndSubfoldersFileModeTheRest) {
    std::unique_ptr<FileEnumerator> folders(FileEnumerator::create(rootUtf8() + "\\*", FileEnumerator::kFolders));
    EXPECT_EQ(folders->getName(), "");
    EXPECT_EQ(listAll(*folders), (std::vector<std::string>{".", "..", "Bass", "K\xC3\xA4the"}));
    EXPECT_FALSE(folders->next()) << "stays at the end";

    // Any mode other than kFolders is expected to list files, including the undefined values 2 and
    // 0xFFFFFFFF.
    for (uint32_t mode : {FileEnumerator::kFiles, 2u, 0xFFFFFFFFu}) {
        std::unique_ptr<FileEnumerator> files(FileEnumerator::create(rootUtf8() + "\\*", mode));
        EXPECT_EQ(listAll(*files), (std::vector<std::string>{"S\xC3\xBC\xC3\x9F.vtp", "a.vtp", "b.txt"})) << mode;
    }

    std::unique_ptr<FileEnumerator> presets(FileEnumerator::create(rootUtf8() + "\\*.vtp", FileEnumerator::kFiles));
    // Bass\inner.vtp is absent because the search does not enter subfolders.
    EXPECT_EQ(listAll(*presets), (std::vector<std::string>{"S\xC3\xBC\xC3\x9F.vtp", "a.vtp"}));
}

TEST_F(FileEnumeration, NothingMatchingGivesFalseForEveryCall) {
    // A pattern without matches and a folder that does not exist must look the same to the caller.
    for (const std::string& pattern : {rootUtf8() + "\\*.none", rootUtf8() + "\\Missing\\*"}) {
        for (uint32_t mode : {FileEnumerator::kFiles, FileEnumerator::kFolders}) {
            WindowsFileEnumerator e(pattern, mode);
            EXPECT_FALSE(e.next()) << pattern;
            EXPECT_FALSE(e.next()) << pattern;
            EXPECT_EQ(e.getName(), "");
        }
    }
    // Matches, but none of the wanted kind.
    WindowsFileEnumerator onlyFiles(rootUtf8() + "\\*.vtp", FileEnumerator::kFolders);
    // Both .vtp entries in the root are files, so folder mode has to skip them and reach the end.
    EXPECT_FALSE(onlyFiles.next());
    EXPECT_FALSE(onlyFiles.next());
}

}  // namespace
