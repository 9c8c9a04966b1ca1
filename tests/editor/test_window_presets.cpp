// Preset files loaded through the equaliser window: a good one shows at once, a refused one shows
// the message and leaves the model and the window as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/PresetManager.h"
#include "gui/SelectButton.h"
#include "tests/editor/EditorFixture.h"

using namespace framework;
using namespace equaliser;
using namespace window;
using namespace editor;

namespace {

using editortest::EditorFixture;

// Each test gets its own folder under the system's temp directory, named after the running test,
// so files written by one test can't be picked up by another.
struct WindowPresets : EditorFixture {
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() /
                 ("orvella_editor_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::error_code ec;
        // Clears what an interrupted earlier run may have left; with the error code a failed
        // removal doesn't throw, while create_directories below does throw if it fails.
        std::filesystem::remove_all(folder, ec);
        std::filesystem::create_directories(folder);
        EditorFixture::SetUp();
    }
    void TearDown() override {
        EditorFixture::TearDown();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    std::string path(const char* name) const { return (folder / name).string(); }
    // Snapshot of every parameter's value in index order, so two snapshots compare equal only if
    // no parameter moved.
    std::vector<float> values() const {
        std::vector<float> v;
        for (int32_t i = 0; i < model.getParameterCount(); ++i)
            v.push_back(model.getParameter(i)->getValue());
        return v;
    }
    GlobalParameters& g() { return model.globals; }
    std::filesystem::path folder;
};

TEST_F(WindowPresets, ALoadedFileShowsAndARefusedOneChangesNothing)
{
    OrvellaInterface& w = win();
    // A preset in Linear Phase, Mid/Side, with band 2 in use.
    g().processingMode.setValue(2.0f, 0);
    g().channelMode.setValue(1.0f, 0);
    model.getBand(2)->state.setValue(1.0f, 0);
    model.getBand(2)->gain.setValue(6.0f, 0);
    ASSERT_TRUE(model.savePresetFile(Preset(path("Good.vtp")), -1, 0));
    // Moves the modes and the band's state away from what was saved, so the checks after loading
    // can't pass on values that were simply still there.
    g().processingMode.setValue(0.0f, 0);
    g().channelMode.setValue(0.0f, 0);
    model.getBand(2)->state.setValue(2.0f, 0);
    ui->drain();
    // The button has to be hidden in mode 0 first; otherwise its being visible after the load
    // would prove nothing.
    ASSERT_FALSE(w.resolutionButton->visible.get());

    window->loadPreset(Preset(path("Good.vtp")));
    ui->drain();
    EXPECT_TRUE(ui->messages.empty());
    EXPECT_EQ(w.processingModeButton->value.get(), 2);
    EXPECT_TRUE(w.resolutionButton->visible.get());
    EXPECT_EQ(w.channelModeButton->value.get(), 1);
    EXPECT_EQ(model.getBand(2)->gain.getValue(), 6.0f);

    // Cut short, another product's and rubbish: the message, nothing changed.
    std::string good;
    {
        std::ifstream in(path("Good.vtp"), std::ios::binary);
        good.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Keeps good.size() - 6 below from wrapping around and makes foreign[0] a valid byte; a
    // 17-byte file would be cut to 11.
    ASSERT_GT(good.size(), 16u);
    std::string foreign = good;
    // Flips a single bit of the first byte, so the length and all the other bytes still match the
    // good file.
    foreign[0] ^= 0x20;
    const std::pair<const char*, std::string> bad[] = {
        {"Short.vtp", good.substr(0, good.size() - 6)}, {"Foreign.vtp", foreign}, {"Rubbish.vtp", std::string(300, '\x7f')}};
    for (const auto& [name, bytes] : bad) {
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before it is loaded.
        std::ofstream(path(name), std::ios::binary | std::ios::trunc) << bytes;
    }
    const std::vector<float> before = values();
    // Missing.vtp is never written, so it covers a path with no file behind it.
    for (const char* name : {"Short.vtp", "Foreign.vtp", "Rubbish.vtp", "Missing.vtp"}) {
        ui->messages.clear();
        window->loadPreset(Preset(path(name)));
        ui->drain();
        // Comparing whole vectors demands exactly one message per refused file, which is why the
        // list is cleared on each pass.
        EXPECT_EQ(ui->messages, std::vector<std::string>{GenericPluginInterface::kPresetLoadError}) << name;
        EXPECT_EQ(values(), before) << name;
        EXPECT_EQ(w.processingModeButton->value.get(), 2) << name;
        EXPECT_EQ(w.channelModeButton->value.get(), 1) << name;
    }
}

} // namespace
