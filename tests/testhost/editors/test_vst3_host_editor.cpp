// The VST 3 face's editor view in the VST 3 test host: created, attached to the host's window,
// sized by the host and by the window, the parameter finder and the host's context menu, removed,
// and many attach/remove cycles under load.
#include "HostEditorFixture.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "testhost/Vst3Session.h"
#include "testhost/windows/Vst3EditorHost.h"
#include "testhost/windows/Vst3Module.h"

using namespace hosteditor;
using namespace vst3host;

namespace {

IPluginFactory* bundleFactory() {
    // Loaded once, as hosts keep a scanned module.
    static std::unique_ptr<Module> module;
    if (!module) {
        module = std::make_unique<Module>();
        std::string error;
        if (!module->load(narrow(folderOfProgram()) + "Orvella.vst3", error)) return nullptr;
    }
    return module->getFactory();
}

class Vst3HostEditorTest : public HostEditorTest {
protected:
    void SetUp() override {
        HostEditorTest::SetUp();
        open();
    }
    void TearDown() override {
        if (editorHost) {
            editorHost->close();
            editorHost->release();
            editorHost = nullptr;
        }
        session.reset();
        HostEditorTest::TearDown();
    }
    void open() {
        IPluginFactory* factory = bundleFactory();
        ASSERT_NE(factory, nullptr);
        session = std::make_unique<Session>(factory);
        ASSERT_TRUE(session->create());
        ASSERT_TRUE(session->connect(Session::Link::Direct));
        ASSERT_TRUE(session->start(48000.0, 256));
        editorHost = new Vst3EditorHost;
    }
    std::unique_ptr<Session> session;
    Vst3EditorHost* editorHost = nullptr;
};

void viewChecks(Session& session, Vst3EditorHost& host, bool openGL) {
    // The first window of the thread brings what lives as long as the thread or the model.
    ASSERT_TRUE(host.open(session.controller()));
    host.close();
    const Counts before;
    ASSERT_TRUE(host.open(session.controller()));
    IPlugView* view = host.getView();
    HWND editor = host.getFrame()->getChild();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(drawsWithOpenGL(editor), openGL);
    EXPECT_EQ(view->isPlatformTypeSupported("HWND"), kResultTrue);
    EXPECT_EQ(view->isPlatformTypeSupported("NSView"), kNotImplemented);
    ViewRect size;
    ASSERT_EQ(view->getSize(&size), kResultOk);
    EXPECT_EQ(clientSize(editor).cx, size.getWidth());
    EXPECT_EQ(clientSize(editor).cy, size.getHeight());
    EXPECT_EQ(size.getWidth(), 850);
    EXPECT_EQ(size.getHeight(), 524);

    ASSERT_EQ(view->canResize(), kResultTrue);

    // The host's size, within the limits the view gives.
    ViewRect tiny{0, 0, 50, 40};
    ASSERT_EQ(view->checkSizeConstraint(&tiny), kResultTrue);
    EXPECT_GT(tiny.getWidth(), 50);
    EXPECT_GT(tiny.getHeight(), 40);
    ViewRect wider{0, 0, size.getWidth() + 60, size.getHeight() + 20};
    ASSERT_EQ(view->checkSizeConstraint(&wider), kResultTrue);
    ASSERT_EQ(view->onSize(&wider), kResultOk);
    EXPECT_EQ(clientSize(editor).cx, wider.getWidth());
    EXPECT_EQ(clientSize(editor).cy, wider.getHeight());
    pumpWindowMessages(20);

    // Each item of the size menu asks the frame; the host resizes its window and tells the view.
    for (const Layout& layout : sizeMenuLayouts()) {
        SCOPED_TRACE(layout.width);
        host.resizeRequests.clear();
        ASSERT_TRUE(chooseSize(editor, layout.item));
        ASSERT_EQ(host.resizeRequests.size(), 1u);
        EXPECT_EQ(host.resizeRequests[0].getWidth(), layout.width);
        EXPECT_EQ(host.resizeRequests[0].getHeight(), layout.height);
        EXPECT_EQ(host.getFrame()->getClientSize().cx, layout.width);
        EXPECT_EQ(host.getFrame()->getClientSize().cy, layout.height);
        EXPECT_EQ(clientSize(editor).cx, layout.width);
        EXPECT_EQ(clientSize(editor).cy, layout.height);
        ViewRect now;
        ASSERT_EQ(view->getSize(&now), kResultOk);
        EXPECT_EQ(now.getWidth(), layout.width);
        EXPECT_EQ(now.getHeight(), layout.height);
    }

    // No parameter under the logo bar (band handles are found in the user's workflow below).
    IPtr<Vst::IParameterFinder> finder = queryInterfaceOf<Vst::IParameterFinder>(view);
    ASSERT_TRUE(finder);
    Vst::ParamID id = 0xFFFFFFFF;
    EXPECT_EQ(finder->findParameter(10, 10, id), kResultFalse);

    // removed releases the window and everything it made.
    EXPECT_EQ(view->removed(), kResultOk);
    EXPECT_FALSE(IsWindow(editor));
    host.close();
    const Counts after;
    EXPECT_EQ(after.windows, before.windows);
}

TEST_F(Vst3HostEditorTest, TheViewWithGdi) { viewChecks(*session, *editorHost, false); }

TEST_F(Vst3HostEditorTest, TheViewWithOpenGL) {
    editorHost->release();
    editorHost = nullptr;
    session.reset();
    setGraphicsMode(1);
    open();
    viewChecks(*session, *editorHost, true);
}

TEST_F(Vst3HostEditorTest, Screenshot) {
    ASSERT_TRUE(editorHost->open(session->controller()));
    screenshot(editorHost->getFrame()->getChild(), "vst3host_editor.png");
}

TEST_F(Vst3HostEditorTest, AttachAndRemoveUnderAudioAndAutomation) {
    IEditController* controller = session->controller();
    const int32 count = controller->getParameterCount();
    ASSERT_GT(count, 20);
    std::vector<ParamValue> values(static_cast<size_t>(count));
    for (int32 i = 0; i < count; ++i) {
        ParameterInfo info{};
        controller->getParameterInfo(i, info);
        values[size_t(i)] = controller->getParamNormalized(info.id);
    }
    ASSERT_TRUE(editorHost->open(controller));
    editorHost->close();
    const Counts before;
    std::atomic<bool> running{true};
    std::thread audio([&] {
        std::vector<float> in(256, 0.1f), outL(256), outR(256);
        while (running.load()) {
            session->process({in.data(), in.data()}, {outL.data(), outR.data()}, 256);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });
    const std::vector<ParamID> automated = {8, 9, 17};
    for (int cycle = 0; cycle < 50; ++cycle) {
        if (!editorHost->open(controller)) {
            ADD_FAILURE() << "cycle " << cycle;
            break;
        }
        // The host automates on its own thread, as the view opens and closes.
        for (size_t k = 0; k < automated.size(); ++k)
            controller->setParamNormalized(automated[k], 0.25 + 0.5 * double((cycle + int(k)) % 9) / 8.0);
        pumpWindowMessages(0);
        editorHost->close();
    }
    running.store(false);
    audio.join();
    for (ParamID id : automated) controller->setParamNormalized(id, values[id]);
    pumpWindowMessages(50);
    const Counts after;
    EXPECT_EQ(after.windows, before.windows);
    EXPECT_EQ(after.gdiObjects, before.gdiObjects);
    for (int32 i = 0; i < count; ++i) {
        ParameterInfo info{};
        controller->getParameterInfo(i, info);
        EXPECT_NEAR(controller->getParamNormalized(info.id), values[size_t(i)], 1e-9) << "parameter " << info.id;
    }
}

} // namespace
