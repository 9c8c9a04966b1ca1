/*
 * Builds a preset menu for one item of a component collection and carries out what is chosen in
 * it. The menu's opening leads to buildMenu, which hands this object to the folder menu as its
 * listener; a chosen preset arrives in loadPreset, and the save entry leads to saveAs. The model's
 * preset manager for the collection supplies the folder and the extension, and without one the
 * menu lists no presets.
 */
#include "window/ComponentPresetHandler.h"

#include "framework/PresetFiles.h"
#include "gui/FileDialogs.h"
#include "gui/Menu.h"
#include "window/GenericPluginInterface.h"

using namespace framework;

namespace window {

ComponentPresetHandler::ComponentPresetHandler(GenericPluginInterface& window, int32_t collection, int32_t item)
    : item(item), collection(collection), window(window), menu(window.getUserInterface().createPopupMenu())
{
    if (menu)
        menu->opening.setHandler(NotifyEvent::createHandler(this, &ComponentPresetHandler::onMenuOpening));
}

ComponentPresetHandler::~ComponentPresetHandler() = default;

PresetManager* ComponentPresetHandler::getFolder() const
{
    return window.getModel()->getPresetManager(collection);
}

void ComponentPresetHandler::onMenuOpening(NotifyEvent::Argument) { buildMenu(); }

void ComponentPresetHandler::buildMenu()
{
    if (!menu)
        return;
    PresetManager* folder = getFolder();
    if (folder) {
        folder->rescan(folder->getPath());
        fillPresetFolderMenu(*menu, *folder, this, false, std::string());
    } else {
        menu->clear();
    }
    menu->addSeparator();
    menu->addItem(makeMenuItem("Save As...", [this] { saveAs(); }));
    window.extendComponentPresetMenu(collection, item, *menu);
}

void ComponentPresetHandler::loadPreset(const Preset& preset)
{
    // A failed load ends with the message and adds no undo step, so the history gains an entry
    // only for a preset that was loaded.
    if (!window.loadComponentPreset(preset, presetVersion, collection, item)) {
        window.getUserInterface().showMessageBox(GenericPluginInterface::kPresetLoadError, 1);
        return;
    }
    window.addUndoStep();
}

void ComponentPresetHandler::saveAs()
{
    PresetManager* folder = getFolder();
    std::unique_ptr<gui::OpenSaveDialog> dialog(window.getUserInterface().createSaveDialog());
    if (dialog && folder) {
        const std::string ext = folder->getFileExtension();
        dialog->initialFolder = folder->getPath();
        dialog->filter = "Veltrane Component Presets (*" + ext + ")|*" + ext + "|All Files (*.*)|*.*";
        // The dialog gets the extension without its first character, ".abc" as "abc". On an empty
        // string substr(1) would throw, hence the check.
        dialog->defaultExtension = ext.empty() ? std::string() : ext.substr(1);
        if (dialog->show()) {
            const Preset preset(dialog->path.get());
            ParameterCollection* target = window.getModel()->getComponentCollection(collection, item);
            // The file is replaced whole only once everything is written: a failure leaves the
            // old file, and a shorter preset leaves none of its bytes behind.
            if (!target || !target->savePresetFile(preset.getPath(), presetVersion, -1, -1))
                window.getUserInterface().showMessageBox(GenericPluginInterface::kPresetSaveError + preset.getPath(), 1);
        }
    }
    // Runs after a cancelled or failed save too; after a successful one it lets the folder list
    // the new file.
    if (folder)
        folder->rescan(folder->getPath());
}

} // namespace window
