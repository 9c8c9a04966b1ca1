// Reads settings from a registry key. Each call opens the key for reading and closes it again;
// a missing key, a missing value or a value of another type gives the default.
#pragma once

#include "foundation/SettingSerializer.h"

#include <windows.h>

#include <memory>
#include <string>

class RegistryReader : public SettingSerializer {
public:
    RegistryReader(HKEY root, std::string keyPath);
    // A reader on HKEY_CURRENT_USER and the key path.
    static std::unique_ptr<RegistryReader> create(const std::string& keyPath);

    bool isWriting() override;
    void serializeBinary(const std::string& name, std::vector<std::uint8_t>& data) override;
    std::int32_t serializeInt(const std::string& name, std::int32_t value, std::int32_t defaultValue) override;
    std::string serializeString(const std::string& name, const std::string& value,
                                const std::string& defaultValue) override;

private:
    HKEY root;
    std::string keyPath;
};
