// A settings store held in memory: keys by path, each with typed values, read and written
// through the same serializer interface as the registry. The portable build keeps its
// settings here, so the settings code runs and is tested without a registry.
#pragma once

#include "foundation/SettingSerializer.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

class MemorySettingStore {
public:
    // A stored value: a number (as the registry's DWORD), a text or bytes.
    using Value = std::variant<std::int32_t, std::string, std::vector<std::uint8_t>>;

    // The one store of the process.
    static MemorySettingStore& process();

    // Reader and writer on a key path (below the store's root, case ignored as the
    // registry does).
    std::unique_ptr<SettingSerializer> createReader(const std::string& keyPath);
    std::unique_ptr<SettingSerializer> createWriter(const std::string& keyPath);

    bool get(const std::string& keyPath, const std::string& name, Value& value) const;
    void set(const std::string& keyPath, const std::string& name, Value value);
    bool hasKey(const std::string& keyPath) const;
    // Removes every key.
    void clear();
    // Number of values written through writers since construction or clear().
    std::int64_t getWriteCount() const;

private:
    static std::string fold(const std::string& text);

    mutable std::mutex lock;
    std::map<std::string, std::map<std::string, Value>> keys;
    std::int64_t writes = 0;
};
