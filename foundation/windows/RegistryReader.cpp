/*
 * Implements the reading side of the settings interface over one registry key. The object stores
 * only the root and the path; each serialize call opens the key through ReadKey, which closes it
 * on every return path. Texts and binary data take two queries, one for type and size and one for
 * the bytes, and both check the type because the value may change in between.
 */
#include "foundation/windows/RegistryReader.h"

#include "foundation/TextEncoding.h"

namespace {

// An open key for reading, closed when it goes out of scope.
class ReadKey {
public:
    ReadKey(HKEY root, const std::string& path) {
        // A failed open is stored as null, which the bool conversion reports and the destructor
        // skips.
        if (RegOpenKeyExW(root, utf8ToUtf16(path).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) key = nullptr;
    }
    ~ReadKey() {
        if (key != nullptr) RegCloseKey(key);
    }
    // A copy would close the same handle twice.
    ReadKey(const ReadKey&) = delete;
    ReadKey& operator=(const ReadKey&) = delete;

    explicit operator bool() const { return key != nullptr; }
    HKEY get() const { return key; }

private:
    HKEY key = nullptr;
};

} // namespace

RegistryReader::RegistryReader(HKEY root, std::string keyPath) : root(root), keyPath(std::move(keyPath)) {}

std::unique_ptr<RegistryReader> RegistryReader::create(const std::string& keyPath) {
    return std::make_unique<RegistryReader>(HKEY_CURRENT_USER, keyPath);
}

// Tells code that shares one routine for loading and saving that values come from the registry
// here.
bool RegistryReader::isWriting() {
    return false;
}

// The unnamed parameter is the current value, which matters only when writing; reading returns the
// stored number or the default.
std::int32_t RegistryReader::serializeInt(const std::string& name, std::int32_t, std::int32_t defaultValue) {
    ReadKey key(root, keyPath);
    if (!key) return defaultValue;
    DWORD stored = 0;
    DWORD type = 0;
    // Goes in as the buffer's capacity in bytes and comes back as the stored size, which must be
    // exactly four.
    DWORD size = sizeof stored;
    if (RegQueryValueExW(key.get(), utf8ToUtf16(name).c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&stored),
                         &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof stored)
        return defaultValue;
    return static_cast<std::int32_t>(stored);
}

std::string RegistryReader::serializeString(const std::string& name, const std::string&,
                                            const std::string& defaultValue) {
    ReadKey key(root, keyPath);
    if (!key) return defaultValue;
    const Utf16String valueName = utf8ToUtf16(name);
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key.get(), valueName.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return defaultValue;
    // An existing but empty value is a valid setting, so it gives an empty text and not the
    // default.
    if (size == 0) return std::string();
    // Whole UTF-16 units, rounded up so an odd size still fits.
    std::wstring buffer((size + 1) / 2, L'\0');
    // The capacity is in bytes: a stored size of 7 gives 4 units and a capacity of 8.
    DWORD readSize = static_cast<DWORD>(buffer.size() * 2);
    // If the value has grown since the size query, this call fails and the default is returned.
    if (RegQueryValueExW(key.get(), valueName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                         &readSize) != ERROR_SUCCESS ||
        type != REG_SZ)
        return defaultValue;
    // The second query reports the bytes actually delivered, which may be fewer than the first one
    // announced.
    buffer.resize(readSize / 2);
    return utf16ToUtf8(buffer);
}

void RegistryReader::serializeBinary(const std::string& name, std::vector<std::uint8_t>& data) {
    // Clearing first means that every early return leaves the caller with empty data, since there
    // is no default here.
    data.clear();
    ReadKey key(root, keyPath);
    if (!key) return;
    const Utf16String valueName = utf8ToUtf16(name);
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key.get(), valueName.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_BINARY || size == 0)
        return;
    // Reading into a separate buffer keeps a failed second query from leaving partial bytes in
    // data.
    std::vector<std::uint8_t> buffer(size);
    DWORD readSize = size;
    if (RegQueryValueExW(key.get(), valueName.c_str(), nullptr, &type, buffer.data(), &readSize) != ERROR_SUCCESS ||
        type != REG_BINARY)
        return;
    buffer.resize(readSize);
    data = std::move(buffer);
}
