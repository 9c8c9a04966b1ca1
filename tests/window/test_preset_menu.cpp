// The preset menu built from a folder tree: order, check marks along the current preset's path,
// the fixed items after the tree, and choosing a preset.
#include "tests/window/PresetFixture.h"

#include "window/PresetMenuItem.h"

using namespace framework;
using namespace window;

namespace windowtest {
namespace {

// Every checked item of the menu tree, as "Folder/Sub/Item".
void collectChecked(const gui::Menu& menu, const std::string& prefix, std::vector<std::string>& out) {
    for (int i = 0; i < menu.getItemCount(); ++i) {
        gui::MenuItem* item = menu.getItem(i);
        const std::string name = prefix + item->text.get();
        if (item->checked.get()) out.push_back(name);
        collectChecked(*item, name + "/", out);
    }
}

struct PresetMenuTest : PresetWindowFixture {
    // Bass, Bass2 (holding Deep), Drums\Kick (holding Hard), Empty, and two root presets.
    void makeTree() {
        writePreset("Tree/Bass/Round.vtp", 1.0f);
        writePreset("Tree/Bass2/Deep.vtp", 2.0f);
        writePreset("Tree/Drums/Kick/Hard.vtp", 3.0f);
        std::filesystem::create_directories(file("Tree/Empty"));
        writePreset("Tree/Alpha.vtp", 4.0f);
        writePreset("Tree/Zeta.vtp", 5.0f);
        manager().rescan(at("Tree", true));
    }
    std::vector<std::string> checkedFor(const std::string& current) {
        gui::MenuItem menu;
        fillPresetFolderMenu(menu, manager(), window.get(), false, current);
        std::vector<std::string> out;
        collectChecked(menu, "", out);
        return out;
    }
};

TEST_F(PresetMenuTest, ChecksOnlyTheBranchOfTheCurrentPreset) {
    makeTree();
    using V = std::vector<std::string>;
    struct Case {
        const char* current;
        V checked;
    } cases[] = {
        // A plain prefix test would check "Bass" for a preset in "Bass2".
        {"Tree/Bass2/Deep.vtp", V{"Bass2", "Bass2/Deep"}},
        {"Tree/Bass/Round.vtp", V{"Bass", "Bass/Round"}},
        {"Tree/Drums/Kick/Hard.vtp", V{"Drums", "Drums/Kick", "Drums/Kick/Hard"}},
        {"Tree/Alpha.vtp", V{"Alpha"}},
        // Windows paths: letter case and slashes do not matter.
        {"TREE/bass2/DEEP.vtp", V{"Bass2", "Bass2/Deep"}},
        // A file outside the tree checks nothing.
        {"Elsewhere/Deep.vtp", V{}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(checkedFor(at(c.current)), c.checked) << c.current;
    EXPECT_EQ(checkedFor(""), V{});
}

TEST_F(PresetMenuTest, FoldersComeFirstAndEmptyOnesSayNoPresets) {
    makeTree();
    gui::MenuItem menu;
    fillPresetFolderMenu(menu, manager(), window.get(), false, "");
    EXPECT_EQ(texts(menu), (std::vector<std::string>{"Bass", "Bass2", "Drums", "Empty", "Alpha", "Zeta"}));
    gui::MenuItem* empty = find(menu, "Empty");
    ASSERT_NE(empty, nullptr);
    ASSERT_EQ(empty->getItemCount(), 1);
    EXPECT_EQ(empty->getItem(0)->text.get(), "(No Presets)");
    EXPECT_FALSE(empty->getItem(0)->enabled.get());
    EXPECT_EQ(dynamic_cast<PresetMenuItem*>(find(menu, "Alpha"))->getPreset().getPath(), at("Tree/Alpha.vtp"));

    // An empty library: the single disabled item, and the menu is cleared first.
    manager().rescan(at("Tree/Empty", true));
    fillPresetFolderMenu(menu, manager(), window.get(), false, "");
    ASSERT_EQ(menu.getItemCount(), 1);
    EXPECT_EQ(menu.getItem(0)->text.get(), "(No Presets)");
    EXPECT_FALSE(menu.getItem(0)->enabled.get());
}

TEST_F(PresetMenuTest, WindowMenuListsTreeThenActionsAndIsRebuiltOnOpening) {
    makeTree();
    GenericPlugin::SharedSettings* shared = GenericPlugin::getSharedSettings();
    shared->savePresetItemEnabled = false;
    shared->enableMidiProgramChanges = false;
    open(window->getPresetMenu());
    gui::PopupMenu& menu = *window->getPresetMenu();
    using V = std::vector<std::string>;
    EXPECT_EQ(texts(menu), (V{"Bass", "Bass2", "Drums", "Empty", "Alpha", "Zeta", "-", "Save As...", "-", "Options"}));
    EXPECT_EQ(texts(*find(menu, "Options")),
              (V{"Enable MIDI Program Changes", "-", "Save As Default", "-", "Open Other Preset...",
                 "Change Preset Folder...", "Restore Factory Presets"}));

    // "Save" shows with its setting; program numbers with theirs; a new file after reopening.
    shared->savePresetItemEnabled = true;
    choose(find(*find(menu, "Options"), "Enable MIDI Program Changes"));
    EXPECT_TRUE(shared->enableMidiProgramChanges.get());
    writePreset("Tree/Beta.vtp", 6.0f);
    manager().rescan(at("Tree", true));
    open(window->getPresetMenu());
    EXPECT_EQ(texts(menu), (V{"Bass", "Bass2", "Drums", "Empty", "(0/3) Alpha", "(0/4) Beta", "(0/5) Zeta", "-",
                              "Save", "Save As...", "-", "Options"}));
    EXPECT_TRUE(find(*find(menu, "Options"), "Enable MIDI Program Changes")->checked.get());
    shared->enableMidiProgramChanges = false;
    shared->savePresetItemEnabled = false;
}

TEST_F(PresetMenuTest, ChoosingAPresetLoadsItAsOneUndoStep) {
    makeTree();
    const int32_t undo = history().undoCount;
    open(window->getPresetMenu());
    gui::MenuItem* bass2 = find(*window->getPresetMenu(), "Bass2");
    ASSERT_NE(bass2, nullptr);
    choose(find(*bass2, "Deep"));
    EXPECT_FLOAT_EQ(gain()->getValue(), 2.0f);
    EXPECT_EQ(model.getCurrentPreset()->name.get(), "Deep");
    EXPECT_EQ(history().undoCount, undo + 1);
    EXPECT_TRUE(ui->messages.empty());

    // Reopened, the menu marks the loaded preset's branch.
    open(window->getPresetMenu());
    std::vector<std::string> checked;
    collectChecked(*window->getPresetMenu(), "", checked);
    EXPECT_EQ(checked, (std::vector<std::string>{"Bass2", "Bass2/Deep"}));
}

TEST_F(PresetMenuTest, PreviousAndNextStepThroughTheLibrary) {
    makeTree();
    std::vector<Preset*> list;
    manager().getPresets(list);
    ASSERT_GE(list.size(), 3u);
    window->loadPreset(*list[0]);
    window->loadNeighbourPreset(1);
    EXPECT_EQ(model.getCurrentPreset()->path.get(), list[1]->getPath());
    window->loadNeighbourPreset(-1);
    window->loadNeighbourPreset(-1);
    // Wraps around to the last preset.
    EXPECT_EQ(model.getCurrentPreset()->path.get(), list.back()->getPath());
    ui->drain();
    EXPECT_TRUE(ui->messages.empty());

    // Without a current file nothing happens.
    model.getCurrentPreset()->path.set("");
    const float g = gain()->getValue();
    window->loadNeighbourPreset(1);
    EXPECT_FLOAT_EQ(gain()->getValue(), g);
}

} // namespace
} // namespace windowtest
