#include "foundation/FileStream.h"

#include "foundation/FileSystem.h"
#include "foundation/TextEncoding.h"

#include <filesystem>
#include <string>

std::unique_ptr<std::fstream> openFileStream(std::string_view path, std::ios_base::openmode mode) {
#if defined(_WIN32)
    // The wide path goes to _wfopen, which shares the file for reading and writing.
    return std::make_unique<std::fstream>(std::filesystem::path(utf8ToUtf16(path)), mode);
#else
    // "\" separates folders in the system's paths on every platform.
    return std::make_unique<std::fstream>(toSystemPath(std::string(path)), mode);
#endif
}
