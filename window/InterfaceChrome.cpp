// The window's chrome: header buttons, help hints, MIDI-learn mode, the window size, and the
// web pages and help file it opens.
#include <algorithm>
#include <cctype>
#include <exception>

#include "foundation/CriticalSection.h"
#include "foundation/FileSystem.h"
#include "framework/ControllerMapping.h"
#include "framework/PluginState.h"
#include "gui/Button.h"
#include "gui/Dialog.h"
#include "gui/ImageLabel.h"
#include "gui/ImageSource.h"
#include "gui/Light.h"
#include "gui/Menu.h"
#include "gui/PopupButton.h"
#include "gui/RootControl.h"
#include "gui/SelectButton.h"
#include "gui/Text.h"
#include "window/ABButton.h"
#include "window/GenericPluginInterface.h"
#include "window/MidiLearnController.h"

#if defined(_WIN32)
#include "foundation/windows/HelpFile.h"
#endif

using namespace framework;

namespace window {

// Shown by showWelcomeHint, which puts it into the interface's hint text only while hints are
// enabled and then pins it.
const char* const GenericPluginInterface::kWelcomeHint =
    "Welcome to Veltrane Orvella 2! This help hint window gives you hints and tips when you move the mouse "
    "cursor over a control. It pops up after one second.\n\nIf you want to learn more, open the user manual by "
    "clicking Help Topics on the Help menu.\n\nTip: You can disable help hints by unchecking Show Interactive "
    "Help Hints on the Help menu.";
// applyInterfaceSize shows this when no host listener accepts the new size; it is forced and
// pinned, so it appears even with interactive help switched off.
const char* const GenericPluginInterface::kCannotResizeHint =
    "Your host cannot dynamically resize the plug-in interface. To apply the new interface size, simply close "
    "the plug-in interface and then re-open it.";

namespace {

void platformShellOpen(const std::string& target)
{
#if defined(_WIN32)
    shellOpen(target);
#else
    (void)target;
#endif
}

// Outside Windows the path is empty, which openHelpFileNow takes as nothing to open.
std::string platformHelpFilePath()
{
#if defined(_WIN32)
    return getHelpFilePath();
#else
    return std::string();
#endif
}

// Shared by all windows of the process, since it is not a member; setPlatformServices replaces the
// whole set at once.
GenericPluginInterface::PlatformServices platformServices{platformShellOpen, platformHelpFilePath};

constexpr const char* kHomePage = "https://www.veltrane.com/";
constexpr const char* kSupportPage = "https://www.veltrane.com/support/";

bool startsWithNoCase(const std::string& s, const char* prefix)
{
    for (size_t i = 0; prefix[i] != '\0'; ++i)
        if (i >= s.size() || std::tolower(static_cast<unsigned char>(s[i])) != prefix[i])
            return false;
    return true;
}

// A web address the shell may open: http or https, and nothing that a shell would read as a
// command line.
bool isWebAddress(const std::string& url)
{
    if (!startsWithNoCase(url, "http://") && !startsWithNoCase(url, "https://"))
        return false;
    // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would otherwise be -61,
    // count as below the space character and get the address refused. Spaces, control characters
    // and double quotes are refused.
    return std::none_of(url.begin(), url.end(),
                        [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == '"'; });
}

// The help file comes from a machine-wide setting: open only an existing document.
bool isHelpDocument(const std::string& path)
{
    // The last dot of the whole path is taken, not of the file name alone. For "docs.v2/manual"
    // the extension becomes ".v2/manual", which matches nothing in the list and is refused.
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos)
        return false;
    std::string ext = path.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](char c) { return char(std::tolower(static_cast<unsigned char>(c))); });
    if (ext != ".pdf" && ext != ".chm" && ext != ".htm" && ext != ".html")
        return false;
    // The disk is asked last, only for a path whose extension has already passed.
    return fileExists(path);
}

// Looks an item up by its own index, which need not be its position in the menu. Entries of other
// types are skipped, and the result is null when no item carries the index, so callers must check
// it.
gui::SelectButton::SelectMenuItem* findSizeItem(gui::SelectButton& button, int index)
{
    gui::PopupMenu& menu = button.getMenu();
    for (int i = 0; i < menu.getItemCount(); ++i)
        if (auto* item = dynamic_cast<gui::SelectButton::SelectMenuItem*>(menu.getItem(i)))
            if (item->getIndex() == index)
                return item;
    return nullptr;
}

} // namespace

void GenericPluginInterface::setPlatformServices(const PlatformServices& services)
{
    platformServices = services;
    if (!platformServices.shellOpen)
        platformServices.shellOpen = platformShellOpen;
    if (!platformServices.getHelpFilePath)
        platformServices.getHelpFilePath = platformHelpFilePath;
}

const GenericPluginInterface::PlatformServices& GenericPluginInterface::getPlatformServices()
{
    return platformServices;
}

// ---- web pages, help file, dialogs

std::string GenericPluginInterface::getUrl(int index)
{
    switch (index) {
    case 0:
        return kHomePage;
    case 1:
        return kSupportPage;
    default:
        return std::string();
    }
}

// The event carries no text, so the address waits in storedUrl; a second call before the event is
// handled overwrites the first. A refused address changes nothing and posts nothing.
void GenericPluginInterface::openUrl(const std::string& url)
{
    if (!isWebAddress(url))
        return;
    storedUrl = url;
    ui->pushEvent(kOpenUrlEvent, 0);
}

void GenericPluginInterface::openHelpFile()
{
    ui->pushEvent(kOpenHelpFileEvent, 0);
}

void GenericPluginInterface::openHelpFileNow()
{
    if (!platformServices.getHelpFilePath || !platformServices.shellOpen)
        return;
    const std::string path = platformServices.getHelpFilePath();
    if (path.empty() || !isHelpDocument(path))
        return;
    platformServices.shellOpen(path);
}

void GenericPluginInterface::closeDialog(gui::Dialog* dialog)
{
    if (!dialog || dialog == pendingDialog)
        return;
    // One slot: an earlier request still waiting goes now, so that neither is lost.
    if (pendingDialog) {
        gui::Dialog* earlier = pendingDialog;
        // The slot is emptied before the delete, so code reached from the dialog's destructor
        // finds no pending dialog instead of one half destroyed.
        pendingDialog = nullptr;
        delete earlier;
    }
    pendingDialog = dialog;
    // The dialog disappears at once although its deletion waits for the event; deleting it here
    // could destroy an object whose own handler is still running.
    dialog->visible = false;
    ui->pushEvent(kDeleteDialogEvent, 0);
}

// ---- header buttons

void GenericPluginInterface::registerHeaderButton(int role, gui::Button* button)
{
    // Slot 8 passes this check: its button is stored and gets the click handler, but a click on it
    // only refreshes the state buttons.
    if (role < 0 || role >= kHeaderButtonCount || !button)
        return;
    button->clicked.setHandler(NotifyEvent::createHandler(this, &GenericPluginInterface::onHeaderButtonClicked));
    headerButtons[role] = button;
    switch (role) {
    case PresetName:
        // The caption's original colour must be saved before refreshPresetLabel runs, because the
        // dimmed colour is computed from it each time. Starting from the current colour would fade
        // the label further at every refresh.
        presetLabelColour = button->getCaption().colour.get();
        button->popupMenu = presetMenu.get();
        refreshPresetLabel();
        break;
    case Help:
        button->getCaption().text = std::string("Help");
        button->popupMenu = helpMenu.get();
        break;
    case Midi:
        button->popupMenu = midiMenu.get();
        break;
    case Options:
        button->getCaption().text = std::string("Options");
        break;
    case InterfaceSize:
        // Widens the range to admit layout -1, the value behind item 0 of a resizable window's
        // menu. It has to precede updateSizeMenu, which may assign -1 to the button.
        if (model->isInterfaceResizable())
            button->minimum = -1;
        updateSizeMenu();
        break;
    default:
        updateStateButtons();
        break;
    }
}

gui::Button* GenericPluginInterface::getHeaderButton(int role) const
{
    return role >= 0 && role < kHeaderButtonCount ? headerButtons[role] : nullptr;
}

void GenericPluginInterface::onHeaderButtonClicked(NotifyEvent::Argument argument)
{
    auto* button = reinterpret_cast<gui::Button*>(argument);
    int role = -1;
    // The role is found by comparing pointers. A button in no slot keeps role -1 and falls through
    // to the default case; one registered in several slots acts as the highest, since the loop
    // does not stop at a match.
    for (int i = 0; i < kHeaderButtonCount; ++i)
        if (headerButtons[i] && headerButtons[i] == button)
            role = i;
    GenericPlugin::UndoHistory* history = model->getUndoHistory();
    GenericPlugin::CompareStates* states = model->getCompareStates();
    switch (role) {
    case Undo:
        if (history)
            history->undo();
        break;
    case Redo:
        if (history)
            history->redo();
        break;
    case Compare:
        if (states) {
            // The slot being left must hold the window's own state too.
            storeExtraState();
            // Switches between the two slots: 0 gives 1 and 1 gives 0. The slot is selected before
            // its state is restored, and the history is pushed only once the model holds that
            // state.
            const int32_t slot = (states->getCurrentSlot() + 1) % 2;
            states->selectSlot(slot);
            model->restoreState(states->getState(slot));
            if (history)
                history->push("");
        }
        break;
    case Copy:
        if (states) {
            // As for Compare, the window's own state goes into the model first, so that the copy
            // includes it.
            storeExtraState();
            states->copyToOther();
        }
        break;
    case PreviousPreset:
        loadNeighbourPreset(-1);
        break;
    case NextPreset:
        loadNeighbourPreset(1);
        break;
    case MidiLearn:
        // The assignment alone switches the mode: the change arrives in propertyChanged, which
        // calls setMidiLearnMode.
        midiLearnActive = !midiLearnActive.get();
        break;
    case Options:
        if (interfaceListener)
            interfaceListener->handleHostCommand(kOptionsCommand);
        break;
    case InterfaceSize: {
        // Full screen is left and the chosen layout stored before applyInterfaceSize, which
        // compares the root's size with the one the model reports.
        gui::RootControl* root = ui->getRootControl();
        if (root && root->fullScreen.get())
            root->leaveFullScreen();
        if (GenericPlugin::Settings* settings = model->getSettings())
            settings->interfaceLayout.set(button->value.get());
        applyInterfaceSize();
        break;
    }
    default:
        break;
    }
    // Runs after every role, as undo, redo, compare and copy can each change which buttons are
    // usable.
    updateStateButtons();
}

void GenericPluginInterface::updateStateButtons()
{
    GenericPlugin::UndoHistory* history = model->getUndoHistory();
    GenericPlugin::CompareStates* states = model->getCompareStates();
    // Matched by position with roles below, so both arrays must keep the same order. A missing
    // history or compare state simply disables its buttons.
    const bool enabled[3] = {history && history->undoCount > 0, history && history->redoCount > 0,
                             states && states->differs()};
    const int roles[3] = {Undo, Redo, Copy};
    for (int k = 0; k < 3; ++k)
        if (gui::Button* b = headerButtons[roles[k]]) {
            b->enabled = enabled[k];
            b->opacity = enabled[k] ? 255 : kDisabledOpacity;
        }
    // The A/B caption marks the current compare slot.
    if (auto* ab = dynamic_cast<ABButton*>(headerButtons[Compare]))
        ab->shownSlot = states ? states->getCurrentSlot() : 0;
}

void GenericPluginInterface::refreshPresetLabel()
{
    gui::Button* button = headerButtons[PresetName];
    GenericPlugin::PresetInfo* preset = model->getCurrentPreset();
    if (!button || !preset)
        return;
    button->getCaption().text = preset->name.get();
    gui::Color colour = presetLabelColour;
    if (preset->modified.get()) {
        // Scales alpha by 160/255 with rounding and no division. For alpha 255, x is 40928, x >> 8
        // is 159, and 41087 >> 8 gives 160; for alpha 128 the result is 80.
        const int x = colour.a * 160 + 128;
        colour.a = uint8_t((x + (x >> 8)) >> 8);
    }
    if (!(button->getCaption().colour.get() == colour))
        button->getCaption().colour = colour;
}

void GenericPluginInterface::updatePresetLabel()
{
    refreshPresetLabel();
    updateStateButtons();
}

// ---- hints

void GenericPluginInterface::onHintText(const std::string& text)
{
    // Ordinary hover hints pass no flags, so they obey the user's help setting and are never
    // pinned.
    showHint(text, 0);
}

void GenericPluginInterface::showHint(const std::string& text, uint32_t flags)
{
    gui::ImageLabel* label = getHelpHintLabel();
    if (!label)
        return;
    label->getText().text = text;
    GenericPlugin::SharedSettings* shared = GenericPlugin::getSharedSettings();
    const bool interactive = shared && shared->showInteractiveHelp.get();
    // HintForce overrides the user's setting, but not an empty text or an open MIDI-learn overlay:
    // either of these hides the label whatever the flags.
    const bool show = !text.empty() && (interactive || (flags & HintForce) != 0) && !midiLearnOverlay;
    label->visible = show;
    if (show) {
        if (flags & HintPin)
            pinHelpHint();
        if (gui::Control* parent = label->getParent())
            parent->bringToFront(label);
    } else {
        // Pinning turns hints off, so hiding the label must turn them on again; otherwise no later
        // hint would get through.
        ui->setHintsEnabled(true);
    }
}

void GenericPluginInterface::pinHelpHint()
{
    gui::ImageLabel* label = getHelpHintLabel();
    if (!label)
        return;
    // Pinning changes three things that resetHelpHint puts back: the hit threshold (240 here, 255
    // there), the click handler and the interface's hints. A change to one method needs its
    // counterpart in the other.
    label->hitThreshold = 240;
    label->clicked.setHandler(NotifyEvent::createHandler(this, &GenericPluginInterface::onHelpHintClicked));
    ui->setHintsEnabled(false);
}

void GenericPluginInterface::onHelpHintClicked(NotifyEvent::Argument)
{
    hideHelpHint();
}

void GenericPluginInterface::resetHelpHint()
{
    gui::ImageLabel* label = getHelpHintLabel();
    if (!label)
        return;
    // Retired, not deleted: this may run inside the label's own click.
    label->clicked.setHandler(nullptr);
    label->hitThreshold = 255;
    label->visible = false;
    ui->setHintsEnabled(true);
    ui->setHintText(std::string());
}

void GenericPluginInterface::hideHelpHint()
{
    resetHelpHint();
}

void GenericPluginInterface::showWelcomeHint()
{
    if (!getHelpHintLabel())
        return;
    // Cleared even if the text below is not set. A window without a hint label returns earlier and
    // leaves the flag alone, so the welcome stays due.
    if (GenericPlugin::SharedSettings* shared = GenericPlugin::getSharedSettings())
        shared->showWelcomeHint = false;
    // Hints are off while another hint is pinned, and that text is then kept. The pin must come
    // after the text, since pinning itself turns hints off.
    if (ui->getHintsEnabled())
        ui->setHintText(kWelcomeHint);
    pinHelpHint();
}

// ---- MIDI learn

void GenericPluginInterface::propertyChanged(const void* property)
{
    if (property == &midiLearnActive)
        setMidiLearnMode(midiLearnActive.get());
}

void GenericPluginInterface::setMidiLearnMode(bool on)
{
    if (on) {
        if (midiLearnOverlay)
            return;
        // Removes a pinned hint and turns hints back on before the overlay exists; from then on
        // showHint keeps the label hidden.
        resetHelpHint();
        AbstractMidiLearnController* overlay = nullptr;
        try {
            overlay = createMidiLearnController();
        } catch (const std::exception&) {
            // Missing artwork: this runs inside a click, the mode simply stays off.
            overlay = nullptr;
        }
        if (!overlay) {
            if (gui::Button* b = headerButtons[MidiLearn])
                b->on = false;
            // This assignment comes back through propertyChanged into the off branch, which finds
            // no overlay and sends midiLearnChanged. Returning here avoids a second notice for the
            // same change.
            midiLearnActive = false;
            return;
        }
        midiLearnOverlay = overlay;
        // Each popup button the overlay lists at this point is locked; the off branch unlocks them
        // before it closes the overlay.
        for (gui::Control* c : overlay->getControls())
            if (auto* popup = dynamic_cast<gui::PopupButton*>(c))
                popup->lockPopup();
        // The header buttons join the overlay before it is configured and opened, so the button
        // that ends the mode belongs to it as well.
        if (gui::Button* b = headerButtons[MidiLearn])
            overlay->addControl(b);
        if (gui::Button* b = headerButtons[Midi])
            overlay->addControl(b);
        configureMidiLearnOverlay(*overlay);
        overlay->open();
    } else {
        lastTouchedParameter = -1;
        AbstractMidiLearnController* overlay = midiLearnOverlay;
        // The member is cleared before close, so code called during closing sees the mode as
        // already over; the local pointer serves for the unlocking and the closing.
        midiLearnOverlay = nullptr;
        overlayRefreshPending = false;
        if (overlay) {
            for (gui::Control* c : overlay->getControls())
                if (auto* popup = dynamic_cast<gui::PopupButton*>(c))
                    popup->unlockPopup();
        }
        // Also covers the mode being ended by code rather than by a click, when the button would
        // otherwise stay lit.
        if (gui::Button* b = headerButtons[MidiLearn])
            b->on = false;
        if (overlay)
            overlay->close();
    }
    midiLearnChanged.notify(reinterpret_cast<NotifyEvent::Argument>(this));
}

void GenericPluginInterface::onMidiActivity()
{
    if (midiLearnOverlay)
        midiLearnOverlay->refreshIfChanged();
    if (midiLight)
        midiLight->flash();
}

void GenericPluginInterface::requestOverlayRefresh()
{
    // Many changes in a row queue a single event: while the flag is set, further requests are
    // dropped. Leaving the mode clears it, so the next overlay can ask again.
    if (!midiLearnOverlay || overlayRefreshPending)
        return;
    overlayRefreshPending = true;
    ui->pushEvent(kRefreshMidiLearnEvent, 0);
}

// ---- window size

void GenericPluginInterface::onRootResized(NotifyEvent::Argument)
{
    gui::RootControl* root = ui->getRootControl();
    if (!root)
        return;
    // A full-screen size is never stored in the model, so the normal window size survives it.
    if (!root->fullScreen.get()) {
        model->setInterfaceSize(root->getWidth(), root->getHeight());
        const int32_t w = model->getInterfaceWidth(), h = model->getInterfaceHeight();
        // The model may correct the size. If the root is 1000 by 700 and the model keeps 960 by
        // 640, the root is resized and the resulting call does the layout work. This settles only
        // if the model accepts its own size unchanged.
        if (w != root->getWidth() || h != root->getHeight()) {
            root->setSize(w, h);
            return;
        }
    }
    applyBackgroundImage();
    onLayoutChanged();
    updateSizeMenu();
}

void GenericPluginInterface::applyInterfaceSize()
{
    // Off the UI thread only the event is posted; root, lock and host are touched when the call is
    // repeated there.
    if (!ui->isUiThread()) {
        ui->pushEvent(kApplyInterfaceSizeEvent, 0);
        return;
    }
    gui::RootControl* root = ui->getRootControl();
    if (!root)
        return;
    ScopedLock guard(root->getLock());
    const int32_t w = model->getInterfaceWidth(), h = model->getInterfaceHeight();
    if (root->getWidth() == w && root->getHeight() == h)
        return;
    // The root changes only after the host agrees, so it does not outgrow the host's window. On
    // refusal the model keeps the new size for the next opening.
    if (interfaceListener && interfaceListener->requestResize(w, h)) {
        root->setSize(w, h);
        return;
    }
    showHint(kCannotResizeHint, HintForce | HintPin);
}

void GenericPluginInterface::updateSizeMenu()
{
    gui::Button* button = headerButtons[InterfaceSize];
    if (!button)
        return;
    int32_t screenWidth = 0, screenHeight = 0;
    // If the screen cannot be measured, both sizes are 0 and the strict comparisons below disable
    // each layout from 1 upwards.
    if (!GenericPlugin::probeScreenSize(screenWidth, screenHeight))
        screenWidth = screenHeight = 0;
    const bool resizable = model->isInterfaceResizable();
    const int32_t layout = model->getSettings() ? model->getSettings()->interfaceLayout.get() : 0;
    if (auto* select = dynamic_cast<gui::SelectButton*>(button)) {
        const auto& layouts = GenericPlugin::getInterfaceLayouts();
        // Layout 0 is left as it is. A resizable window's menu has an extra item 0, so layout 2 is
        // item 3 there and item 2 otherwise. On a screen 1080 high the limit is 915: a layout 914
        // high is enabled, one of 915 is not.
        for (size_t k = 1; k < layouts.size(); ++k)
            if (auto* item = findSizeItem(*select, int(k) + (resizable ? 1 : 0)))
                item->enabled = layouts[k].first < screenWidth &&
                                layouts[k].second < std::max<int32_t>(screenHeight - kScreenHeightReserve, 0);
        if (resizable)
            if (auto* item = findSizeItem(*select, 0))
                item->checked = layout == -1;
    }
    // Set for a plain button too, and after the items are updated; without settings the value is
    // 0.
    button->value = layout;
}

} // namespace window
