// The VST 2.4 face's editor in the VST 2.4 test host: the equaliser's window opened into the
// host's own window at 850 x 524, resized to every layout of its size menu through
// audioMasterSizeWindow, idle, keys, two instances and many open/close cycles under load.
#include "HostEditorFixture.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "testhost/windows/Vst2TestHost.h"

using namespace hosteditor;

namespace {

std::unique_ptr<Vst2TestHost> loadHost(Vst2TestHost::Options options = {}) {
    auto host = std::make_unique<Vst2TestHost>(std::move(options));
    EXPECT_TRUE(host->load(folderOfProgram() + L"Orvella.dll")) << host->getError();
    if (host->getEffect()) host->start(48000.0f, 256);
    return host;
}

class Vst2HostEditorTest : public HostEditorTest {};

// Opens, checks the size, resizes from the window, idles and closes in one window kind.
void openResizeAndClose(Vst2TestHost& host, bool openGL) {
    ASSERT_NE(host.getEffect()->flags & effFlagsHasEditor, 0);
    const ERect rect = host.getEditorRect();
    ASSERT_GT(rect.right, 0);
    ASSERT_GT(rect.bottom, 0);
    // The first window of the thread brings what lives as long as the thread or the model.
    ASSERT_TRUE(host.openEditor());
    host.closeEditor();
    const Counts before;
    ASSERT_TRUE(host.openEditor());
    EditorFrame* frame = host.getEditorFrame();
    HWND editor = frame->getChild();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(drawsWithOpenGL(editor), openGL);
    EXPECT_EQ(clientSize(editor).cx, rect.right - rect.left);
    EXPECT_EQ(clientSize(editor).cy, rect.bottom - rect.top);
    host.idleEditor();

    EXPECT_EQ(rect.right - rect.left, 850);
    EXPECT_EQ(rect.bottom - rect.top, 524);

    // Each item of the size menu asks the host for its size through audioMasterSizeWindow.
    host.takeSizeRequests();
    for (const Layout& layout : sizeMenuLayouts()) {
        SCOPED_TRACE(layout.width);
        ASSERT_TRUE(chooseSize(editor, layout.item));
        const std::vector<SIZE> requests = host.takeSizeRequests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].cx, layout.width);
        EXPECT_EQ(requests[0].cy, layout.height);
        EXPECT_EQ(frame->getClientSize().cx, layout.width);
        EXPECT_EQ(frame->getClientSize().cy, layout.height);
        EXPECT_EQ(clientSize(editor).cx, layout.width);
        EXPECT_EQ(clientSize(editor).cy, layout.height);
        const ERect now = host.getEditorRect();
        EXPECT_EQ(now.right - now.left, layout.width);
        EXPECT_EQ(now.bottom - now.top, layout.height);
        host.idleEditor();
    }

    host.closeEditor();
    EXPECT_FALSE(IsWindow(editor));
    const Counts after;
    EXPECT_EQ(after.windows, before.windows);
}

TEST_F(Vst2HostEditorTest, OpensResizesAndClosesWithGdi) {
    auto host = loadHost();
    openResizeAndClose(*host, false);
}

TEST_F(Vst2HostEditorTest, OpensResizesAndClosesWithOpenGL) {
    setGraphicsMode(1);
    auto host = loadHost();
    openResizeAndClose(*host, true);
}

TEST_F(Vst2HostEditorTest, ScreenshotKeysAndAHostWithoutSizeWindow) {
    Vst2TestHost::Options options;
    options.canSizeWindow = -1;
    auto host = loadHost(options);
    ASSERT_TRUE(host->openEditor());
    EditorFrame* frame = host->getEditorFrame();
    HWND editor = frame->getChild();
    screenshot(editor, "vst2host_editor.png");

    // Keys the window does not use go on to the host's window; the editor takes no host keys.
    EXPECT_EQ(host->dispatch(effEditKeyDown, 'A', 0, nullptr, 0.0f), 0);
    SendMessageW(editor, WM_KEYDOWN, 'A', 0);
    SendMessageW(editor, WM_KEYUP, 'A', 0);
    pumpWindowMessages(20);
    EXPECT_EQ(frame->getKeyMessages(), 2);

    // Without the host's sizeWindow the plug-in resizes the host's window itself.
    ASSERT_TRUE(chooseSize(editor, L"Large"));
    EXPECT_TRUE(host->takeSizeRequests().empty());
    EXPECT_EQ(frame->getClientSize().cx, 1000);
    EXPECT_EQ(frame->getClientSize().cy, 616);
    EXPECT_EQ(clientSize(editor).cx, 1000);
    ASSERT_TRUE(chooseSize(editor, L"Medium"));
    EXPECT_EQ(clientSize(editor).cx, 850);
    host->closeEditor();
}

TEST_F(Vst2HostEditorTest, ASecondInstanceOpenedAndClosedLeavesTheFirstIntact) {
    auto first = loadHost();
    ASSERT_TRUE(first->openEditor());
    HWND editor = first->getEditorFrame()->getChild();
    {
        auto second = loadHost();
        ASSERT_TRUE(second->openEditor());
        HWND other = second->getEditorFrame()->getChild();
        EXPECT_NE(other, editor);
        second->idleEditor();
        second->closeEditor();
        EXPECT_FALSE(IsWindow(other));
        second->close();
    }
    ASSERT_TRUE(IsWindow(editor));
    first->idleEditor();
    screenshot(editor, "vst2host_editor_after_second.png");
    // Still a working window: its size menu still resizes through the host.
    first->takeSizeRequests();
    ASSERT_TRUE(chooseSize(editor, L"Large"));
    EXPECT_EQ(first->takeSizeRequests().size(), 1u);
    ASSERT_TRUE(chooseSize(editor, L"Medium"));
    first->closeEditor();
}

// Fifty open/close cycles while the audio thread processes and the host automates.
void cyclesUnderLoad(bool openGL) {
    auto host = loadHost();
    const int32_t count = host->numParams();
    ASSERT_GT(count, 20);
    // Band 2's frequency and gain, band 3's Q: moved by the host all along.
    const std::vector<int32_t> automated = {8, 9, 17};
    std::vector<float> values(static_cast<size_t>(count));
    std::vector<std::string> texts(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        values[size_t(i)] = host->getParameter(i);
        texts[size_t(i)] = host->getParameterDisplay(i);
    }

    ASSERT_TRUE(host->openEditor());
    host->closeEditor();
    const Counts before;
    std::atomic<bool> running{true};
    std::thread audio([&] {
        std::vector<float> in(256, 0.0f), out(256, 0.0f);
        std::vector<float*> ins(size_t(std::max(host->numInputs(), 1)), in.data());
        std::vector<float*> outs(size_t(std::max(host->numOutputs(), 1)), out.data());
        for (uint32_t n = 0; running.load(); ++n) {
            for (size_t i = 0; i < 256; ++i) in[i] = float(std::sin(double(n * 256 + i) * 0.05)) * 0.25f;
            host->process(ins.data(), outs.data(), 256);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });
    std::thread automation([&] {
        for (uint32_t n = 0; running.load(); ++n) {
            for (size_t k = 0; k < automated.size(); ++k)
                host->setParameter(automated[k], 0.25f + 0.5f * float((n + k) % 17) / 16.0f);
            // Faster than the window draws: its notices must coalesce and its drains end.
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });
    for (int cycle = 0; cycle < 50; ++cycle) {
        if (!host->openEditor()) {
            ADD_FAILURE() << "cycle " << cycle;
            break;
        }
        if (cycle == 0) {
            EXPECT_EQ(drawsWithOpenGL(host->getEditorFrame()->getChild()), openGL);
        }
        host->idleEditor();
        host->closeEditor();
    }
    running.store(false);
    audio.join();
    automation.join();
    for (size_t k = 0; k < automated.size(); ++k) {
        const int32_t p = automated[k];
        host->setParameter(p, values[size_t(p)]);
    }
    pumpWindowMessages(50);

    const Counts after;
    EXPECT_EQ(after.windows, before.windows);
    EXPECT_EQ(after.gdiObjects, before.gdiObjects);
    // Every value as the host left it, in the table and in the model (its display text).
    for (int32_t i = 0; i < count; ++i) {
        EXPECT_NEAR(host->getParameter(i), values[size_t(i)], 1e-6f) << "parameter " << i;
        EXPECT_EQ(host->getParameterDisplay(i), texts[size_t(i)]) << "parameter " << i;
    }
    // The window opens again after the cycles.
    ASSERT_TRUE(host->openEditor());
    host->closeEditor();
}

TEST_F(Vst2HostEditorTest, OpenAndCloseUnderAudioAndAutomationWithGdi) { cyclesUnderLoad(false); }

TEST_F(Vst2HostEditorTest, OpenAndCloseUnderAudioAndAutomationWithOpenGL) {
    setGraphicsMode(1);
    cyclesUnderLoad(true);
}

} // namespace
