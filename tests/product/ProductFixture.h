// A product model set up as a host would get it: settings in the platform's store (the memory
// store natively, the registry of the test prefix under wine), product folders in a fresh
// temporary folder, and the generated resources (from the build folder natively, from the test
// program's own resources on Windows).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "equaliser/OrvellaPlugin.h"
#include "foundation/BinaryFile.h"
#include "foundation/MemorySettingStore.h"
#include "foundation/Paths.h"
#include "foundation/ReplacingFileStream.h"
#include "framework/PresetFiles.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace product_test {

inline std::string readWhole(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The system's UTF-8 form of a file-system path.
inline std::string systemPath(const std::filesystem::path& p) {
    const std::u8string text = p.u8string();
    std::string s(text.begin(), text.end());
#if defined(_WIN32)
    for (char& c : s)
        if (c == '/') c = '\\';
#endif
    return s;
}

#if !defined(_WIN32)
inline std::unique_ptr<std::istream> generatedArchive() {
    return std::make_unique<std::ifstream>(ORVELLA_SETUP_DOCS_FILE, std::ios::binary);
}
#endif

// Removes every key the product keeps and the maker key's value it reads. Other products' keys
// below the maker's stay: test programs running at the same time use them.
inline void clearSettingsStore() {
#if defined(_WIN32)
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Veltrane\\Orvella");
    HKEY maker = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Veltrane", 0, KEY_SET_VALUE, &maker) == ERROR_SUCCESS) {
        RegDeleteValueW(maker, L"GraphicsAcceleration");
        RegCloseKey(maker);
    }
#else
    MemorySettingStore::process().clear();
#endif
}

inline bool largeScreen(int32_t& w, int32_t& h) {
    w = 32000;
    h = 32000;
    return true;
}

class ProductTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = std::filesystem::temp_directory_path() /
               ("orvella_product_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
        std::filesystem::create_directories(root);
        appData = path(root / "AppData") + "\\";
        presets = path(root / "Presets") + "\\";
        framework::GenericPlugin::setFolderOverrides(appData, presets);
        framework::GenericPlugin::setScreenSizeProbe(largeScreen);
        clearSettingsStore();
#if !defined(_WIN32)
        framework::GenericPlugin::setSetupDocsSource(generatedArchive);
        framework::CustomPresetLoader::setPresetMapSource([](const std::string& name) -> std::unique_ptr<BinaryDataReader> {
            if (name != std::filesystem::path(ORVELLA_PRESET_MAP_V1_FILE).filename().string()) return nullptr;
            return std::make_unique<BinaryFileReader>(ORVELLA_PRESET_MAP_V1_FILE);
        });
#endif
    }
    void TearDown() override {
        framework::GenericPlugin::setFolderOverrides("", "");
        framework::GenericPlugin::setScreenSizeProbe(nullptr);
        framework::GenericPlugin::setSetupDocsSource(nullptr);
        framework::CustomPresetLoader::setPresetMapSource(nullptr);
        clearSettingsStore();
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }

    static std::string path(const std::filesystem::path& p) { return systemPath(p); }
    std::filesystem::path presetFile(const std::string& relative) const {
        std::string r = relative;
#if !defined(_WIN32)
        for (char& c : r)
            if (c == '\\') c = '/';
#endif
        return root / "Presets" / pathFromUtf8(r);
    }

    // Typed values in the product's key, as the store holds them.
    static std::string productKey() { return makeProductRegistryKey(equaliser::OrvellaPlugin::kProductName, 2); }
    static void storeInt(const std::string& key, const std::string& name, int32_t value) {
        framework::GenericPlugin::openSettingsWriter(key)->serializeInt(name, value, value);
    }
    static void storeString(const std::string& key, const std::string& name, const std::string& value) {
        framework::GenericPlugin::openSettingsWriter(key)->serializeString(name, value, value);
    }
    static int32_t storedInt(const std::string& key, const std::string& name, int32_t missing = -12345) {
        return framework::GenericPlugin::openSettingsReader(key)->serializeInt(name, missing, missing);
    }
    static std::string storedString(const std::string& key, const std::string& name) {
        return framework::GenericPlugin::openSettingsReader(key)->serializeString(name, "<missing>", "<missing>");
    }

    std::filesystem::path root;
    std::string appData;
    std::string presets;
};

} // namespace product_test
