// The window's help, MIDI and preset menus, built afresh each time one opens.
#include <string>

#include "framework/ControllerMapping.h"
#include "framework/PluginParameter.h"
#include "gui/Menu.h"
#include "window/ComponentPresetHandler.h"
#include "window/GenericPluginInterface.h"

using namespace framework;

namespace window {

namespace {

// A menu item whose click runs a member function of the window.
gui::MenuItem* addAction(gui::Menu& menu, const std::string& text, GenericPluginInterface* window,
                         void (GenericPluginInterface::*action)())
{
    // The item holds a bare pointer to the window, so the window must outlive the menu.
    return menu.addItem(makeMenuItem(text, [window, action] { (window->*action)(); }));
}

// Rounds half away from zero, as the MIDI state parameter's value is read.
int32_t roundHalfAway(float v) { return int32_t(v < 0.0f ? v - 0.5f : v + 0.5f); }

} // namespace

// The item's text carries the controller number first, for example "7: Volume".
GenericPluginInterface::MidiMenuItem::MidiMenuItem(GenericPluginInterface* window, int32_t controller,
                                                   const std::string& name)
    : gui::MenuItem(std::to_string(controller) + ": " + name), window(window), controller(controller)
{
}

// Fetches the mapping at the click instead of keeping it from the time the menu was built, and
// does nothing when there is none.
void GenericPluginInterface::MidiMenuItem::onSelected()
{
    gui::MenuItem::onSelected();
    if (ControllerMapping* map = GenericPlugin::getControllerMapping())
        map->assign(controller, ControllerMapping::kUnassigned);
}

// Walks the collections from 0 and stops at the first index that has neither a preset manager nor
// a first component. It appends without clearing, so a second run would add every list again
// behind the first ones.
void GenericPluginInterface::createComponentPresetHandlers()
{
    for (int32_t c = 0; model->getPresetManager(c) || model->getComponentCollection(c, 0); ++c) {
        // Each collection gets a list even if it stays empty, so that a position in the outer
        // vector equals the collection's number. With a manager but no components in collection 0
        // and two components in collection 1, the lists hold 0 and 2 handlers.
        componentPresetHandlers.emplace_back();
        for (int32_t i = 0; model->getComponentCollection(c, i); ++i) {
            auto handler = std::make_unique<ComponentPresetHandler>(*this, c, i);
            handler->presetVersion = model->getComponentPresetVersion(c);
            componentPresetHandlers.back().push_back(std::move(handler));
        }
    }
}

// Returns a borrowed pointer, as the window's list keeps the handler. An index out of range on
// either level gives null, so callers must check.
ComponentPresetHandler* GenericPluginInterface::getComponentPresetHandler(int32_t collection, int32_t item) const
{
    if (collection < 0 || size_t(collection) >= componentPresetHandlers.size())
        return nullptr;
    const auto& list = componentPresetHandlers[size_t(collection)];
    if (item < 0 || size_t(item) >= list.size())
        return nullptr;
    return list[size_t(item)].get();
}

void GenericPluginInterface::buildHelpMenu(NotifyEvent::Argument)
{
    if (!helpMenu)
        return;
    gui::PopupMenu& menu = *helpMenu;
    menu.clear();
    menu.addItem(makeMenuItem("Help Topics", [this] { openHelpFile(); }));
    GenericPlugin::SharedSettings* shared = GenericPlugin::getSharedSettings();
    gui::MenuItem* hints = menu.addItem(new gui::MenuItem("Show Interactive Help Hints"));
    // The handler is set after the item exists because it needs the item's pointer to renew its
    // own check mark. The settings are fetched again at the click, and without them the click
    // changes nothing.
    hints->selected.setHandler(new MenuAction([this, hints] {
        GenericPlugin::SharedSettings* s = GenericPlugin::getSharedSettings();
        if (!s)
            return;
        s->showInteractiveHelp = !s->showInteractiveHelp.get();
        hints->checked = s->showInteractiveHelp.get();
        // A hint on screen stays until the pointer moves on.
        ui->setHintsEnabled(true);
    }));
    // Without shared settings the item is shown unchecked.
    hints->checked = shared && shared->showInteractiveHelp.get();
    if (features & FeatureComponentDisplays) {
        gui::MenuItem* displays = menu.addItem(new gui::MenuItem("Show Component Displays"));
        displays->selected.setHandler(new MenuAction([displays] {
            GenericPlugin::SharedSettings* s = GenericPlugin::getSharedSettings();
            if (!s)
                return;
            s->showComponentDisplays = !s->showComponentDisplays.get();
            displays->checked = s->showComponentDisplays.get();
        }));
        displays->checked = shared && shared->showComponentDisplays.get();
    }
    menu.addSeparator();
    menu.addItem(makeMenuItem("Veltrane Web Site", [this] { openUrl(getUrl(0)); }));
    menu.addItem(makeMenuItem("Veltrane Support", [this] { openUrl(getUrl(1)); }));
    menu.addSeparator();
    menu.addItem(makeMenuItem("About", [this] { showAboutDialog(); }));
}

void GenericPluginInterface::buildMidiMenu(NotifyEvent::Argument)
{
    if (!midiMenu)
        return;
    gui::PopupMenu& menu = *midiMenu;
    menu.clear();
    AbstractPluginParameter* midiState = model->getMidiStateParameter();
    if ((features & FeatureMidiEnable) && midiState) {
        // Written on the model directly; the adapter passes the change on to the processor.
        gui::MenuItem* enable = makeMenuItem("Enable MIDI", [this] {
            // A state that rounds to 0 means MIDI is enabled, so the click writes 1 to turn it off
            // and 0 to turn it on. A value of 0.4 rounds to 0 and counts as enabled; 0.5 rounds to
            // 1 and counts as off.
            if (AbstractPluginParameter* p = model->getMidiStateParameter())
                p->setValue(roundHalfAway(p->getValue()) != 0 ? 0.0f : 1.0f, 0);
        });
        enable->checked = roundHalfAway(midiState->getValue()) == 0;
        menu.addItem(enable);
        menu.addSeparator();
    }

    auto* clear = new gui::MenuItem("Clear");
    menu.addItem(clear);
    if (ControllerMapping* map = GenericPlugin::getControllerMapping()) {
        // The lowest controller that moves an identifier, or -1.
        auto lowestController = [map](uint32_t identifier) {
            // Searches upwards, so the first hit is the lowest. If controllers 7 and 11 both move
            // one parameter, the menu lists just 7; once that is cleared, 11 shows up the next
            // time the menu is built.
            for (int32_t c = 0; c < ControllerMapping::kControllerCount; ++c)
                if (map->getEntry(c) == identifier)
                    return c;
            return -1;
        };
        // Parameters are looked up by their plain index, the extra targets below by their index
        // plus kExtraTargetBase, so both kinds share one table without clashing.
        for (int32_t p = 0; p < model->getParameterCount(); ++p) {
            const int32_t c = lowestController(uint32_t(p));
            if (c != -1)
                clear->addItem(new MidiMenuItem(this, c, model->getParameter(p)->getDisplayName()));
        }
        for (int32_t t = 0; t < model->getControllerTargetCount(); ++t) {
            const int32_t c = lowestController(ControllerMapping::kExtraTargetBase + uint32_t(t));
            if (c != -1)
                clear->addItem(new MidiMenuItem(this, c, model->getControllerTarget(t)->getControllerTargetName()));
        }
    }
    // Counted before "Clear All" is added, so a menu with no assignments, or without a mapping at
    // all, leaves "Clear" disabled.
    clear->enabled = clear->getItemCount() > 0;
    if (clear->getItemCount() > 0) {
        clear->addSeparator();
        clear->addItem(makeMenuItem("Clear All", [] {
            if (ControllerMapping* map = GenericPlugin::getControllerMapping())
                map->clearAll();
        }));
    }
    menu.addItem(makeMenuItem("Revert", [this] { model->revertControllerMapping(); }));
    menu.addItem(makeMenuItem("Save", [this] { model->saveControllerMapping(); }));
    if (!model->isEffect())
        menu.addItem(makeMenuItem("Load Factory Settings", [this] { model->loadFactoryControllerMapping(); }));
}

void GenericPluginInterface::buildPresetMenu(NotifyEvent::Argument)
{
    if (!presetMenu)
        return;
    gui::PopupMenu& menu = *presetMenu;
    GenericPlugin::SharedSettings* shared = GenericPlugin::getSharedSettings();
    // Read once for this build: it decides the texts of all preset entries below as well as the
    // check mark under Options.
    const bool programNumbers = shared && shared->enableMidiProgramChanges.get();
    GenericPlugin::PresetInfo* current = model->getCurrentPreset();
    const std::string path = current ? current->path.get() : std::string();

    // The index -1 lies outside the component collections, which count from 0 in
    // createComponentPresetHandlers().
    PresetManager* manager = model->getPresetManager(-1);
    // Has to come before any other item is added, because filling clears the menu first. Without a
    // manager the menu is cleared by hand, or the items of the last opening would pile up.
    if (manager)
        fillPresetFolderMenu(menu, *manager, this, programNumbers, path);
    else
        menu.clear();
    menu.addSeparator();
    if (manager && !manager->getExtraFolders().empty()) {
        for (const auto& folder : manager->getExtraFolders()) {
            auto* item = new gui::MenuItem(folder->getName());
            menu.addItem(item);
            // The current path is passed on only to the folder that holds it, so no branch of
            // another extra folder gets a check mark.
            const bool onPath = isPathInFolder(path, folder->getPath());
            fillPresetFolderMenu(*item, *folder, this, programNumbers, onPath ? path : std::string());
            // The fill marks what lies inside the folder; the item of the folder itself is marked
            // here.
            item->checked = onPath;
        }
        menu.addSeparator();
    }
    // "Save" appears only when the setting allows it, while "Save As..." is there in any case.
    if (shared && shared->savePresetItemEnabled.get())
        addAction(menu, "Save", this, &GenericPluginInterface::savePreset);
    addAction(menu, "Save As...", this, &GenericPluginInterface::savePresetAs);
    menu.addSeparator();

    auto* options = new gui::MenuItem("Options");
    menu.addItem(options);
    // The click changes only the setting. The check mark and the preset texts follow when the menu
    // is next built.
    gui::MenuItem* programChanges = makeMenuItem("Enable MIDI Program Changes", [] {
        if (GenericPlugin::SharedSettings* s = GenericPlugin::getSharedSettings())
            s->enableMidiProgramChanges = !s->enableMidiProgramChanges.get();
    });
    programChanges->checked = programNumbers;
    options->addItem(programChanges);
    options->addSeparator();
    addAction(*options, "Save As Default", this, &GenericPluginInterface::savePresetAsDefault);
    options->addSeparator();
    addAction(*options, "Open Other Preset...", this, &GenericPluginInterface::openOtherPreset);
    addAction(*options, "Change Preset Folder...", this, &GenericPluginInterface::changePresetFolder);
    addAction(*options, "Restore Factory Presets", this, &GenericPluginInterface::restoreFactoryPresets);
}

} // namespace window
