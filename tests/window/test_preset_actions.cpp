// The window's preset actions on a preset folder in a temporary folder: loading with its error
// message, saving over and under a new name, the default preset, the preset folder, files from
// elsewhere and the factory presets.
#include "tests/window/PresetFixture.h"

using namespace framework;
using namespace window;

namespace windowtest {
namespace {

using product_test::readWhole;

// Runs the preset actions against real files and checks three sides of each: the file on disk, the
// model's values and current preset, and the messages and dialogs recorded by the interface.
// Answers to dialogs and questions are queued before the action that asks for them. The recorded
// lists keep growing until a test clears them, so a check on their whole content also proves that
// nothing else was said. Values are usually changed between saving and loading, so that a restored
// value can only come from the file.
struct PresetActionsTest : PresetWindowFixture {
    // A snapshot of the plain values in index order. It is compared for exact equality, so even a
    // tiny change to one parameter by a refused load is noticed.
    std::vector<float> values() const {
        std::vector<float> v;
        for (int32_t i = 0; i < model.getParameterCount(); ++i) v.push_back(model.getParameter(i)->getValue());
        return v;
    }
    std::string saveMessage(const std::string& path) const {
        return GenericPluginInterface::kPresetSaveError + path;
    }
};

TEST_F(PresetActionsTest, ARefusedFileShowsTheMessageAndChangesNothing) {
    writePreset("Presets/Good.vtp", 3.0f);
    window->loadPreset(Preset(at("Presets/Good.vtp")));
    ui->drain();
    // Moves the gain away from the 3 in the good file and records an undo step, so that a refused
    // load which put back preset values or touched the history would be seen.
    gain()->setValue(-4.0f, 0);
    window->addUndoStep();
    // A file cut inside its values, one of another product and plain rubbish.
    const std::string good = readWhole(file("Presets/Good.vtp"));
    std::string foreign = good;
    // Flips a single bit in the first byte and leaves the rest as it was, so only the start of the
    // file gives it away.
    foreign[0] ^= 0x20;
    // Here the start is intact and the last 6 bytes are gone, so the shortage shows only late in
    // reading; values read before that must not reach the model.
    writeBytes(file("Presets/Short.vtp"), good.substr(0, good.size() - 6));
    writeBytes(file("Presets/Foreign.vtp"), foreign);
    writeBytes(file("Presets/Rubbish.vtp"), std::string(300, '\x7f'));
    manager().rescan(manager().getPath());

    const std::vector<float> before = values();
    const int32_t position = history().getPosition(), undo = history().undoCount;
    // A copy, because getCurrentPreset() points to the live object, and comparing that with itself
    // would prove nothing.
    const GenericPlugin::PresetInfo preset = *model.getCurrentPreset();
    // The last name was never written, so it covers a file that does not exist at all.
    for (const char* name : {"Presets/Short.vtp", "Presets/Foreign.vtp", "Presets/Rubbish.vtp", "Presets/Missing.vtp"}) {
        ui->messages.clear();
        ui->messageButtons.clear();
        window->loadPreset(Preset(at(name)));
        ui->drain();
        EXPECT_EQ(ui->messages, std::vector<std::string>{GenericPluginInterface::kPresetLoadError}) << name;
        EXPECT_EQ(ui->messageButtons, std::vector<int>{1}) << name;
        EXPECT_EQ(values(), before) << name;
        EXPECT_EQ(history().getPosition(), position) << name;
        EXPECT_EQ(history().undoCount, undo) << name;
        EXPECT_EQ(model.getCurrentPreset()->name.get(), preset.name.get()) << name;
        EXPECT_EQ(model.getCurrentPreset()->path.get(), preset.path.get()) << name;
        EXPECT_EQ(model.getCurrentPreset()->modified.get(), preset.modified.get()) << name;
    }
}

TEST_F(PresetActionsTest, OpenOtherLoadsAFileFromAnywhere) {
    writePreset("Elsewhere/Far.vtp", 7.0f);
    writeBytes(file("Elsewhere/Other.vtp"), "not a preset");
    const int32_t undo = history().undoCount;
    // One answer is used up per dialog, in this order: a good file, a file in another format, and
    // an empty path that stands for cancelling.
    ui->dialogAnswers = {at("Elsewhere/Far.vtp"), at("Elsewhere/Other.vtp"), ""};
    window->openOtherPreset();
    ui->drain();
    ASSERT_EQ(ui->dialogs.size(), 1u);
    EXPECT_EQ(ui->dialogs[0].kind, "open");
    EXPECT_EQ(ui->dialogs[0].filter, "Veltrane Presets (*.vtp)|*.vtp|All Files (*.*)|*.*");
    EXPECT_EQ(ui->dialogs[0].defaultExtension, "vtp");
    EXPECT_EQ(ui->dialogs[0].initialFolder, manager().getPath());
    EXPECT_FLOAT_EQ(gain()->getValue(), 7.0f);
    EXPECT_EQ(model.getCurrentPreset()->name.get(), "Far");
    EXPECT_EQ(history().undoCount, undo + 1);

    // Another format: the message, the label stays; a cancel does nothing.
    window->openOtherPreset();
    ui->drain();
    EXPECT_EQ(ui->messages, std::vector<std::string>{GenericPluginInterface::kPresetLoadError});
    EXPECT_EQ(model.getCurrentPreset()->name.get(), "Far");
    window->openOtherPreset();
    ui->drain();
    // The list was not cleared after the refused file, so a size of 1 means the cancel added no
    // message.
    EXPECT_EQ(ui->messages.size(), 1u);
    EXPECT_EQ(history().undoCount, undo + 1);
}

TEST_F(PresetActionsTest, SaveWritesOverTheCurrentFileOnly) {
    writePreset("Presets/Mine.vtp", 1.0f);
    window->loadPreset(Preset(at("Presets/Mine.vtp")));
    gain()->setValue(5.5f, 0);
    window->savePreset();
    EXPECT_TRUE(ui->messages.empty());
    EXPECT_FALSE(model.getCurrentPreset()->modified.get());
    // Without this the 5.5 would still be set from before, and the check after loading would pass
    // even if nothing had been written.
    gain()->setValue(0.0f, 0);
    window->loadPreset(Preset(at("Presets/Mine.vtp")));
    EXPECT_FLOAT_EQ(gain()->getValue(), 5.5f);

    // No name, or a name without a file (one the host gave): nothing is written, nothing said.
    const auto count = std::distance(std::filesystem::directory_iterator(file("Presets")), {});
    // Each pair lacks one half, the name or the path; savePreset needs both before it writes.
    for (const auto& [name, path] : {std::pair<std::string, std::string>{"", at("Presets/Mine.vtp")},
                                     std::pair<std::string, std::string>{"From Host", ""}}) {
        model.getCurrentPreset()->name.set(name);
        model.getCurrentPreset()->path.set(path);
        // A value that must not turn up in the file: the reload after the loop still gives 5.5.
        // The file count alone would miss an overwritten Mine.vtp.
        gain()->setValue(9.0f, 0);
        window->savePreset();
        EXPECT_TRUE(ui->messages.empty());
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file("Presets")), {}), count);
    }
    window->loadPreset(Preset(at("Presets/Mine.vtp")));
    EXPECT_FLOAT_EQ(gain()->getValue(), 5.5f);

    // A file that cannot be written: the message with its path; the old file stays.
    const std::string locked = at("Presets/Gone/Mine.vtp");
    model.getCurrentPreset()->path.set(locked);
    model.getCurrentPreset()->name.set("Mine");
    window->savePreset();
    EXPECT_EQ(ui->messages, std::vector<std::string>{saveMessage(locked)});
    EXPECT_EQ(ui->messageButtons, std::vector<int>{1});
}

TEST_F(PresetActionsTest, SaveAsAddsTheFileToTheTreeAndACancelRescans) {
    const std::string path = at("Presets/Sub/New One.vtp");
    std::filesystem::create_directories(file("Presets/Sub"));
    gain()->setValue(2.25f, 0);
    ui->dialogAnswers = {path};
    window->savePresetAs();
    ASSERT_EQ(ui->dialogs.size(), 1u);
    EXPECT_EQ(ui->dialogs[0].kind, "save");
    EXPECT_EQ(ui->dialogs[0].filter, "Veltrane Preset (*.vtp)|*.vtp|Any File (*.*)|*.*");
    EXPECT_EQ(ui->dialogs[0].defaultExtension, "vtp");
    EXPECT_EQ(ui->dialogs[0].initialFolder, manager().getPath());
    EXPECT_TRUE(ui->messages.empty());
    // The preset is named after the chosen file, without its folder and extension.
    EXPECT_EQ(model.getCurrentPreset()->name.get(), "New One");
    open(window->getPresetMenu());
    gui::MenuItem* sub = find(*window->getPresetMenu(), "Sub");
    ASSERT_NE(sub, nullptr);
    // The folder that holds the current preset is marked along with the preset's own item.
    EXPECT_TRUE(sub->checked.get());
    ASSERT_NE(find(*sub, "New One"), nullptr);
    EXPECT_TRUE(find(*sub, "New One")->checked.get());

    // A file that appeared meanwhile shows after a cancelled dialog.
    writeBytes(file("Presets/Sub/Dropped In.vtp"), readWhole(file("Presets/Sub/New One.vtp")));
    // No answer is left in dialogAnswers, which counts as a cancel. The action still rescans, and
    // that is how the file written directly to the disk gets into the menu.
    window->savePresetAs();
    open(window->getPresetMenu());
    EXPECT_NE(find(*find(*window->getPresetMenu(), "Sub"), "Dropped In"), nullptr);

    // A folder that does not exist: the message with the chosen path.
    ui->dialogAnswers = {at("Nowhere/x.vtp")};
    window->savePresetAs();
    EXPECT_EQ(ui->messages, std::vector<std::string>{saveMessage(at("Nowhere/x.vtp"))});
}

TEST_F(PresetActionsTest, SaveAsDefaultWritesTheDefaultPreset) {
    const std::filesystem::path target = file("Presets/Default Setting.vtp");
    // Longer than a real preset on purpose: if saving did not cut the old file off, its tail would
    // remain and the size would stay at 5000.
    writeBytes(target, std::string(5000, 'x'));
    gain()->setValue(-1.5f, 0);
    open(window->getPresetMenu());
    choose(find(*find(*window->getPresetMenu(), "Options"), "Save As Default"));
    EXPECT_TRUE(ui->messages.empty());
    gain()->setValue(0.0f, 0);
    model.loadDefaultPreset();
    EXPECT_FLOAT_EQ(gain()->getValue(), -1.5f);
    EXPECT_LT(std::filesystem::file_size(target), 5000u);

    // A default that cannot be written is said so (a folder stands in the file's place).
    std::filesystem::remove(target);
    // A folder cannot be opened for writing as a file, so this makes the save fail. The file has
    // to be removed first to free the name.
    std::filesystem::create_directories(target);
    window->savePresetAsDefault();
    EXPECT_EQ(ui->messages, std::vector<std::string>{saveMessage(presets + "Default Setting.vtp")});

    // Without a preset folder there is nowhere to write it: said so as well, from the menu.
    ui->messages.clear();
    // An empty path leaves the manager without a folder, so the path in the message shrinks to the
    // bare file name.
    model.getPresetManager(-1)->rescan(std::string());
    open(window->getPresetMenu());
    choose(find(*find(*window->getPresetMenu(), "Options"), "Save As Default"));
    EXPECT_EQ(ui->messages, std::vector<std::string>{saveMessage("Default Setting.vtp")});
}

TEST_F(PresetActionsTest, ChangeFolderAdoptsAndStoresTheChosenFolder) {
    writePreset("Other/Lonely.vtp", 1.0f);
    // The first answer cancels, and the manager must then keep its old path; the second one picks
    // the new folder.
    ui->dialogAnswers = {"", at("Other", true)};
    window->changePresetFolder();
    ASSERT_EQ(ui->dialogs.size(), 1u);
    EXPECT_EQ(ui->dialogs[0].kind, "folder");
    EXPECT_EQ(ui->dialogs[0].title, "Select a folder to store your presets");
    EXPECT_EQ(ui->dialogs[0].initialFolder, presets);
    EXPECT_EQ(manager().getPath(), presets);

    window->changePresetFolder();
    EXPECT_EQ(manager().getPath(), at("Other", true));
    const std::string key = GenericPlugin::getVersionInfo()->getRegistryKeyPath();
    // Read back through a new settings reader, which shows that the choice was stored and is not
    // just held by the manager.
    EXPECT_EQ(GenericPlugin::openSettingsReader(key)->serializeString("PresetFolder", "", ""), at("Other", true));
    open(window->getPresetMenu());
    EXPECT_EQ(texts(*window->getPresetMenu()).front(), "Lonely");
}

TEST_F(PresetActionsTest, RestoreFactoryPresetsAsksFirst) {
    // The first instance put the factory presets into the empty folder.
    const std::filesystem::path factory = file("Presets/Bell Surgical.vtp");
    ASSERT_TRUE(std::filesystem::exists(factory));
    const std::string original = readWhole(factory);
    // Any content other than the original will do: it tells a file left alone from one that was
    // restored.
    writeBytes(factory, "edited by the user");

    open(window->getPresetMenu());
    gui::MenuItem* restore = find(*find(*window->getPresetMenu(), "Options"), "Restore Factory Presets");
    // The answer is true for Cancel and false for OK, the reverse of what one might expect.
    ui->answers = {true};  // Cancel
    choose(restore);
    EXPECT_EQ(ui->messages, std::vector<std::string>{GenericPluginInterface::kRestoreQuestion});
    EXPECT_EQ(ui->messageButtons, std::vector<int>{3});
    EXPECT_EQ(readWhole(factory), "edited by the user");

    ui->answers = {false};  // OK
    choose(restore);
    // Two questions, one per choice, and no error message after the successful restore.
    EXPECT_EQ(ui->messages.size(), 2u);
    EXPECT_EQ(readWhole(factory), original);

    // An archive that cannot be read: the restore error after the question.
    GenericPlugin::setSetupDocsSource([]() -> std::unique_ptr<std::istream> { return nullptr; });
    ui->messages.clear();
    ui->messageButtons.clear();
    ui->answers = {false};
    choose(restore);
    EXPECT_EQ(ui->messages, (std::vector<std::string>{GenericPluginInterface::kRestoreQuestion,
                                                      GenericPluginInterface::kRestoreError}));
    EXPECT_EQ(ui->messageButtons, (std::vector<int>{3, 1}));
}

} // namespace
} // namespace windowtest
