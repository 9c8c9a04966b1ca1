/*
 * Checks the portable event queue, interval timer, file enumerator and lock against the behaviour
 * their callers expect. The queue test posts from a second thread and dispatches on its own, so
 * order, count and delivering thread can all be compared. The timer test drives the clock by hand
 * through a subclass, and the enumeration tests work on a small folder tree that the fixture
 * builds and removes for each test.
 */
#include "foundation/StdAsyncEventQueue.h"
#include "foundation/StdCriticalSection.h"
#include "foundation/StdFileEnumerator.h"
#include "foundation/StdIntervalTimer.h"
#include "foundation/ReplacingFileStream.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

namespace {

// The handler gets just the sender; code and data are read back from the queue while the event is
// being delivered, so they are copied at once. queue must be set before the first dispatch, as
// onEvent uses it unchecked.
struct Recorder {
    AsyncEventQueue* queue = nullptr;
    struct Delivery {
        int32_t code;
        int64_t data;
        std::thread::id thread;
        intptr_t sender;
    };
    std::vector<Delivery> received;
    void onEvent(NotifyEvent::Argument sender) {
        received.push_back({queue->getCode(), queue->getData(), std::this_thread::get_id(), sender});
    }
};

TEST(StdAsyncEventQueue, DeliversOnTheDispatchingThreadInPostedOrder) {
    StdAsyncEventQueue queue;
    Recorder recorder;
    recorder.queue = &queue;
    queue.event.setHandler(NotifyEvent::createHandler(&recorder, &Recorder::onEvent));
    EXPECT_EQ(queue.dispatchPending(), 0u);

    std::thread poster([&] {
        // From i = 1 on the data exceeds 32 bits (1 << 33 is 8589934592), so a queue that narrowed
        // it would be caught. Item 500 breaks the pattern with a positive code.
        for (int i = 0; i < 1000; ++i) EXPECT_TRUE(queue.post(i == 500 ? 1 : -i, i == 500 ? 0x0205 : int64_t(i) << 33));
    });
    // Joining first means all 1000 posts are done, which makes the count exact and lets this
    // thread read the recorder without a race.
    poster.join();
    EXPECT_TRUE(recorder.received.empty()) << "nothing arrives before the owner dispatches";
    EXPECT_EQ(queue.dispatchPending(), 1000u);
    ASSERT_EQ(recorder.received.size(), 1000u);
    for (int i = 0; i < 1000; ++i) {
        const auto& d = recorder.received[i];
        EXPECT_EQ(d.code, i == 500 ? 1 : -i);
        EXPECT_EQ(d.data, i == 500 ? 0x0205 : int64_t(i) << 33);
        EXPECT_EQ(d.thread, std::this_thread::get_id());
        // The sender is compared as the address of the AsyncEventQueue base, hence the cast before
        // the conversion to an integer: a base address may differ from that of the derived object.
        EXPECT_EQ(d.sender, reinterpret_cast<intptr_t>(static_cast<AsyncEventQueue*>(&queue)));
    }
}

#ifndef _WIN32
TEST(PortablePlatform, FactoriesMakeThePortableServices) {
    std::unique_ptr<AsyncEventQueue> queue(AsyncEventQueue::create());
    EXPECT_NE(dynamic_cast<StdAsyncEventQueue*>(queue.get()), nullptr);
    std::unique_ptr<IntervalTimer> timer(IntervalTimer::create());
    EXPECT_NE(dynamic_cast<StdIntervalTimer*>(timer.get()), nullptr);
    EXPECT_LT(timer->getElapsedMs(), 10000u);
    std::unique_ptr<CriticalSection> lock(CriticalSection::create());
    lock->enter();
    lock->enter();  // re-entrant for its holder
    lock->leave();
    lock->leave();
    std::unique_ptr<FileEnumerator> lister(FileEnumerator::create("/", FileEnumerator::kFolders));
    EXPECT_NE(dynamic_cast<StdFileEnumerator*>(lister.get()), nullptr);
}
#endif

// Replaces the clock reading, so a test sets the time instead of waiting for it.
class FakeClockTimer : public StdIntervalTimer {
public:
    uint32_t now = 0;

protected:
    uint32_t readClock() override { return now; }
};

TEST(StdIntervalTimer, ElapsedIsRightAcrossTheCounterWrap) {
    FakeClockTimer timer;
    // This is 2^32 - 256. The clock needs 256 ticks to wrap and runs 256 more, and the unsigned
    // difference 256 - 4294967040 comes out as 512.
    timer.now = 4294967040u;
    EXPECT_EQ(timer.restart(), 4294967040u);
    timer.now = 256;
    EXPECT_EQ(timer.getElapsedMs(), 512u);
}

TEST(StdFileEnumerator, WildcardsMatchLikeTheWin32Search) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    // A pattern has to cover the whole name: "*.vtp" rejects "a.vtpx", and "?" stands for exactly
    // one character, so "a?c" rejects "ac".
    const Case cases[] = {
        {"*", "a.vtp", true},        {"*.vtp", "a.vtp", true},   {"*.vtp", "a.vtpx", false},
        {"*.VTP", "Bass.vtp", true}, {"a?c", "abc", true},       {"a?c", "ac", false},
        {"*a*b", "xxaYYb", true},    {"*a*b", "xxaYYbc", false}, {"Default*", "Default Setting.vtp", true},
        {"..", "..", true},          {"*", ".", true},           {"x", "X", true},
    };
    for (const Case& c : cases) EXPECT_EQ(StdFileEnumerator::matches(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

class PortableFileEnumeration : public ::testing::Test {
protected:
    void SetUp() override {
        // The name comes from the fixture's address and can repeat between runs, so leftovers are
        // removed before the tree is built.
        root = std::filesystem::temp_directory_path() / ("orvella_stdenum_" + std::to_string(uintptr_t(this) % 100000));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "Bass");
        std::filesystem::create_directories(root / pathFromUtf8("K\xC3\xA4the"));
        std::ofstream(root / "a.vtp") << "a";
        std::ofstream(root / "README") << "b";
        std::ofstream(root / pathFromUtf8("S\xC3\xBC\xC3\x9F.vtp")) << "c";
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    std::string rootUtf8() const {
        const auto u8 = root.u8string();
        return std::string(u8.begin(), u8.end());
    }
    static std::vector<std::string> listAll(FileEnumerator& e) {
        // next() has to come before getName(). Sorting is needed because directory order is
        // unspecified; by bytes, capitals come before small letters.
        std::vector<std::string> names;
        while (e.next()) names.push_back(e.getName());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::filesystem::path root;
};

TEST_F(PortableFileEnumeration, ModesPatternsAndMissingFolders) {
    StdFileEnumerator folders(rootUtf8() + "\\*", FileEnumerator::kFolders);
    EXPECT_EQ(folders.getName(), "");
    EXPECT_EQ(listAll(folders), (std::vector<std::string>{".", "..", "Bass", "K\xC3\xA4the"}));
    EXPECT_FALSE(folders.next());

    // "*.*" also finds README, which has no dot, as the Win32 search does.
    StdFileEnumerator files(rootUtf8() + "/*.*", FileEnumerator::kFiles);
    EXPECT_EQ(listAll(files), (std::vector<std::string>{"README", "S\xC3\xBC\xC3\x9F.vtp", "a.vtp"}));

    StdFileEnumerator presets(rootUtf8() + "\\*.VTP", 7);
    EXPECT_EQ(listAll(presets), (std::vector<std::string>{"S\xC3\xBC\xC3\x9F.vtp", "a.vtp"}));

    // A missing folder, a pattern without matches and an empty pattern all give an empty listing,
    // and asking again after the end stays false.
    for (const std::string& pattern : {rootUtf8() + "/Missing/*", rootUtf8() + "/*.none", rootUtf8() + "/"}) {
        StdFileEnumerator none(pattern, FileEnumerator::kFiles);
        EXPECT_FALSE(none.next()) << pattern;
        EXPECT_FALSE(none.next()) << pattern;
    }
}

}  // namespace
