/*
 * Walks a packed tree of records in a stream and writes one of its root folders to disk.
 * installFolder() searches the root list and hands the matching folder to extractFolder(), which
 * calls itself for subfolders and extractFile() for files. They all share the stream position and
 * listEnd, the end of the list being read: it is narrowed on entering a folder and put back on
 * leaving. After each entry the stream is moved to the end its record states, so one refused entry
 * does not upset the reading of the next.
 */
#include "foundation/SetupDocsReader.h"

#include "foundation/BinaryFile.h"
#include "foundation/FileStream.h"
#include "foundation/FileSystem.h"
#include "foundation/Paths.h"
#include "foundation/ReplacingFileStream.h"
#include "foundation/ValueText.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>
#include <vector>

namespace {

uint32_t readLE32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Covers code points up to 0xFFFF, enough for Windows-1252. The euro sign 0x20AC becomes the bytes
// E2 82 AC.
void appendUtf8(std::string& text, uint32_t c) {
    if (c < 0x80) {
        text.push_back(char(c));
    } else if (c < 0x800) {
        text.push_back(char(0xC0 | (c >> 6)));
        text.push_back(char(0x80 | (c & 0x3F)));
    } else {
        text.push_back(char(0xE0 | (c >> 12)));
        text.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        text.push_back(char(0x80 | (c & 0x3F)));
    }
}

// Windows-1252 characters 0x80..0x9F; 0 where the code page defines none.
constexpr uint16_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// CON, PRN, AUX, NUL, COM1..COM9 and LPT1..LPT9 name devices whatever extension follows.
bool isDeviceName(std::string_view name) {
    // Cutting at the first dot and then dropping blanks makes "lpt1.txt" and "con .txt" count as
    // the devices "lpt1" and "con".
    std::string stem(name.substr(0, name.find('.')));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    for (char& c : stem) c = lowerAscii(c);
    if (stem == "con" || stem == "prn" || stem == "aux" || stem == "nul") return true;
    return stem.size() == 4 && (stem.compare(0, 3, "com") == 0 || stem.compare(0, 3, "lpt") == 0) &&
           stem[3] >= '1' && stem[3] <= '9';
}

// One zlib stream that must inflate to exactly the buffer's size.
bool inflateExactly(std::vector<unsigned char>& input, std::vector<unsigned char>& output) {
    z_stream z{};
    z.next_in = input.data();
    z.avail_in = uInt(input.size());
    z.next_out = output.data();
    z.avail_out = uInt(output.size());
    if (inflateInit(&z) != Z_OK) return false;
    const int result = inflate(&z, Z_SYNC_FLUSH);
    inflateEnd(&z);
    // Both tests are needed: a stream holding more than the buffer does not reach its end, and one
    // holding less leaves room in the output.
    return result == Z_STREAM_END && z.avail_out == 0;
}

}  // namespace

SetupDocsReader::SetupDocsReader(std::istream* stream, bool overwrite) : stream(stream), overwrite(overwrite) {
    if (stream == nullptr) return;
    // Offsets are taken from the current position, so an archive may begin in the middle of a
    // larger stream.
    start = stream->tellg();
    stream->seekg(0, std::ios::end);
    listEnd = stream->tellg();
    stream->seekg(start);
    if (start < 0 || listEnd < start) {
        // Not a stream whose length can be known: nothing in it will be read.
        stream->setstate(std::ios::failbit);
        start = listEnd = 0;
    }
}

std::streamoff SetupDocsReader::position() { return stream->good() ? std::streamoff(stream->tellg()) : -1; }

bool SetupDocsReader::readRecord(SetupDocsRecord& record) {
    const std::streamoff at = position();
    // Checked before reading, so a record is never pieced together from bytes beyond its list.
    if (at < 0 || listEnd - at < std::streamoff(SetupDocsRecord::kSize)) return false;
    unsigned char bytes[SetupDocsRecord::kSize];
    if (!stream->read(reinterpret_cast<char*>(bytes), sizeof bytes)) return false;
    record.nameLength = bytes[0];
    std::memcpy(record.name, bytes + 1, SetupDocsRecord::kMaxNameLength);
    // The record is name length at 0, name at 1 to 67, stored size at 68 and size at 72, 76 bytes
    // in all. It is decoded from raw bytes because the struct's padding and the machine's byte
    // order may differ from the file's.
    record.storedSize = readLE32(bytes + 68);
    record.size = readLE32(bytes + 72);
    // An end record is accepted before the checks below, so its remaining fields do not matter.
    if (record.isEnd()) return true;
    // A name longer than its field or an entry that runs past its list means the archive is
    // damaged from here on.
    return record.nameLength <= SetupDocsRecord::kMaxNameLength &&
           std::streamoff(record.storedSize) <= listEnd - (at + std::streamoff(SetupDocsRecord::kSize));
}

bool SetupDocsReader::decodeName(const SetupDocsRecord& record, std::string& name) {
    if (record.nameLength == 0 || record.nameLength > SetupDocsRecord::kMaxNameLength) return false;
    std::string text;
    for (size_t i = 0; i < record.nameLength; ++i) {
        const auto c = static_cast<unsigned char>(record.name[i]);
        // Zero must be refused before the strchr test, which would also match the terminating zero
        // of its list.
        if (c < 0x20 || c == 0x7F) return false;
        if (std::strchr("<>:\"/\\|?*", c) != nullptr) return false;
        if (c >= 0x80 && c < 0xA0) {
            if (kHighControls[c - 0x80] == 0) return false;
            appendUtf8(text, kHighControls[c - 0x80]);
        } else {
            // From 0xA0 on, Windows-1252 and Unicode agree, so the byte is its own code point:
            // 0xE9 becomes C3 A9.
            appendUtf8(text, c);
        }
    }
    // Windows drops trailing dots and blanks, which would turn ".. " into "..".
    if (text.back() == '.' || text.back() == ' ') return false;
    if (isDeviceName(text)) return false;
    name = std::move(text);
    return true;
}

bool SetupDocsReader::installFolder(std::string_view folderName, std::string_view targetFolder) {
    if (stream == nullptr) return false;
    // An earlier call may have left the stream failed or at its end; clearing it lets one reader
    // install several folders. A stream refused by the constructor has start and listEnd both 0
    // and so fails the length test below.
    stream->clear();
    stream->seekg(start);
    char header[28];
    if (listEnd - start < std::streamoff(kHeaderSize) || !stream->read(header, sizeof header)) return false;
    if (std::memcmp(header, kMagic, sizeof kMagic) != 0) return false;
    stream->seekg(start + std::streamoff(kHeaderSize));
    const std::string target = removeTrailingBackslash(targetFolder);
    const std::string wanted(folderName);

    const std::streamoff streamEnd = listEnd;
    SetupDocsRecord record;
    while (readRecord(record)) {
        if (record.isEnd()) return false;  // the folder is not in the archive
        const std::streamoff entryEnd = position() + std::streamoff(record.storedSize);
        std::string name;
        // Files in the root list, names that do not decode and other folders are passed over; the
        // first match ends the search.
        if (record.isFolder() && decodeName(record, name) && compareNoCase(name, wanted) == 0) {
            listEnd = entryEnd;
            depth = 1;
            const bool result = extractFolder(target);
            listEnd = streamEnd;
            depth = 0;
            return result;
        }
        stream->seekg(entryEnd);
    }
    return false;  // damaged or ended before its end record
}

bool SetupDocsReader::extractFolder(const std::string& path) {
    // The root folder counts as depth 1, so a folder at level 17 is refused. This bounds the
    // recursion however deeply an archive nests.
    if (depth > kMaxDepth) return false;
    if (!createFolders(path)) return false;
    const std::string folder = addTrailingBackslash(path);
    bool result = true;
    SetupDocsRecord record;
    while (readRecord(record)) {
        if (record.isEnd()) return result;
        // Computed before the entry is handled, because extraction may stop anywhere inside its
        // bytes.
        const std::streamoff entryEnd = position() + std::streamoff(record.storedSize);
        std::string name;
        bool ok = false;
        if (!decodeName(record, name)) {
            ok = false;  // refused, and its bytes are passed over
        } else if (record.isFolder()) {
            const std::streamoff outerEnd = listEnd;
            // The nested list may only use the bytes of its own entry, so a record inside it
            // cannot claim data of the folders around it. The outer end must come back before the
            // next record is read.
            listEnd = entryEnd;
            ++depth;
            ok = extractFolder(folder + name);
            --depth;
            listEnd = outerEnd;
        } else {
            ok = extractFile(folder + name, record.storedSize, record.size);
        }
        // One failure makes the final result false, but the loop goes on to extract the remaining
        // entries.
        result = result && ok;
        stream->seekg(entryEnd);
    }
    // A list without its end record: the archive is cut short or damaged.
    return false;
}

bool SetupDocsReader::extractFile(const std::string& path, uint32_t storedSize, uint32_t size) {
    // An existing file counts as success before its record is examined, so even a damaged entry
    // does not fail the run in this case.
    if (!overwrite && fileExists(path)) return true;
    if (stream == nullptr) return false;
    if (size == 0) {
        // No stream to inflate: an empty file.
        auto file = openFileStream(toSystemPath(path), std::ios::out | std::ios::binary | std::ios::trunc);
        return file->good();
    }
    const std::streamoff at = position();
    // These bounds are tested again because this method is public and can be called without
    // readRecord() having checked the sizes.
    if (size == SetupDocsRecord::kFolderSize || size > kMaxFileSize || at < 0 ||
        std::streamoff(storedSize) > listEnd - at)
        return false;
    // Deflate cannot pack more than 1032 bytes into one, so a larger size is a damaged record.
    if (uint64_t(size) > uint64_t(storedSize) * 1032u) return false;
    std::vector<unsigned char> stored, bytes;
    try {
        stored.resize(storedSize);
        bytes.resize(size);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!stream->read(reinterpret_cast<char*>(stored.data()), std::streamsize(storedSize))) return false;
    if (!inflateExactly(stored, bytes)) return false;
    // The file is replaced only once all of it has been written.
    auto file = openFileForWriting(toSystemPath(path));
    file->write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return file->close();
}
