/*
 * Runs a window's drawing on its own thread through OpenGL, with GDI painting until that thread
 * exists. Construction sets the pixel format and creates the context; the first WM_PAINT that
 * finds the control ready starts the thread, which paints dirty frames under the GUI lock, waits
 * on the desktop compositor's vertical blank and swaps. The context is current on one thread at a
 * time, so each user releases it when done. Resizing and stopping talk to the thread through the
 * command, two events and the last rendered size. A caller must not hold the GUI lock while it
 * waits for the thread to end.
 */
#include "gui/windows/AcceleratedWindowsControl.h"

#include "gui/UserInterface.h"
#include "gui/windows/WindowsInterface.h"

#include <dwmapi.h>
#include <process.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace gui {

// DWM compares cbSize with the size it knows, so a build that laid the record out differently
// would have its timing calls refused; this stops it at compile time.
static_assert(sizeof(DWM_TIMING_INFO) == 292, "the DWM checks the record's size");

// Only the low four bits choose the rate; higher bits of the same setting, such as the renderer's
// allowMatrox, are masked off. A setting of 0x12 gives 2, hence 30 frames.
int framesPerSecond(int accelerationSetting) {
    switch (accelerationSetting & 0xf) {
    case 2: return 30;
    case 3: return 20;
    default: return 60;
    }
}

// Rounds the wanted period to whole refreshes and returns how many to leave out between two
// frames. At 16.67 ms per refresh, 50 ms passes 1.5 and 2.5 refreshes but not 3.5, so the result
// is 2 and every third refresh shows a frame.
int refreshesToSkip(double periodMs, double refreshMs) {
    // The negated test also catches NaN, which would fail a plain "refreshMs <= 0.0".
    if (!(refreshMs > 0.0) || periodMs <= 1.5 * refreshMs) return 0;
    int n = 1;
    while (periodMs > (n + 1.5) * refreshMs && n < 1000) ++n;
    return n;
}

PIXELFORMATDESCRIPTOR openGLPixelFormat() {
    PIXELFORMATDESCRIPTOR pfd{};
    pfd.nSize = sizeof(pfd);
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = 24;
    pfd.cAlphaBits = 8;
    return pfd;
}

DWM_TIMING_INFO makeTimingRecord() {
    DWM_TIMING_INFO timing;
    std::memset(&timing, 0, sizeof(timing));
    timing.cbSize = sizeof(timing);
    return timing;
}

// The rate is a fraction in hertz, so the period is its inverse: 60000/1001 gives 1000 * 1001 /
// 60000 = 16.68 ms. The result 0.0 means unknown and makes the render thread pace itself by
// sleeping alone.
double refreshPeriodMs(const DWM_TIMING_INFO& timing) {
    if (timing.rateRefresh.uiNumerator == 0 || timing.rateRefresh.uiDenominator == 0) return 0.0;
    return 1000.0 * timing.rateRefresh.uiDenominator / timing.rateRefresh.uiNumerator;
}

namespace {

// Where a guarded call resumes when it faults: the context captured just before it.
struct FaultGuard {
    CONTEXT resume;
    volatile LONG faulted = 0;
};

// Vectored handlers serve the whole process but run on the faulting thread, so a thread-local
// pointer tells a guarded call here from a fault on any other thread.
thread_local FaultGuard* activeGuard = nullptr;

bool isFault(DWORD code) {
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
    case EXCEPTION_DATATYPE_MISALIGNMENT:
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_IN_PAGE_ERROR:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_PRIV_INSTRUCTION:
        return true;
    default:
        return false;
    }
}

// Only a fault of this thread inside a guarded call is taken; everything else goes on to the
// host's handlers as before.
LONG CALLBACK onGuardedFault(EXCEPTION_POINTERS* info) {
    FaultGuard* guard = activeGuard;
    if (!guard || !isFault(info->ExceptionRecord->ExceptionCode)) return EXCEPTION_CONTINUE_SEARCH;
    // Disarmed before resuming, so a later fault of this thread is not sent back to the same
    // context.
    activeGuard = nullptr;
    guard->faulted = 1;
    *info->ContextRecord = guard->resume;
    // Execution goes on as if RtlCaptureContext had just returned a second time, now with faulted
    // set.
    return EXCEPTION_CONTINUE_EXECUTION;
}

PixelFormatChooser pixelFormatChooser = nullptr;

DWM_TIMING_INFO timingRecord() { return makeTimingRecord(); }

// Both sizes fit one atomic value, so a reader never pairs a new width with an old height. The
// inner casts to 32 bits keep a negative height from spreading its sign into the width; 800 by 600
// gives 0x0000032000000258.
std::uint64_t packSize(int w, int h) { return static_cast<std::uint64_t>(static_cast<std::uint32_t>(w)) << 32 | static_cast<std::uint32_t>(h); }

} // namespace

// mingw has no __try: a vectored handler sends a fault back to the context captured here, and
// the flag (in memory, not in a register the fault may have changed) tells the two returns apart.
__attribute__((noinline)) int choosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* descriptor,
                                                PixelFormatChooser chooser) {
    // The result 0 covers a missing chooser, a handler that could not be installed, a fault and
    // the chooser's own failure; initOpenGL treats them alike.
    if (!chooser) return 0;
    FaultGuard guard;
    volatile int format = 0;
    // The 1 puts the handler at the front of the chain, ahead of handlers the host has installed
    // so far.
    PVOID handler = AddVectoredExceptionHandler(1, onGuardedFault);
    if (!handler) return 0;
    RtlCaptureContext(&guard.resume);
    // Reached once after the capture and again after a fault; the second time the chooser is
    // skipped and control falls through to removing the handler.
    if (!guard.faulted) {
        activeGuard = &guard;
        format = chooser(dc, descriptor);
        activeGuard = nullptr;
    }
    RemoveVectoredExceptionHandler(handler);
    return guard.faulted ? 0 : format;
}

void AcceleratedWindowsControl::setPixelFormatChooser(PixelFormatChooser chooser) { pixelFormatChooser = chooser; }

AcceleratedWindowsControl::AcceleratedWindowsControl(UserInterface& ui, HWND parentWindow, const Rect& rect,
                                                     int accelerationSetting, const gl::Functions& functions)
    : WindowsControl(ui, parentWindow, rect), accelerationSetting(accelerationSetting),
      renderer(functions, accelerationSetting) {
    initOpenGL();
}

AcceleratedWindowsControl::~AcceleratedWindowsControl() {
    // A partly destroyed interface is no longer a WindowsInterface here.
    if (auto* windows = dynamic_cast<WindowsInterface*>(&getUserInterface())) windows->acceleratedControlDeleted();
    // Normally done by releaseGuiLock before the window goes; textures die on the render thread.
    stopRenderThread(StopAndRelease);
    // The thread uses the events, the context and the DWM function, so all of these go only after
    // it has been stopped above.
    if (dwmModule) FreeLibrary(dwmModule);
    if (frameDoneEvent) CloseHandle(frameDoneEvent);
    if (wakeEvent) CloseHandle(wakeEvent);
    if (glContext) wglDeleteContext(glContext);
    dwmModule = nullptr;
    frameDoneEvent = wakeEvent = nullptr;
    glContext = nullptr;
}

// Runs at construction and again for the full-screen window. An existing context is kept, so the
// second run only gives the new window its pixel format, which the context needs to become current
// there.
void AcceleratedWindowsControl::initOpenGL() {
    HDC dc = GetDC(window);
    if (!dc) return;
    const PIXELFORMATDESCRIPTOR pfd = openGLPixelFormat();
    const int format = choosePixelFormat(dc, &pfd, pixelFormatChooser ? pixelFormatChooser : ChoosePixelFormat);
    if (format != 0 && SetPixelFormat(dc, format, &pfd) && !glContext) {
        glContext = wglCreateContext(dc);
        if (glContext && wglMakeCurrent(dc, glContext)) {
            initContext();
            // A context can be current on one thread only; left current here, the render thread
            // could not take it.
            wglMakeCurrent(nullptr, nullptr);
        }
    }
    ReleaseDC(window, dc);
}

void AcceleratedWindowsControl::initContext() {
    using ExtensionsString = const char*(WINAPI*)();
    using SwapInterval = BOOL(WINAPI*)(int);
    // wglGetProcAddress works only with a context current, which initOpenGL has arranged.
    const auto extensions = reinterpret_cast<ExtensionsString>(reinterpret_cast<void*>(wglGetProcAddress("wglGetExtensionsStringEXT")));
    const char* list = extensions ? extensions() : nullptr;
    if (!list || !std::strstr(list, "WGL_EXT_swap_control")) return;
    const auto swapInterval = reinterpret_cast<SwapInterval>(reinterpret_cast<void*>(wglGetProcAddress("wglSwapIntervalEXT")));
    if (!swapInterval) return;
    swapInterval(0); // the thread paces itself
    if (!renderer.initialize()) return;
    // Both events are manual-reset: a wake stays signalled until it is reset, so a stop request is
    // seen even if the thread was not waiting when it came.
    wakeEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!wakeEvent) return;
    frameDoneEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!frameDoneEvent) return;
    dwmModule = LoadLibraryW(L"Dwmapi.dll");
    if (dwmModule)
        dwmTimingFunction =
            reinterpret_cast<DwmTimingFunction>(reinterpret_cast<void*>(GetProcAddress(dwmModule, "DwmGetCompositionTimingInfo")));
}

double AcceleratedWindowsControl::refreshPeriod() {
    if (!dwmTimingFunction) return 0.0;
    DWM_TIMING_INFO timing = timingRecord();
    if (dwmTimingFunction(nullptr, &timing) != S_OK) return 0.0;
    return refreshPeriodMs(timing);
}

unsigned __stdcall AcceleratedWindowsControl::threadEntry(void* control) {
    static_cast<AcceleratedWindowsControl*>(control)->renderThreadMain();
    return 0;
}

// Returns true when a picture was painted and must be swapped. Queued parameters and timers are
// served even when nothing is drawn, and a hidden window keeps its dirty region for later.
bool AcceleratedWindowsControl::renderFrame() {
    ScopedLock guard(lock);
    UserInterface& ui = getUserInterface();
    ui.drainQueue(ui.getParameterQueue());
    ui.runFrameTimers();
    if (dirty.isEmpty() || !IsWindowVisible(window)) return false;
    const Rect content(0, 0, getWidth(), getHeight());
    Rect viewport = content;
    if (savedChildWindow) viewport = viewport.offset(0, 1);
    renderer.beginFrame(viewport);
    Canvas& canvas = renderer.getCanvas();
    canvas.origin.set(Point());
    canvas.clip.set(content);
    paintTree(canvas);
    dirty = Rect();
    if (frameHook) frameHook(content.width(), content.height());
    // Stored after painting and before the caller signals frameDoneEvent; onResized relies on that
    // order.
    renderedSize.store(packSize(content.width(), content.height()));
    return true;
}

void AcceleratedWindowsControl::renderThreadMain() {
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    const double msPerTick = 1000.0 / static_cast<double>(frequency.QuadPart);
    double period = 1000.0 / framesPerSecond(accelerationSetting);
    const double refresh = refreshPeriod();
    int skip = 0;
    if (refresh > 0.0) {
        // The skip count comes from the wanted period, then the loop itself runs once per refresh.
        // For 30 frames at 60 Hz, skip is 1 and period drops from 33.3 to 16.7 ms. With the
        // refresh unknown, skip stays 0 and each pass may draw.
        skip = refreshesToSkip(period, refresh);
        period = refresh;
    }
    // Fetched once for the thread's whole life, which is why a change of window needs the thread
    // stopped and started again.
    HDC dc = GetDC(window);
    if (wglMakeCurrent(dc, glContext)) {
        renderer.fetchExtensions();
        wglMakeCurrent(nullptr, nullptr);
    }
    int counter = 0;
    std::uint64_t lastVBlank = 0;
    while (command.load() == Run) {
        double renderTime = 0.0, gap = 0.0;
        if (wglMakeCurrent(dc, glContext)) {
            bool swap = false;
            LARGE_INTEGER start{}, end{};
            QueryPerformanceCounter(&start);
            if (counter == skip) {
                swap = renderFrame();
                if (swap) ++frameCount;
                // Signalled even when nothing was painted; a waiter must check renderedSize
                // itself.
                SetEvent(frameDoneEvent);
                counter = 0;
            } else {
                ++counter;
            }
            QueryPerformanceCounter(&end);
            renderTime = static_cast<double>(end.QuadPart - start.QuadPart) * msPerTick;
            DWM_TIMING_INFO timing = timingRecord();
            if (refresh > 0.0 && dwmTimingFunction(nullptr, &timing) == S_OK) {
                // Wait for the next vertical blank, then until 6 ms after it; a wake ends the
                // wait early but the frame is still shown (its dirty region is already gone).
                bool woken = false;
                for (int i = 0; i < 50 && timing.qpcVBlank == lastVBlank; ++i) {
                    if (dwmTimingFunction(nullptr, &timing) != S_OK) break;
                    if (WaitForSingleObject(wakeEvent, 1) == WAIT_OBJECT_0) {
                        woken = true;
                        break;
                    }
                }
                lastVBlank = timing.qpcVBlank;
                for (int look = 0; !woken && look < 50; ++look) {
                    LARGE_INTEGER now{};
                    QueryPerformanceCounter(&now);
                    const double excess =
                        static_cast<double>(static_cast<std::uint64_t>(now.QuadPart) - timing.qpcVBlank) * msPerTick - 6.0;
                    if (excess > 0.0) {
                        // Only a first look that is already late counts: 7 ms after the blank,
                        // excess is 1.0 and the coming sleep is shortened by it. Lateness met
                        // while polling is just the end of the wait.
                        if (look == 0 && excess > 0.5) gap = excess;
                        break;
                    }
                    if (WaitForSingleObject(wakeEvent, 1) == WAIT_OBJECT_0) break;
                }
            }
            if (swap) {
                // onResized holds the same lock around the base class's resize, so a swap and that
                // resize cannot overlap.
                std::lock_guard<std::recursive_mutex> presenting(presentationLock);
                SwapBuffers(dc);
            }
            wglMakeCurrent(nullptr, nullptr);
        }
        const double wait = std::trunc(period - renderTime - gap);
        // With a period of 16.67 ms and 3.2 ms of rendering, 13 ms remain. An overrun gives a
        // negative wait, which the lower bound turns into 5 before the unsigned cast.
        const DWORD sleep = static_cast<DWORD>(std::clamp(wait, 5.0, 100.0));
        WaitForSingleObject(wakeEvent, sleep);
    }
    // A plain Stop leaves the textures alone, since the context lives on and the next thread can
    // use them.
    if (command.load() == StopAndRelease && wglMakeCurrent(dc, glContext)) {
        AcceleratedRenderer::deleteResources(renderer.getPool());
        wglMakeCurrent(nullptr, nullptr);
    }
    ReleaseDC(window, dc);
}

void AcceleratedWindowsControl::shutDown() {
    // Keeps a late WM_PAINT from starting the thread again.
    closed = true;
    stopRenderThread(StopAndRelease);
}

// Blocks until the thread has ended, without a time limit. The thread takes the GUI lock in
// renderFrame, so a caller still holding it would deadlock.
void AcceleratedWindowsControl::stopRenderThread(RenderCommand c) {
    if (c == StopAndRelease) closed = true;
    if (!renderThread) {
        // No thread holds the context (never started, or stopped for a window switch): the
        // textures go here.
        const auto& pool = renderer.getPool();
        if (c == StopAndRelease && glContext && (pool.liveCount() || pool.pendingCount())) {
            HDC dc = GetDC(window);
            if (dc && wglMakeCurrent(dc, glContext)) {
                AcceleratedRenderer::deleteResources(renderer.getPool());
                wglMakeCurrent(nullptr, nullptr);
            }
            if (dc) ReleaseDC(window, dc);
        }
        return;
    }
    // Stored before the wake, so the thread finds the new command when its wait ends.
    command.store(c);
    SetEvent(wakeEvent);
    WaitForSingleObject(renderThread, INFINITE);
    CloseHandle(renderThread);
    renderThread = nullptr;
    command.store(Run);
    // A restarted thread must pace itself again.
    ResetEvent(wakeEvent);
}

void AcceleratedWindowsControl::onResized() {
    // Stays signalled until the end of this method, so the thread skips its sleeps and gets to the
    // new size quickly.
    if (wakeEvent) SetEvent(wakeEvent);
    {
        std::lock_guard<std::recursive_mutex> resizing(presentationLock);
        WindowsControl::onResized();
    }
    if (renderThread && frameDoneEvent) {
        // The tree's own invalidation is deferred: mark the frame dirty now, for the thread.
        invalidateRect(Rect(0, 0, getWidth(), getHeight()));
        const std::uint64_t wanted = packSize(getWidth(), getHeight());
        // The thread needs the GUI lock to paint the frame this loop waits for.
        GuiLockReleaser releaser(*this);
        // Until a frame of the new size is done; bounded, so a hidden or stuck window cannot
        // hang the host's resize.
        const ULONGLONG deadline = GetTickCount64() + 500;
        while (renderedSize.load() != wanted && renderThread) {
            const ULONGLONG now = GetTickCount64();
            if (now >= deadline) break;
            ResetEvent(frameDoneEvent);
            // A frame may finish between the loop's test and the reset, which would wipe its
            // signal. As the size is stored before the signal, looking again after the reset
            // catches that case.
            if (renderedSize.load() == wanted) break;
            WaitForSingleObject(frameDoneEvent, static_cast<DWORD>(deadline - now));
        }
    }
    if (wakeEvent) ResetEvent(wakeEvent);
}

void AcceleratedWindowsControl::releaseGuiLock() {
    // The lock goes first; the thread may be waiting for it and could not end otherwise.
    WindowsControl::releaseGuiLock();
    stopRenderThread(StopAndRelease);
}

void AcceleratedWindowsControl::enterFullScreen() {
    if (savedChildWindow) return;
    {
        GuiLockReleaser releaser(*this);
        // The context moves to another window, so the textures are kept. The next WM_PAINT starts
        // a new thread.
        stopRenderThread(Stop);
    }
    WindowsControl::enterFullScreen();
    if (savedChildWindow) initOpenGL();
}

void AcceleratedWindowsControl::leaveFullScreen() {
    if (!savedChildWindow) return;
    {
        GuiLockReleaser releaser(*this);
        stopRenderThread(Stop);
    }
    WindowsControl::leaveFullScreen();
}

LRESULT AcceleratedWindowsControl::windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    MessageScope scope(*this);
    if (message != WM_PAINT) return WindowsControl::windowProc(hwnd, message, wParam, lParam);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (!renderThread) {
        // The first picture comes from GDI.
        UserInterface& ui = getUserInterface();
        ui.drainQueue(ui.getParameterQueue());
        ui.runFrameTimers();
        paintInto(*backBuffer);
        backBuffer->blitTo(dc, Point());
    }
    EndPaint(hwnd, &ps);
    // Marks the picture dirty for the render thread, which must draw it even if GDI has just shown
    // it.
    invalidate();
    if (!renderThread && isReady() && !closed) {
        // A failed start leaves the handle null, so the next WM_PAINT paints by GDI again and
        // retries.
        renderThread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &threadEntry, this, 0, nullptr));
        if (renderThread) SetThreadPriority(renderThread, THREAD_PRIORITY_ABOVE_NORMAL);
    }
    return 0;
}

} // namespace gui
