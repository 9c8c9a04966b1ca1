// Component presets (the analyser settings, ".analyzer" files in their own folder) through the
// window's handler, and the A/B compare button.
#include "tests/window/PresetFixture.h"

#include "gui/MemoryBitmap.h"
#include "gui/Text.h"
#include "tests/gui/ControlFixture.h"
#include "window/ABButton.h"
#include "window/ComponentPresetHandler.h"

using namespace framework;
using namespace equaliser;
using namespace window;

namespace windowtest {
namespace {

using product_test::readWhole;

// Fixture for the tests below. Its accessors reach the analyser component at index 0 from two
// sides: the handler through the window, the preset folder and parameters through the model.
struct ComponentPresetTest : PresetWindowFixture {
    // Uses EXPECT because a fatal ASSERT cannot stand in a function that returns a value.
    ComponentPresetHandler& handler() const {
        ComponentPresetHandler* h = window->getComponentPresetHandler(OrvellaPlugin::kAnalyzerComponent, 0);
        EXPECT_NE(h, nullptr);
        return *h;
    }
    PresetManager& folder() const { return *model.getPresetManager(OrvellaPlugin::kAnalyzerComponent); }
    ParameterCollection& collection() const {
        return *model.getComponentCollection(OrvellaPlugin::kAnalyzerComponent, 0);
    }
    const ParameterList& analyser() const { return collection().getParameters(); }
    std::vector<float> analyserValues() const {
        std::vector<float> v;
        analyser().getValues(v);
        return v;
    }
    // Every analyser parameter one step away from where it is.
    void moveAnalyser() {
        // Goes to an end of the range: to the maximum, or to the minimum if already there. So a
        // parameter whose two ends differ changes wherever it stood.
        for (int32_t i = 0; i < analyser().size(); ++i) {
            AbstractPluginParameter* p = analyser().get(i);
            p->setValue(p->getValue() == p->getMaximum() ? p->getMinimum() : p->getMaximum(), 0);
        }
    }
    // Adds no separator, so the folder path must already end in one.
    std::string componentFile(const std::string& name) const { return folder().getPath() + name; }
    // The same folder spelled out from the fixture's root, so files can be planted and checked
    // without asking the preset manager.
    std::filesystem::path componentPath(const std::string& name) const {
        return file("AppData/Component Presets/Analyzer/" + name);
    }
};

TEST_F(ComponentPresetTest, MenuListsTheFolderAfterReadingItAgain) {
    ASSERT_EQ(folder().getFileExtension(), ".analyzer");
    // Only index 0 has a handler; asking for a second analyser gives null.
    ASSERT_EQ(window->getComponentPresetHandler(OrvellaPlugin::kAnalyzerComponent, 1), nullptr);
    open(handler().getMenu());
    using V = std::vector<std::string>;
    EXPECT_EQ(texts(*handler().getMenu()), (V{"(No Presets)", "-", "Save As..."}));

    // A file put there meanwhile shows at the next opening; other extensions do not.
    ASSERT_TRUE(collection().savePresetFile(componentFile("Wide.analyzer"), handler().presetVersion, -1, 0));
    writeBytes(componentPath("Note.txt"), "x");
    open(handler().getMenu());
    EXPECT_EQ(texts(*handler().getMenu()), (V{"Wide", "-", "Save As..."}));
    // The preset was written through the collection, not chosen or saved through the handler, so
    // it is not marked as current.
    EXPECT_FALSE(handler().getMenu()->getItem(0)->checked.get());
}

TEST_F(ComponentPresetTest, SaveAsThenLoadRoundTripsAndOverwritesWhole) {
    // A longer file of that name already there: nothing of it may stay behind.
    const std::filesystem::path target = componentPath("Mine.analyzer");
    // The filler has to be longer than a real preset. If saving only overwrote the front, the size
    // check would fail and the search for the filler byte would find the tail.
    writeBytes(target, std::string(4096, '\xee'));
    const std::vector<float> saved = analyserValues();
    // Queued before the call, because saveAs asks for the path while it runs.
    ui->dialogAnswers = {componentFile("Mine.analyzer")};
    handler().saveAs();
    ASSERT_EQ(ui->dialogs.size(), 1u);
    EXPECT_EQ(ui->dialogs[0].kind, "save");
    EXPECT_EQ(ui->dialogs[0].filter, "Veltrane Component Presets (*.analyzer)|*.analyzer|All Files (*.*)|*.*");
    EXPECT_EQ(ui->dialogs[0].defaultExtension, "analyzer");
    EXPECT_EQ(ui->dialogs[0].initialFolder, folder().getPath());
    EXPECT_TRUE(ui->messages.empty());
    // Header (tag, version), count, one float per parameter.
    EXPECT_EQ(std::filesystem::file_size(target), uintmax_t(12 + 4 * analyser().size()));
    EXPECT_EQ(readWhole(target).find('\xee'), std::string::npos);

    // Moves the values away first, otherwise a load that did nothing would pass.
    moveAnalyser();
    ASSERT_NE(analyserValues(), saved);
    // Taken after the move, so the difference below comes from the load alone.
    const int32_t undo = history().undoCount;
    open(handler().getMenu());
    choose(find(*handler().getMenu(), "Mine"));
    EXPECT_TRUE(ui->messages.empty());
    EXPECT_EQ(analyserValues(), saved);
    // The load is one undo step however many parameters it changes.
    EXPECT_EQ(history().undoCount, undo + 1);
}

TEST_F(ComponentPresetTest, FailuresSaySoAndChangeNothing) {
    // A damaged file: the load message, no value and no undo step changed.
    writeBytes(componentPath("Broken.analyzer"), "VTAB\x01");
    const std::vector<float> before = analyserValues();
    const int32_t undo = history().undoCount;
    open(handler().getMenu());
    // The damaged file is still offered in the menu: its contents are judged only when it is
    // chosen.
    choose(find(*handler().getMenu(), "Broken"));
    EXPECT_EQ(ui->messages, std::vector<std::string>{GenericPluginInterface::kPresetLoadError});
    EXPECT_EQ(analyserValues(), before);
    EXPECT_EQ(history().undoCount, undo);

    // A folder that does not exist: the save message with the path; a cancel still rescans.
    ui->messages.clear();
    const std::string nowhere = at("Nowhere/x.analyzer");
    // One answer is used up per saveAs: the first call gets the bad path, the second, further
    // down, the other.
    ui->dialogAnswers = {nowhere, ""};
    handler().saveAs();
    EXPECT_EQ(ui->messages, std::vector<std::string>{GenericPluginInterface::kPresetSaveError + nowhere});
    EXPECT_EQ(ui->messageButtons.back(), 1);
    // Written after the first saveAs and with no menu opened since, so only the second saveAs can
    // bring it into the list. Damaged contents do not matter for listing.
    writeBytes(componentPath("Later.analyzer"), readWhole(componentPath("Broken.analyzer")));
    handler().saveAs();
    bool listed = false;
    for (const auto& p : folder().getPresetList()) listed |= p->getName() == "Later";
    EXPECT_TRUE(listed);
}

TEST_F(ComponentPresetTest, ABButtonMarksTheCurrentSlot) {
    ABButton button(*ui);
    button.setBounds(0, 0, 60, 20);
    gui::Text& caption = button.getCaption();
    // The current slot's part keeps this alpha of 200; the other part's is scaled down from it.
    caption.colour = gui::Color(200, 210, 220, 200);
    EXPECT_EQ(caption.text.get(), "A/B");
    gui::MemoryBitmap target;
    struct Case {
        // The slash goes with the current slot: "A/" and "B" for slot 0, "A" and "/B" for slot 1.
        int slot;
        const char* first;
        const char* second;
        uint8_t firstAlpha, secondAlpha;
    } cases[] = {
        // 200 x 90 / 255 = 70.6 -> 71.
        {0, "A/", "B", 200, 71},
        {1, "A", "/B", 71, 200},
    };
    for (const Case& c : cases) {
        button.shownSlot = c.slot;
        // Painting comes before the reads, as the caption is split while it is drawn.
        guitest::paintAlone(button, target);
        EXPECT_EQ(button.getFirstPart().text.get(), c.first) << c.slot;
        EXPECT_EQ(button.getSecondPart().text.get(), c.second) << c.slot;
        EXPECT_EQ(button.getFirstPart().colour.get(), gui::Color(200, 210, 220, c.firstAlpha)) << c.slot;
        EXPECT_EQ(button.getSecondPart().colour.get(), gui::Color(200, 210, 220, c.secondAlpha)) << c.slot;
    }
    // Disabled, the caption is drawn in one piece: the parts stay as they were.
    button.enabled = false;
    // The loop ended on slot 1, leaving "A" as the first part. Splitting again for slot 0 would
    // make it "A/", so an unchanged "A" shows that no split took place.
    button.shownSlot = 0;
    guitest::paintAlone(button, target);
    EXPECT_EQ(button.getFirstPart().text.get(), "A");
}

TEST_F(ComponentPresetTest, ABButtonCaptionFollowsTheCompareSlot) {
    auto* button = new ABButton(*ui);
    button->parent = ui->getRootControl();
    // Registering under Compare ties the button's click to the window's compare action and lets
    // the window set shownSlot.
    window->registerHeaderButton(GenericPluginInterface::Compare, button);
    const float original = gain()->getValue();
    gain()->setValue(original + 3.0f, 0);
    window->addUndoStep();
    // Read back instead of assuming original + 3, so a value the parameter limits or rounds still
    // compares equal later.
    const float edited = gain()->getValue();
    // Counted after the edit's own step, leaving just the two clicks to account for the + 2 below.
    const int32_t undo = history().undoCount;

    button->clicked.notify(reinterpret_cast<NotifyEvent::Argument>(button));
    // Runs the queued work before the results are checked.
    ui->drain();
    // The first click goes to slot 1, which still holds the value from before the edit; the second
    // returns to slot 0 and the edited one.
    EXPECT_EQ(button->shownSlot.get(), 1);
    EXPECT_FLOAT_EQ(gain()->getValue(), original);
    button->clicked.notify(reinterpret_cast<NotifyEvent::Argument>(button));
    ui->drain();
    EXPECT_EQ(button->shownSlot.get(), 0);
    EXPECT_EQ(history().undoCount, undo + 2);
    EXPECT_FLOAT_EQ(gain()->getValue(), edited);
}

} // namespace
} // namespace windowtest
