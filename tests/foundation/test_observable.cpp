/*
 * Exercises change notification in three layers: properties that tell an owner about a new value,
 * events that call a handler and listeners, and updated objects that gather marks on their
 * connections into notices. The helpers record each call in a log or counter, so the tests can
 * check order and number as well as arrival. Much of the work concerns reentrancy: callbacks that
 * add, remove, delete or mark something while a notice is still running. Listeners are registered
 * by address, so they have to outlive any notice that can reach them.
 */
#include "foundation/EraseValue.h"
#include "foundation/NotifyEvent.h"
#include "foundation/Property.h"
#include "foundation/UpdatedObject.h"
#include "gui/Color.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

// Stores the address of the changed property, so a test can check which property reported and in
// what order.
struct RecordingOwner : PropertyOwner {
    std::vector<const void*> changes;
    void propertyChanged(const void* property) override { changes.push_back(property); }
};

// Appends its name to a shared log each time it is called.
struct Listener {
    std::vector<std::string>* log;
    std::string name;
    void onEvent(NotifyEvent::Argument a) { log->push_back(name + ":" + std::to_string(a)); }
};

// Counts its living instances through the constructor and destructor, which makes the event's
// ownership visible. No key equals it, so it can't be found by object and member.
struct CountingHandler : NotifyEvent::Handler {
    int* alive;
    int* calls;
    CountingHandler(int* alive, int* calls) : alive(alive), calls(calls) { ++*alive; }
    ~CountingHandler() override { --*alive; }
    void invoke(NotifyEvent::Argument) override { ++*calls; }
    bool equals(const NotifyEvent::Key&) const override { return false; }
};

} // namespace

TEST(Property, NotifiesOwnerOnlyOnRealChange) {
    RecordingOwner owner;
    Property<int> i(&owner, 3);
    Property<float> f(&owner, 0.5f);
    Property<std::string> s(&owner, "abc");
    Property<gui::Color> c(&owner, gui::Color(1, 2, 3, 4));

    // set() returns the stored value whether or not it changed; equal values must not reach the
    // owner.
    EXPECT_EQ(i.set(3), 3);
    EXPECT_EQ(f.set(0.5f), 0.5f);
    EXPECT_EQ(s.set("abc"), "abc");
    EXPECT_EQ(c.set(gui::Color(1, 2, 3, 4)), gui::Color(1, 2, 3, 4));
    EXPECT_TRUE(owner.changes.empty());

    EXPECT_EQ(i.set(4), 4);
    // The explicit length 5 keeps the NUL and the 'd' in the string. A comparison that stopped at
    // the NUL would see "abc" twice and miss the change.
    EXPECT_EQ(s.set(std::string("abc\0d", 5)), std::string("abc\0d", 5)); // differs past a NUL byte
    c.set(gui::Color(1, 2, 3, 5)); // alpha only
    f.set(-0.0f);                  // a different float
    const std::vector<const void*> expected = {&i, &s, &c, &f};
    EXPECT_EQ(owner.changes, expected);
    EXPECT_EQ(i.get(), 4);

    // A null owner is allowed: the value still changes, with nobody to tell.
    Property<bool> silent(nullptr, false);
    EXPECT_TRUE(silent.set(true));
    EXPECT_TRUE(silent.get());
}

TEST(Property, AssignTakesValueButKeepsOwner) {
    RecordingOwner a, b;
    Property<std::string> x(&a, "one");
    Property<std::string> y(&b, "two");
    // Only the value crosses over. The notice goes to x's owner with x's address, and y's owner
    // hears nothing.
    x.assign(y);
    EXPECT_EQ(x.get(), "two");
    EXPECT_EQ(x.getOwner(), &a);
    ASSERT_EQ(a.changes.size(), 1u);
    EXPECT_EQ(a.changes[0], &x);
    EXPECT_TRUE(b.changes.empty());
    x = y; // equal now: silent
    EXPECT_EQ(a.changes.size(), 1u);
}

TEST(LimitedProperty, ClampsWithMinimumTestedFirst) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The minimum decides before the maximum is looked at, which matters when the bounds are
    // reversed: with 2 and 1, an input of 1.5 is below 2 and becomes 2, while 3 passes the minimum
    // and is cut to 1. NaN fails every ordered comparison and must end at the minimum, so the
    // first test has to treat "not above" as too low.
    struct Case {
        float minimum, maximum, input, stored;
    } cases[] = {
        {0.0f, 1.0f, 0.25f, 0.25f}, {0.0f, 1.0f, nan, 0.0f},    {0.0f, 1.0f, 7.0f, 1.0f},
        {0.0f, 1.0f, -2.0f, 0.0f},  {2.0f, 1.0f, 1.5f, 2.0f},   {2.0f, 1.0f, 0.0f, 2.0f},
        {2.0f, 1.0f, 3.0f, 1.0f},   {0.0f, 1.0f, std::numeric_limits<float>::infinity(), 1.0f},
    };
    for (const auto& c : cases) {
        RecordingOwner owner;
        LimitedProperty<float> p(&owner, 0.5f, c.minimum, c.maximum);
        p.setRange(c.minimum, c.maximum);
        const float returned = p.set(c.input);
        EXPECT_EQ(returned, c.stored) << c.minimum << " " << c.maximum << " " << c.input;
        EXPECT_EQ(p.get(), c.stored);
    }
    LimitedProperty<int> n(nullptr, 5, 0, 10);
    EXPECT_EQ(n.set(11), 10);
    EXPECT_EQ(n.set(-1), 0);
}

TEST(LimitedProperty, SetRangeNotifiesOnlyWhenTheValueMoves) {
    RecordingOwner owner;
    LimitedProperty<float> p(&owner, 5.0f, 0.0f, 10.0f);
    // The value 5 lies inside the wider range, so only the bounds change. The next range, 0 to 2,
    // pushes it down to 2 and causes the one notice.
    p.setRange(-20.0f, 20.0f);
    EXPECT_TRUE(owner.changes.empty());
    EXPECT_EQ(p.getMinimum(), -20.0f);
    p.setRange(0.0f, 2.0f);
    ASSERT_EQ(owner.changes.size(), 1u);
    EXPECT_EQ(p.get(), 2.0f);
    p.setRange(3.0f, 1.0f); // stored unordered; the value goes to the minimum
    EXPECT_EQ(owner.changes.size(), 2u);
    EXPECT_EQ(p.get(), 3.0f);
    EXPECT_EQ(p.getMaximum(), 1.0f);
}

TEST(NotifyEvent, HandlerFirstThenListenersLastRegisteredFirst) {
    std::vector<std::string> log;
    Listener h{&log, "H"}, a{&log, "A"}, b{&log, "B"}, c{&log, "C"};
    NotifyEvent event;
    event.notify(1); // nothing registered: nothing happens
    EXPECT_TRUE(log.empty());

    event.addListener(&a, &Listener::onEvent);
    event.addListener(&b, &Listener::onEvent);
    // The handler is set between B and C to show that its place at the front doesn't depend on
    // when it was set.
    event.setHandler(NotifyEvent::createHandler(&h, &Listener::onEvent));
    event.addListener(&c, &Listener::onEvent);
    event.notify(7);
    EXPECT_EQ(log, (std::vector<std::string>{"H:7", "C:7", "B:7", "A:7"}));

    log.clear();
    event.removeListener(&b, &Listener::onEvent);
    event.notify(2);
    EXPECT_EQ(log, (std::vector<std::string>{"H:2", "C:2", "A:2"}));
}

TEST(NotifyEvent, RemovingTakesOnlyTheLastEqualListener) {
    std::vector<std::string> log;
    Listener a{&log, "A"}, b{&log, "B"};
    NotifyEvent event;
    // Listeners run from the back, so A, B, A loses its last entry and leaves A, B, which is
    // called as B then A.
    event.addListener(&a, &Listener::onEvent);
    event.addListener(&b, &Listener::onEvent);
    event.addListener(&a, &Listener::onEvent);
    // The later A goes; the earlier one still follows B.
    event.removeListener(&a, &Listener::onEvent);
    event.notify(1);
    EXPECT_EQ(log, (std::vector<std::string>{"B:1", "A:1"}));
    event.removeListener(&a, &Listener::onEvent);
    event.removeListener(&a, &Listener::onEvent); // none left: nothing happens
    log.clear();
    event.notify(2);
    EXPECT_EQ(log, (std::vector<std::string>{"B:2"}));
    EXPECT_EQ(event.getListenerCount(), 1u);
}

TEST(NotifyEvent, AHandlerMayDeleteTheEventItRunsIn) {
    // An owner deleted by a listener of its own event (an editor closed from its change notice):
    // the notice ends there, also one that was running around it.
    std::vector<std::string> log;
    struct Owner {
        NotifyEvent event;
    };
    for (bool nested : {false, true}) {
        log.clear();
        auto* owner = new Owner;
        Listener first{&log, "first"};
        struct Killer {
            Owner* owner;
            bool nested;
            bool inner = false;
            // In the nested case notify(1) calls this, which sends notify(2), which calls it again
            // with inner set and deletes the owner. Both passes must then return without touching
            // the event or its list. The listeners live on the stack, so they outlast the owner.
            void onEvent(NotifyEvent::Argument) {
                if (nested && !inner) {
                    inner = true;
                    owner->event.notify(2); // a notice inside the notice deletes it
                    return;
                }
                delete owner;
            }
        } killer{owner, nested};
        // Registered before the killer, so it would be called after it if the pass went on.
        owner->event.addListener(&first, &Listener::onEvent);
        owner->event.addListener(&killer, &Killer::onEvent);
        owner->event.notify(1);
        EXPECT_TRUE(log.empty()) << nested; // "first" would come after the killer
    }
}

TEST(NotifyEvent, ListenersAddedOrRemovedDuringANotice) {
    std::vector<std::string> log;
    NotifyEvent event;
    Listener late{&log, "late"}, a{&log, "A"};

    struct Adder {
        NotifyEvent* event;
        Listener* late;
        Listener* victim;
        // Adds one more "late" on each pass. The victim is removed on the first pass only, because
        // the pointer is cleared afterwards.
        void onEvent(NotifyEvent::Argument) {
            event->addListener(late, &Listener::onEvent);
            if (victim) event->removeListener(victim, &Listener::onEvent);
            victim = nullptr;
        }
    } adder{&event, &late, &a};
    event.addListener(&a, &Listener::onEvent);
    event.addListener(&adder, &Adder::onEvent);

    event.notify(1); // adder runs first, removes A before it is reached, adds "late" for later passes
    EXPECT_TRUE(log.empty());
    // The list is now adder, late. The "late" from the first pass runs first, then the adder
    // appends another, which gives one log entry and three listeners.
    event.notify(2);
    EXPECT_EQ(log, (std::vector<std::string>{"late:2"})); // the one added during this pass waits
    EXPECT_EQ(event.getListenerCount(), 3u);

    // A listener that removes itself while it runs is deleted safely after the notice.
    struct SelfRemover {
        NotifyEvent* event;
        int calls = 0;
        void onEvent(NotifyEvent::Argument) {
            ++calls;
            // Removal from inside the call must keep the running handler alive until the call
            // returns, yet stop it from being called by notify(4).
            event->removeListener(this, &SelfRemover::onEvent);
        }
    } self{&event};
    event.addListener(&self, &SelfRemover::onEvent);
    event.notify(3);
    event.notify(4);
    EXPECT_EQ(self.calls, 1);
}

TEST(NotifyEvent, OwnsAndDeletesItsHandlers) {
    int alive = 0, calls = 0;
    {
        NotifyEvent event;
        event.setHandler(new CountingHandler(&alive, &calls));
        EXPECT_EQ(alive, 1);
        event.setHandler(new CountingHandler(&alive, &calls)); // deletes the first
        EXPECT_EQ(alive, 1);
        event.notify(0);
        EXPECT_EQ(calls, 1);
        // Setting null deletes the current handler. The one set next is left for the event's
        // destructor, checked after the block.
        event.setHandler(nullptr);
        EXPECT_EQ(alive, 0);
        event.setHandler(new CountingHandler(&alive, &calls));
        EXPECT_EQ(alive, 1);
    }
    EXPECT_EQ(alive, 0);
}

TEST(NotifyEvent, EqualsComparesObjectAndMemberBytes) {
    std::vector<std::string> log;
    Listener a{&log, "A"}, b{&log, "B"};
    struct Other {
        void f(NotifyEvent::Argument) {}
        void g(NotifyEvent::Argument) {}
    } o;
    // No event takes these handlers over, so the test has to own them. A key matches only if both
    // the object and the member function are the same.
    std::unique_ptr<NotifyEvent::Handler> h(NotifyEvent::createHandler(&a, &Listener::onEvent));
    EXPECT_TRUE(h->equals(NotifyEvent::keyOf(&a, &Listener::onEvent)));
    EXPECT_FALSE(h->equals(NotifyEvent::keyOf(&b, &Listener::onEvent)));
    std::unique_ptr<NotifyEvent::Handler> hf(NotifyEvent::createHandler(&o, &Other::f));
    EXPECT_TRUE(hf->equals(NotifyEvent::keyOf(&o, &Other::f)));
    EXPECT_FALSE(hf->equals(NotifyEvent::keyOf(&o, &Other::g)));
}

TEST(EraseValue, RemovesEveryCopyAndKeepsOrder) {
    int x = 0, y = 0, z = 0;
    std::vector<int*> list = {&x, &y, &x, &z};
    // Unlike removeListener, which takes one entry, this takes both copies of &x. A value that
    // isn't there leaves the list as it was.
    eraseValue(list, &x);
    EXPECT_EQ(list, (std::vector<int*>{&y, &z}));
    eraseValue(list, &x);
    EXPECT_EQ(list, (std::vector<int*>{&y, &z}));
}

namespace {

// An updated object with three outgoing connections to its own events, recording every notice.
struct Model : UpdatedObject {
    NotifyEvent events[3];
    Connection first{this, &events[0], 10};
    Connection second{this, &events[1], 20};
    Connection third{this, &events[2], 30};
    std::vector<NotifyEvent::Argument> notices;
    int updates = 0;

    struct Recorder {
        Model* model;
        void onEvent(NotifyEvent::Argument a) { model->notices.push_back(a); }
    } recorder{this};

    Model() {
        // The recorder is the first listener on each event and so runs last: a listener added by a
        // test acts before the notice is recorded.
        for (auto& e : events) e.addListener(&recorder, &Recorder::onEvent);
    }

    void update() override {
        // The base call delivers the notices. The counter therefore counts finished calls of
        // update(), not notices.
        UpdatedObject::update();
        ++updates;
    }
};

} // namespace

TEST(UpdatedObject, MarkingOutsideALockNotifiesAtOnce) {
    Model m;
    // With no lock held, marking runs the whole update before returning, so the mark is already
    // cleared and the state is back to Idle.
    m.second.markChanged();
    EXPECT_EQ(m.notices, (std::vector<NotifyEvent::Argument>{20}));
    EXPECT_EQ(m.updates, 1);
    EXPECT_FALSE(m.second.isChanged());
    EXPECT_EQ(m.getUpdateState(), UpdatedObject::Idle);
    m.requestUpdate(); // an update with nothing marked sends no notice
    EXPECT_EQ(m.updates, 2);
    EXPECT_EQ(m.notices.size(), 1u);
}

TEST(UpdatedObject, NestedLocksDeliverOneUpdateAtTheOutermostRelease) {
    Model m;
    auto outer = m.createLock();
    ASSERT_TRUE(outer);
    {
        auto inner = m.createLock();
        // Marks are made in the order third, first, first, second, with an update request between.
        // Releasing the outer lock turns them into one update with one notice for each connection.
        m.third.markChanged();
        m.first.markChanged();
        m.first.markChanged();
        m.requestUpdate();
        EXPECT_EQ(m.getLockCount(), 2);
    }
    m.second.markChanged();
    EXPECT_TRUE(m.notices.empty()); // the inner release sent nothing
    EXPECT_EQ(m.updates, 0);
    EXPECT_EQ(m.getUpdateState(), UpdatedObject::Pending);
    outer.reset();
    EXPECT_EQ(m.updates, 1);
    EXPECT_EQ(m.notices, (std::vector<NotifyEvent::Argument>{10, 20, 30})); // construction order
    EXPECT_EQ(m.getUpdateState(), UpdatedObject::Idle);
    EXPECT_EQ(m.getLockCount(), 0);

    auto idle = m.createLock();
    idle.reset(); // nothing marked: no update
    EXPECT_EQ(m.updates, 1);
}

TEST(UpdatedObject, MarkingDuringTheRunningUpdateDoesNotReenter) {
    Model m;
    struct Marker {
        Model* m;
        int depth = 0, maxDepth = 0, calls = 0;
        void onEvent(NotifyEvent::Argument) {
            ++calls;
            ++depth;
            if (depth > maxDepth) maxDepth = depth;
            // Marks the third connection while the first one's notice is running. The update
            // hasn't reached the third yet, so the same pass delivers it: 10, then 30. The depth
            // counter would exceed 1 if marking started a nested delivery to this listener.
            if (calls == 1) m->third.markChanged(); // a later connection of the same update
            --depth;
        }
    } marker{&m};
    m.events[0].addListener(&marker, &Marker::onEvent);
    m.first.markChanged();
    EXPECT_EQ(marker.maxDepth, 1);
    EXPECT_EQ(m.updates, 1); // the running update reached the third connection itself
    EXPECT_EQ(m.notices, (std::vector<NotifyEvent::Argument>{10, 30}));
}

TEST(UpdatedObject, ChangeMadeWhileItsOwnNoticeIsDeliveredIsNotLost) {
    Model m;
    struct Remarker {
        Model* m;
        int calls = 0;
        void onEvent(NotifyEvent::Argument) {
            // The connection's mark has to be cleared before its notice goes out. Clearing it
            // afterwards would wipe out this second change, and only one 20 would be recorded.
            if (++calls == 1) m->second.markChanged(); // a second change arrives during the notice
        }
    } remarker{&m};
    m.events[1].addListener(&remarker, &Remarker::onEvent);
    m.second.markChanged();
    EXPECT_EQ(remarker.calls, 2);
    EXPECT_EQ(m.notices, (std::vector<NotifyEvent::Argument>{20, 20}));
    EXPECT_FALSE(m.second.isChanged());

    // The same for a connection the update has already passed.
    m.notices.clear();
    struct LateMarker {
        Model* m;
        int calls = 0;
        void onEvent(NotifyEvent::Argument) {
            // The first connection comes before the third and has been passed, so the update must
            // go round again. The recorder notes 30 for the running notice, then 10.
            if (++calls == 1) m->first.markChanged();
        }
    } late{&m};
    m.events[2].addListener(&late, &LateMarker::onEvent);
    m.third.markChanged();
    EXPECT_EQ(m.notices, (std::vector<NotifyEvent::Argument>{30, 10}));
    EXPECT_EQ(m.getUpdateState(), UpdatedObject::Idle);
}

TEST(UpdatedObject, ListenerThatAlwaysRemarksCannotHangTheUpdate) {
    Model m;
    struct Forever {
        Model* m;
        int calls = 0;
        void onEvent(NotifyEvent::Argument) {
            ++calls;
            // Each notice asks for another, so the update must give up after some number of
            // passes. The test doesn't fix that number, only that it repeats, stays below 1000
            // calls and ends in Idle.
            m->first.markChanged();
        }
    } forever{&m};
    m.events[0].addListener(&forever, &Forever::onEvent);
    m.first.markChanged();
    EXPECT_GT(forever.calls, 1);
    EXPECT_LT(forever.calls, 1000);
    EXPECT_EQ(m.getUpdateState(), UpdatedObject::Idle);
}
