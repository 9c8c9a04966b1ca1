/*
 * Tests the Windows versions of the lock, timer, folder lister and event queue that stand behind
 * portable interfaces. The lock is tried with real threads, alone, through ScopedLock and
 * LockedObject, and inside a growing queue. For the counter wrap a subclass replaces the timer's
 * clock, so the test need not wait. The last test checks that the interfaces' create functions
 * return the Windows classes.
 */
#include "foundation/windows/WindowsAsyncEventQueue.h"
#include "foundation/windows/WindowsCriticalSection.h"
#include "foundation/windows/WindowsFileEnumerator.h"
#include "foundation/windows/WindowsIntervalTimer.h"
#include "tests/foundation/QueueStress.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

TEST(WindowsCriticalSection, ReentrantForItsHolderExclusiveForOthers) {
    std::unique_ptr<CriticalSection> lock = std::make_unique<WindowsCriticalSection>();
    lock->enter();
    lock->enter();  // the holder enters again without blocking
    std::atomic<bool> otherIn{false};
    std::thread other([&] {
        // Waits here until the main thread has left as often as it entered, and only then sets the
        // flag.
        ScopedLock guard(*lock);
        otherIn = true;
    });
    // Gives the other thread time to reach the lock. Too short a wait could hide a lock that does
    // not hold, but cannot make a working one fail.
    Sleep(30);
    EXPECT_FALSE(otherIn.load()) << "held twice, released once: still held";
    lock->leave();
    Sleep(30);
    EXPECT_FALSE(otherIn.load());
    lock->leave();
    other.join();
    EXPECT_TRUE(otherIn.load());

    long long counter = 0;  // plain: only the lock keeps the increments whole
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&] {
            for (int i = 0; i < 50000; ++i) {
                ScopedLock guard(lock.get());
                ++counter;
            }
        });
    for (auto& w : workers) w.join();
    EXPECT_EQ(counter, 200000);
}

TEST(ScopedLock, LeavesWhenAnExceptionPasses) {
    WindowsCriticalSection lock;
    try {
        ScopedLock guard(lock);
        throw std::runtime_error("x");
    } catch (const std::runtime_error&) {
    }
    bool entered = false;
    // The check needs a second thread: the lock is reentrant, so this thread could enter again
    // even if the guard had not left it.
    std::thread([&] {
        ScopedLock guard(lock);
        entered = true;
    }).join();
    EXPECT_TRUE(entered);
}

TEST(LockedObject, DeletesItsLock) {
    // Counts in a variable outside the object, since the object is gone when the count is read.
    struct CountingLock : WindowsCriticalSection {
        explicit CountingLock(int& deleted) : deleted(deleted) {}
        ~CountingLock() override { ++deleted; }
        int& deleted;
    };
    int deleted = 0;
    { LockedObject holder(new CountingLock(deleted)); }
    EXPECT_EQ(deleted, 1);
    { LockedObject empty; }
}

TEST(LockFreeQueue, GrowsUnderAWindowsCriticalSection) {
    // Starting with only 4 nodes makes the load below force growth, which the final count
    // confirms.
    LockFreeQueue<queue_stress::Event> queue(4, new WindowsCriticalSection);
    queue_stress::run(queue, 4, 4, 250000);
    EXPECT_GT(queue.getNodeCount(), 4u);
}

class FakeClockTimer : public WindowsIntervalTimer {
public:
    uint32_t now = 0;

protected:
    uint32_t readClock() override { return now; }
};

TEST(WindowsIntervalTimer, ElapsedIsRightAcrossTheCounterWrap) {
    FakeClockTimer timer;
    // This is 2^32 - 256. When the clock then shows 256, it has run 256 up to the wrap and 256
    // beyond, and unsigned subtraction gives 512.
    timer.now = 4294967040u;
    EXPECT_EQ(timer.restart(), 4294967040u);
    timer.now = 256;
    EXPECT_EQ(timer.getElapsedMs(), 512u);
    // The start is still the one set by restart, so reading the elapsed time did not move it.
    timer.now = 4294967040u + 10;
    EXPECT_EQ(timer.getElapsedMs(), 10u);
}

TEST(WindowsIntervalTimer, RunsFromItsCreation) {
    WindowsIntervalTimer timer;
    Sleep(60);
    const uint32_t first = timer.getElapsedMs();
    // The bounds are wide because Sleep follows the coarse system tick and a busy machine can
    // stretch it.
    EXPECT_GE(first, 40u);
    EXPECT_LT(first, 10000u);
    timer.restart();
    EXPECT_LT(timer.getElapsedMs(), first);
}

TEST(PlatformFactories, MakeTheWindowsServices) {
    std::unique_ptr<CriticalSection> lock(CriticalSection::create());
    EXPECT_NE(dynamic_cast<WindowsCriticalSection*>(lock.get()), nullptr);
    std::unique_ptr<IntervalTimer> timer(IntervalTimer::create());
    EXPECT_NE(dynamic_cast<WindowsIntervalTimer*>(timer.get()), nullptr);
    std::unique_ptr<FileEnumerator> lister(FileEnumerator::create("C:\\*", FileEnumerator::kFolders));
    EXPECT_NE(dynamic_cast<WindowsFileEnumerator*>(lister.get()), nullptr);
    std::unique_ptr<AsyncEventQueue> queue(AsyncEventQueue::create());
    EXPECT_NE(dynamic_cast<WindowsAsyncEventQueue*>(queue.get()), nullptr);
}

}  // namespace
