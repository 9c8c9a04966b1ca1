// The plug-in model's preferences: observable properties kept in the settings store under the
// product's key. The shared object is made and destroyed with the other process-wide objects,
// under their set-up lock; the audio thread reads only its atomic copy of one switch.
#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/Property.h"
#include "foundation/SettingSerializer.h"
#include "foundation/UpdatedObject.h"

namespace framework {

class GenericPlugin;

// Observable properties whose object writes its own keys as soon as one of them changes (once
// saving is on).
class PluginSettingsBase : public PropertyOwner, public UpdatedObject {
public:
    PluginSettingsBase() = default;
    ~PluginSettingsBase() override = default;
    // Any property of the object changed: writes the object's keys, at once or when the
    // outermost update lock is released.
    void propertyChanged(const void* property) override;
    // Runs every key of the object through the serializer (reads or writes them).
    virtual void serialize(SettingSerializer& /*serializer*/) {}
    bool isSavingEnabled() const { return savingEnabled.get(); }
    void setSavingEnabled(bool on) { savingEnabled.set(on); }
    // How often the object wrote its keys.
    int32_t getSaveCount() const { return saveCount; }

    Property<bool> savingEnabled{nullptr, false};

protected:
    void update() override;

private:
    int32_t saveCount = 0;
};

// Per-instance preferences: the window's layout and custom size.
class PluginInstanceSettings : public PluginSettingsBase {
public:
    static constexpr int32_t kMaximumHeight = 12000;
    static constexpr int32_t kMaximumWidth = 16000;

    explicit PluginInstanceSettings(GenericPlugin* plugin);
    void serialize(SettingSerializer& serializer) override;
    GenericPlugin* getPlugin() const { return plugin; }

    // -1: a custom size (the width and height below).
    LimitedProperty<int32_t> interfaceLayout;
    LimitedProperty<int32_t> interfaceHeight;
    LimitedProperty<int32_t> interfaceWidth;

private:
    GenericPlugin* plugin;
};

// Preferences shared by every instance of the process.
class SharedPluginSettings : public PluginSettingsBase {
public:
    void propertyChanged(const void* property) override;
    void serialize(SettingSerializer& serializer) override;
    // "EnableMIDIProgramChanges" as the audio thread may read it. [any]
    bool areProgramChangesEnabled() const { return programChangesEnabled.load(); }

    Property<bool> correctDigiProductIds{this, true};
    Property<bool> enableMidiProgramChanges{this, false};
    Property<int32_t> graphicsAcceleration{this, 1};
    Property<bool> savePresetItemEnabled{this, false};
    Property<bool> showComponentDisplays{this, true};
    Property<bool> showInteractiveHelp{this, true};
    Property<bool> showWelcomeHint{this, false};

private:
    std::atomic<bool> programChangesEnabled{false};
};

} // namespace framework
