/*
 * Exercises a queue that accepts events on one thread and hands them to handlers on the thread
 * that created it, while that thread dispatches window messages. The tests post events, pump
 * messages with pumpUntil and look at what a Recorder collected. They also follow the lifetime of
 * the hidden window and of its window class, which the queues share. Several tests expect no queue
 * or class to be left over from an earlier one, so each must release its queues.
 */
#include "foundation/windows/PluginModule.h"
#include "foundation/windows/WindowsAsyncEventQueue.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Dispatches this thread's messages until done() or the time runs out.
bool pumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 10000) {
    // The limit is checked only after pending messages have been dispatched, so a slow handler can
    // overrun it.
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    MSG msg;
    while (!done()) {
        // Empties the message queue before asking done() again, so more events than the caller
        // waited for may be delivered.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (done()) break;
        if (GetTickCount64() > end) return false;
        // Sleeps until input arrives or 10 ms pass. The short limit lets the loop notice a done()
        // that turns true without a message.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return true;
}

// Looks the class up under the plug-in module's handle, as window classes are registered per
// module.
bool classRegistered() {
    WNDCLASSW info;
    return GetClassInfoW(getPluginModule(), WindowsAsyncEventQueue::kWindowClass, &info) != 0;
}

// One event as the handler saw it, with the thread it ran on and the sender it was given.
struct Delivery {
    int32_t code;
    int64_t data;
    DWORD thread;
    intptr_t sender;
};

// Reads code and data from the queue during the callback, as the handler's argument carries only
// the sender. The queue pointer must be set before the first event is dispatched.
struct Recorder {
    AsyncEventQueue* queue = nullptr;
    std::vector<Delivery> received;
    void onEvent(NotifyEvent::Argument sender) {
        received.push_back({queue->getCode(), queue->getData(), GetCurrentThreadId(), sender});
    }
};

// Fills both halves of the 64-bit value so that a cut to 32 bits would show. For i = 3 the result
// is -0x300000003; for i = 1 bit 40 is set above a scrambled lower half, whose unsigned product
// wraps.
int64_t dataFor(int i) {
    if (i == 500) return 0x0205;                              // bank 2, program 5
    if (i % 3 == 0) return -int64_t(i) * 0x100000001LL;       // negative, high bits set
    return int64_t(i) << 40 | uint32_t(i * 2654435761u);
}
// Multiples of 7 turn negative, so 7 gives -7 and the sign of the code is tested as well.
int32_t codeFor(int i) { return i == 500 ? 1 : (i % 7 == 0 ? -i : i); }

TEST(WindowsAsyncEventQueue, EventsFromAnotherThreadArriveInOrderOnTheCreatingThread) {
    WindowsAsyncEventQueue queue;
    ASSERT_NE(queue.getWindow(), nullptr) << "needs a display for the hidden window";
    Recorder recorder;
    recorder.queue = &queue;
    queue.event.setHandler(NotifyEvent::createHandler(&recorder, &Recorder::onEvent));

    constexpr int kEvents = 1000;
    std::atomic<int> accepted{0};
    std::thread poster([&] {
        for (int i = 0; i < kEvents; ++i) accepted += queue.post(codeFor(i), dataFor(i)) ? 1 : 0;
    });
    // Joining before any pumping leaves all 1000 events waiting at once, so none may be refused or
    // lost while this thread is busy.
    poster.join();
    EXPECT_EQ(accepted.load(), kEvents);
    ASSERT_TRUE(pumpUntil([&] { return recorder.received.size() >= size_t(kEvents); }));
    pumpUntil([] { return false; }, 50);  // nothing further arrives

    ASSERT_EQ(recorder.received.size(), size_t(kEvents));
    // Comparing entry i with the values made for i checks order as well as content.
    for (int i = 0; i < kEvents; ++i) {
        const Delivery& d = recorder.received[i];
        EXPECT_EQ(d.code, codeFor(i)) << i;
        EXPECT_EQ(d.data, dataFor(i)) << i;
        EXPECT_EQ(d.thread, GetCurrentThreadId()) << i;
        EXPECT_EQ(d.sender, reinterpret_cast<intptr_t>(&queue));
    }
    EXPECT_EQ(recorder.received[500].code, 1);
    EXPECT_EQ(recorder.received[500].data, 0x0205);
}

TEST(WindowsAsyncEventQueue, ClassLivesFromTheFirstQueueToTheLast) {
    // Holds only if earlier tests in the same process have released their queues and the class
    // with them.
    ASSERT_FALSE(classRegistered());
    auto first = std::make_unique<WindowsAsyncEventQueue>();
    EXPECT_TRUE(classRegistered());
    auto second = std::make_unique<WindowsAsyncEventQueue>();
    EXPECT_NE(second->getWindow(), nullptr);
    EXPECT_EQ(WindowsAsyncEventQueue::getLiveCount(), 2);
    // The second queue's window still uses the class, so removal has to wait for that queue.
    first.reset();
    EXPECT_TRUE(classRegistered());
    second.reset();
    EXPECT_FALSE(classRegistered());
    EXPECT_EQ(WindowsAsyncEventQueue::getLiveCount(), 0);

    // A queue made after the class was removed must register it again and still deliver events.
    WindowsAsyncEventQueue third;
    EXPECT_TRUE(classRegistered());
    EXPECT_NE(third.getWindow(), nullptr);
    Recorder recorder;
    recorder.queue = &third;
    third.event.addListener(&recorder, &Recorder::onEvent);
    EXPECT_TRUE(third.post(0, 441));
    ASSERT_TRUE(pumpUntil([&] { return !recorder.received.empty(); }));
    EXPECT_EQ(recorder.received[0].code, 0);
    EXPECT_EQ(recorder.received[0].data, 441);
}

// A queue whose window could not be made.
struct WindowlessQueue : WindowsAsyncEventQueue {
    // The base constructor has already made the window, so it is destroyed here, on its own
    // thread, and the handle is cleared for post() to find null.
    WindowlessQueue() {
        DestroyWindow(window);
        window = nullptr;
    }
};

TEST(WindowsAsyncEventQueue, PostWithoutAWindowFailsAndLeavesTheCallersQueueAlone) {
    MSG msg;
    // A window handle of -1 selects messages posted to the thread rather than to a window. Old
    // ones are removed first so that the check below sees only what post() adds.
    while (PeekMessageW(&msg, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE)) {
    }
    WindowlessQueue queue;
    EXPECT_FALSE(queue.post(1, 0x0205));
    // PostMessage with a null window posts to the calling thread, so post() has to refuse before
    // it gets that far.
    EXPECT_FALSE(PeekMessageW(&msg, reinterpret_cast<HWND>(-1), WM_APP, WM_APP, PM_REMOVE))
        << "no thread message may land in the posting thread's queue";
}

TEST(WindowsAsyncEventQueue, EventsPendingWhenTheQueueIsDeletedAreDropped) {
    HWND window = nullptr;
    {
        WindowsAsyncEventQueue queue;
        Recorder recorder;
        recorder.queue = &queue;
        queue.event.setHandler(NotifyEvent::createHandler(&recorder, &Recorder::onEvent));
        window = queue.getWindow();
        // Nothing pumps inside this block, so the event is still waiting when the recorder and
        // then the queue are destroyed.
        EXPECT_TRUE(queue.post(5, 5));
    }
    EXPECT_FALSE(IsWindow(window));
    pumpUntil([] { return false; }, 50);  // would reach a deleted queue if anything were left
}

TEST(WindowsAsyncEventQueue, DeletingOnAnotherThreadLeavesNoLiveWindowReachingIt) {
    auto queue = std::make_unique<WindowsAsyncEventQueue>();
    HWND window = queue->getWindow();
    ASSERT_NE(window, nullptr);
    Recorder recorder;
    recorder.queue = queue.get();
    queue->event.setHandler(NotifyEvent::createHandler(&recorder, &Recorder::onEvent));
    EXPECT_TRUE(queue->post(3, 3));  // still pending when the queue goes
    // Kept for comparison, to show below that the window was given another procedure.
    const LONG_PTR queueProcedure = GetWindowLongPtrW(window, GWLP_WNDPROC);
    // Windows lets only the creating thread destroy a window, so this deletion cannot close it
    // directly. The join makes sure the queue is gone before the checks.
    std::thread([&] { queue.reset(); }).join();
    // Until this thread pumps, the window lives on; it must no longer run the library's
    // code, which the host may unload in the meantime.
    ASSERT_TRUE(IsWindow(window));
    EXPECT_NE(GetWindowLongPtrW(window, GWLP_WNDPROC), queueProcedure);
    EXPECT_TRUE(pumpUntil([&] { return !IsWindow(window); }));  // the creating thread closes it
    // The pumping above must not hand the waiting event to the recorder, whose queue pointer is
    // now stale.
    EXPECT_TRUE(recorder.received.empty());
    EXPECT_EQ(WindowsAsyncEventQueue::getLiveCount(), 0);
    // The class outlived its last queue while that window lived; the next queue takes
    // it over and the last one after it removes it.
    { WindowsAsyncEventQueue next; EXPECT_NE(next.getWindow(), nullptr); }
    EXPECT_FALSE(classRegistered());
}

TEST(WindowsAsyncEventQueue, QueuesMadeOnManyThreadsAtOnceAllWork) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 25;
    std::atomic<int> windowless{0}, undelivered{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            while (!go.load()) std::this_thread::yield();
            for (int r = 0; r < kRounds; ++r) {
                // Each round makes and deletes a queue on its own thread, so class registration
                // and removal overlap between threads. The go flag starts them together to make
                // that likelier.
                WindowsAsyncEventQueue queue;
                if (!queue.getWindow()) {
                    ++windowless;
                    continue;
                }
                Recorder recorder;
                recorder.queue = &queue;
                queue.event.setHandler(NotifyEvent::createHandler(&recorder, &Recorder::onEvent));
                queue.post(t, r);
                // A timeout ends the test of this condition early, so received[0] is read only
                // once an event exists.
                if (!pumpUntil([&] { return !recorder.received.empty(); }, 5000) ||
                    recorder.received[0].data != r || recorder.received[0].code != t)
                    ++undelivered;
            }
        });
    }
    go = true;
    for (auto& th : threads) th.join();
    EXPECT_EQ(windowless.load(), 0);
    EXPECT_EQ(undelivered.load(), 0);
    EXPECT_EQ(WindowsAsyncEventQueue::getLiveCount(), 0);
    EXPECT_FALSE(classRegistered());
}

}  // namespace
