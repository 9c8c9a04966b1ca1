/*
 * Tests folder creation, the lookup of standard and vendor folders, and file streams opened on
 * UTF-8 paths. Work on disk happens inside a TempFolder that cleans up after itself. Results are
 * often checked by asking Windows directly with a UTF-16 path, so that an encoding error in the
 * tested code cannot hide itself.
 */
#include "ResourceTestLibraries.h"

#include "foundation/FileStream.h"
#include "foundation/windows/Folders.h"

#include <gtest/gtest.h>

#include <shellapi.h>

namespace {

bool isFolder(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(utf8ToUtf16(path).c_str());
    // The error value has all bits set, the directory bit included, so it must be ruled out before
    // the bit is tested.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool endsWith(const std::string& text, const std::string& end) {
    // The length check comes first because the unsigned subtraction would wrap for a text shorter
    // than the ending.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A fresh folder below the temporary folder, removed with everything in it at the end.
class TempFolder {
public:
    // uniqueTempFolder only composes a name, so the folder is made here. The result is not
    // checked; a test that depends on it can assert isFolder(temp.path).
    explicit TempFolder(const std::string& tag) : path(uniqueTempFolder(tag)) {
        CreateDirectoryW(utf8ToUtf16(path).c_str(), nullptr);
    }
    ~TempFolder() {
        Utf16String from = utf8ToUtf16(path);
        from.push_back(0); // double zero at the end
        SHFILEOPSTRUCTW op = {};
        op.wFunc = FO_DELETE;
        // pFrom is a list of names closed by an empty one. The zero added above and the one
        // c_str() supplies form that ending.
        op.pFrom = from.c_str();
        // Suppresses prompts and error boxes, which would otherwise stall an unattended run.
        op.fFlags = FOF_NO_UI;
        SHFileOperationW(&op);
    }
    const std::string path;
};

} // namespace

TEST(Folders, CreatesMissingParentsFirst) {
    TempFolder temp("dirs");
    ASSERT_TRUE(isFolder(temp.path));
    // With X already there, the call below has to accept an existing parent and add only Y and Z.
    ASSERT_TRUE(CreateDirectoryW(utf8ToUtf16(temp.path + "\\X").c_str(), nullptr));
    EXPECT_TRUE(createDirectories(temp.path + "\\X\\Y\\Z\\"));
    EXPECT_TRUE(isFolder(temp.path + "\\X\\Y"));
    EXPECT_TRUE(isFolder(temp.path + "\\X\\Y\\Z"));
    // A folder that already exists counts as success, with or without a trailing backslash.
    EXPECT_TRUE(createDirectories(temp.path + "\\X\\Y\\Z"));
    EXPECT_TRUE(createDirectories(temp.path + "\\A\\B\\C\\D"));
    EXPECT_TRUE(isFolder(temp.path + "\\A\\B\\C\\D"));
    // UTF-8 names reach the file system as the same characters.
    const std::string accented = temp.path + "\\Pr\xC3\xA9r\xC3\xA9glages \xF0\x9F\x8E\x9B\\Sub";
    EXPECT_TRUE(createDirectories(accented));
    // Spells the same path in UTF-16, where the last symbol, U+1F39B, takes two code units.
    const Utf16String wide = utf8ToUtf16(temp.path) + L"\\Pr\u00E9r\u00E9glages \U0001F39B\\Sub";
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY));
}

TEST(Folders, RefusesFilesMissingDrivesAndBareNames) {
    TempFolder temp("refuse");
    const std::string file = temp.path + "\\file.txt";
    {
        auto stream = openFileStream(file, std::ios::out | std::ios::binary);
        *stream << "x";
    }
    // The path exists but is a file, so existence alone must not count as success. The next call
    // meets the same file as a parent.
    EXPECT_FALSE(createDirectories(file));
    EXPECT_FALSE(createDirectories(file + "\\Sub"));
    EXPECT_FALSE(isFolder(file + "\\Sub"));
    EXPECT_FALSE(createDirectories(""));
    EXPECT_FALSE(createDirectories("NoSuchRelativeFolderName"));

    const DWORD drives = GetLogicalDrives();
    for (char letter = 'Q'; letter <= 'Y'; ++letter) {
        // Bit 0 stands for drive A, so Q is bit 16. The first letter not in use is tested and ends
        // the loop; if all are taken, nothing is checked here.
        if (drives & (1u << (letter - 'A'))) continue;
        EXPECT_FALSE(createDirectories(std::string(1, letter) + ":\\Orvella\\Presets\\")) << letter;
        break;
    }
}

TEST(Folders, UserAndMakerFolders) {
    const std::string appData = getApplicationDataFolder();
    const std::string documents = getDocumentsFolder();
    const std::string programFiles = getProgramFilesFolder();
    EXPECT_TRUE(isFolder(appData)) << appData;
    // Only a non-empty path is required here, while the other two folders must also exist.
    EXPECT_FALSE(documents.empty());
    EXPECT_TRUE(isFolder(programFiles)) << programFiles;
    EXPECT_NE(appData, programFiles);

    // addTrailingBackslash lets the expected path hold whether or not the system's folder ends in
    // a backslash.
    EXPECT_EQ(getVendorAppDataFolder("Orvella 2"), addTrailingBackslash(appData) + "Veltrane\\Orvella 2\\");
    EXPECT_EQ(getVendorDocumentsFolder("Orvella 2"), addTrailingBackslash(documents) + "Veltrane\\Orvella 2\\");
    EXPECT_TRUE(endsWith(getVendorAppDataFolder("Orvella"), "\\Veltrane\\Orvella\\"));
}

TEST(FileStreams, OpenOnUtf8PathsWithSharedAccess) {
    // Declared before the streams, so the folder is removed only after they have closed their
    // files.
    TempFolder temp("streams");
    const std::string path = temp.path + "\\\xC3\x84nderung \xF0\x9F\x98\x80.vtp";
    {
        auto writer = openFileStream(path, std::ios::out | std::ios::binary | std::ios::trunc);
        ASSERT_TRUE(writer && writer->good());
        writer->write("0123456789", 10);
        // Moves the bytes from the stream's buffer to the file, as the second opener cannot see
        // them before that.
        writer->flush();
        // Another opener reads the file while the first one still has it open.
        auto reader = openFileStream(path, std::ios::in | std::ios::binary);
        ASSERT_TRUE(reader->good());
        // Ten bytes are read into eleven zeroed ones, so the last stays as the terminator.
        char text[11] = {};
        reader->read(text, 10);
        EXPECT_EQ(std::string(text), "0123456789");
    }
    const Utf16String wide = utf8ToUtf16(temp.path) + L"\\\u00C4nderung \U0001F600.vtp";
    EXPECT_NE(GetFileAttributesW(wide.c_str()), INVALID_FILE_ATTRIBUTES);

    // Read and write through one stream on an existing file.
    {
        auto both = openFileStream(path, std::ios::in | std::ios::out | std::ios::binary);
        ASSERT_TRUE(both->good());
        // Writing two bytes at offset 2 replaces 2 and 3, turning 0123456789 into 01AB456789.
        both->seekp(2);
        both->write("AB", 2);
        // A file stream needs a seek between writing and reading, and this one also returns to the
        // start.
        both->seekg(0);
        char text[11] = {};
        both->read(text, 10);
        EXPECT_EQ(std::string(text), "01AB456789");
    }

    auto missing = openFileStream(temp.path + "\\no\\such\\file.vtp", std::ios::in | std::ios::binary);
    // A failed open still returns a stream object. Callers have to test its state, since the
    // pointer alone does not tell.
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->fail());
}
