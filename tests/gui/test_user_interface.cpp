// The user interface: hints, posted messages and queues (also across threads), frame timers,
// modifier names and the GUI lock.
#include "tests/gui/FakeUserInterface.h"
#include "tests/gui/Probe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using gui::Point;
using guitest::FakeTimer;
using guitest::FakeUserInterface;
using guitest::Probe;

struct HintLog : gui::UserInterface::Listener {
    FakeUserInterface* ui = nullptr;
    std::vector<std::pair<std::uint64_t, std::string>> hints;
    std::vector<std::pair<std::int32_t, std::int32_t>> events;
    void onInterfaceEvent(std::int32_t code, std::int32_t data) override { events.push_back({code, data}); }
    void onHintText(const std::string& text) override { hints.push_back({ui ? ui->now() : 0, text}); }
};

TEST(Hints, ShownAfterTheDelayRestartedByEachNewText) {
    FakeUserInterface ui;
    HintLog log;
    log.ui = &ui;
    ui.addListener(&log);
    ui.setHintText("one");
    ui.advance(1000);
    ui.setHintText("two"); // restarts the delay
    ui.advance(1499);
    EXPECT_TRUE(log.hints.empty());
    ui.advance(1);
    ASSERT_EQ(log.hints.size(), 1u);
    EXPECT_EQ(log.hints[0], (std::pair<std::uint64_t, std::string>{2500, "two"}));
    ui.advance(5000); // shown once
    EXPECT_EQ(log.hints.size(), 1u);
    ui.setHintText("");
    ui.setHintText("");
    ASSERT_EQ(log.hints.size(), 2u);
    EXPECT_EQ(log.hints[1].second, "");
    ui.removeListener(&log);
}

TEST(Hints, ControlsHandTheirHintsOverOnEntryOnly) {
    FakeUserInterface ui;
    HintLog log;
    log.ui = &ui;
    ui.addListener(&log);
    Probe* a = new Probe(ui, "a");
    Probe* b = new Probe(ui, "b");
    a->setBounds(0, 0, 50, 50);
    b->setBounds(50, 0, 50, 50);
    a->hint = "Gain";
    b->hint = "Frequency";
    a->parent = ui.root;
    b->parent = ui.root;
    ui.root->onPointerMove(Point(10, 10), 0);
    ui.advance(1000);
    ui.root->onPointerMove(Point(60, 10), 0);
    ui.advance(1500);
    // Leaving a drops its pending hint (listeners hear ""), b's shows after its own delay.
    using Hint = std::pair<std::uint64_t, std::string>;
    EXPECT_EQ(log.hints, (std::vector<Hint>{{1000, ""}, {2500, "Frequency"}}));
    // A press hides the hint.
    ui.root->onButtonDown(0, Point(60, 10), 0);
    ui.root->onButtonUp(0, Point(60, 10), 0);
    EXPECT_EQ(log.hints, (std::vector<Hint>{{1000, ""}, {2500, "Frequency"}, {2500, ""}}));
    // Disabled hints are not handed over.
    ui.setHintsEnabled(false);
    ui.root->onPointerMove(Point(10, 10), 0);
    ui.advance(3000);
    EXPECT_EQ(log.hints.size(), 3u);
    ui.removeListener(&log);
}

TEST(ModifierNames, JoinedInCtrlShiftAltOrder) {
    FakeUserInterface ui;
    std::string text = "stale";
    const std::pair<std::uint32_t, const char*> rows[] = {
        {4, "Ctrl"}, {3, "Shift+Alt"}, {0, ""}, {5, "Ctrl+Shift"}, {7, "Ctrl+Shift+Alt"}, {8 | 16 | 64, ""}};
    for (const auto& [mask, expected] : rows) {
        ui.getModifierNames(text, mask);
        EXPECT_EQ(text, expected) << mask;
    }
}

struct Inbox : gui::Component {
    using gui::Component::Component;
    void handleMessage(std::int32_t code, std::int32_t data) override { received.push_back({code, data}); }
    std::vector<std::pair<std::int32_t, std::int32_t>> received;
};

TEST(PostedMessages, DeliveredInOrderAndDroppedForDestroyedTargets) {
    FakeUserInterface ui;
    HintLog first, second;
    std::vector<int> order;
    struct Ordered : HintLog {
        std::vector<int>* order;
        int id;
        void onInterfaceEvent(std::int32_t, std::int32_t) override { order->push_back(id); }
    };
    Ordered l1, l2;
    l1.order = l2.order = &order;
    l1.id = 1, l2.id = 2;
    ui.addListener(&l1);
    ui.addListener(&l2);
    Inbox keep(ui);
    auto* gone = new Inbox(ui);
    ui.postMessage(&keep, 1, 10);
    ui.postMessage(gone, 2, 20);
    ui.postMessage(&keep, 3, 30);
    EXPECT_TRUE(ui.pushEvent(-1027, 5));
    delete gone;
    EXPECT_EQ(ui.getPostedMessageCount(), 2u);
    ui.drainQueue(ui.getEventQueue());
    EXPECT_EQ(keep.received, (std::vector<std::pair<std::int32_t, std::int32_t>>{{1, 10}, {3, 30}}));
    EXPECT_EQ(order, (std::vector<int>{2, 1})); // the listener registered last first
    // The parameters-changed notice travels in its own queue.
    EXPECT_TRUE(ui.pushEvent(gui::UserInterface::kParameterNotice, -1));
    ui.drainQueue(ui.getEventQueue());
    EXPECT_EQ(order.size(), 2u);
    ui.drainQueue(ui.getParameterQueue());
    EXPECT_EQ(order.size(), 4u);
    ui.removeListener(&l1);
    ui.removeListener(&l2);
}

TEST(PostedMessages, DrainStopsWhenTheInterfaceIsDestroyed) {
    struct Closer : gui::UserInterface::Listener {
        gui::UserInterface* ui = nullptr;
        int events = 0;
        void onInterfaceEvent(std::int32_t, std::int32_t) override {
            ++events;
            delete ui; // the editor closes in the middle of a drain
        }
        void onHintText(const std::string&) override {}
    };
    auto* ui = new FakeUserInterface;
    Closer closer;
    closer.ui = ui;
    ui->addListener(&closer);
    auto* inbox = new Inbox(*ui);
    ui->pushEvent(-1026, 0);
    ui->pushEvent(-1027, 0);
    ui->postMessage(inbox, 1, 0);
    ui->drainQueue(ui->getEventQueue());
    EXPECT_EQ(closer.events, 1);
}

TEST(PostedMessages, MessagePostedDuringDispatchRunsInTheSameDrain) {
    FakeUserInterface ui;
    struct Chain : gui::Component {
        using gui::Component::Component;
        void handleMessage(std::int32_t code, std::int32_t) override {
            seen.push_back(code);
            if (code < 3) getUserInterface().postMessage(this, code + 1, 0);
        }
        std::vector<int> seen;
    };
    Chain chain(ui);
    ui.postMessage(&chain, 1, 0);
    ui.drainQueue(ui.getEventQueue());
    EXPECT_EQ(chain.seen, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(ui.getPostedMessageCount(), 0u);
}

TEST(PostedMessages, ADrainTakesOnlyWhatWasQueuedWhenItBegan) {
    // A listener that queues a new notice for each one it gets stands for a producer that always
    // outpaces the drain: each drain still ends, with the newer notice left for the next.
    FakeUserInterface ui;
    struct Refeed : gui::UserInterface::Listener {
        gui::UserInterface* ui = nullptr;
        std::vector<std::int32_t> seen;
        void onInterfaceEvent(std::int32_t, std::int32_t data) override {
            seen.push_back(data);
            if (seen.size() < 1000) ui->pushEvent(gui::UserInterface::kParameterNotice, data + 1);
        }
        void onHintText(const std::string&) override {}
    } refeed;
    refeed.ui = &ui;
    ui.addListener(&refeed);
    ui.pushEvent(gui::UserInterface::kParameterNotice, 0);
    ui.pushEvent(gui::UserInterface::kParameterNotice, 10);
    ui.drainQueue(ui.getParameterQueue());
    EXPECT_EQ(refeed.seen, (std::vector<std::int32_t>{0, 10}));
    ui.drainQueue(ui.getParameterQueue());
    EXPECT_EQ(refeed.seen, (std::vector<std::int32_t>{0, 10, 1, 11}));
    // A drain nested in a listener ends at its own mark, the outer one at its own.
    struct Nested : gui::UserInterface::Listener {
        gui::UserInterface* ui = nullptr;
        std::vector<std::int32_t> seen;
        void onInterfaceEvent(std::int32_t, std::int32_t data) override {
            seen.push_back(data);
            if (data == 1) {
                ui->pushEvent(gui::UserInterface::kParameterNotice, 3);
                ui->drainQueue(ui->getParameterQueue());
            }
        }
        void onHintText(const std::string&) override {}
    } nested;
    nested.ui = &ui;
    ui.removeListener(&refeed);
    ui.addListener(&nested);
    ui.drainQueue(ui.getParameterQueue()); // the notices the first listener left
    nested.seen.clear();
    ui.pushEvent(gui::UserInterface::kParameterNotice, 1);
    ui.pushEvent(gui::UserInterface::kParameterNotice, 2);
    ui.drainQueue(ui.getParameterQueue());
    EXPECT_EQ(nested.seen, (std::vector<std::int32_t>{1, 2, 3}));
    ui.drainQueue(ui.getParameterQueue());
    EXPECT_EQ(nested.seen.size(), 3u);
    ui.removeListener(&nested);
}

TEST(PostedMessages, ADrainWithoutRoomForItsMarkerStillEnds) {
    // A listener fills the parameter queue to its limit and drains it again from inside the
    // outer drain: the inner drain finds no room for its own marker, runs until only the outer
    // one's is left and then hands back to it.
    FakeUserInterface ui;
    struct Filler : gui::UserInterface::Listener {
        gui::UserInterface* ui = nullptr;
        int delivered = 0, nestedDrains = 0;
        void onInterfaceEvent(std::int32_t, std::int32_t data) override {
            ++delivered;
            if (data != 1) return;
            while (ui->pushEvent(gui::UserInterface::kParameterNotice, 2)) {
            }
            ++nestedDrains;
            ui->drainQueue(ui->getParameterQueue());
        }
        void onHintText(const std::string&) override {}
    } filler;
    filler.ui = &ui;
    ui.addListener(&filler);
    ui.pushEvent(gui::UserInterface::kParameterNotice, 1);
    ui.drainQueue(ui.getParameterQueue());
    EXPECT_EQ(filler.nestedDrains, 1);
    EXPECT_GT(filler.delivered, 60000);
    // Nothing is left, not even a marker: a later notice is the only item of the next drain.
    const int before = filler.delivered;
    ui.pushEvent(gui::UserInterface::kParameterNotice, 3);
    ui.drainQueue(ui.getParameterQueue());
    EXPECT_EQ(filler.delivered, before + 1);
    gui::UserInterface::Item item;
    EXPECT_FALSE(ui.getParameterQueue().pop(item));
    ui.removeListener(&filler);
}

// Four threads post while the UI thread drains; each thread's messages arrive complete and in
// order. Run natively under ThreadSanitizer by tools/tsan.sh.
TEST(PostedMessages, FourThreadsPostWhileTheUiThreadDrains) {
    constexpr int kThreads = 4, kPerThread = 3000;
    FakeUserInterface ui;
    struct Counter : gui::Component {
        using gui::Component::Component;
        void handleMessage(std::int32_t code, std::int32_t data) override {
            if (data != next[code]) outOfOrder = true;
            next[code] = data + 1;
            ++total;
        }
        int next[kThreads] = {};
        int total = 0;
        bool outOfOrder = false;
    };
    Counter counter(ui);
    std::atomic<int> started{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ++started;
            while (started < kThreads) std::this_thread::yield();
            for (int i = 0; i < kPerThread; ++i) ui.postMessage(&counter, t, i);
        });
    }
    while (counter.total < kThreads * kPerThread) {
        ui.drainQueue(ui.getEventQueue());
        std::this_thread::yield();
    }
    for (auto& th : threads) th.join();
    ui.drainQueue(ui.getEventQueue());
    EXPECT_EQ(counter.total, kThreads * kPerThread);
    EXPECT_FALSE(counter.outOfOrder);
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(counter.next[t], kPerThread);
}

TEST(Timers, ChangedOnAnotherThreadTakeEffectOnTheUiThread) {
    FakeUserInterface ui;
    auto* timer = static_cast<FakeTimer*>(ui.createTimer());
    int ticks = 0;
    struct Tick {
        int* ticks;
        void on(NotifyEvent::Argument) { ++*ticks; }
    } tick{&ticks};
    timer->tick.addListener(&tick, &Tick::on);
    timer->interval = 100;
    std::thread([&] { timer->running = true; }).join();
    EXPECT_FALSE(timer->isStarted());
    ui.drainQueue(ui.getEventQueue());
    EXPECT_TRUE(timer->isStarted());
    ui.advance(350);
    EXPECT_EQ(ticks, 3);
    timer->interval = 0; // never ticks
    ui.advance(1000);
    EXPECT_EQ(ticks, 3);
    delete timer;
}

TEST(Timers, FrameSyncedTimersTickPerFrameOnAnAcceleratedWindow) {
    FakeUserInterface ui;
    auto* synced = static_cast<FakeTimer*>(ui.createTimer());
    auto* plain = static_cast<FakeTimer*>(ui.createTimer());
    int ticks = 0;
    struct Tick {
        int* ticks;
        void on(NotifyEvent::Argument) { ++*ticks; }
    } tick{&ticks};
    synced->tick.addListener(&tick, &Tick::on);
    // Without acceleration a frame-synced timer is an ordinary one.
    synced->frameSynced = true;
    synced->running = true;
    EXPECT_TRUE(synced->isStarted());
    synced->running = false;
    ui.accelerated = true;
    synced->running = true;
    EXPECT_FALSE(synced->isStarted());
    ui.runFrameTimers();
    ui.runFrameTimers();
    EXPECT_EQ(ticks, 2);
    // A tick that deletes another frame timer: the walk skips it.
    plain->frameSynced = true;
    plain->running = true;
    struct Killer {
        FakeTimer** victim;
        void on(NotifyEvent::Argument) {
            delete *victim;
            *victim = nullptr;
        }
    } killer{&plain};
    synced->tick.addListener(&killer, &Killer::on);
    ui.runFrameTimers();
    EXPECT_EQ(plain, nullptr);
    synced->running = false;
    ui.runFrameTimers();
    EXPECT_EQ(ticks, 3);
    delete synced;
}

TEST(GuiLock, MessageScopesNestAndTheReleaserLetsOthersIn) {
    FakeUserInterface ui;
    gui::RootControl& root = *ui.root;
    // Another thread takes and leaves the lock (it would wait forever while the lock is held).
    const auto otherThreadGetsIn = [&] {
        bool entered = false;
        std::thread([&] {
            root.getLock()->enter();
            entered = true;
            root.getLock()->leave();
        }).join();
        return entered;
    };
    {
        gui::RootControl::MessageScope outer(root);
        gui::RootControl::MessageScope inner(root);
        EXPECT_EQ(root.getLockCount(), 2);
        {
            gui::RootControl::GuiLockReleaser releaser(root);
            EXPECT_EQ(root.getLockCount(), 0);
            EXPECT_TRUE(otherThreadGetsIn());
        }
        EXPECT_EQ(root.getLockCount(), 2);
    }
    EXPECT_EQ(root.getLockCount(), 0);
    EXPECT_TRUE(otherThreadGetsIn());
}

TEST(GuiLock, MessageScopeOutlivingTheRoot) {
    auto* ui = new FakeUserInterface;
    {
        gui::RootControl::MessageScope scope(*ui->root);
        delete ui; // the window closes inside its own message
    }
    SUCCEED();
}

TEST(Registry, InterfaceDeletesItsComponentsInOrder) {
    std::vector<std::string> log;
    {
        FakeUserInterface ui;
        auto* panel = new Probe(ui, "panel", &log);
        panel->parent = ui.root;
        auto* child = new Probe(ui, "child", &log);
        child->parent = panel;
        ui.root->onPointerMove(Point(1, 1), 0);
        ui.root->onWheel(Point(1, 1), 0, {0, 0.1f}, {0, 25}); // makes the wheel timer
        ui.setHintText("x");                                  // and the hint timer
        EXPECT_EQ(ui.getComponentCount(), 5u);
        delete child;
        EXPECT_EQ(ui.getComponentCount(), 4u);
    }
    EXPECT_EQ(log, (std::vector<std::string>{"child:deleted", "panel:deleted"}));
}

} // namespace
