// Writes settings to a registry key, creating it and its missing parents. Each call creates or
// opens the key and closes it again. The calls return the value they were given even when
// writing failed; hasFailed tells whether any write failed.
#pragma once

#include "foundation/SettingSerializer.h"

#include <windows.h>

#include <memory>
#include <string>

class RegistryWriter : public SettingSerializer {
public:
    RegistryWriter(HKEY root, std::string keyPath);
    // A writer on HKEY_CURRENT_USER and the key path.
    static std::unique_ptr<RegistryWriter> create(const std::string& keyPath);

    bool isWriting() override;
    void serializeBinary(const std::string& name, std::vector<std::uint8_t>& data) override;
    std::int32_t serializeInt(const std::string& name, std::int32_t value, std::int32_t defaultValue) override;
    std::string serializeString(const std::string& name, const std::string& value,
                                const std::string& defaultValue) override;

    bool hasFailed() const { return failed; }

private:
    bool write(const std::string& name, DWORD type, const void* data, DWORD size);

    HKEY root;
    std::string keyPath;
    bool failed = false;
};
