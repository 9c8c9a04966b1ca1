// Mouse routing through the tree: presses, clicks, hover, capture, hit tests and layout.
#include "tests/gui/FakeUserInterface.h"
#include "tests/gui/Probe.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using gui::Point;
using gui::Rect;
using guitest::FakeUserInterface;
using guitest::Probe;

// Two controls side by side in a 200 x 100 window: a at x 0..50, b at x 50..100.
struct TwoControls : ::testing::Test {
    std::vector<std::string> log; // outlives the interface, whose end deletes the probes
    FakeUserInterface ui;
    // The constructor puts both probes into the root's tree. A test may delete one early, since
    // the probe then takes itself out of the tree.
    Probe* a = new Probe(ui, "a", &log);
    Probe* b = new Probe(ui, "b", &log);

    TwoControls() {
        a->setBounds(0, 0, 50, 50);
        b->setBounds(50, 0, 50, 50);
        a->parent = ui.root;
        b->parent = ui.root;
    }
};

// Cancel is the control giving up its own press through cancelMouse; Lost is the capture being
// taken away, reported to the root.
enum class Act { Down, Up, Cancel, Lost };

struct Step {
    Act act;
    int button;
    // The y coordinate is fixed at 10 when the table is played. Cancel and Lost ignore both button
    // and x.
    int x;
    std::uint32_t mods = 0;
};

struct Counts {
    int downs, ups, clicks, rightClicks, doubleClicks;
    friend bool operator==(const Counts&, const Counts&) = default;
};

Counts countsOf(const Probe& p) { return {p.downs, p.ups, p.clicks, p.rightClicks, p.doubleClicks}; }

// Lets GoogleTest print named counts in a failed comparison instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Counts& c) {
    return os << "{down " << c.downs << ", up " << c.ups << ", click " << c.clicks << ", right " << c.rightClicks
              << ", double " << c.doubleClicks << "}";
}

TEST_F(TwoControls, PressClickCancelTable) {
    struct Row {
        const char* name;
        bool doubleClickEnabled;
        std::vector<Step> steps;
        Counts a, b;
    };
    // In each row the downs of a equal its ups: a cancelled or lost press still ends with one up,
    // and the physical release that follows adds none. Clicks are counted apart, and need the
    // release over the control. An enabled double-click counts at the press and its release adds
    // no click; with the option off, the same input is a plain click.
    const Row rows[] = {
        {"click", true, {{Act::Down, 0, 10}, {Act::Up, 0, 12}}, {1, 1, 1, 0, 0}, {0, 0, 0, 0, 0}},
        {"release outside", true, {{Act::Down, 0, 10}, {Act::Up, 0, 70}}, {1, 1, 0, 0, 0}, {0, 0, 0, 0, 0}},
        {"cancel never clicks", true, {{Act::Down, 0, 10}, {Act::Cancel, 0, 0}, {Act::Up, 0, 10}}, {1, 1, 0, 0, 0},
         {0, 0, 0, 0, 0}},
        {"double-click press", true, {{Act::Down, 0, 10, gui::ModDoubleClick}, {Act::Up, 0, 10}}, {1, 1, 0, 0, 1},
         {0, 0, 0, 0, 0}},
        {"double-click disabled", false, {{Act::Down, 0, 10, gui::ModDoubleClick}, {Act::Up, 0, 10}},
         {1, 1, 1, 0, 0}, {0, 0, 0, 0, 0}},
        {"right click", true, {{Act::Down, 1, 10}, {Act::Up, 1, 10}}, {1, 1, 0, 1, 0}, {0, 0, 0, 0, 0}},
        // The press and its release stay paired on the pressed control.
        {"right press on a, release on b", true, {{Act::Down, 1, 10}, {Act::Up, 1, 70}}, {1, 1, 0, 0, 0},
         {0, 0, 0, 0, 0}},
        {"capture lost in a left press", true, {{Act::Down, 0, 10}, {Act::Lost, 0, 0}, {Act::Up, 0, 10}},
         {1, 1, 0, 0, 0}, {0, 0, 0, 0, 0}},
        {"capture lost in a right press", true, {{Act::Down, 1, 10}, {Act::Lost, 0, 0}, {Act::Up, 1, 10}},
         {1, 1, 0, 0, 0}, {0, 0, 0, 0, 0}},
        // A right release does not complete the pending left click, nor the other way round.
        {"left and right over a", true, {{Act::Down, 0, 10}, {Act::Down, 1, 10}, {Act::Up, 1, 70}, {Act::Up, 0, 10}},
         {2, 2, 1, 0, 0}, {0, 0, 0, 0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // New probes give each row counters that start at zero. They are added after the fixture's
        // a and b and cover the same places, so they lie on top and receive the input.
        Probe& pa = *new Probe(ui, "a");
        Probe& pb = *new Probe(ui, "b");
        pa.setBounds(0, 0, 50, 50);
        pb.setBounds(50, 0, 50, 50);
        pa.parent = ui.root;
        pb.parent = ui.root;
        pa.doubleClickEnabled = row.doubleClickEnabled;
        for (const Step& s : row.steps) {
            switch (s.act) {
            case Act::Down: ui.root->onButtonDown(s.button, Point(s.x, 10), s.mods); break;
            case Act::Up: ui.root->onButtonUp(s.button, Point(s.x, 10), s.mods); break;
            case Act::Cancel: pa.cancelMouse(); break;
            case Act::Lost: ui.root->onCaptureLost(); break;
            }
        }
        EXPECT_EQ(countsOf(pa), row.a);
        EXPECT_EQ(countsOf(pb), row.b);
        // A row must leave no capture behind, or the next row would start in the middle of a
        // press.
        EXPECT_EQ(ui.root->getCaptureControl(), nullptr);
        EXPECT_EQ(pa.getCaptureState(), 0);
        delete &pa;
        delete &pb;
    }
}

TEST_F(TwoControls, LeftPressCapturesUntilRelease) {
    ui.root->onButtonDown(0, Point(10, 10), 0);
    EXPECT_EQ(ui.root->getCaptureControl(), a);
    EXPECT_EQ(a->getCaptureState(), 1);
    // Moves during the press go to the pressed control, in its coordinates, even over b.
    ui.root->onPointerMove(Point(80, 20), gui::ModLeftButton);
    // a lies at the window's origin, so the window point and the point in its own coordinates are
    // the same; x = 80 is outside its width of 50 and is passed on unclipped.
    EXPECT_EQ(a->lastDrag, Point(80, 20));
    EXPECT_EQ(b->drags, 0);
    ui.root->onButtonUp(0, Point(80, 20), 0);
    EXPECT_EQ(ui.root->getCaptureControl(), nullptr);
    // Releasing resets the target to the root, even though the pointer stands over b at that
    // moment.
    EXPECT_EQ(ui.root->getMouseTarget(), ui.root);
}

TEST_F(TwoControls, OneMoveNoticePerMove) {
    for (int x : {5, 6, 30, 60, 61}) {
        // drags also counts moves without a button. Summing both probes shows a notice sent twice
        // or lost when the pointer crosses from a to b between x = 30 and x = 60.
        const int before = a->drags + b->drags + 0;
        ui.root->onPointerMove(Point(x, 10), 0);
        EXPECT_EQ(a->drags + b->drags, before + 1) << x;
    }
    // The move that ends a wheel capture by drifting away reaches the control once.
    a->takeWheel = true;
    ui.root->onPointerMove(Point(10, 10), 0);
    ui.root->onWheel(Point(10, 10), 0, {0, 0.1f}, {0, 25});
    // State 2 is a capture held by a wheel gesture, as opposed to state 1 for a left press.
    ASSERT_EQ(a->getCaptureState(), 2);
    const int before = a->drags;
    // Moving 6 pixels from where the wheel turned ends the capture. The same move must not be
    // delivered once for the old capture and again by normal routing.
    ui.root->onPointerMove(Point(16, 10), 0);
    EXPECT_EQ(a->getCaptureState(), 0);
    EXPECT_EQ(a->drags, before + 1);
    EXPECT_EQ(a->lastDrag, Point(16, 10));
}

TEST_F(TwoControls, HoverEntersAndExitsOnce) {
    a->hint = "first";
    ui.root->onPointerMove(Point(10, 10), 0);
    ui.root->onPointerMove(Point(20, 10), 0);
    ui.root->onPointerMove(Point(60, 10), 0);
    ui.root->onPointerMove(Point(150, 80), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"a:enter", "a:exit", "b:enter", "b:exit"}));
    // A control that is its own hover child has the pointer directly on it and on none of its
    // children. Null means that the pointer is not over it at all.
    EXPECT_EQ(ui.root->getHoverChild(), ui.root);
    ui.root->clearHover();
    EXPECT_EQ(ui.root->getHoverChild(), nullptr);
}

TEST_F(TwoControls, DeletedWhileHoveredIsNotCalledAgain) {
    ui.root->onPointerMove(Point(10, 10), 0);
    delete a;
    // There is no "a:exit": a control being destroyed gets no more hover calls, and the root takes
    // over as its own hover child.
    EXPECT_EQ(log, (std::vector<std::string>{"a:enter", "a:deleted"}));
    EXPECT_EQ(ui.root->getHoverChild(), ui.root);
    ui.root->onPointerMove(Point(12, 10), 0);
    ui.root->onPointerMove(Point(60, 10), 0);
    EXPECT_EQ(b->enters, 1);
}

TEST_F(TwoControls, DeletedWhileHoldingThePressIsNotCalledAgain) {
    ui.root->onButtonDown(0, Point(10, 10), 0);
    delete a;
    EXPECT_EQ(ui.root->getCaptureControl(), nullptr);
    EXPECT_EQ(ui.root->getMouseTarget(), ui.root);
    // The button is still down but its control is gone. The move may enter b, yet neither the
    // release nor the capture loss may reach it, so the log has no down or up for b.
    ui.root->onPointerMove(Point(60, 10), gui::ModLeftButton);
    ui.root->onButtonUp(0, Point(60, 10), 0);
    ui.root->onCaptureLost();
    EXPECT_EQ(log, (std::vector<std::string>{"a:enter", "a:down0", "a:deleted", "b:enter"}));
}

TEST_F(TwoControls, DeletedChildOfHoveredPanel) {
    // A panel in the hover chain keeps working when its hovered child goes away.
    Probe* panel = new Probe(ui, "panel", &log);
    panel->setBounds(100, 0, 100, 100);
    panel->parent = ui.root;
    Probe* inner = new Probe(ui, "inner", &log);
    inner->setBounds(10, 10, 20, 20);
    inner->parent = panel;
    // The point is (15, 15) in the panel, inside the inner probe at 10..30, so both the panel and
    // the inner probe are entered.
    ui.root->onPointerMove(Point(115, 15), 0);
    ASSERT_EQ(panel->getHoverChild(), inner);
    panel->deleteAllChildren();
    EXPECT_EQ(panel->getHoverChild(), panel);
    ui.root->onPointerMove(Point(150, 50), 0);
    ui.root->onPointerMove(Point(10, 10), 0);
    // The inner probe has no exit because it was deleted, while the panel keeps its hover state
    // and exits once when the pointer moves to a.
    EXPECT_EQ(log, (std::vector<std::string>{"panel:enter", "inner:enter", "inner:deleted", "panel:exit",
                                             "a:enter"}));
}

TEST(ControlHitTest, ThresholdAgainstOpacityAndAlpha) {
    FakeUserInterface ui;
    struct Row {
        int opacity, alpha, threshold;
        bool hit;
    };
    // The comparison is strict: 241 passes a threshold of 240 and 240 does not, and with threshold
    // 0 a fully clear point still misses. In each row at least one of opacity and alpha is 255, so
    // the other one alone decides.
    const Row rows[] = {
        {255, 255, 240, true}, {241, 255, 240, true}, {240, 255, 240, false}, {0, 255, 240, false},
        {255, 129, 128, true}, {255, 128, 128, false}, {255, 0, 0, false},     {128, 255, 127, true},
    };
    for (const Row& r : rows) {
        // Both probes end with the round and leave the root. above joins after below and therefore
        // lies on top of it.
        Probe below(ui, "below");
        Probe above(ui, "above");
        below.setBounds(0, 0, 100, 100);
        above.setBounds(0, 0, 100, 100);
        below.parent = ui.root;
        above.parent = ui.root;
        above.opacity = r.opacity;
        above.alpha = r.alpha;
        above.hitThreshold = r.threshold;
        EXPECT_EQ(above.hitTest(Point(5, 5)), r.hit) << r.opacity << " " << r.alpha << " " << r.threshold;
        // A miss lets the pointer through to the control below.
        EXPECT_EQ(ui.root->findChildAt(Point(5, 5)), r.hit ? &above : &below);
    }
    Probe empty(ui, "empty");
    empty.parent = ui.root;
    EXPECT_FALSE(empty.hitTest(Point(0, 0)));
    Probe hidden(ui, "hidden");
    hidden.setBounds(0, 0, 10, 10);
    hidden.visible = false;
    EXPECT_FALSE(hidden.hitTest(Point(1, 1)));
    hidden.visible = true;
    // A disabled control misses too, although it is visible and has an area.
    hidden.enabled = false;
    EXPECT_FALSE(hidden.hitTest(Point(1, 1)));
}

TEST(ControlLayout, AnchorsFollowTheParentSize) {
    FakeUserInterface ui;
    struct Row {
        // The bits are 1 for left, 2 for top, 4 for right and 8 for bottom. The axes are
        // independent: an axis with neither bit moves by half the growth, rounded down, so 21
        // gives 10.
        std::uint32_t anchors;
        Rect after;
    };
    // Child at (10, 10, 30, 30) of a 100 x 100 parent that grows by (40, 21).
    const Row rows[] = {
        {1, {10, 20, 30, 40}},    // left only: horizontal fixed, vertical centred by 10
        {4, {50, 20, 70, 40}},    // right only: moves with the right edge
        {5, {10, 20, 70, 40}},    // left and right: stretches
        {0, {30, 20, 50, 40}},    // neither: centred by 40 / 2 and 21 / 2
        {15, {10, 10, 70, 51}},   // every side: follows the size
        {3, {10, 10, 30, 30}},    // the default stays put
        {2 | 8, {30, 10, 50, 51}} // top and bottom: stretches down, centred across
    };
    for (const Row& r : rows) {
        Probe panel(ui, "panel");
        panel.setBounds(0, 0, 100, 100);
        Probe child(ui, "child");
        child.setBounds(10, 10, 20, 20);
        child.anchors = r.anchors;
        child.parent = &panel;
        // The resize alone moves the child. Bounds and anchors were set before it joined, so (10,
        // 10, 30, 30) in the 100 x 100 panel is the starting point for each row.
        panel.setSize(140, 121);
        EXPECT_EQ(child.bounds.get(), r.after) << r.anchors;
        child.parent = nullptr;
    }
}

TEST(ControlTreeLinks, LinkedComponentsLearnOfDeletion) {
    FakeUserInterface ui;
    struct Watcher : gui::Component {
        using gui::Component::Component;
        void componentDeleted(gui::Component* c) override { gone.push_back(c); }
        std::vector<gui::Component*> gone;
    };
    Watcher w(ui);
    auto* c = new gui::Control(ui);
    // The link is made in both directions, yet deleting the control must notify the watcher once.
    // The watcher is on the stack and outlives the control.
    gui::Component::link(w, *c);
    gui::Component::link(*c, w);
    EXPECT_TRUE(w.isLinked(*c));
    delete c;
    ASSERT_EQ(w.gone.size(), 1u);
    // The stored pointer is compared for identity and not followed, because the control no longer
    // exists.
    EXPECT_EQ(w.gone[0], c);
    EXPECT_FALSE(w.isLinked(*c));
}

TEST(ControlTreeFocus, DraggableControlStaysInsideItsParent) {
    FakeUserInterface ui;
    Probe box(ui, "box");
    box.setBounds(20, 20, 30, 30);
    box.draggable = true;
    box.parent = ui.root;
    ui.root->onButtonDown(0, Point(25, 25), 0); // grabbed at (5, 5) of the box
    ui.root->onPointerMove(Point(65, 35), gui::ModLeftButton);
    // The grabbed point stays under the pointer: (65, 35) minus (5, 5) puts the corner at (60,
    // 30).
    EXPECT_EQ(box.bounds.get(), Rect(60, 30, 90, 60));
    // The grabbed point stops at the parent's edge.
    ui.root->onPointerMove(Point(400, -50), gui::ModLeftButton);
    // The pointer is limited to the 200 x 100 window, giving (200, 0); minus the grab offset that
    // is (195, -5). The limit applies to the grabbed point and not to the box, which may stick
    // out.
    EXPECT_EQ(box.bounds.get(), Rect(195, -5, 225, 25));
    ui.root->onButtonUp(0, Point(400, -50), 0);
    EXPECT_EQ(ui.root->getFocusChild(), &box);
}

TEST(ControlTreeDrag, TransferDragHandsThePressOn) {
    std::vector<std::string> log;
    FakeUserInterface ui;
    Probe from(ui, "from", &log), to(ui, "to", &log);
    from.setBounds(0, 0, 50, 50);
    to.setBounds(100, 0, 50, 50);
    from.parent = ui.root;
    to.parent = ui.root;
    ui.root->onButtonDown(0, Point(10, 10), 0);
    // The root sees one press and one release, but each control gets a matching pair: from
    // receives its up and to its down during this call. The points are in the coordinates of from.
    gui::Control::transferDrag(from, to, Point(10, 10), Point(12, 10), gui::ModLeftButton);
    EXPECT_EQ(ui.root->getCaptureControl(), &to);
    // Window x = 12 lies 88 to the left of the receiving control, which starts at 100, so the
    // position handed over is negative.
    EXPECT_EQ(to.lastDrag, Point(-88, 10));
    ui.root->onButtonUp(0, Point(120, 10), 0);
    EXPECT_EQ(ui.root->getCaptureControl(), nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"from:enter", "from:down0", "from:up0", "to:down0", "to:enter", "to:up0"}));
}

TEST(ControlTreeLinks, AControlCannotGoIntoItsOwnSubtree) {
    FakeUserInterface ui;
    Probe panel(ui, "panel"), child(ui, "child");
    panel.parent = ui.root;
    child.parent = &panel;
    // Both assignments would make the panel its own ancestor. They are ignored, and the property
    // must read back the old parent and not the refused value.
    panel.parent = &child;
    panel.parent = &panel;
    EXPECT_EQ(panel.getParent(), ui.root);
    EXPECT_EQ(panel.parent.get(), ui.root);
    EXPECT_EQ(ui.root->getChildren(), (std::vector<gui::Control*>{&panel}));
}

TEST(ControlTreeShowing, IsShowingFollowsTheChain) {
    FakeUserInterface ui;
    Probe panel(ui, "panel"), child(ui, "child");
    // The panel covers x 150..250 and the child 160..180, so the child is inside the window
    // although its panel is cut off.
    panel.setBounds(150, 0, 100, 50); // half outside the 200 x 100 window
    child.setBounds(10, 10, 20, 20);
    child.parent = &panel;
    EXPECT_FALSE(child.isShowing()); // not in the window's tree
    panel.parent = ui.root;
    EXPECT_TRUE(child.isShowing());
    // The child now starts at 150 + 60 = 210, past the window's width of 200, while still being
    // within its panel.
    child.setPosition(60, 10); // beyond the window's right edge
    EXPECT_FALSE(child.isShowing());
    child.setPosition(10, 10);
    panel.opacity = 0;
    EXPECT_FALSE(child.isShowing());
    // The opacity is restored first, so the next check depends on the hidden panel alone.
    panel.opacity = 255;
    panel.visible = false;
    EXPECT_FALSE(child.isShowing());
}

TEST(RootControlKeys, EscapeLeavesFullScreenOnly) {
    FakeUserInterface ui;
    // False means that the key was not used. Escape is consumed only while full screen is on,
    // which leaves it available to others at other times.
    EXPECT_FALSE(ui.root->onKey(gui::RootControl::kEscapeKey, true));
    ui.root->fullScreen = true;
    EXPECT_EQ(ui.root->fullScreenEntered, 1);
    EXPECT_FALSE(ui.root->onKey('A', true));
    EXPECT_TRUE(ui.root->onKey(gui::RootControl::kEscapeKey, true));
    EXPECT_FALSE(ui.root->fullScreen);
    EXPECT_EQ(ui.root->fullScreenLeft, 1);
}

} // namespace

namespace {

TEST_F(TwoControls, ReleaseOfADeletedControlsPressReachesNobody) {
    b->takeWheel = true;
    // The move puts the pointer on b and the wheel then starts a gesture that captures it. A
    // failed ASSERT here leaves just the lambda, and the test goes on.
    auto wheelOnB = [&](std::uint32_t mods) {
        ui.root->onPointerMove(Point(60, 10), mods);
        ui.root->onWheel(Point(60, 10), mods, {0, 0.01f}, {0, 25});
        ASSERT_EQ(ui.root->getCaptureControl(), b);
    };
    // The left press's control goes; a wheel gesture on b takes the capture meanwhile.
    ui.root->onButtonDown(0, Point(10, 10), 0);
    delete a;
    wheelOnB(gui::ModLeftButton);
    // The root still sees the release of a press whose control is gone, while b holds the capture
    // for its wheel gesture. Sending the release to the capture holder would give b an up without
    // a down.
    ui.root->onButtonUp(0, Point(60, 10), 0);
    EXPECT_EQ(b->ups, 0);
    // Time passes so that the first wheel gesture is over before the second case begins.
    ui.advance(1000);
    // The same with a right press and the system taking the capture away: b's gesture ends
    // without a release it never had a press for.
    auto* c = new Probe(ui, "c", &log);
    c->setBounds(100, 0, 50, 50);
    c->parent = ui.root;
    ui.root->onButtonDown(1, Point(110, 10), 0);
    delete c;
    wheelOnB(gui::ModRightButton);
    ui.root->onCaptureLost();
    EXPECT_EQ(b->downs, 0);
    EXPECT_EQ(b->ups, 0);
    // The two gestures leave the same pair of letters each, so both of them were ended, the second
    // one by the loss of the capture.
    EXPECT_EQ(b->gesture, "TETE");
    EXPECT_EQ(ui.root->getCaptureControl(), nullptr);
}

} // namespace
