/*
 * Finds module paths and reads single texts from a file's version block. readVersionString settles
 * on a file, loads its whole block, builds the name of the string table from the block's first
 * translation entry and looks the value up there, then in a fixed table. A failure at any step
 * gives an empty text.
 */
#include "foundation/windows/ModuleInfo.h"

#include "foundation/TextEncoding.h"
#include "foundation/windows/PluginModule.h"

#include <vector>

namespace {

// The order must match VersionStringIndex, whose values index this table.
const wchar_t* const kVersionValueNames[] = {L"CompanyName", L"FileDescription", L"FileVersion", L"LegalCopyright",
                                             L"ProductName", L"ProductVersion", L"Comments"};

Utf16String getModuleFileName(HMODULE module) {
    // A full path may exceed MAX_PATH; grow until it fits (the file name selects the variant).
    std::vector<wchar_t> buffer(MAX_PATH + 1);
    for (;;) {
        const DWORD size = static_cast<DWORD>(buffer.size());
        // Clearing the error first keeps a stale ERROR_INSUFFICIENT_BUFFER from an earlier call
        // from being taken for this one's result.
        SetLastError(ERROR_SUCCESS);
        const DWORD length = GetModuleFileNameW(module, buffer.data(), size);
        if (length == 0) return {};
        // A truncated path returns the full buffer size, so only a shorter length proves that the
        // text fitted.
        if (length < size && GetLastError() != ERROR_INSUFFICIENT_BUFFER) return Utf16String(buffer.data(), length);
        // Doubling from 261 units reaches 66816, the first size at or above 0x10000; if even that
        // is too small, the search ends.
        if (size >= 0x10000) return {};
        buffer.resize(static_cast<std::size_t>(size) * 2);
    }
}

// The value pointer points into the block, so the text is copied out and does not depend on the
// block afterwards.
bool queryString(const std::vector<BYTE>& block, const std::wstring& subBlock, std::wstring& out) {
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), subBlock.c_str(), &value, &length) || value == nullptr) return false;
    // The length counts the terminating zero; take the text up to its first zero.
    const auto* text = static_cast<const wchar_t*>(value);
    std::size_t n = 0;
    while (n < length && text[n] != 0) ++n;
    out.assign(text, n);
    return true;
}

} // namespace

std::string getModulePath(HMODULE module) {
    return utf16ToUtf8(getModuleFileName(module));
}

std::string getPluginModulePath() {
    return getModulePath(getPluginModule());
}

std::string readVersionString(int index, std::string_view path) {
    // The bounds match the seven entries of kVersionValueNames.
    if (index < 0 || index > 6) return {};
    const Utf16String file = path.empty() ? getModuleFileName(getPluginModule()) : utf8ToUtf16(path);
    if (file.empty()) return {};

    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &handle);
    if (size == 0) return {};
    std::vector<BYTE> block(size);
    if (!GetFileVersionInfoW(file.c_str(), 0, size, block.data())) return {};

    void* translation = nullptr;
    UINT translationLength = 0;
    // One translation entry is two 16-bit codes, hence the minimum of 4 bytes; further entries are
    // not used.
    if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &translation, &translationLength) ||
        translation == nullptr || translationLength < 4)
        return {};
    const auto* codes = static_cast<const WORD*>(translation);
    // Language and code page as eight lower-case hex digits ("%.4hx%.4hx").
    std::wstring language;
    // Shifting from 12 down to 0 writes the highest digit first: 0x0409 and 0x04E4 become
    // "040904e4".
    for (WORD code : {codes[0], codes[1]})
        for (int shift = 12; shift >= 0; shift -= 4) language.push_back(L"0123456789abcdef"[(code >> shift) & 0xF]);

    std::wstring value;
    const std::wstring name = kVersionValueNames[index];
    if (!queryString(block, L"\\StringFileInfo\\" + language + L"\\" + name, value) &&
        !queryString(block, L"\\StringFileInfo\\040904E4\\" + name, value))
        return {};
    return utf16ToUtf8(value);
}
