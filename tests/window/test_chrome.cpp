// The window's chrome on the branded layer: header buttons, A/B and undo, hints, the size menu,
// MIDI-learn mode with its overlay, the About dialog, and the events the window posts to itself.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/VersionInfo.h"
#include "framework/ControllerMapping.h"
#include "framework/PluginState.h"
#include "gui/Animation.h"
#include "gui/Button.h"
#include "gui/Image.h"
#include "gui/ImageLabel.h"
#include "gui/Light.h"
#include "gui/MultiLabel.h"
#include "gui/MemoryBitmap.h"
#include "gui/SelectButton.h"
#include "gui/Text.h"
#include "tests/gui/FakeClock.h"
#include "tests/window/KnobRow.h"
#include "window/MidiLearnController.h"
#include "window/VeltranePluginInterface.h"

using namespace framework;
using namespace window;

using gui::Point;
using GPI = GenericPluginInterface;

namespace {

// Set by a slow notice when it returns; outlives the window.
std::atomic<bool> noticeReturned{false};

// A product window in miniature: the header buttons and a few knobs, finished as the product's.
class ChromeWindow : public VeltranePluginInterface {
public:
    ChromeWindow(gui::UserInterface* ui, GenericPlugin* model, InterfaceListener* listener)
        : VeltranePluginInterface(ui, model, listener) {}

    // failOverlay is read when the overlay is built, so a test sets it before switching learn mode
    // on. The two artwork names exist nowhere, which makes the build fail; with the flag down the
    // product's own overlay is made.
    AbstractMidiLearnController* createMidiLearnController() override {
        if (failOverlay)
            return new MidiLearnController(*this, dialogButtonStyle, removeButtonStyle, "NoSuchBar.png",
                                           "NoSuchBubble.png");
        return VeltranePluginInterface::createMidiLearnController();
    }
    // Counts the calls without passing them to the base class, so the number shows how often the
    // window was asked to add its own state.
    void storeExtraState() override { ++extraStateStores; }
    // A notice that takes its time, as one from a busy host thread would.
    void pluginNotification(int32_t code, int32_t argument) override {
        // inNotice goes up before the sleep, so another thread can tell that the call is inside
        // the window. noticeReturned goes up after the sleep and before the forwarding; it lives
        // at file scope because it is read once the window is destroyed.
        if (slowNotice) {
            inNotice = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            noticeReturned = true;
        }
        VeltranePluginInterface::pluginNotification(code, argument);
    }

    // Records the index and then forwards it, so knobs and displays still follow the model. An
    // index of -1 stands for all parameters at once.
    void onParameterChanged(int32_t index) override {
        parameterCalls.push_back(index);
        VeltranePluginInterface::onParameterChanged(index);
    }
    void onStatesChanged() override { ++statesChanged; }
    void onDisplayLayoutChanged() override { ++layoutChanged; }

    bool failOverlay = false;
    int extraStateStores = 0;
    std::vector<int32_t> parameterCalls;
    int statesChanged = 0, layoutChanged = 0;
    // Atomic because the notice may run on a thread of the test's own while the UI thread sets or
    // polls these flags.
    std::atomic<bool> slowNotice{false}, inNotice{false};
};

// The platform services are given as plain functions, which cannot carry a fixture pointer, so
// what they record and return lives at file scope. SetUp clears it for each test.
std::vector<std::string> shellCalls;
void recordShell(const std::string& target) { shellCalls.push_back(target); }
std::string helpPath;
std::string fakeHelpPath() { return helpPath; }

// A fixed screen keeps the size menu independent of the machine running the tests. The size menu
// test expects 1200 x 740 to be refused on this screen, although both numbers are smaller, so
// fitting is more than a plain comparison of the two sizes.
bool screen1280x800(int32_t& w, int32_t& h) {
    w = 1280;
    h = 800;
    return true;
}

// Builds a complete window for each test and replaces what reaches outside it: folders, screen
// size, shell and clock. The raw pointers are only views. The window itself is held by the base
// fixture, and openChrome() refills the pointers each time it runs.
struct Chrome : windowtest::KnobFixture {
    ChromeWindow* chrome = nullptr;
    // Indexed by role rather than by position on screen. Roles the fixture does not create stay
    // null.
    gui::Button* buttons[GPI::kHeaderButtonCount] = {};
    gui::SelectButton* sizeButton = nullptr;
    // In band order, so knobs[i] is bound to gain(i) until a test deletes or rebinds one. The
    // overlay lists the same knobs in reverse.
    std::vector<gui::Knob*> knobs;
    std::filesystem::path folder;

    // Folders, probe, mapping and services are set before openChrome(), because a window may use
    // them as soon as it is built.
    void SetUp() override {
        // The test's name is part of the path, so tests running at the same time do not share a
        // folder or delete each other's files.
        folder = std::filesystem::temp_directory_path() /
                 ("orvella_chrome_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::create_directories(folder);
        GenericPlugin::setFolderOverrides(folder.string() + "/", "");
        GenericPlugin::setScreenSizeProbe(screen1280x800);
        // The mapping is shared by the whole process and outlives a window. An assignment left by
        // an earlier test would change the bubbles and break the checks for unassigned
        // controllers.
        GenericPlugin::getControllerMapping()->clearAll();
        GPI::setPlatformServices({recordShell, fakeHelpPath});
        shellCalls.clear();
        helpPath.clear();
        openChrome(850, 524);
    }
    // Undoes SetUp for the process-wide state, and also restores the two hint settings that single
    // tests change.
    void TearDown() override {
        // The window goes first, while the overrides and services it was built with are still in
        // place.
        close();
        GenericPlugin::getControllerMapping()->clearAll();
        GenericPlugin::setScreenSizeProbe(nullptr);
        GenericPlugin::setFolderOverrides("", "");
        GenericPlugin::getSharedSettings()->showInteractiveHelp = true;
        GenericPlugin::getSharedSettings()->showWelcomeHint = false;
        GPI::setPlatformServices({});
        // With an error code remove_all reports a failure there instead of throwing, so a file
        // that cannot be deleted does not fail the test.
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    // Callers that reopen run close() first. The new window then shares the model, the settings
    // and the controller mapping with the one before, which is what the reopening tests rely on.
    void openChrome(int width, int height) {
        ui = new windowtest::HeadlessUserInterface(width, height);
        chrome = new ChromeWindow(ui, &model, &host);
        window.reset(chrome);
        // Animations take their time from the fake clock, so a fade moves on only when a test
        // calls advance(). Set this before anything is animated.
        chrome->getAnimator()->clockFactory = [this] { return new guitest::FakeClock(*ui); };
        makeStyle();
        gui::Button::Style* style = &chrome->getDialogButtonStyle();
        // Nine buttons 60 pixels apart take x from 0 to 480, which leaves the size button at 540.
        // Each role is registered with the window, which gives the button its caption, menu or
        // click action.
        const int roles[] = {GPI::Undo, GPI::Redo, GPI::Compare, GPI::Copy, GPI::PresetName, GPI::Help,
                             GPI::MidiLearn, GPI::Midi, GPI::Options};
        int x = 0;
        for (int role : roles) {
            auto* b = chrome->layoutBuilder.createButton(x, 0, style);
            if (role == GPI::MidiLearn)
                b->toggles = true;
            chrome->registerHeaderButton(role, b);
            buttons[role] = b;
            x += 60;
        }
        // The button's value runs one behind the item index, since its minimum is -1 for the
        // custom size. Value 2, for example, is item 3, the 1000 x 616 layout. The order of the
        // texts below must therefore follow the order of the layouts.
        sizeButton = new gui::SelectButton(*ui, style);
        chrome->layoutBuilder.placeAnimated(sizeButton, x, 0);
        for (const char* name : {"Custom", "720 x 465", "850 x 524", "1000 x 616", "1200 x 740"})
            sizeButton->addItem(name);
        chrome->registerHeaderButton(GPI::InterfaceSize, sizeButton);
        buttons[GPI::InterfaceSize] = sizeButton;
        knobs.clear();
        for (int band = 0; band < 3; ++band) {
            // The knobs stand at x 100, 180 and 260, well below the header row, so a click at the
            // centre of one cannot hit a header button or another knob.
            gui::Knob* k = knobAt(100 + 80 * band, 200);
            chrome->attachControl(gain(band), k);
            chrome->registerControl(k);
            knobs.push_back(k);
        }
        // Comes after the header buttons because the hint label takes its place from the Help
        // button.
        chrome->createHelpHint();
        // Delivers what the start of the window posted, so a test begins with empty queues. The
        // calls made here are already in the window's counters.
        ui->drain();
    }
    // Only chrome is cleared. The button and knob pointers dangle from here until openChrome()
    // fills them again.
    void close() {
        WindowFixture::close();
        chrome = nullptr;
    }
    // Root coordinates, as the pointer calls on the root expect, whatever the control's parent is.
    Point centre(gui::Control& c) const {
        const Point o = c.getRootOffset();
        return Point(o.x + c.getWidth() / 2, o.y + c.getHeight() / 2);
    }
    // Moves the pointer there first, so the control is hovered before the press. The final drain
    // runs what the click posted, so the effects are complete on return; a test that needs the
    // state in between must send the pointer events itself.
    void click(Point at) {
        ui->root->onPointerMove(at, 0);
        ui->root->onButtonDown(gui::LeftButton, at, gui::ModLeftButton);
        ui->root->onButtonUp(gui::LeftButton, at, 0);
        ui->drain();
    }
    void click(gui::Control& c) { click(centre(c)); }
    // Steps the animator through the fake clock.
    void run(int ms) {
        // Small steps with a drain after each let an animation finish and its follow-up events run
        // within the same call. The time is rounded up to whole steps: run(25) advances 30 ms.
        for (int t = 0; t < ms; t += 10) {
            ui->advance(10);
            ui->drain();
        }
    }
    // Null when learn mode is off, since a dynamic_cast of a null pointer gives null.
    MidiLearnController* overlay() const { return dynamic_cast<MidiLearnController*>(chrome->getMidiLearnOverlay()); }
    int32_t position() const { return model.getUndoHistory()->getPosition(); }
};

// ---- header buttons

TEST_F(Chrome, CompareTwiceAddsTwoUndoStepsAndReturnsToTheState) {
    gain(0)->setValue(6.0f, 0);
    // Puts the 6.0 into the history, so the undo steps further down have this state to come back
    // to.
    chrome->addUndoStep();
    ui->drain();
    const int32_t start = position();
    EXPECT_EQ(buttons[GPI::Copy]->opacity.get(), 255);

    click(*buttons[GPI::Compare]);
    EXPECT_EQ(model.getCompareStates()->getCurrentSlot(), 1);
    // Slot 1 has not been written yet, so switching to it brings the default values. The knob must
    // follow the parameter without being touched.
    EXPECT_FLOAT_EQ(gain(0)->getValue(), gain(0)->getDefaultValue());
    EXPECT_EQ(knobs[0]->value.get(), knobs[0]->mapNormalizedToValue(gain(0)->toNormalized(gain(0)->getDefaultValue())));
    click(*buttons[GPI::Compare]);
    EXPECT_EQ(model.getCompareStates()->getCurrentSlot(), 0);
    EXPECT_FLOAT_EQ(gain(0)->getValue(), 6.0f);
    EXPECT_EQ(position(), start + 2);
    // The window's own state went into each slot it left.
    EXPECT_EQ(chrome->extraStateStores, 3);

    // Undo walks back through both steps; redo comes back.
    EXPECT_TRUE(buttons[GPI::Undo]->enabled.get());
    EXPECT_FALSE(buttons[GPI::Redo]->enabled.get());
    EXPECT_EQ(buttons[GPI::Redo]->opacity.get(), GPI::kDisabledOpacity);
    // The first undo takes back the second Compare and the second undo the first, which ends at
    // the start position with 6.0. One redo then repeats the first Compare and brings the default
    // again.
    click(*buttons[GPI::Undo]);
    click(*buttons[GPI::Undo]);
    EXPECT_EQ(position(), start);
    EXPECT_FLOAT_EQ(gain(0)->getValue(), 6.0f);
    EXPECT_TRUE(buttons[GPI::Redo]->enabled.get());
    click(*buttons[GPI::Redo]);
    EXPECT_FLOAT_EQ(gain(0)->getValue(), gain(0)->getDefaultValue());
}

TEST_F(Chrome, UndoWithNothingToUndoOnlyRefreshesTheButtons) {
    ASSERT_EQ(model.getUndoHistory()->undoCount, 0);
    EXPECT_FALSE(buttons[GPI::Undo]->enabled.get());
    EXPECT_EQ(buttons[GPI::Undo]->opacity.get(), GPI::kDisabledOpacity);
    // The button is disabled, so a click would not test the handler; it is called directly. The
    // argument is the button's own address, by which the handler finds the role.
    chrome->onHeaderButtonClicked(reinterpret_cast<NotifyEvent::Argument>(buttons[GPI::Undo]));
    EXPECT_EQ(position(), 0);
    EXPECT_EQ(model.getUndoHistory()->redoCount, 0);
}

TEST_F(Chrome, AnEditDimsThePresetName) {
    // A drag of a knob and a typed value: each marks the preset modified, and the notice the
    // host's change brings back dims the name.
    for (const char* how : {"drag", "typed"}) {
        gui::Text& caption = buttons[GPI::PresetName]->getCaption();
        // The previous pass left the preset modified and the name dimmed. Without this reset the
        // second way of editing would pass without doing anything.
        model.getCurrentPreset()->modified = false;
        chrome->refreshPresetLabel();
        ASSERT_EQ(caption.colour.get().a, 255) << how;
        const Point at = centre(*knobs[1]);
        ui->root->onPointerMove(at, 0);
        if (std::string(how) == "drag") {
            ui->root->onButtonDown(gui::LeftButton, at, gui::ModLeftButton);
            ui->advance(1000);
            ui->root->onPointerMove(at - Point(0, 40), gui::ModLeftButton);
            ui->root->onButtonUp(gui::LeftButton, at - Point(0, 40), 0);
        } else {
            chrome->getValueDisplay()->editItem(1);
            ASSERT_TRUE(chrome->getValueDisplay()->commitText("4"));
        }
        ui->drain();
        EXPECT_TRUE(model.getCurrentPreset()->modified.get()) << how;
        EXPECT_EQ(caption.colour.get().a, 160) << how;
        // Parks the pointer on an empty spot, so the next pass starts with no knob hovered.
        ui->root->onPointerMove(Point(5, 500), 0);
    }
}

TEST_F(Chrome, ButtonsOfFixedRoles) {
    EXPECT_EQ(buttons[GPI::Help]->getCaption().text.get(), "Help");
    EXPECT_EQ(buttons[GPI::Help]->popupMenu.get(), chrome->getHelpMenu());
    EXPECT_EQ(buttons[GPI::Midi]->popupMenu.get(), chrome->getMidiMenu());
    EXPECT_EQ(buttons[GPI::PresetName]->popupMenu.get(), chrome->getPresetMenu());
    EXPECT_EQ(buttons[GPI::Options]->getCaption().text.get(), "Options");
    click(*buttons[GPI::Options]);
    EXPECT_EQ(host.commands, std::vector<int32_t>{GPI::kOptionsCommand});
}

TEST_F(Chrome, ModifiedPresetNameIsDimmed) {
    gui::Text& caption = buttons[GPI::PresetName]->getCaption();
    model.getCurrentPreset()->modified = false;
    chrome->refreshPresetLabel();
    ASSERT_EQ(caption.colour.get().a, 255);
    model.getCurrentPreset()->modified = true;
    chrome->refreshPresetLabel();
    EXPECT_EQ(caption.colour.get().a, 160);
    EXPECT_EQ(caption.text.get(), model.getCurrentPreset()->name.get());
    // This time the label is not refreshed by hand: the notice from the model, delivered by the
    // drain, must bring the full colour back.
    model.getCurrentPreset()->modified = false;
    model.notifyListener(GenericPlugin::kPresetChanged, 0);
    ui->drain();
    EXPECT_EQ(caption.colour.get().a, 255);
}

// ---- window size

TEST_F(Chrome, SizeMenuOffersWhatFitsTheLargestScreen) {
    struct Case {
        int item;
        bool enabled;
    };
    // Item 0 is the custom size; items 1..4 the layouts 720, 850, 1000 and 1200 wide.
    for (const Case& c : {Case{1, true}, Case{2, true}, Case{3, true}, Case{4, false}}) {
        auto* item = dynamic_cast<gui::SelectButton::SelectMenuItem*>(sizeButton->getMenu().getItem(c.item));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->enabled.get(), c.enabled) << item->text.get();
    }
    EXPECT_EQ(sizeButton->minimum.get(), -1);
    EXPECT_EQ(sizeButton->value.get(), model.getSettings()->interfaceLayout.get());
}

TEST_F(Chrome, ChoosingALayoutResizesThroughTheHost) {
    // Setting the value and calling the handler stands in for a choice in the menu.
    sizeButton->value = 2;
    chrome->onHeaderButtonClicked(reinterpret_cast<NotifyEvent::Argument>(sizeButton));
    ASSERT_EQ(host.resizes.size(), 1u);
    EXPECT_EQ(host.resizes[0], std::make_pair(1000, 616));
    EXPECT_EQ(ui->root->getWidth(), 1000);
    EXPECT_EQ(ui->root->getHeight(), 616);
    EXPECT_EQ(model.getSettings()->interfaceLayout.get(), 2);
    EXPECT_EQ(sizeButton->value.get(), 2);
}

TEST_F(Chrome, HostThatCannotResizeGetsThePinnedMessageEvenWithHintsOff) {
    GenericPlugin::getSharedSettings()->showInteractiveHelp = false;
    // The fake host still records the request it refuses, so the test can tell a refusal from a
    // request that was not made.
    host.acceptResize = false;
    // From another thread the request travels as interface event -5.
    model.getSettings()->interfaceLayout.set(0);
    std::thread worker([&] { chrome->applyInterfaceSize(); });
    worker.join();
    // Off the UI thread the call only posts an event. The host is asked once the UI thread drains
    // its queue, and since it refuses, the root keeps its 850 pixels.
    EXPECT_TRUE(host.resizes.empty());
    ui->drain();
    ASSERT_EQ(host.resizes.size(), 1u);
    EXPECT_EQ(ui->root->getWidth(), 850);
    gui::ImageLabel* label = chrome->getHelpHintLabel();
    EXPECT_TRUE(label->visible.get());
    EXPECT_EQ(label->getText().text.get(), GPI::kCannotResizeHint);
    // At 240 the label takes clicks, which a pinned message needs to be dismissed; an ordinary
    // hint has 255 and lets them through.
    EXPECT_EQ(label->hitThreshold.get(), 240);
    // While the message is pinned, hover hints are held back so they cannot replace it. The click
    // that dismisses it turns them on again.
    EXPECT_FALSE(ui->getHintsEnabled());
    click(*label);
    EXPECT_FALSE(label->visible.get());
    EXPECT_TRUE(ui->getHintsEnabled());
}

TEST_F(Chrome, RootResizeStoresTheCustomSize) {
    // 900 x 560 matches none of the layouts, so the stored layout becomes -1 and the size is kept
    // as the custom one.
    ui->root->setSize(900, 560);
    EXPECT_EQ(model.getSettings()->interfaceLayout.get(), -1);
    EXPECT_EQ(model.getInterfaceWidth(), 900);
    EXPECT_EQ(model.getInterfaceHeight(), 560);
    auto* custom = dynamic_cast<gui::SelectButton::SelectMenuItem*>(sizeButton->getMenu().getItem(0));
    EXPECT_TRUE(custom->checked.get());
    // Below the model's minimum the root is brought back to it.
    ui->root->setSize(10, 10);
    EXPECT_EQ(ui->root->getWidth(), model.getInterfaceWidth());
    EXPECT_GT(ui->root->getWidth(), 10);
}

// ---- hints

TEST_F(Chrome, HintAppearsAfterItsDelay) {
    knobs[0]->hint = std::string("Gain of band 1");
    ui->root->onPointerMove(centre(*knobs[0]), 0);
    gui::ImageLabel* label = chrome->getHelpHintLabel();
    // One millisecond short of the delay and then exactly on it: this pins down the moment the
    // hint appears.
    ui->advance(gui::UserInterface::kHintDelayMs - 1);
    EXPECT_FALSE(label->visible.get());
    ui->advance(1);
    EXPECT_TRUE(label->visible.get());
    EXPECT_EQ(label->getText().text.get(), "Gain of band 1");
    // Not pinned: clicks pass through, and leaving the control hides it.
    EXPECT_EQ(label->hitThreshold.get(), 255);
    ui->root->onPointerMove(Point(5, 500), 0);
    EXPECT_FALSE(label->visible.get());

    // With interactive help off the same hover shows nothing, even after twice the delay.
    GenericPlugin::getSharedSettings()->showInteractiveHelp = false;
    ui->root->onPointerMove(centre(*knobs[0]), 0);
    ui->advance(2 * gui::UserInterface::kHintDelayMs);
    EXPECT_FALSE(label->visible.get());
}

TEST_F(Chrome, HelpHintSitsUnderTheHelpButton) {
    gui::ImageLabel* label = chrome->getHelpHintLabel();
    gui::Button& help = *buttons[GPI::Help];
    // The label's right edge lies 10 pixels left of the middle of the Help button. Help is the
    // sixth button, so it starts at x 300; if it were 50 wide, the edge would be at 300 + 25 - 10
    // = 315.
    EXPECT_EQ(label->getPosition().right, help.getRootOffset().x + help.getWidth() / 2 - 10);
    EXPECT_EQ(label->getPosition().top, 3);
    EXPECT_EQ(label->margins.get(), gui::Rect(15, 10, 35, 15));
}

TEST_F(Chrome, WelcomeHintOncePerNewVersion) {
    // The welcome flag is consumed while a window starts, so the one SetUp opened has to be
    // replaced after the flag is raised.
    close();
    GenericPlugin::getSharedSettings()->showWelcomeHint = true;
    openChrome(850, 524);
    // The flag is already down before the hint becomes visible. The setting is shared, so the next
    // window opened below has nothing left to show.
    EXPECT_FALSE(GenericPlugin::getSharedSettings()->showWelcomeHint.get());
    gui::ImageLabel* label = chrome->getHelpHintLabel();
    EXPECT_FALSE(label->visible.get());
    ui->advance(gui::UserInterface::kHintDelayMs);
    EXPECT_TRUE(label->visible.get());
    EXPECT_EQ(label->getText().text.get(), GPI::kWelcomeHint);
    EXPECT_EQ(label->hitThreshold.get(), 240);
    // Pinned: hovering a control with a hint leaves it alone.
    knobs[0]->hint = std::string("Gain");
    ui->root->onPointerMove(centre(*knobs[0]), 0);
    ui->advance(2 * gui::UserInterface::kHintDelayMs);
    EXPECT_EQ(label->getText().text.get(), GPI::kWelcomeHint);

    close();
    openChrome(850, 524);
    ui->advance(2 * gui::UserInterface::kHintDelayMs);
    EXPECT_FALSE(chrome->getHelpHintLabel()->visible.get());
}

// ---- MIDI learn

TEST_F(Chrome, LearnsTheControllerTheProcessorReports) {
    click(*buttons[GPI::MidiLearn]);
    ASSERT_TRUE(chrome->midiLearnActive.get());
    MidiLearnController* o = overlay();
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->getBarText(), MidiLearnController::kDefaultIdleText);
    // The learnable controls, last parameter first; then the two header buttons above the overlay.
    ASSERT_EQ(o->getLearnControls().size(), 3u);
    EXPECT_EQ(o->getLearnControls()[0], knobs[2]);
    // Three knobs and two header buttons. The buttons sit above the overlay so that they still
    // take clicks while it covers the window.
    ASSERT_EQ(o->getControls().size(), 5u);
    EXPECT_EQ(o->getControls()[3], buttons[GPI::MidiLearn]);
    // Time enough for the fade-in to reach full opacity.
    run(200);
    EXPECT_EQ(o->opacity.get(), 255);

    // The overlay takes the press: the knob gets no gesture, it is selected.
    click(*knobs[1]);
    EXPECT_EQ(host.gestures(gain(1)->getIndex()), "");
    // The list holds knobs 2, 1 and 0, so the middle knob keeps index 1.
    EXPECT_EQ(o->getSelectedIndex(), 1);
    EXPECT_EQ(chrome->getLastTouchedParameter(), gain(1)->getIndex());
    EXPECT_EQ(o->getBarText(), MidiLearnController::kDefaultPromptText + gain(1)->getDisplayName());
    // A dash marks a selected control without a controller. An unselected one has an empty marker
    // instead.
    EXPECT_EQ(o->getMarkerText(1), "-");
    EXPECT_FALSE(o->getRemoveButton().visible.get());

    // The argument is the controller number. It is assigned to the last touched parameter, here
    // the one selected by the click, and the map entry then holds that parameter's index.
    model.notifyListener(GenericPlugin::kProcessorEvent, 7);
    ui->drain();
    EXPECT_EQ(GenericPlugin::getControllerMapping()->getEntry(7), uint32_t(gain(1)->getIndex()));
    EXPECT_EQ(o->getShownController(), 7);
    EXPECT_EQ(o->getMarkerText(1), "7");
    // The map changed: it was saved.
    EXPECT_TRUE(std::filesystem::exists(folder / std::string(ControllerMapping::kFileName)));

    // Drawn: the bubble with the remove button beside it.
    gui::MemoryBitmap frame;
    // The frame is painted before the click, which relies on the remove button being visible.
    ui->root->paintInto(frame);
    EXPECT_TRUE(o->getRemoveButton().visible.get());
    click(o->getRemoveButton());
    EXPECT_EQ(GenericPlugin::getControllerMapping()->getEntry(7), ControllerMapping::kUnassigned);
    ui->drain();
    EXPECT_EQ(o->getMarkerText(1), "-");

    // Empty overlay area deselects.
    click(Point(700, 450));
    EXPECT_EQ(o->getSelectedIndex(), -1);
    EXPECT_EQ(chrome->getLastTouchedParameter(), -1);
    EXPECT_EQ(o->getBarText(), MidiLearnController::kDefaultIdleText);
}

TEST_F(Chrome, ControlsDeletedWhileLearningLeaveTheOverlay) {
    click(*buttons[GPI::MidiLearn]);
    MidiLearnController* o = overlay();
    ASSERT_NE(o, nullptr);
    run(200);
    // Learn controls run last parameter first: knobs 2, 1, 0.
    click(*knobs[0]);
    ASSERT_EQ(o->getSelectedIndex(), 2);
    // An unselected control goes: the selection moves with its control.
    delete knobs[1];
    knobs.erase(knobs.begin() + 1);
    // The list was knobs 2, 1, 0 and is now 2, 0, so the selected knob moves from index 2 to 1.
    // The test's own vector drops the deleted pointer as well, which shifts the indices used
    // below.
    ASSERT_EQ(o->getLearnControls().size(), 2u);
    EXPECT_EQ(o->getControls().size(), 4u);
    EXPECT_EQ(o->getSelectedIndex(), 1);
    EXPECT_EQ(o->getLearnControls()[1], knobs[0]);
    EXPECT_EQ(chrome->getLastTouchedParameter(), gain(0)->getIndex());
    // Painting after each deletion shows that the overlay draws without reaching for the control
    // that has gone.
    gui::MemoryBitmap frame;
    ui->root->paintInto(frame);
    // The selected control goes: back to the idle prompt, nothing to assign.
    delete knobs[0];
    knobs.erase(knobs.begin());
    ASSERT_EQ(o->getLearnControls().size(), 1u);
    EXPECT_EQ(o->getSelectedIndex(), -1);
    EXPECT_EQ(o->getBarText(), MidiLearnController::kDefaultIdleText);
    EXPECT_EQ(chrome->getLastTouchedParameter(), -1);
    // No parameter is selected, so controller 7 has nothing to be assigned to.
    model.notifyListener(GenericPlugin::kProcessorEvent, 7);
    ui->drain();
    EXPECT_EQ(GenericPlugin::getControllerMapping()->getEntry(7), ControllerMapping::kUnassigned);
    ui->root->paintInto(frame);
    // The last one still learns, and the overlay closes as ever.
    click(*knobs[0]);
    // After both erasures knobs[0] is the knob that started as the third, bound to gain(2).
    EXPECT_EQ(o->getSelectedIndex(), 0);
    EXPECT_EQ(chrome->getLastTouchedParameter(), gain(2)->getIndex());
    click(o->getCloseButton());
    EXPECT_FALSE(chrome->midiLearnActive.get());
    // Lets the overlay's fade-out run to its end with two of its controls already deleted.
    run(500);
}

TEST_F(Chrome, ProcessorEventsThatAssignNothing) {
    auto* light = new gui::Light(*ui, chrome->getLightStyle());
    light->parent = ui->root;
    chrome->setMidiLight(light);
    chrome->midiLearnActive = true;
    // A parameter is selected on purpose, so only the bad number can keep the events from
    // assigning anything.
    click(*knobs[0]);
    ASSERT_EQ(chrome->getLastTouchedParameter(), gain(0)->getIndex());
    // No controller, or a number outside 0..127 from the host's MIDI data.
    for (int32_t arg : {-1, 128, 100000, -5}) {
        // Switched off on every pass, so each event has to light it again: MIDI activity shows
        // even when the number is no use for learning.
        light->on = false;
        model.notifyListener(GenericPlugin::kProcessorEvent, arg);
        ui->drain();
        EXPECT_TRUE(light->on.get()) << arg;
        for (int32_t c = 0; c < ControllerMapping::kControllerCount; ++c)
            ASSERT_EQ(GenericPlugin::getControllerMapping()->getEntry(c), ControllerMapping::kUnassigned) << arg;
    }
    // The clock has not moved during the loop, so a single flash time is enough after the last
    // event.
    ui->advance(GPI::kMidiLightFlashMs);
    EXPECT_FALSE(light->on.get());
    // Outside MIDI-learn mode nothing is touched.
    chrome->midiLearnActive = false;
    model.notifyListener(GenericPlugin::kProcessorEvent, 7);
    ui->drain();
    EXPECT_EQ(GenericPlugin::getControllerMapping()->getEntry(7), ControllerMapping::kUnassigned);
}

TEST_F(Chrome, BubblesShowTheLowestControllerOfAParameter) {
    ControllerMapping& map = *GenericPlugin::getControllerMapping();
    map.setEntry(20, uint32_t(gain(0)->getIndex()));
    // Set after 20, so the bubble's 9 is chosen for being the lower number and not for having come
    // first.
    map.setEntry(9, uint32_t(gain(0)->getIndex()));
    chrome->midiLearnActive = true;
    MidiLearnController* o = overlay();
    // knobs[0] is the last learn control.
    EXPECT_EQ(o->getMarkerText(2), "9");
    EXPECT_EQ(o->getMarkerText(0), "");
    click(*knobs[0]);
    gui::MemoryBitmap frame;
    ui->root->paintInto(frame);
    // Takes away the controller shown, which is 9. The other assignment stays, and the bubble
    // moves on to 20.
    click(o->getRemoveButton());
    EXPECT_EQ(o->getMarkerText(2), "20");
}

TEST_F(Chrome, EditingWhileLearningRecordsTheParameter) {
    chrome->midiLearnActive = true;
    ui->drain();
    // A control edited by other means (the host's own path) while the overlay is open.
    knobs[2]->changeValue(0, 0);
    knobs[2]->changeValue(1, 100);
    knobs[2]->changeValue(2, 0);
    EXPECT_EQ(chrome->getLastTouchedParameter(), gain(2)->getIndex());
    // Re-binding while open renews the selection once, on the UI thread.
    click(*knobs[0]);
    // Bound away and straight back before the queue is drained. A renewal that was queued for the
    // first change must not leave gain(5) as the last touched parameter.
    chrome->attachControl(gain(5), knobs[0]);
    chrome->attachControl(gain(0), knobs[0]);
    EXPECT_EQ(chrome->getLastTouchedParameter(), gain(0)->getIndex());
    ui->drain();
    EXPECT_EQ(chrome->getLastTouchedParameter(), gain(0)->getIndex());
}

TEST_F(Chrome, CloseEndsMidiLearnAndTheOverlayFadesAway) {
    click(*buttons[GPI::MidiLearn]);
    MidiLearnController* o = overlay();
    ASSERT_NE(o, nullptr);
    int changes = 0;
    struct Counter {
        int* n;
        void count(NotifyEvent::Argument) { ++*n; }
    } counter{&changes};
    chrome->midiLearnChanged.addListener(&counter, &Counter::count);
    run(200);
    click(o->getCloseButton());
    EXPECT_FALSE(chrome->midiLearnActive.get());
    EXPECT_FALSE(buttons[GPI::MidiLearn]->on.get());
    EXPECT_EQ(chrome->getMidiLearnOverlay(), nullptr);
    // The listener was added after learn mode had started, so this is the single change of closing
    // it.
    EXPECT_EQ(changes, 1);
    // The window has let go of the overlay, but the fading control still counts as a component. It
    // is deleted when the fade ends, hence the lower count after 500 ms.
    const size_t before = ui->getComponentCount();
    run(500);
    EXPECT_LT(ui->getComponentCount(), before);
    for (gui::Control* c : ui->root->getChildren())
        EXPECT_EQ(dynamic_cast<MidiLearnController*>(c), nullptr);
    // The counter is a local object, so it must be unhooked before it goes out of scope; the
    // window lives on until TearDown.
    chrome->midiLearnChanged.removeListener(&counter, &Counter::count);
}

TEST_F(Chrome, LearningHidesAPinnedHint) {
    chrome->showHint("pinned", GPI::HintForce | GPI::HintPin);
    ASSERT_TRUE(chrome->getHelpHintLabel()->visible.get());
    chrome->midiLearnActive = true;
    EXPECT_FALSE(chrome->getHelpHintLabel()->visible.get());
    // While learning, even a forced hint is refused.
    chrome->showHint("another", GPI::HintForce);
    EXPECT_FALSE(chrome->getHelpHintLabel()->visible.get());
}

TEST_F(Chrome, MissingOverlayArtworkLeavesLearnModeOff) {
    chrome->failOverlay = true;
    click(*buttons[GPI::MidiLearn]);
    EXPECT_FALSE(chrome->midiLearnActive.get());
    EXPECT_EQ(chrome->getMidiLearnOverlay(), nullptr);
    // The click had already switched the toggle on, so a failed start must also bring the button
    // back to off.
    EXPECT_FALSE(buttons[GPI::MidiLearn]->on.get());
}

TEST_F(Chrome, NarrowWindowsGetTheShortPrompt) {
    // The two widths stand on either side of the limit: 699 gets the short prompt and 700 the full
    // one.
    for (int width : {699, 700}) {
        close();
        openChrome(width, 524);
        chrome->midiLearnActive = true;
        const std::string expected = width < 700 ? VeltranePluginInterface::kShortMidiLearnPrompt
                                                 : MidiLearnController::kDefaultPromptText;
        EXPECT_EQ(overlay()->promptText.get(), expected) << width;
        EXPECT_EQ(overlay()->closeButtonInset.get(), Point(7, 7));
        chrome->midiLearnActive = false;
    }
}

// ---- About dialog

TEST_F(Chrome, AboutDialogClosesOnAClick) {
    // Returns null once the dialog has been deleted, so the same search proves both that it opened
    // and that it closed.
    auto findAbout = [this]() -> AboutDialog* {
        for (gui::Control* c : ui->root->getChildren())
            if (auto* d = dynamic_cast<AboutDialog*>(c))
                return d;
        return nullptr;
    };
    chrome->showAboutDialog();
    AboutDialog* about = findAbout();
    ASSERT_NE(about, nullptr);
    gui::Image& frame = about->getFrameImage();
    EXPECT_EQ(about->getWidth(), 850);
    EXPECT_EQ(frame.getPosition().left, 850 / 2 - frame.getWidth() / 2);
    // A second one while it is open is refused.
    chrome->showAboutDialog();
    int count = 0;
    for (gui::Control* c : ui->root->getChildren())
        count += dynamic_cast<AboutDialog*>(c) != nullptr;
    EXPECT_EQ(count, 1);

    // The window grows: the dialog follows, the frame keeps its size and stays centred.
    const gui::Rect framePlace = frame.getPosition();
    ui->root->setSize(1000, 616);
    EXPECT_EQ(about->getWidth(), 1000);
    EXPECT_EQ(about->getHeight(), 616);
    // Staying centred means moving by half the growth: (1000 - 850) / 2 = 75 across and (616 -
    // 524) / 2 = 46 down.
    EXPECT_EQ(frame.getPosition().left, framePlace.left + 75);
    EXPECT_EQ(frame.getPosition().top, framePlace.top + 46);
    EXPECT_EQ(frame.getWidth(), framePlace.width());

    // The rest of the window is covered.
    click(*knobs[0]);
    // The dialog covers the whole window, so the press reaches no knob. It lands outside the frame
    // and does not ask the dialog to close either.
    EXPECT_EQ(host.gestures(gain(0)->getIndex()), "");
    EXPECT_EQ(chrome->getPendingDialog(), nullptr);

    // A label lets the click through to the frame; the last one is the credit line.
    ASSERT_FALSE(frame.getChildren().empty());
    // The cast to a reference throws if the last child is not a label, which fails the test at
    // this point.
    auto& label = dynamic_cast<gui::Label&>(*frame.getChildren().back());
    // The default credit is expected both when there is no version info and when its credit text
    // is empty.
    const VersionInfo* info = GenericPlugin::getVersionInfo();
    EXPECT_EQ(label.getText(0).text.get(), info && !info->getCreditText().empty() ? info->getCreditText()
                                                                                 : AboutDialog::kDefaultCredit);
    EXPECT_EQ(label.hitThreshold.get(), 255);
    // Sent by hand because click() drains the queue. The dialog is only marked as pending during
    // its own click and is deleted later by the event, and the check for the pending state needs
    // the moment in between.
    const Point at = label.getRootOffset() + Point(1, 1);
    ui->root->onPointerMove(at, 0);
    ui->root->onButtonDown(gui::LeftButton, at, gui::ModLeftButton);
    ui->root->onButtonUp(gui::LeftButton, at, 0);
    EXPECT_EQ(chrome->getPendingDialog(), about);
    ui->drain();
    EXPECT_EQ(findAbout(), nullptr);
    EXPECT_EQ(chrome->getPendingDialog(), nullptr);
}

// ---- events the window posts to itself

TEST_F(Chrome, WebPagesOpenOnlyAsWebAddresses) {
    // Opening is posted, not done at once: the shell is called when the queue is drained.
    chrome->openUrl(chrome->getUrl(1));
    EXPECT_TRUE(shellCalls.empty());
    ui->drain();
    ASSERT_EQ(shellCalls.size(), 1u);
    EXPECT_EQ(shellCalls[0], chrome->getUrl(1));
    EXPECT_EQ(chrome->getUrl(2), "");
    // A program path, a file address, an empty text and a web address with a space in it. The
    // count stays at the one call made before the loop.
    for (const char* bad : {"C:\\Windows\\System32\\calc.exe", "file:///etc/passwd", "", "https://a b"}) {
        chrome->openUrl(bad);
        ui->drain();
    }
    EXPECT_EQ(shellCalls.size(), 1u);
}

TEST_F(Chrome, HelpFileOpensOnlyAnExistingDocument) {
    const std::filesystem::path manual = folder / "Manual.pdf";
    const std::filesystem::path program = folder / "Manual.exe";
    for (const auto& p : {manual, program})
        std::ofstream(p) << "x";
    struct Case {
        std::string path;
        bool opens;
    };
    // Both files exist and have the same content, so the program is refused for its kind, while
    // the missing one has the right ending and is refused for its absence.
    for (const Case& c : {Case{"", false}, Case{(folder / "Missing.pdf").string(), false},
                          Case{program.string(), false}, Case{manual.string(), true}}) {
        shellCalls.clear();
        // fakeHelpPath() returns this when the window asks, so each pass changes the path without
        // reopening the window.
        helpPath = c.path;
        chrome->openHelpFile();
        ui->drain();
        EXPECT_EQ(shellCalls.size(), c.opens ? 1u : 0u) << c.path;
    }
}

TEST_F(Chrome, PostedUndoStepAndIgnoredCodes) {
    const int32_t start = position();
    ui->pushEvent(GPI::kAddUndoStepEvent, 0);
    ui->drain();
    EXPECT_EQ(position(), start + 1);
    EXPECT_TRUE(buttons[GPI::Undo]->enabled.get());
    // Handed straight to the handler, past the queue. Codes it does not know must leave the
    // history as it is.
    for (int32_t code : {0, 1, 5, -7, -1024, -1031})
        chrome->onInterfaceEvent(code, 3);
    EXPECT_EQ(position(), start + 1);
}

TEST_F(Chrome, NoticesTakeTheirQueues) {
    // Drops the calls recorded while the window started, so the comparison below sees only this
    // test's notice.
    chrome->parameterCalls.clear();
    model.notifyListener(GenericPlugin::kParametersChanged, 4);
    model.notifyListener(GenericPlugin::kStateRestored, 0);
    // The parameter notice waits in the queue the render thread drains too.
    ui->drainQueue(ui->getParameterQueue());
    EXPECT_EQ(chrome->parameterCalls, std::vector<int32_t>{4});
    EXPECT_EQ(chrome->statesChanged, 1); // from the window's start
    ui->drainQueue(ui->getEventQueue());
    EXPECT_EQ(chrome->statesChanged, 2);
    model.notifyListener(GenericPlugin::kDisplayLayoutChanged, 0);
    ui->drain();
    EXPECT_EQ(chrome->layoutChanged, 2);

    // All parameters: one call with the feature, one per parameter without it.
    for (bool all : {true, false}) {
        // The features are read when the notice is handled, so they can be changed on an open
        // window. Without the feature, -1 is spread over calls with the single indices.
        chrome->features = all ? std::uint32_t(GPI::FeatureRefreshAll) : 0u;
        chrome->parameterCalls.clear();
        model.notifyListener(GenericPlugin::kParametersChanged, -1);
        ui->drain();
        if (all)
            EXPECT_EQ(chrome->parameterCalls, std::vector<int32_t>{-1});
        else
            EXPECT_EQ(int32_t(chrome->parameterCalls.size()), model.getParameterCount());
    }
}

// ---- lifetime

TEST_F(Chrome, DestroyedWithWorkPending) {
    chrome->midiLearnActive = true;
    chrome->showAboutDialog();
    // closeDialog() only marks the dialog and posts its deletion, so the list of children does not
    // change during this walk.
    for (gui::Control* c : ui->root->getChildren())
        if (auto* d = dynamic_cast<AboutDialog*>(c))
            chrome->closeDialog(d);
    knobs[0]->hint = std::string("Gain");
    // Starts the hint's delay, one more piece of work left unfinished when the window goes.
    ui->root->onPointerMove(centre(*knobs[0]), 0);
    ui->pushEvent(GPI::kAddUndoStepEvent, 0);
    ui->pushEvent(GPI::kApplyInterfaceSizeEvent, 0);
    model.notifyListener(GenericPlugin::kParametersChanged, -1);
    chrome->midiLearnActive = false; // the overlay is fading out
    // Far too short for the fade or the hint delay to finish.
    ui->advance(20);
    // Held by the test so the timers can still be counted after the window and its interface have
    // gone.
    const auto schedule = ui->getSchedule();
    // Makes sure something is really running; otherwise the empty timer list after close() would
    // prove nothing.
    bool started = false;
    for (const guitest::FakeTimer* t : schedule->timers)
        started = started || t->isStarted();
    EXPECT_TRUE(started);
    close();
    // Every timer is gone with the window, the animator's included.
    EXPECT_TRUE(schedule->timers.empty());
    EXPECT_EQ(model.getListener(), nullptr);
    // Notices after the window went reach nobody.
    model.notifyListener(GenericPlugin::kParametersChanged, -1);
    model.notifyListener(GenericPlugin::kProcessorEvent, 7);
}

TEST_F(Chrome, DestructionWaitsForARunningNotice) {
    // The flag is at file scope and would keep its value from an earlier run in the same process.
    noticeReturned = false;
    chrome->slowNotice = true;
    ChromeWindow* w = chrome;
    std::thread host([&] { model.notifyListener(GenericPlugin::kProcessorEvent, 1); });
    // Closing before the notice had entered the window would not test the wait at all, so the test
    // holds here until it is inside.
    while (!w->inNotice.load())
        std::this_thread::yield();
    // The notice is still inside the window: the destructor must wait for it.
    close();
    // A destructor that did not wait would finish well within the notice's 150 ms sleep, and the
    // flag would still be down.
    EXPECT_TRUE(noticeReturned.load());
    // The thread may still be on its way out of notifyListener() when the window has gone; after
    // the join the model must count no running notices.
    host.join();
    EXPECT_EQ(model.getNotificationCount(), 0);
}

TEST_F(Chrome, HundredOpenCloseCycles) {
    for (int i = 0; i < 100; ++i) {
        // Taken from the window about to be closed, since the next one gets its own interface and
        // schedule.
        const auto schedule = ui->getSchedule();
        close();
        ASSERT_TRUE(schedule->timers.empty()) << i;
        openChrome(850, 524);
        // Learn mode is on in every second cycle and the About dialog opens in every third, so the
        // windows close in four combinations, with both open when i is a multiple of 6.
        chrome->midiLearnActive = (i % 2) == 0;
        if (i % 3 == 0)
            chrome->showAboutDialog();
        // Notices come from another thread and so wait in the queue. The join keeps the thread
        // from outliving this pass, whose window is closed at the start of the next.
        std::thread notifier([&] {
            for (int k = 0; k < 20; ++k)
                model.notifyListener(GenericPlugin::kParametersChanged, k % 5);
        });
        notifier.join();
        // Lets timers and animations start without finishing, so the next close() meets a window
        // at work.
        ui->advance(30);
    }
    close();
    EXPECT_EQ(model.getListener(), nullptr);
    EXPECT_EQ(model.getNotificationCount(), 0);
}

} // namespace
