/*
 * Builds nested preset menus in which a folder becomes a submenu and a preset becomes an item that
 * hands its preset to a listener when chosen. Path comparisons that ignore ASCII case and slash
 * direction decide the check marks, which trace the way from the top menu down to the current
 * preset.
 */
#include "window/PresetMenuItem.h"

#include <cstddef>
#include <utility>

using namespace framework;

namespace window {

namespace {

char foldForPath(char c)
{
    if (c == '/')
        return '\\';
    if (c >= 'A' && c <= 'Z')
        return char(c - 'A' + 'a');
    return c;
}

// Whether the first n characters of a and b agree as path characters.
bool samePathPrefix(const std::string& a, const std::string& b, size_t n)
{
    // There is no length check here: callers make sure that both strings have at least n
    // characters.
    for (size_t i = 0; i < n; ++i)
        if (foldForPath(a[i]) != foldForPath(b[i]))
            return false;
    return true;
}

} // namespace

gui::MenuItem* makeMenuItem(const std::string& text, std::function<void()> onClick)
{
    return new gui::MenuItem(text, new MenuAction(std::move(onClick)));
}

PresetMenuItem::PresetMenuItem(PresetListener* listener, const Preset& preset, std::string text)
    : gui::MenuItem(std::move(text)), listener(listener), preset(preset)
{
}

void PresetMenuItem::onSelected()
{
    gui::MenuItem::onSelected();
    if (listener)
        listener->loadPreset(preset);
}

bool isSamePresetPath(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && samePathPrefix(a, b, a.size());
}

bool isPathInFolder(const std::string& path, const std::string& folderPath)
{
    if (path.empty() || folderPath.empty())
        return false;
    std::string folder = folderPath;
    // The closing separator keeps C:\Presets2\a from counting as inside C:\Presets.
    if (foldForPath(folder.back()) != '\\')
        folder += '\\';
    // Strictly longer, so a folder is not inside itself.
    return path.size() > folder.size() && samePathPrefix(path, folder, folder.size());
}

void fillPresetFolderMenu(gui::Menu& menu, const PresetFolder& folder, PresetListener* listener,
                          bool useDisplayTexts, const std::string& currentPath)
{
    // Cleared first, so filling the same menu again does not double its items.
    menu.clear();
    if (folder.getFolders().empty() && folder.getPresetList().empty()) {
        gui::MenuItem* none = menu.addItem(new gui::MenuItem("(No Presets)"));
        none->enabled = false;
        return;
    }
    for (const auto& sub : folder.getFolders()) {
        auto* item = new gui::MenuItem(sub->getName());
        menu.addItem(item);
        const bool onPath = isPathInFolder(currentPath, sub->getPath());
        item->checked = onPath;
        // Branches off the current path get an empty string, which matches no folder or preset, so
        // nothing below them is checked.
        fillPresetFolderMenu(*item, *sub, listener, useDisplayTexts, onPath ? currentPath : std::string());
    }
    for (const auto& preset : folder.getPresetList()) {
        const std::string& text = useDisplayTexts ? preset->getDisplayText() : preset->getName();
        // A preset with an empty display text falls back to its name.
        auto* item = new PresetMenuItem(listener, *preset, useDisplayTexts && !text.empty() ? text : preset->getName());
        menu.addItem(item);
        item->checked = !currentPath.empty() && isSamePresetPath(preset->getPath(), currentPath);
    }
}

} // namespace window
