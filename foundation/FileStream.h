// File streams opened on UTF-8 paths.
#pragma once

#include <fstream>
#include <memory>
#include <string_view>

// A new file stream on the path, opened with the given mode and shared access (other openers may
// read and write the file at the same time). The caller tests its state: it is
// returned also when opening failed.
std::unique_ptr<std::fstream> openFileStream(std::string_view path, std::ios_base::openmode mode);
