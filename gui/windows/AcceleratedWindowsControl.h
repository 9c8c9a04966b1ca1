// The root control of a window drawn with OpenGL: the first paint comes through GDI from the
// back buffer, then a render thread of its own redraws the whole window whenever something is
// dirty, paced to 60, 30 or 20 frames per second and, where the DWM reports its timing, placed
// 6 ms after a vertical blank.
#pragma once
#include "gui/opengl/AcceleratedRenderer.h"
#include "gui/windows/WindowsControl.h"
#include "gui/windows/WindowsOpenGL.h"

#include <dwmapi.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

namespace gui {

// Frames per second for the "GraphicsAcceleration" setting (its low four bits: 2 gives 30, 3
// gives 20, anything else 60).
int framesPerSecond(int accelerationSetting);
// Refreshes skipped between frames for a frame period and a display refresh period (ms).
int refreshesToSkip(double periodMs, double refreshMs);
// The window's pixel format request: double-buffered RGBA, 24 colour and 8 alpha bits.
PIXELFORMATDESCRIPTOR openGLPixelFormat();
// A zeroed timing record carrying its size, as the DWM requires.
DWM_TIMING_INFO makeTimingRecord();
// The refresh period (ms) of a filled record; 0 when the record gives no rate.
double refreshPeriodMs(const DWM_TIMING_INFO& timing);

using PixelFormatChooser = int(WINAPI*)(HDC, const PIXELFORMATDESCRIPTOR*);
// The chooser's answer for dc; a fault raised inside it (the display driver) counts as no
// format (0) instead of taking the host down.
int choosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* descriptor, PixelFormatChooser chooser = ChoosePixelFormat);

class AcceleratedWindowsControl : public WindowsControl {
public:
    enum RenderCommand : int { Run = 0, Stop = 1, StopAndRelease = 2 };

    // accelerationSetting is the shared "GraphicsAcceleration" value. The caller checks
    // isReady(): false means the OpenGL set-up failed and the control must be destroyed.
    AcceleratedWindowsControl(UserInterface& ui, HWND parentWindow, const Rect& rect, int accelerationSetting,
                              const gl::Functions& functions = windowsGLFunctions());
    ~AcceleratedWindowsControl() override;

    // Stops the render thread for good, deleting its textures on it (before the tree goes).
    void shutDown();
    // Held by the render thread while it presents a frame, and by the UI thread while it changes
    // window geometry (the host's windows around this one included): under wine a frame being
    // presented and a window being moved can wait for each other.
    std::recursive_mutex& getPresentationLock() { return presentationLock; }
    bool isReady() const { return frameDoneEvent != nullptr; }
    // The driver's pixel format choice every new control asks; null restores the system's.
    static void setPixelFormatChooser(PixelFormatChooser chooser);
    bool isRendering() const { return renderThread != nullptr; }
    HGLRC getContext() const { return glContext; }
    AcceleratedRenderer& getRenderer() { return renderer; }
    // Frames the thread rendered (and swapped).
    int getFrameCount() const { return frameCount.load(); }
    // Called on the render thread with the context current after each frame is painted and
    // before its buffers are swapped, with the frame's size. Set before the thread starts.
    std::function<void(int width, int height)> frameHook;

    void onResized() override;
    void releaseGuiLock() override;
    void enterFullScreen() override;
    void leaveFullScreen() override;
    LRESULT windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    using DwmTimingFunction = HRESULT(WINAPI*)(HWND, void*);

    void initOpenGL();
    void initContext();
    bool renderFrame();
    void renderThreadMain();
    void stopRenderThread(RenderCommand c);
    // The display's refresh period in ms, or 0 without DWM timing.
    double refreshPeriod();
    static unsigned __stdcall threadEntry(void* control);

    int accelerationSetting;
    DwmTimingFunction dwmTimingFunction = nullptr;
    HMODULE dwmModule = nullptr;
    HANDLE wakeEvent = nullptr;
    // Written by the UI thread, read by the render thread.
    std::atomic<int> command{Run};
    HGLRC glContext = nullptr;
    AcceleratedRenderer renderer;
    HANDLE frameDoneEvent = nullptr;
    HANDLE renderThread = nullptr;
    std::recursive_mutex presentationLock;
    std::atomic<int> frameCount{0};
    bool closed = false;
    // Width (high half) and height of the last frame painted.
    std::atomic<std::uint64_t> renderedSize{0};
};

} // namespace gui
