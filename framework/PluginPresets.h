// The preset side of the plug-in model: the current preset record, the parameters a preset load
// keeps, and the parameter collections that have component presets of their own. Nothing here
// locks: it runs on the thread that calls the model, and observers of the record hear of
// changes on that thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/NotifyEvent.h"
#include "foundation/Property.h"
#include "framework/PluginParameter.h"

namespace framework {

class AbstractPluginParameter;
class GenericPlugin;
class ParameterCollection;

// The current preset: observable name, path and modified flag. A copy takes the values, not
// the observers; assignment sets each property, so observers hear of real changes only.
class PresetInfo : public PropertyOwner {
public:
    PresetInfo() = default;
    PresetInfo(const PresetInfo& other);
    PresetInfo& operator=(const PresetInfo& other);

    Property<std::string> name{this};
    Property<std::string> path{this};
    Property<bool> modified{this, false};

    // Fired on every real change; the argument is the address of the changed property.
    NotifyEvent changeEvent;

    void propertyChanged(const void* property) override;
};

// Owned by the model, which runs the batches and the notices around what this store changes.
class PluginPresetStore {
public:
    explicit PluginPresetStore(GenericPlugin& plugin);
    ~PluginPresetStore();

    // The record and the component lists exist from the model's initialize to its deinitialize.
    void open(size_t componentCount);
    void closeCollections();
    void closeRecord();

    // Null outside open .. closeRecord.
    PresetInfo* getRecord() const { return record.get(); }
    // Makes a loaded or saved preset the current one; modified is cleared only with clearModified.
    void setRecord(const std::string& name, const std::string& path, bool clearModified);
    void markModified();
    // See GenericPlugin::setCurrentPresetName.
    void rename(const std::string& name, int32_t compareLength);

    ParameterList& getKeptParameters() { return keptParameters; }
    // Set while the default preset loads: then the registered collections load their own
    // "Default" files instead of the kept parameters keeping their values.
    bool isLoadingDefault() const { return loadingDefault; }
    void setLoadingDefault(bool on) { loadingDefault = on; }
    void getKeptValues(std::vector<float>& values) const { keptParameters.getValues(values); }
    // Sets the kept parameters back to values taken before the load (without flags).
    void restoreKeptValues(const std::vector<float>& values);
    void loadComponentDefaults();

    // See the component collection operations of GenericPlugin.
    ParameterCollection* createComponentCollection(int32_t component);
    ParameterCollection* getComponentCollection(int32_t component, int32_t collection) const;
    void registerComponentCollection(int32_t component, int32_t collection);
    bool saveParameterToComponentPreset(const AbstractPluginParameter* parameter);

private:
    GenericPlugin& plugin;
    std::unique_ptr<PresetInfo> record;
    ParameterList keptParameters;
    bool loadingDefault = false;
    // Component collections per component, and the registered (component, collection) pairs.
    std::vector<std::vector<std::unique_ptr<ParameterCollection>>> componentCollections;
    std::vector<std::pair<int32_t, int32_t>> registeredCollections;
};

} // namespace framework
