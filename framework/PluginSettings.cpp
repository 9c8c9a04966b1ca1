// The settings objects of the plug-in model and the interface size operations.
#include "framework/PluginSettings.h"

#include <algorithm>

#include "foundation/VersionInfo.h"
#include "framework/GenericPlugin.h"

namespace framework {

// ---------------------------------------------------------------------------------------------
// PluginSettingsBase

void PluginSettingsBase::propertyChanged(const void* /*property*/)
{
    // Changes made while saving is off are not remembered for later, so stored values can be read
    // in without being written straight back. The switch itself has no owner, so turning it on
    // writes nothing.
    if (!savingEnabled.get())
        return;
    requestUpdate();
}

void PluginSettingsBase::update()
{
    UpdatedObject::update();
    const VersionInfo* info = GenericPlugin::getVersionInfo();
    if (!info)
        return;
    std::unique_ptr<SettingSerializer> writer = GenericPlugin::openSettingsWriter(info->getRegistryKeyPath());
    if (!writer)
        return;
    // Counts only the runs that got a writer. What follows writes the object's full set of keys,
    // not just the one that changed.
    ++saveCount;
    serialize(*writer);
}

// ---------------------------------------------------------------------------------------------
// PluginInstanceSettings

namespace {
// The value -1 means a custom size, so it is allowed only where the interface can be resized.
int32_t layoutMinimum(const GenericPlugin* plugin) { return plugin->isInterfaceResizable() ? -1 : 0; }
int32_t layoutMaximum(const GenericPlugin* plugin)
{
    const int32_t count = static_cast<int32_t>(GenericPlugin::getInterfaceLayouts().size());
    // Three layouts give a maximum of 2. With no layouts, count - 1 is -1, which would lie below
    // the minimum of 0 for a fixed-size interface; the max keeps the range valid.
    return std::max(count - 1, layoutMinimum(plugin));
}
} // namespace

// The plug-in must not be null, as its sizes are read here. Those minimum sizes come from the
// layout list alone and not from the plug-in's settings, so this object can be built before the
// plug-in holds it.
PluginInstanceSettings::PluginInstanceSettings(GenericPlugin* plugin)
    : interfaceLayout(this, GenericPlugin::getDefaultInterfaceLayout(), layoutMinimum(plugin), layoutMaximum(plugin)),
      interfaceHeight(this, plugin->getMinimumHeight(), plugin->getMinimumHeight(), kMaximumHeight),
      interfaceWidth(this, plugin->getMinimumWidth(), plugin->getMinimumWidth(), kMaximumWidth),
      plugin(plugin)
{
}

void PluginInstanceSettings::serialize(SettingSerializer& serializer)
{
    // Each key is read with its current value as the default, so a missing key keeps it; the
    // setters clamp what comes back.
    if (GenericPlugin::getInterfaceLayouts().size() >= 2)
        interfaceLayout.set(serializer.serializeInt("InterfaceLayout", interfaceLayout.get(), interfaceLayout.get()));
    // A fixed-size interface neither reads nor writes the size keys, so stored sizes are left
    // alone.
    if (plugin->isInterfaceResizable()) {
        interfaceWidth.set(serializer.serializeInt("InterfaceWidth", interfaceWidth.get(), interfaceWidth.get()));
        interfaceHeight.set(serializer.serializeInt("InterfaceHeight", interfaceHeight.get(), interfaceHeight.get()));
    }
}

// ---------------------------------------------------------------------------------------------
// SharedPluginSettings

void SharedPluginSettings::propertyChanged(const void* property)
{
    // Properties are told apart by address. The atomic copy is refreshed before the base call
    // because the base returns early while saving is off, and the audio thread must see the new
    // value even then.
    if (property == &enableMidiProgramChanges)
        programChangesEnabled.store(enableMidiProgramChanges.get());
    PluginSettingsBase::propertyChanged(property);
}

void SharedPluginSettings::serialize(SettingSerializer& serializer)
{
    // One call serves both directions: the current value goes in as value and as default, and what
    // comes back is set. Renaming a key makes its stored value count as missing.
    auto syncBool = [&](const char* name, Property<bool>& p) { p.set(serializer.serializeBool(name, p.get(), p.get())); };
    syncBool("CorrectDigiProductIds", correctDigiProductIds);
    syncBool("EnableMIDIProgramChanges", enableMidiProgramChanges);
    graphicsAcceleration.set(
        serializer.serializeInt("GraphicsAcceleration", graphicsAcceleration.get(), graphicsAcceleration.get()));
    syncBool("SavePresetItemEnabled", savePresetItemEnabled);
    syncBool("showInteractiveHelp", showInteractiveHelp);
    syncBool("showWelcomeHint", showWelcomeHint);
    syncBool("ShowComponentDisplays", showComponentDisplays);
}

// ---------------------------------------------------------------------------------------------
// Interface sizes

namespace {
const std::pair<int32_t, int32_t>* layoutAt(int32_t index)
{
    // The returned pointer refers into the layout list itself, so it is valid only as long as that
    // list is unchanged. Both -1 and a position past the end give null.
    const auto& layouts = GenericPlugin::getInterfaceLayouts();
    if (index < 0 || index >= static_cast<int32_t>(layouts.size()))
        return nullptr;
    return &layouts[static_cast<size_t>(index)];
}
} // namespace

int32_t GenericPlugin::getInterfaceWidth() const
{
    // Without settings the first layout is used. An index of -1 can therefore only come from
    // existing settings, which is why the next branch dereferences them without a test.
    const int32_t index = settings ? settings->interfaceLayout.get() : 0;
    if (index == -1)
        return settings->interfaceWidth.get();
    const auto* layout = layoutAt(index);
    return layout ? layout->first : 0;
}

int32_t GenericPlugin::getInterfaceHeight() const
{
    const int32_t index = settings ? settings->interfaceLayout.get() : 0;
    if (index == -1)
        return settings->interfaceHeight.get();
    const auto* layout = layoutAt(index);
    return layout ? layout->second : 0;
}

int32_t GenericPlugin::getMinimumWidth() const
{
    const auto& layouts = getInterfaceLayouts();
    int32_t w = 0;
    // The first layout seeds the minimum; comparing with the initial 0 would always yield 0. An
    // empty list does return 0.
    for (size_t i = 0; i < layouts.size(); ++i)
        w = i == 0 ? layouts[i].first : std::min(w, layouts[i].first);
    return w;
}

int32_t GenericPlugin::getMinimumHeight() const
{
    const auto& layouts = getInterfaceLayouts();
    int32_t h = 0;
    for (size_t i = 0; i < layouts.size(); ++i)
        h = i == 0 ? layouts[i].second : std::min(h, layouts[i].second);
    return h;
}

int32_t GenericPlugin::getMaximumWidth() const
{
    // Starting from the current size lets a larger custom size count: layouts 800 and 1200 wide
    // with a custom width of 1500 give 1500.
    int32_t w = getInterfaceWidth();
    for (const auto& l : getInterfaceLayouts())
        w = std::max(w, l.first);
    return w;
}

int32_t GenericPlugin::getMaximumHeight() const
{
    int32_t h = getInterfaceHeight();
    for (const auto& l : getInterfaceLayouts())
        h = std::max(h, l.second);
    return h;
}

void GenericPlugin::setInterfaceSize(int32_t width, int32_t height)
{
    if (!settings || !isInterfaceResizable())
        return;
    // Asking for the size already shown changes nothing, so a chosen layout stays selected instead
    // of turning into a custom size of equal dimensions.
    if (width == getInterfaceWidth() && height == getInterfaceHeight())
        return;
    // One lock: the three keys are written once, when it is released.
    std::unique_ptr<UpdatedObject::Lock> lock = settings->createLock();
    settings->interfaceLayout.set(-1);
    // The lower bound is the smallest layout, taken for each dimension separately: a width of 300
    // with a minimum of 800 becomes 800. The upper bound comes from the property's own limit.
    settings->interfaceWidth.set(std::max(width, getMinimumWidth()));
    settings->interfaceHeight.set(std::max(height, getMinimumHeight()));
}

} // namespace framework
