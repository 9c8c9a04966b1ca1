// The OpenGL window control: GDI first paint then frames from its render thread, resizing, the
// fallback to GDI, closing, full screen, and the frame pacing table.
#include "gui/Control.h"
#include "gui/windows/AcceleratedWindowsControl.h"
#include "gui/windows/WindowsInterface.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <GL/gl.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#ifndef GL_BGRA
// The Windows SDK's gl.h stops at OpenGL 1.1, where the format has only its EXT name, so the plain
// one is supplied here.
#define GL_BGRA 0x80E1
#endif

namespace {

using namespace gui;

LRESULT CALLBACK hostProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

HWND createHost() {
    // A window class stays registered for the whole process and a second registration of the same
    // name fails, so only the first host registers it.
    static bool registered = false;
    if (!registered) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = hostProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"OrvellaGLHost";
        RegisterClassW(&wc);
        registered = true;
    }
    // The host must be visible from the start, since Windows sends no paint messages to the
    // children of a hidden window and the tests wait for a first paint.
    return CreateWindowExW(0, L"OrvellaGLHost", L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 420, 320,
                           nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

void pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Pumps messages until done() or the time is up.
template <class F> bool pumpUntil(F done, DWORD ms = 3000) {
    // The condition is tested before the clock, so one that already holds succeeds whatever the
    // limit. Pumping between the tests is essential: the windows belong to this thread, and their
    // paint messages are dispatched nowhere else while a test waits.
    const ULONGLONG end = GetTickCount64() + ms;
    while (!done()) {
        if (GetTickCount64() > end) return false;
        pump();
        Sleep(2);
    }
    return true;
}

struct Shape : Control {
    Shape(UserInterface& ui, Color colour) : Control(ui), colour(colour) {}
    void paint(Canvas& canvas) override { canvas.fillRect(getLocalRect(), colour); }
    Color colour;
};

struct Picture : Control {
    Picture(UserInterface& ui, Bitmap& bitmap) : Control(ui), bitmap(bitmap) {}
    void paint(Canvas& canvas) override { canvas.blit(bitmap, getLocalRect(), {0, 0}); }
    // Held by reference, so the bitmap must outlive every paint of this control.
    Bitmap& bitmap;
};

// What the render thread saw of each frame.
struct FrameLog {
    // The hook writes on the thread that draws while the test asks from its own, so the hook,
    // lastSize() and lastProbe() all take this lock.
    std::mutex mutex;
    std::vector<std::pair<int, int>> sizes;
    std::uint32_t probe = 0; // the frame's pixel at (probeX, probeY)
    int probeX = 30, probeY = 30;
    DWORD thread = 0;

    void attach(AcceleratedWindowsControl& control) {
        // The hook keeps a pointer to this log, so the log must live as long as the control can
        // still draw a frame.
        control.frameHook = [this](int w, int h) {
            std::uint32_t pixel = 0;
            glReadBuffer(GL_BACK);
            // OpenGL counts rows from the bottom and the probe from the top: in a frame 150 high,
            // probeY 30 is row 119. BGRA bytes read as a little-endian word give 0xAARRGGBB, so
            // Color(200, 40, 10) arrives with 0xc8280a in its low 24 bits.
            glReadPixels(probeX, h - 1 - probeY, 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, &pixel);
            std::lock_guard<std::mutex> lock(mutex);
            sizes.emplace_back(w, h);
            probe = pixel;
            thread = GetCurrentThreadId();
        };
    }
    std::pair<int, int> lastSize() {
        std::lock_guard<std::mutex> lock(mutex);
        return sizes.empty() ? std::pair<int, int>(0, 0) : sizes.back();
    }
    std::uint32_t lastProbe() {
        std::lock_guard<std::mutex> lock(mutex);
        // The alpha byte is dropped, because what a back buffer holds there depends on its pixel
        // format; callers compare colour alone.
        return probe & 0xffffffu;
    }
};

// Texture deletions and the threads they ran on.
std::vector<DWORD> deletionThreads;
int deletedTextures = 0;
void ORVELLA_GLAPI recordingDelete(gl::GLsizei n, const gl::GLuint* names) {
    // One entry for each call, whereas the counter below grows by the number of names, so deleting
    // two textures at once gives one thread and a count of 2. Neither has a lock: the test reads
    // them only after releaseGuiLock() has returned.
    deletionThreads.push_back(GetCurrentThreadId());
    deletedTextures += n;
    glDeleteTextures(n, names);
}

const gl::GLubyte* ORVELLA_GLAPI oldVersion(gl::GLenum name) {
    // Only the version is replaced, by one below the 1.3 the renderer needs. The other strings
    // still come from the driver, so a refusal can be put down to the version.
    return name == gl::VERSION ? reinterpret_cast<const gl::GLubyte*>("1.2 Old") : glGetString(name);
}

class AcceleratedWindow : public ::testing::Test {
protected:
    void SetUp() override {
        host = createHost();
        ASSERT_NE(host, nullptr);
        pump();
    }
    void TearDown() override {
        // The interface goes first, while its host window and the log still exist. Destroying the
        // host would take the child windows with it, and the log, declared after ui, would
        // otherwise be destroyed before the control whose hook points to it.
        ui.reset();
        DestroyWindow(host);
        pump();
    }
    void open(const gl::Functions& functions, int setting = 1) {
        ui = std::make_unique<WindowsInterface>(host, Rect(10, 10, 210, 160), setting, &functions);
        // The cast gives null when the interface has fallen back to its GDI control; the tests
        // tell the two outcomes apart by this pointer.
        accelerated = dynamic_cast<AcceleratedWindowsControl*>(ui->getWindowsControl());
    }
    void openReady() {
        open(windowsGLFunctions());
        ASSERT_NE(accelerated, nullptr) << "OpenGL set-up failed";
        ASSERT_TRUE(accelerated->isReady());
        log.attach(*accelerated);
    }

    HWND host = nullptr;
    std::unique_ptr<WindowsInterface> ui;
    AcceleratedWindowsControl* accelerated = nullptr;
    FrameLog log;
};

TEST_F(AcceleratedWindow, FirstPaintByGdiThenFramesByTheRenderThread) {
    openReady();
    auto* shape = new Shape(*ui, Color(200, 40, 10));
    shape->setBounds(0, 0, 100, 100);
    shape->parent = accelerated;
    // No message has been pumped since the window was made, so its first paint is still waiting
    // and rendering has not begun.
    EXPECT_FALSE(accelerated->isRendering());
    ASSERT_TRUE(pumpUntil([&] { return accelerated->isRendering(); }));
    // The first picture went through the back buffer.
    EXPECT_EQ(accelerated->getBackBuffer().row(30)[30] & 0xffffffu, 0xc8280au);
    ASSERT_TRUE(pumpUntil([&] { return accelerated->getFrameCount() > 0; }));
    // The probe at (30, 30) lies inside the 100 x 100 shape, so it must show the shape's colour:
    // 200, 40, 10 is c8, 28, 0a.
    EXPECT_EQ(log.lastProbe(), 0xc8280au);
    EXPECT_NE(log.thread, GetCurrentThreadId());

    // A change is drawn by the next frame.
    const int frames = accelerated->getFrameCount();
    {
        RootControl::MessageScope scope(*accelerated);
        shape->colour = Color(10, 220, 30);
        shape->invalidate();
    }
    // A higher frame count is not enough, since a frame already under way may finish with the old
    // colour. The wait therefore also asks for the new one: 10, 220, 30 is 0a, dc, 1e.
    ASSERT_TRUE(pumpUntil([&] { return accelerated->getFrameCount() > frames && log.lastProbe() == 0x0adc1eu; }));
    // Nothing dirty: no frames.
    Sleep(100);
    // The sleep before this lets a frame in progress finish; from here on the count must stand
    // still. Neither sleep pumps messages, so no paint can ask for a frame meanwhile.
    const int idle = accelerated->getFrameCount();
    Sleep(150);
    EXPECT_EQ(accelerated->getFrameCount(), idle);
}

TEST_F(AcceleratedWindow, ResizeReturnsAfterAFrameAtTheNewSize) {
    openReady();
    ASSERT_TRUE(pumpUntil([&] { return accelerated->getFrameCount() > 0; }));
    // The window starts at 200 x 150, so the first size grows both sides and the second shrinks
    // both.
    for (const auto& size : {std::pair<int, int>(260, 170), std::pair<int, int>(150, 90)}) {
        {
            RootControl::MessageScope scope(*accelerated);
            accelerated->setBounds(10, 10, size.first, size.second);
        }
        // Nothing is pumped or waited for after the scope, so the frame at the new size must have
        // been drawn by the time the scope closes.
        EXPECT_EQ(log.lastSize(), size);
    }
}

TEST_F(AcceleratedWindow, AResizeDoesNotHangOnARenderThreadWithoutItsContext) {
    openReady();
    ASSERT_TRUE(pumpUntil([&] { return accelerated->getFrameCount() > 0; }));
    // Current here, the context cannot be made current on the render thread: no frame comes.
    HDC dc = GetDC(accelerated->getWindow());
    // The thread takes it for every frame and pacing step: taken here between two of them.
    ASSERT_TRUE(pumpUntil([&] { return wglMakeCurrent(dc, accelerated->getContext()) != FALSE; }));
    const ULONGLONG start = GetTickCount64();
    {
        RootControl::MessageScope scope(*accelerated);
        accelerated->setBounds(10, 10, 240, 150);
    }
    const ULONGLONG waited = GetTickCount64() - start;
    // This shows that the render thread really was kept from drawing; without it the time limit
    // below would prove nothing about giving up the wait.
    EXPECT_NE(log.lastSize(), std::make_pair(240, 150));
    EXPECT_LT(waited, 2000u);
    // Given back, the thread draws the new size.
    wglMakeCurrent(nullptr, nullptr);
    ReleaseDC(accelerated->getWindow(), dc);
    {
        RootControl::MessageScope scope(*accelerated);
        accelerated->invalidate();
    }
    EXPECT_TRUE(pumpUntil([&] { return log.lastSize() == std::make_pair(240, 150); }));
}

TEST_F(AcceleratedWindow, ClosingDeletesEveryTextureOnTheRenderThread) {
    gl::Functions functions = windowsGLFunctions();
    functions.DeleteTextures = recordingDelete;
    deletionThreads.clear();
    deletedTextures = 0;
    open(functions);
    ASSERT_NE(accelerated, nullptr);
    log.attach(*accelerated);
    std::unique_ptr<Bitmap> a(ui->createBitmap()), b(ui->createBitmap());
    a->setSize(16, 16);
    b->setSize(8, 8);
    a->getCanvas().fillRect(a->getBounds(), Color(1, 2, 3));
    b->getCanvas().fillRect(b->getBounds(), Color(4, 5, 6));
    auto* pa = new Picture(*ui, *a);
    pa->setBounds(0, 0, 16, 16);
    auto* pb = new Picture(*ui, *b);
    pb->setBounds(20, 0, 28, 8);
    pa->parent = accelerated;
    pb->parent = accelerated;
    // A bitmap gets its texture when it is first drawn, so two live textures mean that both
    // pictures have been through the renderer and there is something to delete.
    ASSERT_TRUE(pumpUntil([&] { return accelerated->getRenderer().getPool().liveCount() == 2; }));

    // Closing has to be finished when this call returns, as the checks below follow without
    // pumping.
    accelerated->releaseGuiLock();
    EXPECT_FALSE(accelerated->isRendering());
    EXPECT_EQ(accelerated->getRenderer().getPool().liveCount(), 0u);
    EXPECT_EQ(deletedTextures, 2);
    ASSERT_FALSE(deletionThreads.empty());
    for (DWORD t : deletionThreads) EXPECT_EQ(t, log.thread);
    // Without this check the loop above would also pass if both frames and deletions ran on the
    // test's own thread.
    EXPECT_NE(log.thread, GetCurrentThreadId());
    // No new thread after closing, even on a later paint.
    InvalidateRect(accelerated->getWindow(), nullptr, FALSE);
    pump();
    EXPECT_FALSE(accelerated->isRendering());
}

TEST_F(AcceleratedWindow, FailedSetUpFallsBackToGdi) {
    // Counted before opening, so that a window left behind by the failed OpenGL attempt would show
    // as a second extra one.
    const int windowsBefore = getUiWindowCount();
    gl::Functions functions = windowsGLFunctions();
    functions.GetString = oldVersion;
    open(functions);
    EXPECT_EQ(accelerated, nullptr);
    WindowsControl* control = ui->getWindowsControl();
    ASSERT_NE(dynamic_cast<NativeWindowsControl*>(control), nullptr);
    // The failed control's window is gone; the GDI one works as ever.
    EXPECT_EQ(getUiWindowCount(), windowsBefore + 1);
    auto* shape = new Shape(*ui, Color(90, 80, 70));
    shape->setBounds(0, 0, 50, 50);
    shape->parent = control;
    // With GDI there is no frame hook, so the picture is read from the control's back buffer: 90,
    // 80, 70 is 5a, 50, 46.
    ASSERT_TRUE(pumpUntil([&] { return (control->getBackBuffer().row(10)[10] & 0xffffffu) == 0x5a5046u; }));

    // The setting 0 draws with GDI without trying OpenGL.
    ui.reset();
    ui = std::make_unique<WindowsInterface>(host, Rect(10, 10, 210, 160), 0);
    EXPECT_NE(dynamic_cast<NativeWindowsControl*>(ui->getWindowsControl()), nullptr);
}

// A display driver that faults while it picks a pixel format.
int WINAPI faultingChooser(HDC, const PIXELFORMATDESCRIPTOR*) {
    // An address the compiler cannot see through, so it reads what the program asks.
    volatile std::uintptr_t address = 16;
    // Windows never maps the lowest 64 KB of a process, so reading address 16 raises an access
    // violation.
    return *reinterpret_cast<volatile int*>(address);
}

int WINAPI dividingChooser(HDC, const PIXELFORMATDESCRIPTOR* descriptor) {
    // Windows requires version 1 in this descriptor, so the divisor is 0 and the division raises a
    // different kind of fault from the bad read above.
    volatile int zero = descriptor->nVersion - 1;
    return 7 / zero;
}

TEST_F(AcceleratedWindow, AFaultInTheDriversPixelFormatChoiceFallsBackToGdi) {
    // The chooser is static and used while the window is being set up, so it must be in place
    // before open() and taken out straight after, or later windows would get it too.
    AcceleratedWindowsControl::setPixelFormatChooser(faultingChooser);
    open(windowsGLFunctions());
    AcceleratedWindowsControl::setPixelFormatChooser(nullptr);
    EXPECT_EQ(accelerated, nullptr);
    WindowsControl* control = ui->getWindowsControl();
    ASSERT_NE(dynamic_cast<NativeWindowsControl*>(control), nullptr);
    auto* shape = new Shape(*ui, Color(90, 80, 70));
    shape->setBounds(0, 0, 50, 50);
    shape->parent = control;
    ASSERT_TRUE(pumpUntil([&] { return (control->getBackBuffer().row(10)[10] & 0xffffffu) == 0x5a5046u; }));

    // Each fault counts as no format, again and again; a driver that answers is heard.
    HDC dc = GetDC(host);
    const PIXELFORMATDESCRIPTOR pfd = openGLPixelFormat();
    // The second round shows that catching a fault leaves the guard working for the next one. Zero
    // is also what ChoosePixelFormat returns when it finds no format.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(choosePixelFormat(dc, &pfd, faultingChooser), 0) << round;
        EXPECT_EQ(choosePixelFormat(dc, &pfd, dividingChooser), 0) << round;
        EXPECT_EQ(choosePixelFormat(dc, &pfd), ChoosePixelFormat(dc, &pfd)) << round;
    }
    ReleaseDC(host, dc);
    // The guarded window opens as ever once the driver behaves.
    ui.reset();
    openReady();
}

TEST_F(AcceleratedWindow, FullScreenKeepsTheContext) {
    openReady();
    auto* shape = new Shape(*ui, Color(200, 40, 10));
    shape->setBounds(0, 0, 100, 100);
    shape->parent = accelerated;
    ASSERT_TRUE(pumpUntil([&] { return accelerated->getFrameCount() > 0; }));
    const HGLRC context = accelerated->getContext();
    const HWND child = accelerated->getWindow();
    for (bool on : {true, false}) {
        {
            RootControl::MessageScope scope(*accelerated);
            accelerated->fullScreen = on;
        }
        EXPECT_EQ(accelerated->getContext(), context);
        // Full screen uses a different window and leaving it comes back to the first, while the
        // context stays the same throughout, and with it the textures it owns.
        EXPECT_EQ(accelerated->getWindow() == child, !on);
        // Taken after the switch, so the wait below needs a frame drawn since then and cannot be
        // met by one from the previous window.
        const int frames = accelerated->getFrameCount();
        ASSERT_TRUE(pumpUntil([&] { return accelerated->isRendering() && accelerated->getFrameCount() > frames; }))
            << (on ? "full screen" : "back in the child");
        EXPECT_EQ(log.lastProbe(), 0xc8280au);
        EXPECT_EQ(log.lastSize().first, accelerated->getWidth());
    }
}

TEST(RenderPacing, FramesSkippedPerRefresh) {
    struct Case {
        int setting;
        double hertz;
        int fps;
        int skip;
    };
    // The skip is the number of refreshes nearest to one frame, less one. At 144 Hz a refresh
    // lasts 6.94 ms: 60 frames a second need 16.67 / 6.94 = 2.4, so 2 and skip 1; 30 need 4.8, so
    // 5 and skip 4. Setting 0x12 paces like 2, so its higher bit does not change the rate.
    const Case cases[] = {
        {1, 60.0, 60, 0}, {2, 60.0, 30, 1}, {3, 60.0, 20, 2}, {0x12, 60.0, 30, 1}, {1, 144.0, 60, 1}, {2, 144.0, 30, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(framesPerSecond(c.setting), c.fps) << c.setting;
        EXPECT_EQ(refreshesToSkip(1000.0 / framesPerSecond(c.setting), 1000.0 / c.hertz), c.skip)
            << c.setting << " at " << c.hertz << " Hz";
    }
    // A period of 0 stands for an unknown refresh rate and must give no skipping, not a division
    // by zero.
    EXPECT_EQ(refreshesToSkip(1000.0 / 60.0, 0.0), 0);
}

TEST(RenderPacing, TimingRecordCarriesItsSizeAndAZeroRateGivesNoRefresh) {
    DWM_TIMING_INFO timing = makeTimingRecord();
    EXPECT_EQ(timing.cbSize, 292u);
    EXPECT_EQ(timing.rateRefresh.uiNumerator, 0u);
    // The rate is a fraction, and a zero in either half yields a period of 0.0, the value
    // refreshesToSkip() answers with 0.
    EXPECT_EQ(refreshPeriodMs(timing), 0.0);
    timing.rateRefresh.uiNumerator = 60;
    EXPECT_EQ(refreshPeriodMs(timing), 0.0); // no denominator either
    timing.rateRefresh.uiDenominator = 1;
    EXPECT_NEAR(refreshPeriodMs(timing), 1000.0 / 60.0, 1e-9);
    // The DWM (where there is one) refuses a record without its size.
    HMODULE dwm = LoadLibraryW(L"Dwmapi.dll");
    // The arithmetic above needs no DWM and has been checked by now; only the comparison with the
    // real call is left out.
    if (!dwm) return;
    using Timing = HRESULT(WINAPI*)(HWND, DWM_TIMING_INFO*);
    auto get = reinterpret_cast<Timing>(reinterpret_cast<void*>(GetProcAddress(dwm, "DwmGetCompositionTimingInfo")));
    if (get) {
        DWM_TIMING_INFO zeroed{};
        const HRESULT withSize = get(nullptr, &timing);
        const HRESULT without = get(nullptr, &zeroed);
        // The call can fail for reasons of its own, such as composition being off. Only when the
        // sized record is accepted does a refusal of the other one say anything about the size.
        if (withSize == S_OK) {
            EXPECT_NE(without, S_OK);
        }
    }
    FreeLibrary(dwm);
}

} // namespace
