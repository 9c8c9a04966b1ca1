// The GDI window inside a host window: painting, mouse, wheel, keys, capture and full screen.
#include "tests/gui_window/WindowFixture.h"

#include "gui/MemoryBitmap.h"
#include "gui/Text.h"
#include "gui/TextEditor.h"

#include <windowsx.h>

using namespace guiwin;
using gui::Color;
using gui::Rect;

namespace {

// A control that logs the presses and wheel steps it gets.
struct Recorder : Shape {
    using Shape::Shape;
    void onMouseDown(int button, gui::Point p, std::uint32_t mods) override {
        // Logs first and then hands the press on, so the control still behaves as a Shape; the
        // click and capture tests depend on that.
        downs.push_back({button, mods});
        Shape::onMouseDown(button, p, mods);
    }
    void onMouseUp(int button, gui::Point p, std::uint32_t mods) override {
        ups.push_back(button);
        Shape::onMouseUp(button, p, mods);
    }
    void cancelMouse() override {
        ++cancels;
        Shape::cancelMouse();
    }
    bool onMouseWheel(int phase, gui::Point p, std::uint32_t mods, gui::WheelVector speed,
                      gui::WheelVector distance) override {
        // Calls for other phases are passed on without a record, so the count in wheels is a count
        // of steps.
        if (phase == gui::WheelStep) wheels.push_back({mods, distance, p});
        return Shape::onMouseWheel(phase, p, mods, speed, distance);
    }
    bool onWheelDistance(gui::Point, std::uint32_t, float, int) override { return true; }

    struct Down {
        int button;
        std::uint32_t mods;
    };
    struct Wheel {
        std::uint32_t mods;
        gui::WheelVector distance;
        gui::Point point;
    };
    std::vector<Down> downs;
    std::vector<int> ups;
    std::vector<Wheel> wheels;
    int cancels = 0;
};

// Draws its text object at (2, 2).
struct Label : gui::Control {
    // The text object comes from the interface but is held here, so it goes away with the control.
    Label(gui::UserInterface& ui) : gui::Control(ui), text(ui.createText()) {}
    void paint(gui::Canvas& canvas) override { canvas.drawText(*text, gui::Point{2, 2}); }
    std::unique_ptr<gui::Text> text;
};

// Packs x into the low and y into the high 16 bits, as the mouse messages expect. The wheel
// messages use the same packing with screen coordinates.
LPARAM at(int x, int y) { return MAKELPARAM(x, y); }

// GDI objects of the process. Wine answers GetGuiResources with 0; there the entries in use of
// the process's shared GDI handle table (the pointer at offset 0xF8 of the 64-bit PEB, entries
// of 24 bytes with the type byte at offset 14) are counted instead.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds" // the TEB is read through the gs segment
std::size_t countGdiObjects() {
    // A count of 0 is taken as no answer and falls through to the table scan.
    if (const DWORD n = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS)) return n;
    // This is the address of the TEB field that holds the PEB pointer, not the PEB itself. The
    // next line therefore dereferences twice: once to reach the PEB, and once to read the table
    // pointer at 0xF8. The offsets hold for 64-bit processes only.
    const auto* peb = reinterpret_cast<const unsigned char*>(NtCurrentTeb()) + 0x60;
    const auto* table = *reinterpret_cast<const unsigned char* const*>(*reinterpret_cast<const unsigned char* const*>(peb) + 0xF8);
    if (!table) return 0;
    std::size_t count = 0;
    // Visits the 65536 slots of the table; the comparison adds 1 for a slot whose type byte is set
    // and 0 for a free one.
    for (std::size_t i = 0; i < 0x10000; ++i) count += table[i * 24 + 14] != 0;
    return count;
}
#pragma GCC diagnostic pop

} // namespace

TEST_F(WindowTest, ChildWindowOfTheHostWithTheRequestedBounds) {
    HWND w = control->getWindow();
    EXPECT_EQ(GetParent(w), host);
    // The mask drops the low 16 bits, which depend on the window kind. The rest is WS_CHILD
    // (0x40000000), WS_VISIBLE (0x10000000), WS_CLIPSIBLINGS (0x04000000) and WS_CLIPCHILDREN
    // (0x02000000), together 0x56000000.
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(w, GWL_STYLE)) & 0xffff0000u, 0x56000000u);
    wchar_t name[32] = {};
    GetClassNameW(w, name, 32);
    EXPECT_STREQ(name, L"VT_UIWindow");
    // Bounds are left, top, right, bottom in the host's client area, so 10 to 210 and 20 to 120
    // give the 200 by 100 back buffer checked below.
    EXPECT_EQ(control->bounds.get(), Rect(10, 20, 210, 120));
    EXPECT_EQ(control->getBackBuffer().getWidth(), 200);
    EXPECT_EQ(control->getBackBuffer().getHeight(), 100);
}

TEST_F(WindowTest, PaintedPixelsEqualTheInMemoryRender) {
    auto* back = new Shape(*ui, Color(40, 40, 40, 255));
    back->setBounds(0, 0, 200, 100);
    back->parent = control;
    auto* red = new Shape(*ui, Color(255, 0, 0, 255));
    red->setBounds(10, 10, 40, 40);
    red->parent = control;
    // Half transparent and overlapping the red square in x 40 to 50 and y 30 to 50, so the
    // comparison also covers blending over two different colours.
    auto* veil = new Shape(*ui, Color(0, 0, 255, 128));
    veil->setBounds(40, 30, 40, 40);
    veil->parent = control;
    auto* label = new Label(*ui);
    label->text->text = "Gain 1.5 dB";
    label->text->colour = Color(255, 255, 255, 255);
    label->setBounds(90, 10, 100, 30);
    label->parent = control;

    // Paints the pending area at once, without waiting for a message loop.
    UpdateWindow(control->getWindow());
    auto shot = printClient(control->getWindow(), 200, 100);
    gui::MemoryBitmap memory(200, 100);
    // Draws the same control tree into plain memory; this is the reference for the window's
    // pixels.
    control->paintTree(memory.getCanvas());

    EXPECT_EQ(rgbAt(*shot, 20, 20), 0xff0000u);
    EXPECT_EQ(shot->getPixel({20, 20}), Color(255, 0, 0, 255));
    int differing = 0, textPixels = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
            differing += rgbAt(*shot, x, y) != rgbAt(memory, x, y);
            // 0x282828 is the backdrop (40, 40, 40). The veil ends at x = 80, so another colour
            // inside the label's rectangle can only come from its text. Without this count two
            // renders that both lost the text would still compare equal.
            if (x >= 90 && y >= 10 && y < 40 && rgbAt(*shot, x, y) != 0x282828u) ++textPixels;
        }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(textPixels, 20); // the label's glyphs reached the window
}

TEST_F(WindowTest, PartialInvalidationRepaintsOnlyItsRegion) {
    auto* shape = new Shape(*ui, Color(0, 255, 0, 255));
    shape->setBounds(0, 0, 200, 100);
    shape->parent = control;
    // The first paint turns the whole window green and leaves nothing pending, so the second
    // update has just the marked rectangle to draw.
    UpdateWindow(control->getWindow());
    shape->colour = Color(0, 0, 255, 255); // no notice: only the marked area shows it
    shape->invalidate(Rect(50, 50, 60, 60));
    UpdateWindow(control->getWindow());
    auto shot = printClient(control->getWindow(), 200, 100);
    EXPECT_EQ(rgbAt(*shot, 55, 55), 0x0000ffu);
    // The right and bottom edges are exclusive: (50, 50) is repainted, while (60, 60) and the
    // column at x = 49 keep the old green.
    EXPECT_EQ(rgbAt(*shot, 50, 50), 0x0000ffu);
    EXPECT_EQ(rgbAt(*shot, 60, 60), 0x00ff00u);
    EXPECT_EQ(rgbAt(*shot, 49, 55), 0x00ff00u);
    EXPECT_EQ(rgbAt(*shot, 5, 5), 0x00ff00u);
}

TEST_F(WindowTest, MouseButtonsCarryTheirModifierBits) {
    auto* r = new Recorder(*ui, Color(0, 0, 0, 255));
    r->setBounds(0, 0, 200, 100);
    r->parent = control;
    HWND w = control->getWindow();
    SendMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, at(20, 20));
    SendMessageW(w, WM_LBUTTONUP, MK_SHIFT, at(20, 20));
    // Windows sends the double-click message in place of the second button-down, so it has to
    // count as a press of its own.
    SendMessageW(w, WM_LBUTTONDBLCLK, MK_LBUTTON, at(20, 20));
    SendMessageW(w, WM_LBUTTONUP, 0, at(20, 20));
    SendMessageW(w, WM_RBUTTONDOWN, MK_RBUTTON | MK_CONTROL, at(20, 20));
    SendMessageW(w, WM_RBUTTONUP, 0, at(20, 20));
    SendMessageW(w, WM_RBUTTONDBLCLK, MK_RBUTTON, at(20, 20));
    SendMessageW(w, WM_RBUTTONUP, 0, at(20, 20));
    ASSERT_EQ(r->downs.size(), 4u);
    EXPECT_EQ(r->downs[0].button, 0);
    EXPECT_EQ(r->downs[0].mods, gui::ModLeftButton | gui::ModShift);
    EXPECT_EQ(r->downs[1].mods, gui::ModLeftButton | gui::ModDoubleClick);
    EXPECT_EQ(r->downs[2].button, 1);
    EXPECT_EQ(r->downs[2].mods, gui::ModRightButton | gui::ModCtrl);
    EXPECT_EQ(r->downs[3].mods, static_cast<std::uint32_t>(gui::ModRightButton)); // no double-click bit
    EXPECT_EQ(r->ups, (std::vector<int>{0, 0, 1, 1}));
    // Calls the mapping directly: the double-click bit comes from the message and the button bit
    // from wParam, so the two need not name the same button.
    EXPECT_EQ(gui::getModifierMask(WM_LBUTTONDBLCLK, MK_MBUTTON), gui::ModDoubleClick | gui::ModMiddleButton);
}

TEST_F(WindowTest, WheelPointsAreScreenBasedAndShiftCtrlTurnsHorizontal) {
    auto* r = new Recorder(*ui, Color(0, 0, 0, 255));
    r->setBounds(0, 0, 200, 100);
    r->parent = control;
    RECT wr;
    GetWindowRect(control->getWindow(), &wr);
    HWND w = control->getWindow();
    // Wheel messages carry screen coordinates, unlike the button messages, hence the window's
    // corner is added. One notch of 120 becomes a distance of 25; with Shift and Ctrl together it
    // moves to x and both modifier bits are taken out.
    SendMessageW(w, WM_MOUSEWHEEL, MAKEWPARAM(MK_SHIFT | MK_CONTROL, 120), at(wr.left + 30, wr.top + 30));
    // The delta is a signed value in the high word, so -240 must be cut to 16 bits first. Shift
    // alone keeps the step vertical and stays in the modifiers; two notches down give -50.
    SendMessageW(w, WM_MOUSEWHEEL, MAKEWPARAM(MK_SHIFT, static_cast<WORD>(-240)), at(wr.left + 30, wr.top + 30));
    SendMessageW(w, WM_MOUSEHWHEEL, MAKEWPARAM(0, 120), at(wr.left + 30, wr.top + 30));
    ASSERT_EQ(r->wheels.size(), 3u);
    EXPECT_EQ(r->wheels[0].mods, 0u);
    EXPECT_FLOAT_EQ(r->wheels[0].distance.x, 25.0f);
    EXPECT_FLOAT_EQ(r->wheels[0].distance.y, 0.0f);
    EXPECT_EQ(r->wheels[1].mods, static_cast<std::uint32_t>(gui::ModShift));
    EXPECT_FLOAT_EQ(r->wheels[1].distance.y, -50.0f);
    EXPECT_FLOAT_EQ(r->wheels[2].distance.x, 25.0f);
    EXPECT_EQ(r->wheels[0].point, (gui::Point{30, 30})); // screen point less the window's corner
}

TEST_F(WindowTest, KeysTheWindowDoesNotTakeReachTheHost) {
    HWND w = control->getWindow();
    SendMessageW(w, WM_KEYDOWN, 'A', 0);
    SendMessageW(w, WM_KEYUP, 'A', 0);
    SendMessageW(w, WM_KEYDOWN, VK_ESCAPE, 0); // not in full screen: the host's key
    // Runs the message loop before the log is read, so keys that reach the host through its queue
    // are counted too.
    pump();
    ASSERT_EQ(hostLog.keys.size(), 3u);
    EXPECT_EQ(hostLog.keys[0], std::make_pair(UINT(WM_KEYDOWN), WPARAM('A')));
    EXPECT_EQ(hostLog.keys[1], std::make_pair(UINT(WM_KEYUP), WPARAM('A')));
    EXPECT_EQ(hostLog.keys[2].second, WPARAM(VK_ESCAPE));
}

TEST_F(WindowTest, FullScreenPopupAndEscapeLeavesIt) {
    HWND child = control->getWindow();
    // Assigning the property switches the window at once: getWindow() now returns the popup, and
    // the child window is kept aside for the way back.
    control->fullScreen = true;
    HWND popup = control->getWindow();
    ASSERT_NE(popup, child);
    EXPECT_EQ(control->getSavedChildWindow(), child);
    // WS_POPUP (0x80000000) replaces WS_CHILD; the visible and clipping bits are the same as for
    // the child window.
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(popup, GWL_STYLE)) & 0xffff0000u, 0x96000000u);
    // A popup has an owner rather than a parent, so the link to the host is read with GW_OWNER.
    EXPECT_EQ(GetWindow(popup, GW_OWNER), host);
    RECT pr;
    GetWindowRect(popup, &pr);
    EXPECT_EQ(control->getWidth(), pr.right - pr.left);
    // The control is one pixel row shorter than the popup, while the widths are equal.
    EXPECT_EQ(control->getHeight(), pr.bottom - pr.top - 1);
    // The hidden-away child still counts as a window next to the popup.
    EXPECT_EQ(gui::getUiWindowCount(), 2);

    SendMessageW(popup, WM_KEYDOWN, 'B', 0);
    // Escape ends full screen here, while the B before it is passed to the host.
    SendMessageW(popup, WM_KEYDOWN, VK_ESCAPE, 0);
    pump();
    EXPECT_FALSE(control->fullScreen.get());
    EXPECT_EQ(control->getWindow(), child);
    EXPECT_FALSE(IsWindow(popup));
    EXPECT_EQ(gui::getUiWindowCount(), 1);
    // The bounds are those from before full screen, not the popup's size.
    EXPECT_EQ(control->bounds.get(), Rect(10, 20, 210, 120));
    ASSERT_EQ(hostLog.keys.size(), 1u); // the other key went to the host, Escape did not
    EXPECT_EQ(hostLog.keys[0].second, WPARAM('B'));
}

TEST_F(WindowTest, LosingTheCaptureToAnotherWindowEndsThePress) {
    auto* r = new Recorder(*ui, Color(0, 0, 0, 255));
    r->setBounds(0, 0, 200, 100);
    r->draggable = true;
    r->parent = control;
    HWND w = control->getWindow();
    SendMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, at(20, 20));
    ASSERT_EQ(GetCapture(), w);
    ASSERT_EQ(control->getCaptureControl(), r);
    // Windows tells the window that loses the capture within this call, so the press must already
    // be over on the next line without pumping messages.
    SetCapture(host); // the host takes the mouse
    EXPECT_FALSE(control->isLeftPressed());
    EXPECT_EQ(control->getCaptureControl(), nullptr);
    // The release that follows is not a click.
    SendMessageW(w, WM_LBUTTONUP, 0, at(20, 20));
    // The capture was given to the host above; letting it go keeps it from reaching the tests that
    // follow.
    ReleaseCapture();
    EXPECT_EQ(r->downs.size(), 1u);
}

TEST_F(WindowTest, ReleasingTheCaptureItselfIsNotALoss) {
    auto* r = new Recorder(*ui, Color(0, 0, 0, 255));
    r->setBounds(0, 0, 200, 100);
    r->parent = control;
    HWND w = control->getWindow();
    int clicks = 0;
    struct Counter {
        int* n;
        void onClick(NotifyEvent::Argument) { ++*n; }
    } counter{&clicks};
    r->clicked.addListener(&counter, &Counter::onClick);
    SendMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, at(20, 20));
    // Giving up the capture after a normal release also raises a capture-changed notice. If the
    // window took that for a loss, it would cancel the press and the click would not be counted.
    SendMessageW(w, WM_LBUTTONUP, 0, at(20, 20));
    EXPECT_EQ(clicks, 1);
    EXPECT_NE(GetCapture(), w);
    // The counter is a local of this body while the control lives on in the tree, so the listener
    // must go before the body ends.
    r->clicked.removeListener(&counter, &Counter::onClick);
}

TEST(UiWindowClass, RegisteredWhileAnyWindowLives) {
    HostLog log;
    HWND host = createHostWindow(&log);
    WNDCLASSW wc;
    {
        auto a = std::make_unique<gui::WindowsInterface>(host, Rect(0, 0, 50, 50));
        auto b = std::make_unique<gui::WindowsInterface>(host, Rect(60, 0, 110, 50));
        EXPECT_EQ(gui::getUiWindowCount(), 2);
        // One window is left, so the class must stay registered; it may go only when the block's
        // end destroys the second.
        a.reset();
        EXPECT_TRUE(GetClassInfoW(GetModuleHandleW(nullptr), gui::kUiWindowClass, &wc));
    }
    EXPECT_EQ(gui::getUiWindowCount(), 0);
    EXPECT_FALSE(GetClassInfoW(GetModuleHandleW(nullptr), gui::kUiWindowClass, &wc));
    DestroyWindow(host);
}

TEST(UiWindowResources, NoGdiObjectLeakOverManyWindows) {
    HostLog log;
    HWND host = createHostWindow(&log);
    // One full life of an interface: window, painted text, and an edit box opened and closed. The
    // editor is declared after the interface, so it is destroyed before it.
    auto cycle = [&] {
        gui::WindowsInterface ui(host, Rect(0, 0, 120, 60));
        auto* label = new Label(ui);
        label->text->text = "Frequency";
        label->setBounds(0, 0, 120, 60);
        label->parent = ui.getRootControl();
        UpdateWindow(ui.getWindowsControl()->getWindow());
        std::unique_ptr<gui::TextEditor> editor(ui.createTextEditor());
        editor->rect = Rect(0, 0, 60, 20);
        editor->open(); // a font for the edit box
        pump();
        editor->close();
    };
    cycle(); // first-use allocations of the system
    const std::size_t before = countGdiObjects();
    for (int i = 0; i < 100; ++i) cycle();
    const std::size_t after = countGdiObjects();
    // A counter stuck at 0 would make the equality below hold without proving anything.
    EXPECT_GT(before, 0u);
    // The count must match exactly; one object left behind per cycle would show up as 100.
    EXPECT_EQ(after, before);
    DestroyWindow(host);
}

TEST_F(WindowTest, LeavingTheWindowEndsTheHoverWithinATick) {
    auto* r = new Recorder(*ui, Color(0, 0, 0, 255));
    r->setBounds(0, 0, 200, 100);
    r->parent = control;
    RECT wr;
    GetWindowRect(control->getWindow(), &wr);
    // The real pointer is put where the sent message claims it is, so the hover and the actual
    // position agree at the start.
    SetCursorPos(wr.left + 20, wr.top + 20);
    SendMessageW(control->getWindow(), WM_MOUSEMOVE, 0, at(20, 20));
    ASSERT_NE(control->getHoverChild(), nullptr);
    SetCursorPos(wr.right + 100, wr.bottom + 100);
    POINT p;
    GetCursorPos(&p);
    // The screen may hold the pointer back at its edge or not move it at all; without a real move
    // outside the window there is nothing to test.
    if (p.x != wr.right + 100) GTEST_SKIP() << "the display does not move the pointer";
    // No message reports the leaving, so the window has to find out by itself while the loop runs.
    pump(120);
    EXPECT_EQ(control->getHoverChild(), nullptr);
}

TEST_F(WindowTest, ResizingTheWindowResizesTheBackBuffer) {
    // SWP_NOMOVE makes the two zeros ignored: the corner stays at (10, 20), and 300 by 150 gives
    // right 310 and bottom 170.
    SetWindowPos(control->getWindow(), nullptr, 0, 0, 300, 150, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(control->bounds.get(), Rect(10, 20, 310, 170));
    EXPECT_EQ(control->getBackBuffer().getWidth(), 300);
    EXPECT_EQ(control->getBackBuffer().getHeight(), 150);
    // And the other way: new bounds resize the window.
    control->setSize(120, 80);
    RECT r;
    GetClientRect(control->getWindow(), &r);
    // A client rectangle starts at (0, 0), so right and bottom are the width and height.
    EXPECT_EQ(r.right, 120);
    EXPECT_EQ(r.bottom, 80);
    EXPECT_EQ(control->getBackBuffer().getWidth(), 120);
}
