// The help menu, and the MIDI menu: "Enable MIDI" on the model's MIDI state, the "Clear" list of
// learned controllers, "Clear All", and the map's file through "Save" and "Revert".
#include "tests/window/PresetFixture.h"

using namespace framework;
using namespace window;

namespace windowtest {
namespace {

// The MIDI menu tests read the menu as a user would: open it, find an item by its text, choose it,
// then check the model, the controller map or the map's file. The map comes from a static getter
// of GenericPlugin rather than from the window, so SetUp empties it before each test.
struct MidiMenuTest : PresetWindowFixture {
    ControllerMapping& map() const { return *GenericPlugin::getControllerMapping(); }
    // Opens the menu again on each call, so texts and check marks show the state at that moment.
    // The tests fetch their items anew after changing the map.
    gui::PopupMenu& menu() {
        open(window->getMidiMenu());
        return *window->getMidiMenu();
    }
    std::string nameOf(int32_t p) const { return model.getParameter(p)->getDisplayName(); }
    void SetUp() override {
        PresetWindowFixture::SetUp();
        map().clearAll();
    }
};

TEST_F(MidiMenuTest, EnableMidiFollowsAndWritesTheMidiState) {
    AbstractPluginParameter* state = model.getMidiStateParameter();
    ASSERT_NE(state, nullptr);
    // Without the feature there is no such item.
    EXPECT_EQ(find(menu(), "Enable MIDI"), nullptr);
    // Added with OR to keep the other feature bits. The item shows up at the next opening.
    window->features |= GenericPluginInterface::FeatureMidiEnable;
    state->setValue(float(GenericPluginBase::ReceiveMidi), 0);
    EXPECT_EQ(texts(menu()), (std::vector<std::string>{"Enable MIDI", "-", "Clear", "Revert", "Save"}));
    EXPECT_TRUE(find(menu(), "Enable MIDI")->checked.get());

    // Forgets the changes recorded so far, so the one-element comparison below covers the choice
    // alone.
    adapter.changed.clear();
    choose(find(menu(), "Enable MIDI"));
    EXPECT_FLOAT_EQ(state->getValue(), float(GenericPluginBase::IgnoreMidi));
    // Written on the model without a host gesture; the adapter passes it to the processor.
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(adapter.changed, std::vector<int32_t>{state->getIndex()});
    EXPECT_FALSE(find(menu(), "Enable MIDI")->checked.get());
    choose(find(menu(), "Enable MIDI"));
    EXPECT_FLOAT_EQ(state->getValue(), float(GenericPluginBase::ReceiveMidi));
}

TEST_F(MidiMenuTest, ClearListsEachParameterOnceByItsLowestController) {
    gui::MenuItem* clear = find(menu(), "Clear");
    ASSERT_NE(clear, nullptr);
    EXPECT_FALSE(clear->enabled.get());
    EXPECT_EQ(clear->getItemCount(), 0);

    // A map read from a file may give one parameter two controllers.
    ASSERT_TRUE(map().setEntry(20, 5));
    // The higher controller was entered first, so listing 7 shows that the lowest number is
    // picked, not the first one added. The entry for 20 stays in the map beside it.
    ASSERT_TRUE(map().setEntry(7, 5));
    ASSERT_TRUE(map().assign(64, 2));
    clear = find(menu(), "Clear");
    EXPECT_TRUE(clear->enabled.get());
    // The order goes by parameter, not by controller: 64 drives parameter 2 and so stands before
    // 7, which drives parameter 5. Controller 20 gets no line of its own.
    EXPECT_EQ(texts(*clear), (std::vector<std::string>{"64: " + nameOf(2), "7: " + nameOf(5), "-", "Clear All"}));
    EXPECT_EQ(dynamic_cast<GenericPluginInterface::MidiMenuItem*>(clear->getItem(0))->getController(), 64);

    // Further MIDI targets follow the parameters, by their names.
    struct Target : ControllerTarget {
        void setControllerValue(float) override {}
        std::string getControllerTargetName() const override { return "Morph"; }
    } target;
    model.addControllerTarget(&target);
    // Map entries from kExtraTargetBase upwards mean added targets instead of parameters, the base
    // itself being the first one.
    ASSERT_TRUE(map().setEntry(90, ControllerMapping::kExtraTargetBase));
    EXPECT_EQ(texts(*find(menu(), "Clear")),
              (std::vector<std::string>{"64: " + nameOf(2), "7: " + nameOf(5), "90: Morph", "-", "Clear All"}));
    map().setEntry(90, ControllerMapping::kUnassigned);
    clear = find(menu(), "Clear");

    // Choosing controller 64 clears 64 alone.
    choose(clear->getItem(0));
    EXPECT_EQ(map().getEntry(64), ControllerMapping::kUnassigned);
    EXPECT_EQ(map().getEntry(7), 5u);
    // Still assigned although the list never showed it.
    EXPECT_EQ(map().getEntry(20), 5u);
    // Has to remove the unlisted 20 as well as 7, hence the loop over the whole controller range.
    choose(find(*find(menu(), "Clear"), "Clear All"));
    for (int32_t c = 0; c < ControllerMapping::kControllerCount; ++c)
        EXPECT_EQ(map().getEntry(c), ControllerMapping::kUnassigned) << c;
    EXPECT_FALSE(find(menu(), "Clear")->enabled.get());
}

TEST_F(MidiMenuTest, SaveAndRevertGoThroughTheMapFile) {
    map().assign(11, 3);
    choose(find(menu(), "Save"));
    EXPECT_TRUE(std::filesystem::exists(file("AppData/MidiControllerMap.vtm")));
    // One entry is added and the saved one removed, so Revert must replace the whole map: merging
    // the file in would leave 12 assigned.
    map().assign(12, 4);
    map().assign(11, ControllerMapping::kUnassigned);
    choose(find(menu(), "Revert"));
    EXPECT_EQ(map().getEntry(11), 3u);
    EXPECT_EQ(map().getEntry(12), ControllerMapping::kUnassigned);

    // A damaged file leaves the map as it is.
    writeBytes(file("AppData/MidiControllerMap.vtm"), "VTCM");
    // Assigned after the last good read. Finding both 30 and 11 afterwards shows that the failed
    // read neither emptied the map nor went back to the saved one.
    map().assign(30, 6);
    choose(find(menu(), "Revert"));
    EXPECT_EQ(map().getEntry(30), 6u);
    EXPECT_EQ(map().getEntry(11), 3u);
}

// At namespace scope because the shellOpen lambda captures nothing. SetUp empties it for each
// test.
std::vector<std::string> openedAddresses;

struct HelpMenuTest : PresetWindowFixture {
    void SetUp() override {
        PresetWindowFixture::SetUp();
        saved = GenericPluginInterface::getPlatformServices();
        // A copy with only shellOpen replaced, so the other services keep working.
        GenericPluginInterface::PlatformServices services = saved;
        services.shellOpen = [](const std::string& address) { openedAddresses.push_back(address); };
        GenericPluginInterface::setPlatformServices(services);
        openedAddresses.clear();
    }
    // The services are static and would outlast the window, so the saved set is put back.
    void TearDown() override { GenericPluginInterface::setPlatformServices(saved); }
    gui::PopupMenu& menu() {
        open(window->getHelpMenu());
        return *window->getHelpMenu();
    }
    GenericPluginInterface::PlatformServices saved;
};

TEST_F(HelpMenuTest, ItemsInTheirPlaces) {
    using V = std::vector<std::string>;
    EXPECT_EQ(texts(menu()), (V{"Help Topics", "Show Interactive Help Hints", "-", "Veltrane Web Site",
                                "Veltrane Support", "-", "About"}));
    window->features |= GenericPluginInterface::FeatureComponentDisplays;
    EXPECT_EQ(texts(menu()), (V{"Help Topics", "Show Interactive Help Hints", "Show Component Displays", "-",
                                "Veltrane Web Site", "Veltrane Support", "-", "About"}));
}

TEST_F(HelpMenuTest, TogglesWriteTheSharedSettings) {
    GenericPlugin::SharedSettings& shared = *GenericPlugin::getSharedSettings();
    window->features |= GenericPluginInterface::FeatureComponentDisplays;
    shared.showInteractiveHelp = true;
    shared.showComponentDisplays = false;
    // Starts out false, so the true expected further down must have been set during the test.
    ui->setHintsEnabled(false);
    gui::MenuItem* hints = find(menu(), "Show Interactive Help Hints");
    EXPECT_TRUE(hints->checked.get());
    choose(hints);
    EXPECT_FALSE(shared.showInteractiveHelp.get());
    EXPECT_FALSE(hints->checked.get());
    // A hint on screen stays until the pointer moves on.
    EXPECT_TRUE(ui->getHintsEnabled());
    gui::MenuItem* displays = find(menu(), "Show Component Displays");
    EXPECT_FALSE(displays->checked.get());
    choose(displays);
    EXPECT_TRUE(shared.showComponentDisplays.get());
    EXPECT_TRUE(displays->checked.get());
    // The second toggle left the first one's setting alone.
    EXPECT_FALSE(find(menu(), "Show Interactive Help Hints")->checked.get());
    shared.showInteractiveHelp = true;
}

TEST_F(HelpMenuTest, WebPagesOpenThroughTheShell) {
    choose(find(menu(), "Veltrane Web Site"));
    choose(find(menu(), "Veltrane Support"));
    EXPECT_EQ(openedAddresses, (std::vector<std::string>{window->getUrl(0), window->getUrl(1)}));
    // Only the address opened last is kept.
    EXPECT_EQ(window->getStoredUrl(), window->getUrl(1));
}

} // namespace
} // namespace windowtest
