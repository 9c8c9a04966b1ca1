// The window's preset operations: loading with its error message, stepping, saving, the
// default preset, the preset folder, files from anywhere and the factory presets.
#include <memory>

#include "framework/PresetFiles.h"
#include "gui/FileDialogs.h"
#include "window/ComponentPresetHandler.h"
#include "window/GenericPluginInterface.h"

using namespace framework;

namespace window {

const char* const GenericPluginInterface::kPresetLoadError =
    "The preset file could not be opened. It could be corrupt, from another Veltrane plug-in, or it was "
    "written by an incompatible version of this plug-in.";
const char* const GenericPluginInterface::kPresetSaveError =
    "An error occurred while saving the preset. Please check that the preset file is writable: ";
const char* const GenericPluginInterface::kRestoreQuestion =
    "Are you sure you want to restore the factory presets?\n\nIf you have overwritten any factory presets or the "
    "default preset, your changes will be undone.";
const char* const GenericPluginInterface::kRestoreError =
    "Error: Unable to restore all factory presets.\n\nPlease make sure that your current preset folder path is "
    "valid and that your preset folder is not read-only.";

namespace {
constexpr int kButtonsOk = 1;
constexpr int kButtonsOkCancel = 3;
} // namespace

void GenericPluginInterface::loadPreset(const Preset& preset)
{
    if (!model->loadPreset(preset)) {
        ui->showMessageBox(kPresetLoadError, kButtonsOk);
        return;
    }
    // After the model's notices, on the UI thread.
    ui->pushEvent(kAddUndoStepEvent, 0);
}

void GenericPluginInterface::loadPreviousPreset() { loadAdjacentPreset(PresetManager::kDirectionPrevious); }

void GenericPluginInterface::loadNextPreset() { loadAdjacentPreset(PresetManager::kDirectionNext); }

void GenericPluginInterface::loadAdjacentPreset(int32_t direction)
{
    PresetManager* manager = model->getPresetManager(-1);
    GenericPlugin::PresetInfo* current = model->getCurrentPreset();
    if (!manager || !current)
        return;
    // A copy: the library may be read again meanwhile.
    if (const Preset* found = manager->getAdjacentPreset(current->path.get(), direction))
        loadPreset(Preset(*found));
}

void GenericPluginInterface::loadNeighbourPreset(int direction)
{
    if (direction < 0)
        loadPreviousPreset();
    else if (direction > 0)
        loadNextPreset();
}

void GenericPluginInterface::showSaveError(const std::string& path)
{
    ui->showMessageBox(kPresetSaveError + path, kButtonsOk);
}

void GenericPluginInterface::savePreset()
{
    GenericPlugin::PresetInfo* current = model->getCurrentPreset();
    // A name without a file (one the host gave) has nowhere to be written.
    if (!current || current->name.get().empty() || current->path.get().empty())
        return;
    savePresetToFile(Preset(current->path.get()), -1, -1);
}

bool GenericPluginInterface::savePresetToFile(const Preset& preset, int32_t first, int32_t count)
{
    if (model->savePresetFile(preset, first, count))
        return true;
    showSaveError(preset.getPath());
    return false;
}

void GenericPluginInterface::savePresetAs()
{
    std::unique_ptr<gui::OpenSaveDialog> dialog(ui->createSaveDialog());
    if (!dialog)
        return;
    PresetManager* manager = model->getPresetManager(-1);
    if (manager)
        dialog->initialFolder = manager->getPath();
    dialog->filter = std::string("Veltrane Preset (*.vtp)|*.vtp|Any File (*.*)|*.*");
    dialog->defaultExtension = std::string("vtp");
    if (dialog->show()) {
        savePresetToFile(Preset(dialog->path.get()), -1, -1);
    } else if (manager) {
        // Files added or removed meanwhile show in the menu.
        manager->rescan(manager->getPath());
    }
}

void GenericPluginInterface::savePresetAsDefault()
{
    // The user asked for it: a default that could not be written is said so, and so is one
    // that has no preset folder to go to.
    std::unique_ptr<Preset> preset = model->createDefaultPreset();
    if (!preset) {
        showSaveError(model->getDefaultPresetName() + model->getPresetFileExtension());
        return;
    }
    savePresetToFile(*preset, -1, -1);
}

void GenericPluginInterface::changePresetFolder()
{
    std::unique_ptr<gui::SelectFolderDialog> dialog(ui->createSelectFolderDialog());
    PresetManager* manager = model->getPresetManager(-1);
    if (!dialog || !manager)
        return;
    dialog->title = std::string("Select a folder to store your presets");
    dialog->path = manager->getPath();
    if (!dialog->show() || dialog->path.get().empty())
        return;
    manager->rescan(dialog->path.get());
    model->saveSettings();
}

void GenericPluginInterface::openOtherPreset()
{
    std::unique_ptr<gui::OpenSaveDialog> dialog(ui->createOpenDialog());
    if (!dialog)
        return;
    if (PresetManager* manager = model->getPresetManager(-1))
        dialog->initialFolder = manager->getPath();
    dialog->filter = std::string("Veltrane Presets (*.vtp)|*.vtp|All Files (*.*)|*.*");
    dialog->defaultExtension = std::string("vtp");
    if (dialog->show())
        loadPreset(Preset(dialog->path.get()));
}

void GenericPluginInterface::restoreFactoryPresets()
{
    // The box answers true for its second button, Cancel.
    if (ui->showMessageBox(kRestoreQuestion, kButtonsOkCancel))
        return;
    if (!model->installSetupDocuments(true))
        ui->showMessageBox(kRestoreError, kButtonsOk);
}

bool GenericPluginInterface::loadComponentPreset(const Preset& preset, uint32_t version, int32_t collection,
                                                 int32_t item)
{
    ParameterCollection* target = model->getComponentCollection(collection, item);
    return target && target->loadPresetFile(preset.getPath(), version);
}

} // namespace window
