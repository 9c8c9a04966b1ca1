// The window over a model whose product folders (presets, application data with the MIDI map)
// live in a fresh temporary folder, with the settings store cleared before and after and the
// factory presets read from the generated archive.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "foundation/BinaryFile.h"
#include "foundation/ReplacingFileStream.h"
#include "foundation/VersionInfo.h"
#include "framework/ControllerMapping.h"
#include "framework/PluginState.h"
#include "framework/PresetFiles.h"
#include "gui/Menu.h"
#include "tests/product/ProductFixture.h"
#include "tests/window/WindowFixture.h"

namespace windowtest {

using product_test::systemPath;

inline std::unique_ptr<std::istream> setupArchive() {
    auto in = std::make_unique<std::ifstream>(ORVELLA_SETUP_DOCS_FILE, std::ios::binary);
    if (!*in) return nullptr;
    return in;
}

// Set up before the model exists (a base listed before the window fixture).
struct TemporaryProductFolders {
    TemporaryProductFolders() {
        base = std::filesystem::temp_directory_path() /
               ("orvella_window_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::error_code ec;
        std::filesystem::remove_all(base, ec);
        std::filesystem::create_directories(base / "Presets");
        std::filesystem::create_directories(base / "AppData");
        presets = systemPath(base / "Presets") + "\\";
        appData = systemPath(base / "AppData") + "\\";
        framework::GenericPlugin::setFolderOverrides(appData, presets);
        framework::GenericPlugin::setSetupDocsSource(setupArchive);
        product_test::clearSettingsStore();
    }
    ~TemporaryProductFolders() {
        framework::GenericPlugin::setFolderOverrides("", "");
        framework::GenericPlugin::setSetupDocsSource(nullptr);
        product_test::clearSettingsStore();
        std::error_code ec;
        std::filesystem::remove_all(base, ec);
    }
    // A path below the temporary folder as the library writes it (backslashes), a folder with
    // its trailing one.
    std::string at(const std::string& relative, bool folder = false) const {
        std::string r = relative;
        for (char& c : r)
            if (c == '/') c = '\\';
        const std::string s = systemPath(base) + "\\" + r;
        return folder ? s + "\\" : s;
    }
    std::filesystem::path file(const std::string& relative) const {
        return base / std::filesystem::path(relative).make_preferred();
    }

    std::filesystem::path base;
    std::string presets, appData;
};

struct PresetWindowFixture : TemporaryProductFolders, WindowFixture {
    framework::PresetManager& manager() const { return *model.getPresetManager(-1); }
    framework::GenericPlugin::UndoHistory& history() const { return *model.getUndoHistory(); }
    // A float parameter that presets carry (not one the analyser keeps).
    framework::AbstractPluginParameter* gain() const { return model.getBand(0) ? &model.getBand(0)->gain : nullptr; }

    // Writes a preset file with the band's gain at g; the library is read again.
    void writePreset(const std::string& relative, float g) {
        std::filesystem::create_directories(file(relative).parent_path());
        const float old = gain()->getValue();
        gain()->setValue(g, 0);
        ASSERT_TRUE(model.savePresetFile(framework::Preset(at(relative)), -1, 0)) << relative;
        gain()->setValue(old, 0);
    }
    static void writeBytes(const std::filesystem::path& p, const std::string& bytes) {
        std::filesystem::create_directories(p.parent_path());
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    // The menu's item texts, separators as "-".
    static std::vector<std::string> texts(const gui::Menu& menu) {
        std::vector<std::string> out;
        for (int i = 0; i < menu.getItemCount(); ++i) out.push_back(menu.getItem(i)->text.get());
        return out;
    }
    static gui::MenuItem* find(const gui::Menu& menu, const std::string& text) {
        for (int i = 0; i < menu.getItemCount(); ++i)
            if (menu.getItem(i)->text.get() == text) return menu.getItem(i);
        return nullptr;
    }
    // Opens a menu as its button would, choosing nothing.
    static void open(gui::PopupMenu* menu) {
        ASSERT_NE(menu, nullptr);
        menu->opening.notify(reinterpret_cast<NotifyEvent::Argument>(menu));
    }
    // Chooses an item as the user would and runs the loop once.
    void choose(gui::MenuItem* item) {
        ASSERT_NE(item, nullptr);
        item->onSelected();
        ui->drain();
    }
};

} // namespace windowtest
