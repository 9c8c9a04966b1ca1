// Long random sequences of input and tree changes (fixed seeds): controls come and go while they
// hold presses, hover and wheel gestures. Nothing may reach a deleted control (the sanitizers
// watch), the capture always names a live control, every press gets exactly one release and
// every control that took wheel steps gets exactly one end after them.
#include "tests/gui/FakeUserInterface.h"
#include "tests/gui/Probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>

namespace {

using gui::Point;
using guitest::FakeUserInterface;
using guitest::Probe;

// Live controls in order of creation (not of address, so that a seed gives one sequence).
struct Tracked : Probe {
    Tracked(gui::UserInterface& ui, std::vector<Tracked*>& live) : Probe(ui, "p"), live(live) { live.push_back(this); }
    ~Tracked() override { live.erase(std::find(live.begin(), live.end(), this)); }
    std::vector<Tracked*>& live;
};

// More seeds for a longer run by hand: ORVELLA_ROUTING_SEEDS=1000.
unsigned seedsFromEnvironment() {
    const char* v = std::getenv("ORVELLA_ROUTING_SEEDS");
    return v ? static_cast<unsigned>(std::strtoul(v, nullptr, 10)) : 8u;
}

TEST(RoutingSequences, ControlsComingAndGoingMidGesture) {
    const unsigned kSeeds = seedsFromEnvironment();
    for (unsigned seed = 1; seed <= kSeeds; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        std::vector<Tracked*> live;
        FakeUserInterface ui(200, 100);
        auto anyLive = [&]() -> Tracked* {
            if (live.empty()) return nullptr;
            return live[static_cast<std::size_t>(pick(static_cast<int>(live.size())))];
        };
        auto add = [&] {
            auto* p = new Tracked(ui, live);
            // One pick per statement: the order of argument evaluation differs between compilers.
            const int x = pick(180), y = pick(80), w = 10 + pick(60), h = 10 + pick(40);
            p->setBounds(x, y, w, h);
            p->takeWheel = pick(2);
            Tracked* host = pick(3) ? anyLive() : nullptr;
            p->parent = host ? static_cast<gui::Control*>(host) : ui.root;
        };
        for (int i = 0; i < 8; ++i) add();
        std::uint32_t buttons = 0;
        Point at(10, 10);
        for (int step = 0; step < 10000; ++step) {
            const int action = pick(14);
            if (action < 4) {
                const int x = pick(220) - 10, y = pick(120) - 10;
                at = Point(x, y);
                ui.root->onPointerMove(at, buttons);
            } else if (action < 6) {
                const int button = pick(2);
                const std::uint32_t bit = button ? gui::ModRightButton : gui::ModLeftButton;
                if (buttons & bit) {
                    buttons &= ~bit;
                    ui.root->onButtonUp(button, at, buttons);
                } else {
                    buttons |= bit;
                    ui.root->onButtonDown(button, at, buttons | (pick(4) == 0 ? std::uint32_t(gui::ModDoubleClick) : 0u));
                }
            } else if (action < 8) {
                ui.root->onWheel(at, 0, {0, 0.02f}, {0, pick(2) ? 25.0f : -25.0f});
            } else if (action == 8) {
                ui.advance(50 + pick(700));
            } else if (action == 9 && buttons) {
                ui.root->onCaptureLost();
                buttons = 0;
            } else if (action == 10) {
                if (Tracked* p = anyLive()) {
                    if (pick(3) == 0)
                        p->deleteAllChildren();
                    else
                        delete p;
                }
            } else if (action == 11) {
                add();
            } else if (action == 12) {
                if (Tracked* p = anyLive()) {
                    switch (pick(4)) {
                    case 0: p->visible = !p->visible; break;
                    case 1: p->opacity = pick(2) ? 255 : 200; break;
                    case 2: p->parent = ui.root; break;
                    default: {
                        const int x = pick(180), y = pick(80);
                        p->setPosition(x, y);
                        break;
                    }
                    }
                }
            } else if (action == 13) {
                if (Tracked* p = anyLive()) p->takeWheel = !p->takeWheel;
            }
            gui::Control* capture = ui.root->getCaptureControl();
            const bool known = capture == nullptr || capture == ui.root ||
                               std::any_of(live.begin(), live.end(), [&](Tracked* p) { return p == capture; });
            ASSERT_TRUE(known) << step;
            if (live.size() < 3) add();
        }
        // Quiet: every button up, every gesture ended.
        if (buttons & gui::ModLeftButton) ui.root->onButtonUp(0, at, 0);
        if (buttons & gui::ModRightButton) ui.root->onButtonUp(1, at, 0);
        ui.advance(1000);
        gui::Control* capture = ui.root->getCaptureControl();
        EXPECT_TRUE(capture == nullptr || capture->getCaptureState() == 2);
        for (Tracked* p : live) {
            EXPECT_EQ(p->downs, p->ups);
            if (p->gesture.empty()) continue;
            // Each end follows steps the control took, and its last taken step has had its end.
            EXPECT_EQ(p->gesture.find("EE"), std::string::npos) << p->gesture;
            EXPECT_NE(p->gesture.front(), 'E') << p->gesture;
            EXPECT_EQ(p->gesture.back(), 'E') << p->gesture;
        }
    }
}

} // namespace
