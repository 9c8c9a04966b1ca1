// The preset operations of the plug-in model: loading, saving and naming presets, the default
// preset and the component presets.
#include "framework/PluginPresets.h"

#include <algorithm>

#include "framework/GenericPlugin.h"
#include "framework/PresetFiles.h"
#include "framework/PresetManager.h"

namespace framework {

// ---------------------------------------------------------------------------------------------
// PresetInfo

PresetInfo::PresetInfo(const PresetInfo& other)
    : PropertyOwner(), name(this, other.name.get()), path(this, other.path.get()), modified(this, other.modified.get())
{
}

PresetInfo& PresetInfo::operator=(const PresetInfo& other)
{
    if (this != &other) {
        // The properties are set one by one, so an observer called for the new name can still read
        // the old path and modified flag.
        name.set(other.name.get());
        path.set(other.path.get());
        modified.set(other.modified.get());
    }
    return *this;
}

void PresetInfo::propertyChanged(const void* property)
{
    changeEvent.notify(reinterpret_cast<NotifyEvent::Argument>(property));
}

// ---------------------------------------------------------------------------------------------
// PluginPresetStore

PluginPresetStore::PluginPresetStore(GenericPlugin& plugin) : plugin(plugin), keptParameters(&plugin) {}

// Defined here because the header only forward-declares ParameterCollection, and unique_ptr needs
// the complete type to delete the collections.
PluginPresetStore::~PluginPresetStore() = default;

void PluginPresetStore::open(size_t componentCount)
{
    record = std::make_unique<PresetInfo>();
    // Clearing comes before the resize because resize alone would keep collections left from an
    // earlier open. The registered pairs go too, as they refer to those collections by position.
    componentCollections.clear();
    componentCollections.resize(componentCount);
    registeredCollections.clear();
}

void PluginPresetStore::closeCollections()
{
    registeredCollections.clear();
    componentCollections.clear();
}

void PluginPresetStore::closeRecord() { record.reset(); }

// Without an open record the call does nothing, so loads and saves may run outside open and
// closeRecord.
void PluginPresetStore::setRecord(const std::string& name, const std::string& path, bool clearModified)
{
    if (!record)
        return;
    record->name.set(name);
    record->path.set(path);
    if (clearModified)
        record->modified.set(false);
}

void PluginPresetStore::markModified()
{
    if (record)
        record->modified.set(true);
}

// A negative compareLength compares the whole names; otherwise only that many leading characters
// count. With 4, "Lead 1" and "Lead 2" are the same and the record stays as it is, which suits a
// caller that holds only a shortened name. With 0 every name matches, so nothing is renamed.
void PluginPresetStore::rename(const std::string& name, int32_t compareLength)
{
    if (!record)
        return;
    const std::string current = record->name.get();
    const bool same = compareLength < 0
                          ? current == name
                          : current.compare(0, static_cast<size_t>(compareLength), name, 0,
                                            static_cast<size_t>(compareLength)) == 0;
    if (same)
        return;
    record->name.set(name);
    // The path has to follow the name: it is looked up again, and a name the manager does not know
    // leaves the path empty instead of pointing at the previous preset. The modified flag is not
    // touched.
    PresetManager* manager = plugin.getPresetManager(-1);
    const Preset* found = manager ? manager->findPreset(name, false) : nullptr;
    record->path.set(found ? found->getPath() : std::string());
}

void PluginPresetStore::restoreKeptValues(const std::vector<float>& values)
{
    // Values are matched by position, so the kept list must have the same order as when the values
    // were taken. The shorter length wins if parameters were added or removed in between.
    const int32_t n = std::min(keptParameters.size(), static_cast<int32_t>(values.size()));
    for (int32_t i = 0; i < n; ++i)
        keptParameters.get(i)->setValue(values[static_cast<size_t>(i)], 0);
}

void PluginPresetStore::loadComponentDefaults()
{
    // Runs within the batch that loadPreset has opened. The result of each load is ignored, so one
    // component without a usable file does not keep the others from loading.
    for (const auto& [component, index] : registeredCollections) {
        ParameterCollection* collection = getComponentCollection(component, index);
        std::unique_ptr<Preset> defaults = plugin.createComponentDefaultPreset(component);
        if (collection && defaults)
            collection->loadPresetFile(defaults->getPath(), plugin.getComponentPresetVersion(component));
    }
}

ParameterCollection* PluginPresetStore::createComponentCollection(int32_t component)
{
    if (component < 0)
        return nullptr;
    // Component numbers beyond the count given to open are accepted by growing the outer list.
    // Collections are held by pointer, so pointers handed out earlier stay valid when either list
    // grows.
    if (component >= static_cast<int32_t>(componentCollections.size()))
        componentCollections.resize(static_cast<size_t>(component) + 1);
    auto& list = componentCollections[static_cast<size_t>(component)];
    list.push_back(std::make_unique<ParameterCollection>(plugin));
    return list.back().get();
}

ParameterCollection* PluginPresetStore::getComponentCollection(int32_t component, int32_t collection) const
{
    if (component < 0 || component >= static_cast<int32_t>(componentCollections.size()))
        return nullptr;
    const auto& list = componentCollections[static_cast<size_t>(component)];
    if (collection < 0 || collection >= static_cast<int32_t>(list.size()))
        return nullptr;
    return list[static_cast<size_t>(collection)].get();
}

void PluginPresetStore::registerComponentCollection(int32_t component, int32_t collection)
{
    // The pair is stored unchecked; later lookups of a pair that matches no collection return null
    // and are skipped. Registering a pair twice makes loadComponentDefaults load it twice.
    registeredCollections.emplace_back(component, collection);
}

bool PluginPresetStore::saveParameterToComponentPreset(const AbstractPluginParameter* parameter)
{
    if (!parameter)
        return false;
    // The first registered collection that contains the parameter decides the outcome; later ones
    // are not tried, even if its save fails.
    for (const auto& [component, index] : registeredCollections) {
        ParameterCollection* collection = getComponentCollection(component, index);
        if (!collection || !collection->contains(parameter))
            continue;
        std::unique_ptr<Preset> defaults = plugin.createComponentDefaultPreset(component);
        if (!defaults)
            return false;
        const uint32_t version = plugin.getComponentPresetVersion(component);
        // The narrow save, one parameter starting at its plug-in-wide index, is tried first. Only
        // if it fails does the second call with -1 and 0 run, and its result is what the caller
        // gets.
        if (collection->savePresetFile(defaults->getPath(), version, parameter->getIndex(), 1))
            return true;
        return collection->savePresetFile(defaults->getPath(), version, -1, 0);
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// The model's preset operations

bool GenericPlugin::loadPresetFile(const std::string& path) { return loadPluginPresetFile(*this, path); }

bool GenericPlugin::loadPreset(const Preset& preset)
{
    // The preset may live in the library, which a load may rescan: work on a copy.
    const Preset loaded = preset;
    // The kept values must be read before the load overwrites them, and they are put back before
    // the batch ends, so the whole exchange falls into one update.
    beginUpdate();
    std::vector<float> kept;
    presets.getKeptValues(kept);
    const bool ok = loadPresetFile(loaded.getPath());
    if (!presets.isLoadingDefault())
        presets.restoreKeptValues(kept);
    else
        presets.loadComponentDefaults();
    // The processor jumps to the loaded values instead of ramping.
    endReplacingUpdate();
    // Tested only here so that a failed load also restores the kept values and closes the batch.
    // The record then still names the previous preset, and neither the host display nor the
    // listener is told.
    if (!ok)
        return false;
    // Set after the batch has ended, so a modified flag raised while the values were changing is
    // cleared.
    presets.setRecord(loaded.getName(), loaded.getPath(), true);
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
    // The flag makes loadPreset load the component defaults instead of restoring the kept
    // parameters. It is taken back whatever loadPreset returns; left on, later ordinary loads
    // would overwrite the kept parameters.
    presets.setLoadingDefault(true);
    loadPreset(preset);
    presets.setLoadingDefault(false);
}

bool GenericPlugin::loadPresetAtIndex(int32_t index)
{
    PresetManager* manager = getPresetManager(-1);
    if (!manager || index < 0)
        return false;
    std::vector<Preset*> list;
    manager->getPresets(list);
    // The index is a position in the list the manager returns now: with 3 presets, 0 to 2 are
    // accepted. A rescan may shift positions, so an index should not be stored for long.
    if (index >= static_cast<int32_t>(list.size()))
        return false;
    const Preset preset = *list[static_cast<size_t>(index)];
    return loadPreset(preset);
}

bool GenericPlugin::savePresetFile(const Preset& preset, int32_t first, int32_t count)
{
    // The argument may belong to the manager's own list, which the rescan below can rebuild, while
    // the name and path are still needed afterwards.
    const Preset saved = preset;
    if (!savePluginPresetFile(*this, saved.getPath(), first, count))
        return false;
    if (PresetManager* manager = getPresetManager(-1))
        manager->rescan(manager->getPath());
    // Only a save with first equal to -1 clears the modified flag; after a partial save, other
    // changes may still be unsaved.
    presets.setRecord(saved.getName(), saved.getPath(), first == -1);
    if (adapter)
        adapter->updateDisplay();
    notifyListener(kPresetChanged, 0);
    return true;
}

void GenericPlugin::setCurrentPresetName(const std::string& name, int32_t compareLength)
{
    presets.rename(name, compareLength);
}

std::unique_ptr<Preset> GenericPlugin::createDefaultPreset() const
{
    PresetManager* manager = getPresetManager(-1);
    if (!manager || manager->getPath().empty())
        return nullptr;
    // The parts are joined without adding a separator, so the manager's path must already end in
    // one. No check is made that the file exists.
    return std::make_unique<Preset>(manager->getPath() + getDefaultPresetName() + getPresetFileExtension());
}

std::unique_ptr<Preset> GenericPlugin::createComponentDefaultPreset(int32_t component) const
{
    // Negative numbers are refused because -1 selects the plug-in's own manager, whose folder must
    // not be taken for that of a component.
    if (component < 0)
        return nullptr;
    PresetManager* manager = getPresetManager(component);
    if (!manager || manager->getPath().empty())
        return nullptr;
    return std::make_unique<Preset>(manager->getPath() + "Default" + manager->getFileExtension());
}

ParameterCollection* GenericPlugin::createComponentCollection(int32_t component)
{
    return presets.createComponentCollection(component);
}

ParameterCollection* GenericPlugin::getComponentCollection(int32_t component, int32_t collection) const
{
    return presets.getComponentCollection(component, collection);
}

void GenericPlugin::registerComponentCollection(int32_t component, int32_t collection)
{
    presets.registerComponentCollection(component, collection);
}

bool GenericPlugin::saveParameterToComponentPreset(const AbstractPluginParameter* parameter)
{
    return presets.saveParameterToComponentPreset(parameter);
}

} // namespace framework
