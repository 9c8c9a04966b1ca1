// The equaliser's own window in the VST 2.4 editor, in a real window under GDI and OpenGL:
// it opens at the model's size, follows every layout of the size menu through the host, and
// closes without leaving a window behind.
#include "EditorFixture.h"

#include "editor/OrvellaInterface.h"
#include "editor/OrvellaWindowFactory.h"
#include "equaliser/OrvellaPlugin.h"
#include "gui/RootControl.h"
#include "gui/windows/WindowsControl.h"
#include "window/displays/FrequencyGainDisplay.h"

using namespace editortest;
using namespace framework;
using namespace hosts;
using namespace editor;

namespace {

TEST_F(Vst2EditorTest, TheEqualiserWindowOpensFollowsEveryLayoutAndCloses) {
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode == 0 ? "GDI" : "OpenGL");
        FactoryChoice::window() = &createOrvellaWindow;
        FactoryChoice::graphicsMode() = mode;
        adapter.reset();
        adapter = std::make_unique<Vst2PluginAdapter>(&FakeVst2Host::callback, 0, "test");
        ASSERT_TRUE(adapter->isReady());
        effect = adapter->getAeffect();
        GenericPlugin* model = adapter->getModel();
        model->setInterfaceSize(850, 524);

        const int windowsBefore = gui::getUiWindowCount();
        EditorFrame frame(850, 524);
        ASSERT_EQ(dispatch(effEditOpen, 0, 0, frame.getWindow()), 1);
        auto* window = dynamic_cast<OrvellaInterface*>(editor()->getWindow());
        ASSERT_NE(window, nullptr);
        HWND child = pluginWindow();
        ASSERT_NE(child, nullptr);
        RECT client{};
        GetClientRect(child, &client);
        EXPECT_EQ(client.right, 850);
        EXPECT_EQ(client.bottom, 524);
        pumpWindowMessages(50);
        // What the screen shows (read back from GDI; the OpenGL surface is not readable this way):
        // the drawn window, written into the build folder.
        if (mode == 0) {
            RgbImage shot;
            ASSERT_TRUE(captureWindow(child, shot));
            EXPECT_EQ(shot.width, 850);
            EXPECT_GT(shot.countColours(), 64u);
            EXPECT_TRUE(writePngFile("orvella-window.png", shot));
        }

        const std::pair<int, int> layouts[] = {{1200, 740}, {1000, 616}, {720, 465}, {850, 524}};
        for (auto [w, h] : layouts) {
            model->setInterfaceSize(w, h);
            window->applyInterfaceSize();
            pumpWindowMessages(30);
            GetClientRect(child, &client);
            EXPECT_EQ(client.right, w);
            EXPECT_EQ(client.bottom, h);
            gui::RootControl* root = window->getUserInterface().getRootControl();
            EXPECT_EQ(root->getWidth(), w);
            EXPECT_EQ(window->eqDisplay->getWidth(), w - OrvellaInterface::kMeterStripWidth);
            EXPECT_EQ(window->getVerticalLayout().pianoHeight,
                      int(50.0f + std::min(float(std::max(h - 650, 0)) * 0.08f, 30.0f)));
        }

        dispatch(effEditClose);
        EXPECT_FALSE(IsWindow(child));
        EXPECT_EQ(gui::getUiWindowCount(), windowsBefore);
    }
}

} // namespace
