// Portable folder lister over std::filesystem, with the matching rules of the Win32
// search: the pattern's last part holds * and ? (ASCII letters match either case),
// "." and ".." count as folders, "\" and "/" both separate folders.
#pragma once
#include "foundation/FileEnumerator.h"
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class StdFileEnumerator : public FileEnumerator {
public:
    StdFileEnumerator(std::string pattern, uint32_t mode);

    bool next() override;
    std::string getName() override { return name; }

    // Whether a name matches a pattern of * and ?, ignoring ASCII case.
    static bool matches(const std::string& namePattern, const std::string& name);

private:
    void start();

    std::string name;
    std::string pattern;
    uint32_t mode;
    bool started = false;
    std::vector<std::string> entries;
    size_t nextEntry = 0;
};
