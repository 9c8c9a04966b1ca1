// A control that counts and logs what the tree delivers to it.
#pragma once
#include "gui/Canvas.h"
#include "gui/Control.h"

#include <ostream>
#include <string>
#include <vector>

namespace gui {
// GoogleTest looks for PrintTo by argument-dependent lookup, so this overload has to stand in gui,
// the namespace of Rect. A failed comparison then shows the four edges instead of raw bytes.
inline void PrintTo(const Rect& r, std::ostream* os) {
    *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}
inline void PrintTo(const Point& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }
} // namespace gui

namespace guitest {

// The mouse and child handlers record first and call the gui::Control handler second, so a log
// entry comes before whatever that handler sets off. getAlphaAt and paint answer from the fields
// alone and don't call the base.
struct Probe : gui::Control {
    Probe(gui::UserInterface& ui, std::string name, std::vector<std::string>* log = nullptr)
        : gui::Control(ui), name(std::move(name)), log(log) {}
    // The destructor still writes to the log, so the vector must outlive every probe that points
    // to it.
    ~Probe() override { note("deleted"); }

    // Entries read "name:what", which lets several probes share one log and shows the order
    // between them. With a null log the note is dropped, while the counters still work.
    void note(const std::string& what) {
        if (log) log->push_back(name + ":" + what);
    }

    void onMouseDown(int button, gui::Point p, std::uint32_t mods) override {
        ++downs;
        note("down" + std::to_string(button));
        gui::Control::onMouseDown(button, p, mods);
    }
    void onMouseUp(int button, gui::Point p, std::uint32_t mods) override {
        ++ups;
        note("up" + std::to_string(button));
        gui::Control::onMouseUp(button, p, mods);
    }
    void onMouseDrag(gui::Point p, std::uint32_t mods) override {
        ++drags;
        lastDrag = p;
        gui::Control::onMouseDrag(p, mods);
    }
    void onMouseEnter() override {
        ++enters;
        note("enter");
        gui::Control::onMouseEnter();
    }
    void onMouseExit() override {
        ++exits;
        note("exit");
        gui::Control::onMouseExit();
    }
    void onClick() override {
        ++clicks;
        gui::Control::onClick();
    }
    void onRightClick() override {
        ++rightClicks;
        gui::Control::onRightClick();
    }
    void onDoubleClick() override {
        ++doubleClicks;
        gui::Control::onDoubleClick();
    }
    // A step counts as taken if takeWheel is set or the base takes it; with takeWheel set, the
    // base is not called for steps. Two taken steps and an end leave "TTE" in gesture, while
    // phases also records steps nobody took.
    bool onMouseWheel(int phase, gui::Point p, std::uint32_t mods, gui::WheelVector speed,
                      gui::WheelVector distance) override {
        phases.push_back(phase);
        note("wheel" + std::to_string(phase));
        if (phase == gui::WheelStep) {
            lastDistance = distance;
            const bool taken = takeWheel || gui::Control::onMouseWheel(phase, p, mods, speed, distance);
            if (taken) gesture += 'T';
            return taken;
        }
        if (phase == gui::WheelEnd) gesture += 'E';
        return gui::Control::onMouseWheel(phase, p, mods, speed, distance);
    }
    void onChildEvent(gui::Control* child, int code) override {
        childEvents.push_back(code);
        gui::Control::onChildEvent(child, code);
    }
    int getAlphaAt(gui::Point) override { return alpha; }
    // The clip is recorded before the fill test, so a probe with the default transparent fill
    // draws nothing but still shows that it was painted, and where.
    void paint(gui::Canvas& canvas) override {
        paintClips.push_back(canvas.clip.get());
        if (fill.a) canvas.fillRect(contentRect, fill);
    }

    std::string name;
    std::vector<std::string>* log;
    int downs = 0, ups = 0, drags = 0, enters = 0, exits = 0, clicks = 0, rightClicks = 0, doubleClicks = 0;
    gui::Point lastDrag;
    bool takeWheel = false;
    gui::WheelVector lastDistance;
    std::vector<int> phases;
    std::string gesture; // T a taken step, E a gesture's end
    std::vector<int> childEvents;
    std::vector<gui::Rect> paintClips;
    int alpha = 255;
    gui::Color fill{0, 0, 0, 0};
};

} // namespace guitest
