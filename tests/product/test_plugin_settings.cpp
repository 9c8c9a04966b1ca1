/*
 * Stores values under the product's settings keys, makes an OrvellaPlugin and checks which
 * settings the model takes, corrects or writes back. The order matters: a value or a screen size
 * has to be in place before the model is made, because the model takes them up while it is
 * constructed. Several tests end one model in an inner block, so that the next one starts from
 * what is stored and not from a live instance.
 */
#include "ProductFixture.h"

#include <filesystem>

using namespace product_test;
using namespace framework;
using namespace equaliser;
namespace fs = std::filesystem;

namespace {

// The probe captures nothing, so the size it reports has to live at file scope.
int32_t screenWidth = 0, screenHeight = 0;
bool fixedScreen(int32_t& w, int32_t& h) {
    w = screenWidth;
    h = screenHeight;
    return true;
}

class PluginSettings : public ProductTest {
protected:
    // The size is stored before the probe is installed, so the probe cannot report an older one.
    // It must run before the model under test is made.
    void useScreen(int32_t w, int32_t h) {
        screenWidth = w;
        screenHeight = h;
        GenericPlugin::setScreenSizeProbe(fixedScreen);
    }
};

} // namespace

TEST_F(PluginSettings, StoredSizesAreClampedIntoTheirRanges) {
    // Each value is clamped by itself. 20000 x 13000 becomes 16000 x 12000, 100 x 100 rises to 720
    // x 465, layout 9 falls to 3 and -7 rises to -1. The third row shows that an out-of-range
    // layout leaves a valid size alone.
    const struct {
        int32_t storedWidth, storedHeight, storedLayout;
        int32_t width, height, layout;
    } cases[] = {
        {20000, 13000, 3, 16000, 12000, 3},
        {100, 100, 9, 720, 465, 3},
        {900, 600, -7, 900, 600, -1},
    };
    for (const auto& c : cases) {
        // The stored width differs in every row, so it names the failing one.
        SCOPED_TRACE(c.storedWidth);
        storeInt(productKey(), "InterfaceWidth", c.storedWidth);
        storeInt(productKey(), "InterfaceHeight", c.storedHeight);
        storeInt(productKey(), "InterfaceLayout", c.storedLayout);
        OrvellaPlugin model(2);
        const GenericPlugin::Settings* s = model.getSettings();
        EXPECT_EQ(s->interfaceWidth.get(), c.width);
        EXPECT_EQ(s->interfaceHeight.get(), c.height);
        EXPECT_EQ(s->interfaceLayout.get(), c.layout);
    }
}

TEST_F(PluginSettings, LayoutsAndCustomSizesFitTheScreen) {
    storeInt(productKey(), "InterfaceLayout", 3);
    useScreen(1280, 800);
    {
        // 1200 x 740 does not fit 1280 x 635; 1000 x 616 does.
        OrvellaPlugin model(2);
        EXPECT_EQ(model.getSettings()->interfaceLayout.get(), 2);
        EXPECT_EQ(model.getInterfaceWidth(), 1000);
        EXPECT_EQ(model.getInterfaceHeight(), 616);
    }
    // The reduced layout is also written back, so 2 replaces the stored 3.
    EXPECT_EQ(storedInt(productKey(), "InterfaceLayout"), 2);
    // Layout -1 selects the stored custom size. Each side is limited separately: 1500 to 1280 and
    // 900 to 635.
    storeInt(productKey(), "InterfaceLayout", -1);
    storeInt(productKey(), "InterfaceWidth", 1500);
    storeInt(productKey(), "InterfaceHeight", 900);
    OrvellaPlugin model(2);
    EXPECT_EQ(model.getInterfaceWidth(), 1280);
    EXPECT_EQ(model.getInterfaceHeight(), 635);
    // A screen too small for any layout keeps the smallest.
    GenericPlugin::setScreenSizeProbe(nullptr);
    useScreen(640, 480);
    // The layout was set to -1 above, so 3 is stored again to make the model search downwards.
    // Even the 720 wide layout 0 exceeds 640, and the search ends there.
    storeInt(productKey(), "InterfaceLayout", 3);
    OrvellaPlugin small(2);
    EXPECT_EQ(small.getSettings()->interfaceLayout.get(), 0);
}

TEST_F(PluginSettings, TheMakersKeyOverridesTheWindowKindForThisProcessOnly) {
    storeInt(productKey(), "GraphicsAcceleration", 1);
    storeInt(getVendorRegistryKey(), "GraphicsAcceleration", 0);
    {
        OrvellaPlugin model(2);
        // The maker's 0 wins in the mode, while the shared setting still holds the product's own
        // 1.
        EXPECT_EQ(GenericPlugin::getGraphicsAccelerationMode(), 0);
        EXPECT_EQ(GenericPlugin::getSharedSettings()->graphicsAcceleration.get(), 1);
    }
    EXPECT_EQ(storedInt(productKey(), "GraphicsAcceleration"), 1);
    // A maker's value of -1 overrides nothing, so the mode comes from the product's 1 again.
    storeInt(getVendorRegistryKey(), "GraphicsAcceleration", -1);
    OrvellaPlugin model(2);
    EXPECT_EQ(GenericPlugin::getGraphicsAccelerationMode(), 1);
}

TEST_F(PluginSettings, AMissingPresetFolderFallsBackAndTheDefaultIsStored) {
    storeString(productKey(), "PresetFolder", path(root / "Gone"));
    {
        OrvellaPlugin model(2);
        EXPECT_EQ(model.getPresetManager(-1)->getPath(), presets);
        // The factory presets went to the default folder.
        EXPECT_TRUE(fs::is_regular_file(presetFile("Vocal.vtp")));
        // Falling back must not create the missing folder.
        EXPECT_FALSE(fs::exists(root / "Gone"));
    }
    EXPECT_EQ(storedString(productKey(), "PresetFolder"), presets);

    // A folder that exists is taken as it is.
    fs::create_directories(root / "Mine");
    std::ofstream(root / "Mine" / "A.vtp", std::ios::binary) << "x";
    storeString(productKey(), "PresetFolder", path(root / "Mine"));
    OrvellaPlugin model(2);
    // The folder was stored without a separator at its end; the manager's path carries one, so
    // file names can be appended directly.
    EXPECT_EQ(model.getPresetManager(-1)->getPath(), path(root / "Mine") + "\\");
}

TEST_F(PluginSettings, SetInterfaceSizeWritesTheSizeOnce) {
    OrvellaPlugin model(2);
    GenericPlugin::Settings* s = model.getSettings();
    // Asking for the size already in force is no change, so nothing is saved.
    model.setInterfaceSize(model.getInterfaceWidth(), model.getInterfaceHeight());
    EXPECT_EQ(s->getSaveCount(), 0);
    // The fixture's storedInt gives -12345 for a value that is not there.
    EXPECT_EQ(storedInt(productKey(), "InterfaceWidth"), -12345);

    // A free size sets layout, width and height, yet counts as a single save.
    model.setInterfaceSize(1111, 300);
    EXPECT_EQ(s->getSaveCount(), 1);
    EXPECT_EQ(storedInt(productKey(), "InterfaceLayout"), -1);
    EXPECT_EQ(storedInt(productKey(), "InterfaceWidth"), 1111);
    EXPECT_EQ(storedInt(productKey(), "InterfaceHeight"), 465);  // raised to the smallest layout
    EXPECT_EQ(model.getInterfaceWidth(), 1111);
    EXPECT_EQ(model.getMaximumWidth(), 1200);
    // 465 is the height the request for 300 ended up with, so this size is already in force and
    // the save count stays at 1.
    model.setInterfaceSize(1111, 465);
    EXPECT_EQ(s->getSaveCount(), 1);
}

TEST_F(PluginSettings, SettingsAreSavedOnChangeAndReadByTheNextInstance) {
    {
        OrvellaPlugin model(2);
        // The accessors return the framework's base types; the product's own fields need the cast,
        // and the assertions stop the test before a null pointer is used.
        auto* settings = dynamic_cast<OrvellaSettings*>(model.getSettings());
        auto* shared = dynamic_cast<OrvellaSharedSettings*>(GenericPlugin::getSharedSettings());
        ASSERT_NE(settings, nullptr);
        ASSERT_NE(shared, nullptr);
        settings->pianoRoll.set(true);
        // Checked while the model is alive: set() itself writes the value, not the destructor.
        EXPECT_EQ(storedInt(productKey(), "PianoRoll"), 1);
        shared->autoAdjustDisplayRange.set(false);
        EXPECT_EQ(storedInt(productKey(), "AutoAdjustDisplayRange"), 0);
        shared->showInteractiveHelp.set(false);
    }
    // Never written by the product.
    EXPECT_EQ(storedInt(productKey(), "VST2_DefaultToNoSideChain"), -12345);
    OrvellaPlugin model(2);
    EXPECT_TRUE(dynamic_cast<OrvellaSettings*>(model.getSettings())->pianoRoll.get());
    EXPECT_FALSE(GenericPlugin::getSharedSettings()->showInteractiveHelp.get());
    EXPECT_FALSE(dynamic_cast<OrvellaSharedSettings*>(GenericPlugin::getSharedSettings())->autoAdjustDisplayRange.get());
}

TEST_F(PluginSettings, ValuesOfTheWrongTypeKeepTheirDefaults) {
    // Each of these three has the wrong registry type, even where the text would read as a valid
    // number.
    storeString(productKey(), "InterfaceLayout", "3");
    storeString(productKey(), "EnableMIDIProgramChanges", "1");
    storeInt(productKey(), "PresetFolder", 7);
    // This one has the right type and is expected as bit 0 of the process flags below, so the key
    // as a whole is still read.
    storeInt(productKey(), "VST2_DefaultToNoSideChain", 1);
    OrvellaPlugin model(2);
    EXPECT_EQ(model.getSettings()->interfaceLayout.get(), OrvellaPlugin::kDefaultLayout);
    EXPECT_FALSE(GenericPlugin::getSharedSettings()->enableMidiProgramChanges.get());
    EXPECT_EQ(model.getPresetManager(-1)->getPath(), presets);
    EXPECT_EQ(GenericPlugin::getProcessFlags() & 1u, 1u);
}

#if defined(_WIN32)
#include "foundation/TextEncoding.h"
#include "foundation/windows/HelpFile.h"

// The first instance reads the help file's name from the product's machine-wide key.
TEST_F(PluginSettings, TheHelpFileNameComesFromTheMachineKey) {
    const std::wstring key = utf8ToUtf16(productKey());
    HKEY handle = nullptr;
    // On failure the handle stays null, so the test must stop before writing through it.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr),
              ERROR_SUCCESS);
    const std::wstring file = L"C:\\Help\\Orvella \u00e9.pdf";
    // The size of a REG_SZ value is given in bytes and includes the terminating null, hence the +
    // 1.
    RegSetValueExW(handle, L"HelpFileName", 0, REG_SZ, reinterpret_cast<const BYTE*>(file.c_str()),
                   DWORD((file.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(handle);
    {
        OrvellaPlugin model(2);
        EXPECT_EQ(getHelpFilePath(), utf16ToUtf8(file));
    }
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, key.c_str());
    // The model above is gone, so this is a first instance again. With the key deleted, the
    // earlier name must not linger.
    OrvellaPlugin model(2);
    EXPECT_EQ(getHelpFilePath(), "");
}
#endif
