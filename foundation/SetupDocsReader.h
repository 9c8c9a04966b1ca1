// Reader of the setup-documents archive: folders of zlib-compressed files packed into one
// stream, which the plug-in library carries so that it can install its documents itself.
//
// Layout (little-endian, no padding):
//   0   8  magic "VS/ISB/3"
//   8  45  header fields the reader does not use
//  53   …  root list
// A list is a run of entries closed by an end record (name length 0). An entry is one
// SetupDocsRecord followed by its stored bytes: a file's zlib stream, or a folder's own list.
#pragma once
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>

struct SetupDocsRecord {
    static constexpr std::size_t kSize = 76;
    static constexpr std::size_t kMaxNameLength = 67;
    static constexpr uint32_t kFolderSize = 0xFFFFFFFFu;

    uint8_t nameLength = 0;  // 0 = end of the list
    char name[kMaxNameLength] = {};
    uint32_t storedSize = 0;  // bytes after the record that belong to the entry
    uint32_t size = 0;        // a file's uncompressed size, or kFolderSize

    bool isEnd() const { return nameLength == 0; }
    bool isFolder() const { return size == kFolderSize; }
};

// Extracts folders of an archive into folders on disk. The archive is outside input: names that
// could leave the target folder, entries that run past their list or the stream, and files that
// do not inflate to their stated size are refused. A file is written only once its bytes have
// been inflated completely, so a damaged entry never destroys a file already on disk.
// Paths are UTF-8 with backslashes.
class SetupDocsReader {
public:
    static constexpr char kMagic[8] = {'V', 'S', '/', 'I', 'S', 'B', '/', '3'};
    static constexpr std::size_t kHeaderSize = 53;
    static constexpr int kMaxDepth = 16;
    // Largest file the reader inflates (the documents are presets of a few hundred bytes).
    static constexpr uint32_t kMaxFileSize = 64u << 20;

    // The stream is not owned; the archive starts at its current read position. Without
    // overwrite, files that already exist are left as they are.
    SetupDocsReader(std::istream* stream, bool overwrite);

    // Extracts the contents of the root folder of that name (letter case ignored) straight
    // into the target folder. False when the archive is invalid or damaged, the folder is not
    // in it, or anything could not be written; entries that fail do not stop the others.
    bool installFolder(std::string_view folderName, std::string_view targetFolder);

    // Creates the folder and extracts the list at the stream position into it.
    bool extractFolder(const std::string& path);
    // Inflates the stored bytes at the stream position and writes them to the file.
    bool extractFile(const std::string& path, uint32_t storedSize, uint32_t size);

    // The record's name as UTF-8 (its bytes are Windows-1252), or false when it is not a plain
    // name inside its folder: empty, "." or "..", separators, drive colons, wildcards, control
    // characters, a trailing dot or blank, or a device name such as "CON" or "lpt1.txt".
    static bool decodeName(const SetupDocsRecord& record, std::string& name);

private:
    // Reads the record at the stream position; false when the stream ends inside it or the
    // record could not be a valid one.
    bool readRecord(SetupDocsRecord& record);
    std::streamoff position();

    std::istream* stream;
    std::streamoff start = 0;
    bool overwrite;
    std::streamoff listEnd = 0;  // end of the list being read
    int depth = 0;
};
