// The VST 3 editor view over the real controller: platform types, sizes and their limits, the
// window, the parameter finder, the host's context menu, resize requests and the controller
// going first.
#include "EditorFixture.h"

#include "gui/RootControl.h"
#include "gui/windows/WindowsControl.h"
#include "hosts/HostParameterTable.h"
#include "hosts/vst3/Vst3PluginController.h"
#include "hosts/vst3/sdk/Vst3HostObjects.h"
#include "window/hostviews/Vst3WindowsEditor.h"

using namespace editortest;
using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace framework;
using namespace hosts;
using namespace window;

namespace {

// Drives the VST 3 editor view through the interfaces a host would use, with a real controller
// behind it. The fixture creates the controller, gives it a component handler and makes a view
// directly; the last test goes through createView instead. Calls on the view reach the model, the
// handler, the plug frame or a real child window, and the tests check each end. Lifetime is by
// reference counts, so each object made with new is given back with release, and the view normally
// goes before the controller.
class RecordingVst3Editor : public Vst3WindowsEditor {
public:
    RecordingVst3Editor(Vst3PluginController* c, ProductWindowFactory f) : Vst3WindowsEditor(c, f, 0) {}
    int fallbacks = 0;

protected:
    // Answers true as a fallback that worked, which is why requestResize can succeed with no frame
    // at all. Only the count changes; no window is touched.
    bool resizeHostWindows(int32_t, int32_t) override {
        ++fallbacks;
        return true;
    }
};

// A context menu handler that also notes the GUI lock while the host's menu is up.
class LockWatchingHandler : public HostComponentHandler {
public:
    // Called by the view in the middle of opening the menu, the one moment when the lock count
    // tells whether the host would be running with the GUI locked.
    IContextMenu* PLUGIN_API createContextMenu(IPlugView* view, const ParamID* id) override {
        if (root) lockCountInMenu = root->getLockCount();
        return HostComponentHandler::createContextMenu(view, id);
    }
    // Not owned. A test sets it after attaching, and it is valid only while that window is open.
    gui::RootControl* root = nullptr;
    // -1 means the menu was not asked for, which keeps that case apart from 0, an unlocked root.
    int lockCountInMenu = -1;
};

class Vst3EditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        FUnknown* unknown = Vst3PluginController::createInstance(nullptr);
        ASSERT_NE(unknown, nullptr);
        // The cast goes by way of IEditController because a class that inherits FUnknown along
        // more than one path cannot be reached from it directly.
        controller = static_cast<Vst3PluginController*>(static_cast<IEditController*>(unknown));
        ASSERT_EQ(controller->initialize(app.unknownCast()), kResultOk);
        // The fixture keeps this first reference and gives it back in TearDown, apart from any
        // that the controller takes.
        handler = new LockWatchingHandler;
        controller->setComponentHandler(handler);
        view = new RecordingVst3Editor(controller, &createGenericWindow);
    }
    // Takes things down in dependency order: window, view, controller, handler. The null checks
    // matter, because this also runs after a failed SetUp and after the test that drops the view
    // and controller itself.
    void TearDown() override {
        if (view) {
            view->removed();
            view->release();
        }
        if (controller) {
            controller->setComponentHandler(nullptr);
            controller->terminate();
            controller->release();
        }
        if (handler) handler->release();
    }
    GenericPlugin* model() const { return controller->getModel(); }

    guitest::ArtworkOpener images;
    // A member, so it outlives the controller, which is initialised with it and terminated in
    // TearDown.
    HostApplication app;
    Vst3PluginController* controller = nullptr;
    LockWatchingHandler* handler = nullptr;
    RecordingVst3Editor* view = nullptr;
};

TEST_F(Vst3EditorTest, OnlyWindowsParentsAreTaken) {
    struct Case {
        const char* type;
        tresult answer;
    };
    const Case cases[] = {{"HWND", kResultTrue}, {"NSView", kNotImplemented}, {"X11EmbedWindowID", kNotImplemented},
                          {"hwnd", kNotImplemented}, {"", kNotImplemented}, {nullptr, kNotImplemented}};
    // The match is exact, including case: "HWND" is taken and "hwnd" is not. Null gets an answer
    // like any unknown name.
    for (const Case& c : cases) EXPECT_EQ(view->isPlatformTypeSupported(c.type), c.answer) << (c.type ? c.type : "null");
    EditorFrame frame(400, 300);
    // The type is refused before a window is built, even though the handle itself is a good one.
    EXPECT_NE(view->attached(frame.getWindow(), "NSView"), kResultOk);
    EXPECT_EQ(view->getWindow(), nullptr);
}

TEST_F(Vst3EditorTest, SizeConstraintsKeepTheModelLimits) {
    ASSERT_EQ(view->canResize(), kResultTrue);
    EXPECT_EQ(view->checkSizeConstraint(nullptr), kResultFalse);
    // A rectangle of 100 by 50 away from the origin. The view must correct it by moving right and
    // bottom only, so left stays 10 and right becomes 10 plus the minimum width.
    ViewRect small{10, 20, 110, 70};
    EXPECT_EQ(view->checkSizeConstraint(&small), kResultTrue);
    EXPECT_EQ(small.left, 10);
    EXPECT_EQ(small.top, 20);
    EXPECT_EQ(small.getWidth(), model()->getMinimumWidth());
    EXPECT_EQ(small.getHeight(), model()->getMinimumHeight());
    // The model keeps no larger size than its maximum: the frame is told the same.
    ViewRect large{0, 0, 30000, 30000};
    EXPECT_EQ(view->checkSizeConstraint(&large), kResultTrue);
    // The minimum wins if the model's maximum lies below it, so the expected limit is the larger
    // of the two.
    EXPECT_EQ(large.getWidth(), std::max(model()->getMinimumWidth(), model()->getMaximumWidth()));
    EXPECT_EQ(large.getHeight(), std::max(model()->getMinimumHeight(), model()->getMaximumHeight()));
    // One pixel above the minimum each way, where nothing needs correcting and the rectangle must
    // come back unchanged.
    ViewRect inside{0, 0, model()->getMinimumWidth() + 1, model()->getMinimumHeight() + 1};
    const ViewRect before = inside;
    EXPECT_EQ(view->checkSizeConstraint(&inside), kResultTrue);
    EXPECT_EQ(inside.right, before.right);
    EXPECT_EQ(inside.bottom, before.bottom);
}

TEST_F(Vst3EditorTest, SizeBeforeAttachingIsTheSizeTheWindowOpensAt) {
    // Chosen above the minimum, so the limits do not alter the size being followed.
    const int32 w = model()->getMinimumWidth() + 40, h = model()->getMinimumHeight() + 30;
    ViewRect r{0, 0, w, h};
    // With no window yet, the size is kept in the model, and attached later builds the window from
    // it.
    ASSERT_EQ(view->onSize(&r), kResultOk);
    EXPECT_EQ(model()->getInterfaceWidth(), w);
    EXPECT_EQ(model()->getInterfaceHeight(), h);
    ViewRect got;
    ASSERT_EQ(view->getSize(&got), kResultOk);
    EXPECT_EQ(got.getWidth(), w);
    EXPECT_EQ(got.getHeight(), h);

    EditorFrame frame(w, h);
    ASSERT_EQ(view->attached(frame.getWindow(), kPlatformTypeHWND), kResultOk);
    HWND child = hostviews::getWindowHandle(view->getWindow());
    ASSERT_NE(child, nullptr);
    RECT client{};
    GetClientRect(child, &client);
    EXPECT_EQ(client.right, w);
    EXPECT_EQ(client.bottom, h);

    // Attached, a new size reaches the window's root.
    ViewRect bigger{0, 0, w + 20, h + 10};
    ASSERT_EQ(view->onSize(&bigger), kResultOk);
    const gui::Rect root = view->getWindow()->getUserInterface().getRootControl()->getPosition();
    EXPECT_EQ(root.width(), w + 20);
    EXPECT_EQ(root.height(), h + 10);
    EXPECT_EQ(view->removed(), kResultOk);
    // removed drops the window but not the view, which can still be asked for its window
    // afterwards.
    EXPECT_EQ(view->getWindow(), nullptr);
    EXPECT_FALSE(IsWindow(child));
}

TEST_F(Vst3EditorTest, FinderAndContextMenuNameTheParameterUnderThePoint) {
    EditorFrame frame(model()->getInterfaceWidth(), model()->getInterfaceHeight());
    ASSERT_EQ(view->attached(frame.getWindow(), kPlatformTypeHWND), kResultOk);
    auto* window = dynamic_cast<GenericEditorWindow*>(view->getWindow());
    ASSERT_NE(window, nullptr);
    // Knob 1 is used below, so there must be at least two.
    ASSERT_GT(window->getKnobCount(), 1);

    // The finder is a queried interface of the view.
    IPtr<IParameterFinder> finder = queryInterfaceOf<IParameterFinder>(static_cast<IPlugView*>(view));
    ASSERT_TRUE(finder);
    const gui::Point knob = window->getKnobPosition(1);
    ParamID id = 12345;
    // 20 pixels in from the knob's top left corner lands on the knob. The answer is the first host
    // entry of the knob's parameter, not the model's own index.
    ASSERT_EQ(finder->findParameter(knob.x + 20, knob.y + 20, id), kResultOk);
    EXPECT_EQ(id, ParamID(controller->getHostTable()->getFirstEntry(window->getKnobParameter(1))));
    // A point to the left of the first knob and 5 pixels above the bottom hits no parameter. id
    // must survive this miss, since the menu check further down compares against it.
    EXPECT_EQ(finder->findParameter(window->getKnobPosition(0).x - 10, model()->getInterfaceHeight() - 5, id),
              kResultFalse);

    // A right click on the knob asks the host for its menu, without the GUI lock held.
    handler->root = window->getUserInterface().getRootControl();
    HWND child = hostviews::getWindowHandle(window);
    const LPARAM at = MAKELPARAM(knob.x + 20, knob.y + 20);
    // SendMessageW returns only after the window has handled the message, so the menu request is
    // already recorded when the checks start. The coordinates are relative to the client area, as
    // in the finder.
    SendMessageW(child, WM_MOUSEMOVE, 0, at);
    SendMessageW(child, WM_RBUTTONDOWN, MK_RBUTTON, at);
    SendMessageW(child, WM_RBUTTONUP, 0, at);
    ASSERT_NE(handler->getLastMenu(), nullptr);
    EXPECT_EQ(handler->getLastMenuParameter(), id);
    EXPECT_EQ(handler->getLastMenu()->getPopupCount(), 1);
    // 0 rather than -1 also proves that the handler was called with root set.
    EXPECT_EQ(handler->lockCountInMenu, 0);
    EXPECT_EQ(handler->root->getLockCount(), 0);
}

TEST_F(Vst3EditorTest, GesturesGoToTheComponentHandler) {
    const int32_t parameter = 176;
    const HostParameterTable& table = *controller->getHostTable();
    // The ids the host sees are entry indices, so a parameter with an alias sends each begin and
    // end twice, under first and alias. No window is attached: gestures do not need one.
    const int32_t first = table.getFirstEntry(parameter), alias = table.getEntry(first).next;
    ASSERT_GE(alias, 0);
    handler->clear();
    view->beginEdit(parameter);
    view->performEdit(parameter, 1.0f);
    view->endEdit(parameter);
    const auto begins = handler->recordsOf(HostComponentHandler::Call::BeginEdit);
    const auto ends = handler->recordsOf(HostComponentHandler::Call::EndEdit);
    ASSERT_EQ(begins.size(), 2u);
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(begins[0].id, ParamID(first));
    EXPECT_EQ(begins[1].id, ParamID(alias));
    EXPECT_EQ(ends[1].id, ParamID(alias));
    EXPECT_FALSE(handler->recordsOf(HostComponentHandler::Call::PerformEdit).empty());
    // Command 1 means something only to the VST 2.4 editor; here it is declined.
    EXPECT_FALSE(view->handleHostCommand(1));
}

TEST_F(Vst3EditorTest, ResizeRequestsGoThroughTheFrameOrTheFallback) {
    EditorFrame frame(model()->getInterfaceWidth(), model()->getInterfaceHeight());
    ASSERT_EQ(view->attached(frame.getWindow(), kPlatformTypeHWND), kResultOk);
    model()->setInterfaceSize(model()->getMinimumWidth() + 50, model()->getMinimumHeight() + 50);

    // Starts with the test's own reference, and setFrame adds the view's.
    auto* hostFrame = new HostPlugFrame;
    ASSERT_EQ(view->setFrame(hostFrame), kResultOk);
    EXPECT_TRUE(view->requestResize(model()->getInterfaceWidth(), model()->getInterfaceHeight()));
    EXPECT_EQ(hostFrame->getRequestCount(), 1);
    EXPECT_EQ(hostFrame->getLastView(), static_cast<IPlugView*>(view));
    EXPECT_EQ(hostFrame->getLastSize().getWidth(), model()->getInterfaceWidth());
    EXPECT_EQ(view->fallbacks, 0);

    // A frame that refuses is not the end of the request: the view turns to its fallback, and that
    // result is what requestResize returns.
    hostFrame->setAnswer(kResultFalse);
    EXPECT_TRUE(view->requestResize(600, 400));
    EXPECT_EQ(view->fallbacks, 1);
    // Without a frame the next request goes straight to the fallback, raising the count from 1 to
    // 2. It also makes the view let go of its reference before the count is checked.
    view->setFrame(nullptr);
    EXPECT_TRUE(view->requestResize(600, 400));
    EXPECT_EQ(view->fallbacks, 2);
    // The view held its own reference to the frame and gave it back.
    EXPECT_EQ(hostFrame->getRefCount(), 1);
    hostFrame->release();
}

TEST_F(Vst3EditorTest, AWindowThatCannotBeBuiltIsRefused) {
    // The fixture's view is swapped for one with the failing factory. TearDown then calls removed
    // on a view that never got a window, which must be allowed.
    view->release();
    view = new RecordingVst3Editor(controller, &createFailingWindow);
    const int windowsBefore = gui::getUiWindowCount();
    EditorFrame frame(400, 300);
    EXPECT_EQ(view->attached(frame.getWindow(), kPlatformTypeHWND), kResultFalse);
    EXPECT_EQ(view->getWindow(), nullptr);
    EXPECT_EQ(gui::getUiWindowCount(), windowsBefore);
}

IPlugView* createRecordingView(Vst3PluginController* c) { return new RecordingVst3Editor(c, &createGenericWindow); }

TEST_F(Vst3EditorTest, AControllerThatGoesFirstClosesTheWindow) {
    // The fixture's own view goes first so that it holds nothing on the controller, and the
    // references counted below are just the test's and the new view's.
    view->release();
    view = nullptr;
    Vst3PluginController::setEditorFactory(&createRecordingView);
    IPlugView* made = controller->createView("editor");
    // The factory is static, so it is cleared before the first assertion that could leave the test
    // early and pass it on to others.
    Vst3PluginController::setEditorFactory(nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(controller->createView("other"), nullptr);
    ASSERT_EQ(controller->getEditors().size(), 1u);
    auto* editor = static_cast<RecordingVst3Editor*>(made);
    EditorFrame frame(400, 300);
    ASSERT_EQ(made->attached(frame.getWindow(), kPlatformTypeHWND), kResultOk);
    HWND child = hostviews::getWindowHandle(editor->getWindow());
    ASSERT_TRUE(IsWindow(child));

    // A host that drops the controller while the view is open: its own reference and the
    // view's go, the controller is destroyed.
    controller->setComponentHandler(nullptr);
    controller->terminate();
    controller->release();
    controller->release();
    // Keeps TearDown from touching the destroyed controller.
    controller = nullptr;
    EXPECT_EQ(editor->getWindow(), nullptr);
    EXPECT_FALSE(IsWindow(child));
    // The view outlives its controller through the reference in made. Calls that need the model
    // must now answer kResultFalse instead of reaching for it, while removed still succeeds.
    EXPECT_EQ(made->canResize(), kResultFalse);
    ViewRect r{0, 0, 500, 400};
    EXPECT_EQ(made->onSize(&r), kResultFalse);
    ParamID id = 0;
    EXPECT_EQ(editor->findParameter(10, 10, id), kResultFalse);
    EXPECT_EQ(made->removed(), kResultOk);
    made->release();
}

} // namespace
