// Frame pacing of a full window of controls (850 x 524: bars, labels, knobs, an EQ display with
// grid lines, an analyser, a sum curve and band curves), drawn by GDI and by OpenGL under the
// Windows build: frames per second and CPU time per frame.
#ifdef _WIN32
#include "bench/bench.h"

#include "gui/Canvas.h"
#include "gui/Curve.h"
#include "gui/GraphStyle.h"
#include "gui/Image.h"
#include "gui/MultiLabel.h"
#include "gui/RootControl.h"
#include "gui/Shape.h"
#include "gui/Text.h"
#include "gui/windows/AcceleratedWindowsControl.h"
#include "gui/windows/WindowsControl.h"
#include "gui/windows/WindowsInterface.h"

#include <windows.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace gui;

constexpr int kWidth = 850, kHeight = 524;

// The two sines together stray at most 1.4 * depth from the base. With base 170 and depth 40 the
// curve stays between 114 and 226, inside the 330-pixel display.
struct Wave : Curve {
    float phase = 0, base = 0, depth = 0, rate = 0;
    float evaluate(float x) const override {
        return base + depth * std::sin(x * rate + phase) + 0.4f * depth * std::sin(x * rate * 3.7f - phase * 1.3f);
    }
};

// Subtracting the gain makes a positive one rise on screen, as y grows downwards. The width is in
// squared pixels: 900 means that the bell has fallen to half its gain 30 pixels from the centre.
struct Bell : Curve {
    float centre = 0, gain = 0, width = 0, zero = 0;
    float evaluate(float x) const override { return zero - gain / (1.0f + (x - centre) * (x - centre) / width); }
};

// The EQ display: grid, analyser (peak and average), band curves and their sum.
class Display : public Control {
public:
    // Centres run from 60 to 710 in steps of 130, and the gains alternate in sign while growing
    // from 30 to 80, so the sum curve has both peaks and dips.
    explicit Display(UserInterface& ui) : Control(ui) {
        for (int i = 0; i < 6; ++i) {
            bands[i].centre = 60.0f + 130.0f * static_cast<float>(i);
            bands[i].gain = (i % 2 ? -1.0f : 1.0f) * (30.0f + 10.0f * static_cast<float>(i));
            bands[i].width = 900.0f + 300.0f * static_cast<float>(i);
        }
        peak.base = 170, peak.depth = 40, peak.rate = 0.021f;
        average.base = 215, average.depth = 30, average.rate = 0.017f;
    }
    // Phases come from the frame number rather than being accumulated, so a given frame looks the
    // same in each pass.
    void step(int frame) {
        peak.phase = 0.11f * static_cast<float>(frame);
        average.phase = 0.07f * static_cast<float>(frame);
        invalidate();
    }
    // Counts the paints that really happened; gdiFrames takes the difference over a pass as its
    // number of frames.
    int paints = 0;

    void paint(Canvas& canvas) override {
        ++paints;
        const Rect r = getLocalRect();
        canvas.fillRect(r, Color(24, 28, 36));
        for (int i = 1; i < 30; ++i) {
            const float x = static_cast<float>(r.width()) * static_cast<float>(i) / 30.0f;
            canvas.drawLine({x, 0.0f}, {x, static_cast<float>(r.height())}, Color(60, 66, 80), 1.0f);
        }
        for (int i = 1; i < 8; ++i) {
            const float y = static_cast<float>(r.height()) * static_cast<float>(i) / 8.0f;
            canvas.drawLine({0.0f, y}, {static_cast<float>(r.width()), y}, Color(60, 66, 80), 1.0f);
        }
        GraphStyle spectrum(peak, Color(120, 170, 255), Color(0, 0, 0, 0), Color(70, 110, 200, 90), 1.0f);
        spectrum.curveCount = 2;
        // The constructor above supplies the first curve only, so the second is filled in by hand.
        // It is held by pointer, and the member it points to outlives this local style.
        spectrum.curves[1] = {&average, Color(70, 110, 200, 90), Color(150, 200, 255), Color(40, 80, 160, 140), 1.5f};
        spectrum.bottom = Color(40, 80, 160, 20);
        canvas.drawGraph(spectrum, r, {0, 0});
        for (int i = 0; i < 6; ++i) {
            bands[i].zero = static_cast<float>(r.height()) / 2;
            canvas.drawGraphColored(bands[i], r, {0, 0}, Color(255, 140 + 15 * i, 60, 200), Color(0, 0, 0, 0),
                                    Color(0, 0, 0, 0), 1.5f);
        }
        sum.zero = static_cast<float>(r.height()) / 2;
        GraphStyle total(sum, Color(255, 255, 255), Color(0, 0, 0, 0), Color(255, 255, 255, 40), 2.0f);
        canvas.drawGraph(total, r, {0, 0});
    }

private:
    struct Sum : Curve {
        explicit Sum(const Bell* bands) : bands(bands) {}
        const Bell* bands;
        float zero = 0;
        // Each band's own zero is taken off before adding, so only its deviation counts. Otherwise
        // the base line would enter the sum once for each band.
        float evaluate(float x) const override {
            float y = zero;
            for (int i = 0; i < 6; ++i) y += bands[i].evaluate(x) - bands[i].zero;
            return y;
        }
    };
    Wave peak, average;
    Bell bands[6];
    // Keeps a pointer to the bands of this same Display, so both have the same lifetime.
    Sum sum{bands};
};

// A level meter bar.
class Meter : public Shape {
public:
    explicit Meter(UserInterface& ui) : Shape(ui, Color(80, 220, 120)) {}
};

// The whole window's controls.
struct Scene {
    Display* display = nullptr;
    std::vector<Meter*> meters;
    std::unique_ptr<Bitmap> backgroundArt, knobArt;

    Scene(UserInterface& ui, Control& root) {
        backgroundArt.reset(ui.createBitmap());
        backgroundArt->setSize(kWidth, kHeight);
        // One fill per row makes a vertical gradient, red going from 40 at the top to 83 in the
        // last row.
        for (int y = 0; y < kHeight; ++y)
            backgroundArt->getCanvas().fillRect({0, y, kWidth, y + 1},
                                                Color(static_cast<std::uint8_t>(40 + y / 12),
                                                      static_cast<std::uint8_t>(44 + y / 14), 54));
        // The rows above cover the whole bitmap with opaque colour, so it can be marked as having
        // no alpha.
        backgroundArt->hasAlpha.set(false);
        auto* background = new Image(ui, backgroundArt.get());
        background->parent = &root;

        auto* top = new Shape(ui, Color(30, 32, 40));
        top->setBounds(0, 0, kWidth, 40);
        top->parent = &root;
        const char* names[] = {"Orvella", "Preset: Vocal Air", "A", "B", "Undo", "Redo", "MIDI", "Help"};
        for (int i = 0; i < 8; ++i) {
            auto* label = new Label(ui);
            label->getText(0).text = names[i];
            label->getText(0).colour = Color(220, 224, 230);
            label->setPosition(12 + 100 * i, 12);
            label->parent = top;
        }

        display = new Display(ui);
        display->setBounds(10, 50, 830, 330);
        display->parent = &root;

        knobArt.reset(ui.createBitmap());
        knobArt->setSize(48, 48);
        knobArt->clear();
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 48; ++x) {
                // Pixel centres run from 0 to 47, which puts the middle of the disc at 23.5.
                const float d = std::hypot(static_cast<float>(x) - 23.5f, static_cast<float>(y) - 23.5f);
                // Gives the disc a soft edge one pixel wide: full alpha up to a distance of 22,
                // half at 22.5 and none from 23. Pixels outside are skipped and keep what clear()
                // left.
                const float a = std::clamp(23.0f - d, 0.0f, 1.0f);
                if (a > 0)
                    knobArt->setPixel({x, y}, Color(static_cast<std::uint8_t>(90 + x), static_cast<std::uint8_t>(96 + y),
                                                    120, static_cast<std::uint8_t>(a * 255)));
            }
        auto* panel = new Shape(ui, Color(34, 38, 48, 230));
        panel->setBounds(10, 390, 830, 84);
        panel->parent = &root;
        for (int i = 0; i < 12; ++i) {
            auto* knob = new Image(ui, knobArt.get());
            // Positions are relative to the panel. The last knob starts at 20 + 68 * 11 = 768 and
            // ends at 816, inside the panel's width of 830.
            knob->setPosition(20 + 68 * i, 6);
            knob->parent = panel;
            auto* value = new Label(ui);
            value->getText(0).text = std::to_string(100 * (i + 1)) + " Hz";
            value->getText(0).colour = Color(200, 204, 210);
            value->setPosition(22 + 68 * i, 60);
            value->parent = panel;
        }

        auto* bottom = new Shape(ui, Color(30, 32, 40));
        bottom->setBounds(0, 484, kWidth, 40);
        bottom->parent = &root;
        const char* hints[] = {"Zero Latency", "Output 0.0 dB", "Analyser: Pre + Post", "Range 24 dB"};
        for (int i = 0; i < 4; ++i) {
            auto* label = new Label(ui);
            label->getText(0).text = hints[i];
            label->getText(0).colour = Color(180, 184, 190);
            label->setPosition(12 + 160 * i, 12);
            label->parent = bottom;
        }
        // The meters get no bounds here; the first call of step() places them.
        for (int i = 0; i < 2; ++i) {
            auto* meter = new Meter(ui);
            meter->parent = bottom;
            meters.push_back(meter);
        }
    }

    void step(int frame) {
        display->step(frame);
        for (std::size_t i = 0; i < meters.size(); ++i) {
            // The level stays between 5 and 35, so the bar is 20 to 140 pixels wide and ends at
            // 840 at most, inside the 850-pixel window. The index shifts the phase so that the two
            // bars differ.
            const int level = 20 + static_cast<int>(15 * std::sin(0.3 * frame + static_cast<double>(i)));
            meters[i]->setBounds(700, 8 + 14 * static_cast<int>(i), 4 * level, 10);
        }
    }
};

LRESULT CALLBACK hostProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

HWND createHost() {
    // The class name can be registered only once per process, while each of the two figures
    // creates its own host window.
    static bool registered = false;
    if (!registered) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = hostProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"OrvellaBenchHost";
        RegisterClassW(&wc);
        registered = true;
    }
    // A plain popup has no frame or caption, so its client area is the full 850 x 524.
    return CreateWindowExW(0, L"OrvellaBenchHost", L"bench", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight, nullptr,
                           nullptr, GetModuleHandleW(nullptr), nullptr);
}

// Empties the message queue and returns without waiting when nothing is left, so the measuring
// loops keep control of their own pace.
void pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// The counter has an arbitrary starting point, so only differences between two calls mean
// anything.
double seconds() {
    LARGE_INTEGER f, t;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / static_cast<double>(f.QuadPart);
}

// User and kernel time of the whole process (the render thread and llvmpipe's threads too), s.
double cpuSeconds() {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    const auto value = [](const FILETIME& t) {
        // A FILETIME counts units of 100 ns in two 32-bit halves, so 10000000 units make one
        // second. The high half is widened before the shift, as shifting a 32-bit value by 32 is
        // undefined.
        return static_cast<double>(static_cast<ULONGLONG>(t.dwHighDateTime) << 32 | t.dwLowDateTime) * 1e-7;
    };
    return value(kernel) + value(user);
}

// CPU time adds up over all threads, so it can exceed the wall time. The max() guards the division
// when no frame was drawn.
void report(const char* name, int frames, double wall, double cpu) {
    std::printf("  %-34s %7.1f frames/s  %7.2f ms CPU/frame  (%d frames in %.2f s)\n", name, frames / wall,
                1000.0 * cpu / std::max(frames, 1), frames, wall);
}

// GDI: every frame is painted into the back buffer and copied to the window as fast as it goes.
void gdiFrames() {
    HWND host = createHost();
    {
        // The last argument is 0 here and 1 in openGLFrames, which expects an accelerated root
        // control in return.
        WindowsInterface ui(host, {0, 0, kWidth, kHeight}, 0);
        WindowsControl* root = ui.getWindowsControl();
        Scene scene(ui, *root);
        pump();
        constexpr int kFrames = 120;
        // The first pass of 120 frames only warms up; the second is the one reported.
        for (int warm = 0; warm < 2; ++warm) {
            const int first = scene.display->paints;
            const double t0 = seconds(), c0 = cpuSeconds();
            for (int frame = 0; frame < kFrames; ++frame) {
                {
                    RootControl::MessageScope scope(*root);
                    scene.step(frame);
                    root->invalidate();
                }
                // RDW_UPDATENOW has the pending paint handled before the call returns. Left to the
                // message loop, paints could be put off and merged, and the loop would no longer
                // time one paint per step.
                RedrawWindow(root->getWindow(), nullptr, nullptr, RDW_UPDATENOW);
                pump();
            }
            if (warm) report("GDI, as fast as it goes", scene.display->paints - first, seconds() - t0, cpuSeconds() - c0);
        }
        root->deleteAllChildren();
    }
    DestroyWindow(host);
    pump();
}

// OpenGL: the render thread draws whenever something is dirty, paced to 60 frames per second;
// the UI thread changes the scene every millisecond or so.
void openGLFrames() {
    HWND host = createHost();
    {
        WindowsInterface ui(host, {0, 0, kWidth, kHeight}, 1);
        // The cast gives null for another kind of root, and that is tested before isReady() is
        // called.
        auto* root = dynamic_cast<AcceleratedWindowsControl*>(ui.getWindowsControl());
        if (!root || !root->isReady()) {
            std::printf("  OpenGL: set-up failed, nothing measured\n");
        } else {
            Scene scene(ui, *root);
            const double start = seconds();
            // Waits for five drawn frames so that start-up stays out of the figures, but gives up
            // after 5 seconds so that a stalled renderer cannot hang the run.
            while (root->getFrameCount() < 5 && seconds() - start < 5) {
                pump();
                Sleep(2);
            }
            for (int warm = 0; warm < 2; ++warm) {
                const int first = root->getFrameCount();
                const double t0 = seconds(), c0 = cpuSeconds();
                // Half a second of warm-up goes unreported, then 3 seconds are measured. The
                // passes are bounded by time because the steps here outnumber the frames drawn;
                // the frame count therefore comes from the root control.
                for (int step = 0; seconds() - t0 < (warm ? 3.0 : 0.5); ++step) {
                    {
                        RootControl::MessageScope scope(*root);
                        scene.step(step);
                        root->invalidate();
                    }
                    pump();
                    Sleep(1);
                }
                if (warm)
                    report("OpenGL, paced to 60 frames/s", root->getFrameCount() - first, seconds() - t0,
                           cpuSeconds() - c0);
            }
            // The order matters: the render thread draws these controls, so it has to be shut down
            // before they are deleted.
            root->shutDown();
            root->deleteAllChildren();
        }
    }
    DestroyWindow(host);
    pump();
}

} // namespace

// The two run one after the other, each with its own host window, so neither adds to the other's
// process-wide CPU time.
BENCHMARK_FIGURES("gui frame pacing (850 x 524 window of controls)") {
    gdiFrames();
    openGLFrames();
    std::printf("  (CPU: the whole process, including the render thread and llvmpipe's own threads)\n");
}

#endif
