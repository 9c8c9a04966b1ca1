// The VST 2.4 editor over the real adapter: opening into the host's window, the size, gestures
// of aliased parameters, host commands and the resize decisions.
#include "EditorFixture.h"

#include "framework/PluginParameter.h"
#include "gui/windows/WindowsControl.h"
#include "hosts/HostParameterTable.h"

using namespace editortest;
using namespace framework;
using namespace hosts;
using namespace window;

namespace {

// Auto gain: one entry of the first block and an alias of the second.
constexpr int32_t kAliasedParameter = 176;

// Walks the sequence a host uses: ask for the size, open, open again, idle, keys, close. The
// window count is compared with its value before opening, so windows from elsewhere do not matter.
TEST_F(Vst2EditorTest, OpensInsideTheHostWindowAtTheModelSizeAndCloses) {
    ASSERT_NE(effect->flags & effFlagsHasEditor, 0);
    ERect* rect = nullptr;
    // ptr carries the address of rect, and the editor stores a pointer to its own ERect there. The
    // caller owns nothing and frees nothing.
    ASSERT_EQ(dispatch(effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    GenericPlugin* model = adapter->getModel();
    EXPECT_EQ(rect->top, 0);
    EXPECT_EQ(rect->left, 0);
    EXPECT_EQ(rect->right, model->getInterfaceWidth());
    EXPECT_EQ(rect->bottom, model->getInterfaceHeight());

    const int windowsBefore = gui::getUiWindowCount();
    EditorFrame frame(rect->right, rect->bottom);
    ASSERT_EQ(dispatch(effEditOpen, 0, 0, frame.getWindow()), 1);
    EXPECT_TRUE(editor()->isOpen());
    HWND child = pluginWindow();
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(GetParent(child), frame.getWindow());
    RECT client{};
    // A client rectangle starts at 0, 0, so right and bottom are the width and height.
    GetClientRect(child, &client);
    EXPECT_EQ(client.right, model->getInterfaceWidth());
    EXPECT_EQ(client.bottom, model->getInterfaceHeight());
    EXPECT_EQ(gui::getUiWindowCount(), windowsBefore + 1);

    // Opening again only takes the parent; idle and keys leave everything to the window.
    ASSERT_EQ(dispatch(effEditOpen, 0, 0, frame.getWindow()), 1);
    // The same handle shows that the second open kept the window instead of building another.
    EXPECT_EQ(pluginWindow(), child);
    dispatch(effEditIdle);
    VstKeyCode key{};
    EXPECT_FALSE(editor()->onKeyDown(key));
    EXPECT_FALSE(editor()->onKeyUp(key));
    EXPECT_EQ(dispatch(effEditKeyDown, 65, 0), 0);
    pumpWindowMessages(20);

    dispatch(effEditClose);
    EXPECT_FALSE(editor()->isOpen());
    EXPECT_EQ(editor()->getWindow(), nullptr);
    // child was saved while the window was open, since the editor no longer has a window to ask
    // after closing.
    EXPECT_FALSE(IsWindow(child));
    EXPECT_EQ(gui::getUiWindowCount(), windowsBefore);
}

TEST_F(Vst2EditorTest, AWindowThatCannotBeBuiltMakesOpenAnswerFalse) {
    remake(&createFailingWindow);
    const int windowsBefore = gui::getUiWindowCount();
    EditorFrame frame(400, 300);
    // The factory's exception must not leave the dispatcher, which has a C calling interface. It
    // has to turn into the answer 0, with the window gone and the model's listener cleared.
    EXPECT_EQ(dispatch(effEditOpen, 0, 0, frame.getWindow()), 0);
    EXPECT_EQ(editor()->getWindow(), nullptr);
    EXPECT_EQ(gui::getUiWindowCount(), windowsBefore);
    EXPECT_EQ(adapter->getModel()->getListener(), nullptr);
    // A host may send close even after a failed open, so this must cope with there being no
    // window.
    dispatch(effEditClose);
    // A later open with a window that builds works.
    remake(&createGenericWindow);
    EXPECT_EQ(dispatch(effEditOpen, 0, 0, frame.getWindow()), 1);
}

TEST_F(Vst2EditorTest, AHostThatClosesTheEffectWithTheEditorOpenLosesNothing) {
    EditorFrame frame(400, 300);
    const int windowsBefore = gui::getUiWindowCount();
    ASSERT_EQ(dispatch(effEditOpen, 0, 0, frame.getWindow()), 1);
    HWND child = pluginWindow();
    // effClose deletes the effect: the window goes before the model.
    Vst2PluginAdapter* a = adapter.release();
    // The unique_ptr gave up the adapter beforehand because effClose deletes it, and keeping it
    // would delete it twice. TearDown then finds null and skips the close. The effect member must
    // not be used after this call.
    a->dispatcher(effClose, 0, 0, nullptr, 0.0f);
    EXPECT_FALSE(IsWindow(child));
    EXPECT_EQ(gui::getUiWindowCount(), windowsBefore);
}

TEST_F(Vst2EditorTest, GesturesReachEveryHostEntryOfTheParameter) {
    const HostParameterTable& table = adapter->getHostTable();
    // One parameter can own several host entries: getFirstEntry gives the head and next leads to
    // the following one, with a negative index meaning there is none.
    const int32_t first = table.getFirstEntry(kAliasedParameter);
    ASSERT_GE(first, 0);
    const int32_t alias = table.getEntry(first).next;
    ASSERT_GE(alias, 0) << "the parameter has an alias entry";
    const float start = adapter->getModel()->getParameter(kAliasedParameter)->getValue();

    Vst2PluginEditor* e = editor();
    e->beginEdit(kAliasedParameter);
    auto begins = host.callsOf(audioMasterBeginEdit);
    // One begin per entry, in chain order, so that the host sees the gesture on both of its
    // parameters.
    ASSERT_EQ(begins.size(), 2u);
    EXPECT_EQ(begins[0].index, first);
    EXPECT_EQ(begins[1].index, alias);
    // The start value goes out with the gesture, from the entry carrying it on.
    auto automated = host.callsOf(audioMasterAutomate);
    ASSERT_FALSE(automated.empty());
    // Only one entry of the chain stands for a given value, and the value must be sent from that
    // one. The expected index is therefore looked up from the value and not assumed to be the
    // first.
    EXPECT_EQ(automated[0].index, table.findActiveAlias(kAliasedParameter, start));

    host.calls.clear();
    // FakeVst2Host only records audioMasterAutomate and does not call the effect, so the model's
    // new value of 1.0 has to come from the plug-in's side of the exchange.
    e->performEdit(kAliasedParameter, 1.0f);
    automated = host.callsOf(audioMasterAutomate);
    ASSERT_FALSE(automated.empty());
    EXPECT_EQ(automated.front().index, table.findActiveAlias(kAliasedParameter, 1.0f));
    // The host's automation comes back through setParameter into the model.
    EXPECT_EQ(adapter->getModel()->getParameter(kAliasedParameter)->getValue(), 1.0f);

    host.calls.clear();
    e->endEdit(kAliasedParameter);
    auto ends = host.callsOf(audioMasterEndEdit);
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(ends[0].index, first);
    EXPECT_EQ(ends[1].index, alias);

    // VST 2 has no host context menus.
    host.calls.clear();
    e->showHostContextMenu(kAliasedParameter, gui::Point{10, 10});
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(Vst2EditorTest, HostCommandOneIsTheVendorSpecificCall) {
    EXPECT_TRUE(editor()->handleHostCommand(1));
    auto calls = host.callsOf(audioMasterVendorSpecific);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].index, 0);
    EXPECT_EQ(calls[0].value, 0);
    // Cleared so that the empty list below speaks for commands 0 and 2 alone.
    host.calls.clear();
    EXPECT_FALSE(editor()->handleHostCommand(0));
    EXPECT_FALSE(editor()->handleHostCommand(2));
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(Vst2EditorTest, ResizeGoesToTheHostOrFallsBackToItsWindows) {
    struct Case {
        VstIntPtr canDo;
        bool sizeWindowOk;
        bool sizeWindowCalled;
        bool fallback;
    };
    const Case cases[] = {
        {1, true, true, false},  {1, false, true, false},  // a host that said yes: its answer stands
        {0, true, true, false},  {0, false, true, true},   // one that did not know and failed
        {-1, true, false, true}, {-1, false, false, true}, // one that said no is never asked
    };
    // The same editor serves all six cases, so the host's ability has to be read at each request
    // and not remembered. With 1 and false the host is called, no fallback follows and the request
    // still answers true; with 0 and false both steps happen.
    for (const Case& c : cases) {
        host.calls.clear();
        host.canSizeWindow = c.canDo;
        host.sizeWindowAnswer = c.sizeWindowOk;
        editor()->fallbacks = 0;
        EXPECT_TRUE(editor()->requestResize(900, 600)) << c.canDo << " " << c.sizeWindowOk;
        const auto sized = host.callsOf(audioMasterSizeWindow);
        EXPECT_EQ(!sized.empty(), c.sizeWindowCalled) << c.canDo << " " << c.sizeWindowOk;
        if (!sized.empty()) {
            // audioMasterSizeWindow carries the width in index and the height in value.
            EXPECT_EQ(sized[0].index, 900);
            EXPECT_EQ(sized[0].value, 600);
        }
        EXPECT_EQ(editor()->fallbacks, c.fallback ? 1 : 0) << c.canDo << " " << c.sizeWindowOk;
    }
}

// With -1 the host is not asked to resize, so the frame can only grow through the fallback, which
// here really runs.
TEST_F(Vst2EditorTest, WithoutHostSupportTheHostWindowsGrow) {
    host.canSizeWindow = -1;
    GenericPlugin* model = adapter->getModel();
    EditorFrame frame(model->getInterfaceWidth(), model->getInterfaceHeight());
    ASSERT_EQ(dispatch(effEditOpen, 0, 0, frame.getWindow()), 1);
    editor()->realFallback = true;
    const int w = model->getInterfaceWidth() + 40, h = model->getInterfaceHeight() + 30;
    EXPECT_TRUE(editor()->requestResize(w, h));
    // The frame's client area began at the model's size, so growing by 40 and 30 must bring it to
    // exactly w by h. The editor window has to match, or a gap or a cut-off edge would show.
    const SIZE client = frame.getClientSize();
    EXPECT_EQ(client.cx, w);
    EXPECT_EQ(client.cy, h);
    RECT r{};
    GetWindowRect(pluginWindow(), &r);
    EXPECT_EQ(r.right - r.left, w);
    EXPECT_EQ(r.bottom - r.top, h);
}

} // namespace
