// Long random sequences of input and tree changes (fixed seeds): controls come and go while they
// hold presses, hover and wheel gestures. Nothing may reach a deleted control (the sanitizers
// watch), the capture always names a live control, every press gets exactly one release and
// every control that took wheel steps gets exactly one end after them.
#include "tests/gui/FakeUserInterface.h"
#include "tests/gui/Probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

namespace {

using gui::Point;
using guitest::FakeUserInterface;
using guitest::Probe;

struct Tracked : Probe {
    Tracked(gui::UserInterface& ui, std::set<Tracked*>& live) : Probe(ui, "p"), live(live) { live.insert(this); }
    ~Tracked() override { live.erase(this); }
    std::set<Tracked*>& live;
};

TEST(RoutingSequences, ControlsComingAndGoingMidGesture) {
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        std::set<Tracked*> live;
        FakeUserInterface ui(200, 100);
        auto anyLive = [&]() -> Tracked* {
            if (live.empty()) return nullptr;
            auto it = live.begin();
            std::advance(it, pick(static_cast<int>(live.size())));
            return *it;
        };
        auto add = [&] {
            auto* p = new Tracked(ui, live);
            p->setBounds(pick(180), pick(80), 10 + pick(60), 10 + pick(40));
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
                at = Point(pick(220) - 10, pick(120) - 10);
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
                    default: p->setPosition(pick(180), pick(80)); break;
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
