// Lists the entries of a folder that match a pattern, one kind at a time.
#pragma once
#include <cstdint>
#include <string>

// Used by one thread at a time.
class FileEnumerator {
public:
    // Mode that lists folders; any other mode lists everything that is not a folder.
    static constexpr uint32_t kFolders = 1;
    static constexpr uint32_t kFiles = 0;

    // A new platform enumerator over a search pattern (UTF-8, e.g. "C:\Presets\*");
    // the caller owns it. The pattern's last part may hold the wildcards * and ?.
    static FileEnumerator* create(const std::string& pattern, uint32_t mode);

    virtual ~FileEnumerator() = default;
    // Moves to the next entry of the wanted kind; false at the end or when nothing matches.
    virtual bool next() = 0;
    // The current entry's file name (no folder); empty before the first successful next().
    virtual std::string getName() = 0;
};
