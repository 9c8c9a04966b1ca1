/*
 * Keeps one help-file path for the whole process and opens files or addresses through the shell.
 * loadHelpFileName fills the path, getHelpFilePath reads it, and one mutex guards both.
 */
#include "foundation/windows/HelpFile.h"

#include "foundation/TextEncoding.h"
#include "foundation/VersionInfo.h"
#include "foundation/windows/RegistryReader.h"

#include <windows.h>
#include <shellapi.h>

#include <mutex>

namespace {
std::mutex helpFileLock;
std::string helpFilePath;
} // namespace

void loadHelpFileName(const VersionInfo& versionInfo) {
    RegistryReader reader(HKEY_LOCAL_MACHINE, versionInfo.getRegistryKeyPath());
    // The registry is read before the lock is taken, so readers wait only for the move.
    std::string path = reader.serializeString("HelpFileName", std::string(), std::string());
    std::lock_guard<std::mutex> guard(helpFileLock);
    helpFilePath = std::move(path);
}

std::string getHelpFilePath() {
    // The returned copy is made while the guard is still held.
    std::lock_guard<std::mutex> guard(helpFileLock);
    return helpFilePath;
}

void shellOpen(std::string_view pathOrAddress) {
    const Utf16String target = utf8ToUtf16(pathOrAddress);
    ShellExecuteW(nullptr, nullptr, target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}
