/*
 * Implements the writing side of the settings interface over one registry key. The three serialize
 * calls convert their value to registry form and pass it to write, which opens or creates the key,
 * sets the value and records failures.
 */
#include "foundation/windows/RegistryWriter.h"

#include "foundation/TextEncoding.h"

RegistryWriter::RegistryWriter(HKEY root, std::string keyPath) : root(root), keyPath(std::move(keyPath)) {}

std::unique_ptr<RegistryWriter> RegistryWriter::create(const std::string& keyPath) {
    return std::make_unique<RegistryWriter>(HKEY_CURRENT_USER, keyPath);
}

bool RegistryWriter::isWriting() {
    return true;
}

bool RegistryWriter::write(const std::string& name, DWORD type, const void* data, DWORD size) {
    HKEY key = nullptr;
    bool ok = RegCreateKeyExW(root, utf8ToUtf16(keyPath).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr) == ERROR_SUCCESS;
    if (ok) {
        ok = RegSetValueExW(key, utf8ToUtf16(name).c_str(), 0, type, static_cast<const BYTE*>(data), size) ==
             ERROR_SUCCESS;
        RegCloseKey(key);
    }
    // The flag is set but not cleared by later successes, so one check after a series of writes
    // covers them all.
    if (!ok) failed = true;
    return ok;
}

std::int32_t RegistryWriter::serializeInt(const std::string& name, std::int32_t value, std::int32_t) {
    // Negative numbers keep their bit pattern: -1 is stored as 0xFFFFFFFF, and RegistryReader
    // casts it back to -1.
    const DWORD stored = static_cast<DWORD>(value);
    write(name, REG_DWORD, &stored, sizeof stored);
    return value;
}

std::string RegistryWriter::serializeString(const std::string& name, const std::string& value, const std::string&) {
    const Utf16String text = utf8ToUtf16(value);
    // REG_SZ sizes are in bytes and include the terminating zero: "abc" takes (3 + 1) * 2 = 8.
    write(name, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    return value;
}

void RegistryWriter::serializeBinary(const std::string& name, std::vector<std::uint8_t>& data) {
    // Empty data is stored as a value of size 0, which RegistryReader reads back as empty.
    write(name, REG_BINARY, data.data(), static_cast<DWORD>(data.size()));
}
