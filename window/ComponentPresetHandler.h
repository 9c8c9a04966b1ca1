// The preset menu of one part of the plug-in (a component such as the analyser settings): the
// presets of the component's own folder and extension, loaded into and saved from one item of
// a component collection of the model.
#pragma once

#include <cstdint>
#include <memory>

#include "window/PresetMenuItem.h"

namespace framework { class PresetManager; }

namespace gui {
class PopupMenu;
}

namespace window {

class GenericPluginInterface;

class ComponentPresetHandler : public PresetListener {
public:
    ComponentPresetHandler(GenericPluginInterface& window, int32_t collection, int32_t item);
    virtual ~ComponentPresetHandler();
    ComponentPresetHandler(const ComponentPresetHandler&) = delete;
    ComponentPresetHandler& operator=(const ComponentPresetHandler&) = delete;

    // Loads into the collection's item; one undo step, or the load message.
    void loadPreset(const framework::Preset& preset) override;
    // The menu's opening: the folder is read again and the menu rebuilt.
    void buildMenu();
    // Asks for a file and writes the component's values to it.
    void saveAs();

    gui::PopupMenu* getMenu() const { return menu.get(); }
    int32_t getCollection() const { return collection; }
    int32_t getItem() const { return item; }
    uint32_t presetVersion = 1;

private:
    void onMenuOpening(NotifyEvent::Argument);
    void onSaveAs(NotifyEvent::Argument);
    framework::PresetManager* getFolder() const;

    int32_t item;
    int32_t collection;
    GenericPluginInterface& window;
    std::unique_ptr<gui::PopupMenu> menu;
};

} // namespace window
