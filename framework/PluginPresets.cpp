// The preset operations of the plug-in model: loading, saving and naming presets, the default
// preset and the component presets.
#include <algorithm>

#include "framework/GenericPlugin.h"
#include "framework/PresetFiles.h"
#include "framework/PresetManager.h"

namespace framework {

bool GenericPlugin::loadPresetFile(const std::string& path) { return loadPluginPresetFile(*this, path); }

bool GenericPlugin::loadPreset(const Preset& preset)
{
    // The preset may live in the library, which a load may rescan: work on a copy.
    const Preset loaded = preset;
    beginUpdate();
    std::vector<float> kept;
    keptParameters.getValues(kept);
    const bool ok = loadPresetFile(loaded.getPath());
    if (!loadingDefault) {
        const int32_t n = std::min(keptParameters.size(), static_cast<int32_t>(kept.size()));
        for (int32_t i = 0; i < n; ++i)
            keptParameters.get(i)->setValue(kept[static_cast<size_t>(i)], 0);
    } else {
        for (const auto& [component, index] : registeredCollections) {
            ParameterCollection* collection = getComponentCollection(component, index);
            std::unique_ptr<Preset> defaults = createComponentDefaultPreset(component);
            if (collection && defaults)
                collection->loadPresetFile(defaults->getPath(), getComponentPresetVersion(component));
        }
    }
    // The processor jumps to the loaded values instead of ramping.
    replaceNext = true;
    endUpdate();
    if (!ok)
        return false;
    if (currentPreset) {
        currentPreset->name.set(loaded.getName());
        currentPreset->path.set(loaded.getPath());
        currentPreset->modified.set(false);
    }
    if (adapter)
        adapter->updateDisplay();
    notifyListener(kPresetChanged, 0);
    return true;
}

void GenericPlugin::loadDefaultPreset()
{
    PresetManager* manager = getPresetManager(-1);
    if (!manager)
        return;
    const Preset* found = manager->findPreset(getDefaultPresetName(), true);
    if (!found)
        return;
    const Preset preset = *found;
    loadingDefault = true;
    loadPreset(preset);
    loadingDefault = false;
}

bool GenericPlugin::loadPresetAtIndex(int32_t index)
{
    PresetManager* manager = getPresetManager(-1);
    if (!manager || index < 0)
        return false;
    std::vector<Preset*> list;
    manager->getPresets(list);
    if (index >= static_cast<int32_t>(list.size()))
        return false;
    const Preset preset = *list[static_cast<size_t>(index)];
    return loadPreset(preset);
}

bool GenericPlugin::savePresetFile(const Preset& preset, int32_t first, int32_t count)
{
    const Preset saved = preset;
    if (!savePluginPresetFile(*this, saved.getPath(), first, count))
        return false;
    if (PresetManager* manager = getPresetManager(-1))
        manager->rescan(manager->getPath());
    if (currentPreset) {
        currentPreset->name.set(saved.getName());
        currentPreset->path.set(saved.getPath());
        if (first == -1)
            currentPreset->modified.set(false);
    }
    if (adapter)
        adapter->updateDisplay();
    notifyListener(kPresetChanged, 0);
    return true;
}

void GenericPlugin::setCurrentPresetName(const std::string& name, int32_t compareLength)
{
    if (!currentPreset)
        return;
    const std::string current = currentPreset->name.get();
    const bool same = compareLength < 0
                          ? current == name
                          : current.compare(0, static_cast<size_t>(compareLength), name, 0,
                                            static_cast<size_t>(compareLength)) == 0;
    if (same)
        return;
    currentPreset->name.set(name);
    PresetManager* manager = getPresetManager(-1);
    const Preset* found = manager ? manager->findPreset(name, false) : nullptr;
    currentPreset->path.set(found ? found->getPath() : std::string());
}

std::unique_ptr<Preset> GenericPlugin::createDefaultPreset() const
{
    PresetManager* manager = getPresetManager(-1);
    if (!manager || manager->getPath().empty())
        return nullptr;
    return std::make_unique<Preset>(manager->getPath() + getDefaultPresetName() + getPresetFileExtension());
}

std::unique_ptr<Preset> GenericPlugin::createComponentDefaultPreset(int32_t component) const
{
    if (component < 0)
        return nullptr;
    PresetManager* manager = getPresetManager(component);
    if (!manager || manager->getPath().empty())
        return nullptr;
    return std::make_unique<Preset>(manager->getPath() + "Default" + manager->getFileExtension());
}

ParameterCollection* GenericPlugin::createComponentCollection(int32_t component)
{
    if (component < 0)
        return nullptr;
    if (component >= static_cast<int32_t>(componentCollections.size()))
        componentCollections.resize(static_cast<size_t>(component) + 1);
    auto& list = componentCollections[static_cast<size_t>(component)];
    list.push_back(std::make_unique<ParameterCollection>(*this));
    return list.back().get();
}

ParameterCollection* GenericPlugin::getComponentCollection(int32_t component, int32_t collection) const
{
    if (component < 0 || component >= static_cast<int32_t>(componentCollections.size()))
        return nullptr;
    const auto& list = componentCollections[static_cast<size_t>(component)];
    if (collection < 0 || collection >= static_cast<int32_t>(list.size()))
        return nullptr;
    return list[static_cast<size_t>(collection)].get();
}

void GenericPlugin::registerComponentCollection(int32_t component, int32_t collection)
{
    registeredCollections.emplace_back(component, collection);
}

bool GenericPlugin::saveParameterToComponentPreset(const AbstractPluginParameter* parameter)
{
    if (!parameter)
        return false;
    for (const auto& [component, index] : registeredCollections) {
        ParameterCollection* collection = getComponentCollection(component, index);
        if (!collection || !collection->contains(parameter))
            continue;
        std::unique_ptr<Preset> defaults = createComponentDefaultPreset(component);
        if (!defaults)
            return false;
        const uint32_t version = getComponentPresetVersion(component);
        if (collection->savePresetFile(defaults->getPath(), version, parameter->getIndex(), 1))
            return true;
        return collection->savePresetFile(defaults->getPath(), version, -1, 0);
    }
    return false;
}

} // namespace framework
