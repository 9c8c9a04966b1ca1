// Builds setup-documents archives in memory, entry by entry: the resource generator packs the
// factory presets with it, and tests also write damaged archives. Only the build machine
// compresses; the plug-in only inflates.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>

namespace setup_archive {

constexpr uint32_t kFolder = 0xFFFFFFFFu;

inline void putLE32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}

// A zlib stream (with header) of the bytes.
inline std::string deflateBytes(const std::string& bytes) {
    uLongf length = compressBound(uLong(bytes.size()));
    std::string out(length, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(bytes.data()),
                  uLong(bytes.size()), Z_BEST_COMPRESSION) != Z_OK)
        throw std::runtime_error("compress2");
    out.resize(length);
    return out;
}

// One 76-byte record; the name is stored as given (cut to its field), its length byte separately.
inline std::string record(const std::string& name, uint32_t storedSize, uint32_t size, int nameLength = -1) {
    std::string out;
    out.push_back(char(nameLength < 0 ? name.size() : size_t(nameLength)));
    std::string field = name.substr(0, 67);
    field.resize(67, '\0');
    out += field;
    putLE32(out, storedSize);
    putLE32(out, size);
    return out;
}

inline std::string endRecord() { return record("", 0, kFolder); }

// A file entry: its record and its zlib stream (none for an empty file).
inline std::string file(const std::string& name, const std::string& content) {
    const std::string stored = content.empty() ? std::string() : deflateBytes(content);
    return record(name, uint32_t(stored.size()), uint32_t(content.size())) + stored;
}

// A file entry with the given stored bytes and stated size.
inline std::string rawFile(const std::string& name, const std::string& stored, uint32_t size) {
    return record(name, uint32_t(stored.size()), size) + stored;
}

// A list: the entries and an end record.
inline std::string list(std::initializer_list<std::string> entries) {
    std::string out;
    for (const auto& e : entries) out += e;
    return out + endRecord();
}

// A folder entry holding a list built by list().
inline std::string folder(const std::string& name, const std::string& listBytes) {
    return record(name, uint32_t(listBytes.size()), kFolder) + listBytes;
}

// The 53-byte header and the root list.
inline std::string archive(const std::string& rootList, uint32_t fileCount = 0, const char* magic = "VS/ISB/3") {
    std::string out(magic, 8);
    putLE32(out, uint32_t(rootList.size() + 25));
    out.append(12, '\0');
    putLE32(out, fileCount);
    out.append(25, '\0');
    return out + rootList;
}

// Deterministic filler bytes, different for each seed.
inline std::string pattern(size_t length, uint32_t seed) {
    std::string out(length, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (auto& c : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = char(x % 7 == 0 ? 0 : x & 0xFF);  // some runs of zeros, like real presets
    }
    return out;
}

}  // namespace setup_archive
