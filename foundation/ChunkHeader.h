// The header that opens every binary format: a 4-byte ASCII tag and a 32-bit version.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

struct ChunkHeader {
    char tag[4] = {0, 0, 0, 0};
    uint32_t version = 0;

    // A tag shorter than 4 characters is padded with zero bytes; a longer one is cut.
    static ChunkHeader make(std::string_view tagText, uint32_t version) {
        ChunkHeader h;
        for (size_t i = 0; i < 4 && i < tagText.size(); ++i) h.tag[i] = tagText[i];
        h.version = version;
        return h;
    }
    // The 4 tag bytes as a text of length 4 (padding included).
    std::string tagText() const { return std::string(tag, 4); }
};
