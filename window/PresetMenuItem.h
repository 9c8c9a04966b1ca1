// Menu items of the preset menus: one preset file of a preset folder tree, and the builder that
// fills a menu with such a tree.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "framework/PresetManager.h"
#include "gui/Menu.h"

namespace window {

// An event handler that runs a function.
class MenuAction final : public NotifyEvent::Handler {
public:
    explicit MenuAction(std::function<void()> function) : function(std::move(function)) {}
    void invoke(NotifyEvent::Argument) override { function(); }
    bool equals(const NotifyEvent::Key&) const override { return false; }

private:
    std::function<void()> function;
};

// A plain item whose click runs a function.
gui::MenuItem* makeMenuItem(const std::string& text, std::function<void()> onClick);

// Told when a preset of a menu is chosen.
class PresetListener {
public:
    virtual void loadPreset(const framework::Preset& preset) = 0;

protected:
    ~PresetListener() = default;
};

class PresetMenuItem : public gui::MenuItem {
public:
    // Keeps a copy of the preset: the library may be rescanned while the menu is up.
    PresetMenuItem(PresetListener* listener, const framework::Preset& preset, std::string text);

    void onSelected() override;
    const framework::Preset& getPreset() const { return preset; }

private:
    PresetListener* listener;
    framework::Preset preset;
};

// Paths as Windows compares them: letters in any case, either slash as the separator.
bool isSamePresetPath(const std::string& a, const std::string& b);
// Whether path lies inside the folder (at any depth); the folder ends at a separator, so
// "...\Bass" does not hold "...\Bass2\x.vtp".
bool isPathInFolder(const std::string& path, const std::string& folderPath);

// Clears the menu and fills it with the folder's tree: sub-folders first as submenus, then the
// presets (by display text with useDisplayTexts). The branch that leads to currentPath and its
// preset carry check marks. An empty folder gives one disabled "(No Presets)".
void fillPresetFolderMenu(gui::Menu& menu, const framework::PresetFolder& folder, PresetListener* listener,
                          bool useDisplayTexts, const std::string& currentPath);

} // namespace window
