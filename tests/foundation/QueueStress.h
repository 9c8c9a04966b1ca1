// Many-thread exchange through a LockFreeQueue, shared by the portable and the Windows tests.
#pragma once
#include "foundation/LockFreeQueue.h"
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace queue_stress {

struct Event {
    uint32_t producer;
    uint32_t sequence;
};

// Producers push tagged items from a pool that starts almost empty, so growth runs
// while other threads push and pop; consumers check that every item arrives exactly
// once and that each producer's items reach any one consumer in their pushed order.
inline void run(LockFreeQueue<Event>& queue, uint32_t producers, uint32_t consumers, uint32_t perProducer) {
    std::vector<std::atomic<uint8_t>> seen(size_t(producers) * perProducer);
    for (auto& s : seen) s.store(0, std::memory_order_relaxed);
    std::atomic<uint32_t> received{0};
    std::atomic<uint32_t> orderErrors{0}, rangeErrors{0};
    const uint32_t total = producers * perProducer;
    // A broken queue loses items or links; give up after a while instead of spinning on.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::atomic<bool> timedOut{false};
    auto late = [&] {
        if (std::chrono::steady_clock::now() < deadline) return false;
        timedOut = true;
        return true;
    };

    std::vector<std::thread> threads;
    for (uint32_t c = 0; c < consumers; ++c) {
        threads.emplace_back([&] {
            std::vector<int64_t> last(producers, -1);
            Event item{};
            while (received.load(std::memory_order_relaxed) < total) {
                if (!queue.pop(item)) {
                    if (late()) break;
                    std::this_thread::yield();
                    continue;
                }
                received.fetch_add(1, std::memory_order_relaxed);
                if (item.producer >= producers || item.sequence >= perProducer) {
                    rangeErrors.fetch_add(1);
                    continue;
                }
                if (int64_t(item.sequence) <= last[item.producer]) orderErrors.fetch_add(1);
                last[item.producer] = item.sequence;
                seen[size_t(item.producer) * perProducer + item.sequence].fetch_add(1, std::memory_order_relaxed);
            }
        });
    }
    for (uint32_t p = 0; p < producers; ++p) {
        threads.emplace_back([&, p] {
            for (uint32_t s = 0; s < perProducer; ++s) {
                while (!queue.push({p, s})) {
                    if (late()) return;
                    std::this_thread::yield();
                }
            }
        });
    }
    for (auto& t : threads) t.join();

    EXPECT_FALSE(timedOut.load());
    EXPECT_EQ(received.load(), total);
    EXPECT_EQ(rangeErrors.load(), 0u);
    EXPECT_EQ(orderErrors.load(), 0u);
    uint32_t lost = 0, duplicated = 0;
    for (auto& s : seen) {
        const uint8_t n = s.load(std::memory_order_relaxed);
        lost += n == 0;
        duplicated += n > 1;
    }
    EXPECT_EQ(lost, 0u);
    EXPECT_EQ(duplicated, 0u);
    Event rest{};
    EXPECT_FALSE(queue.pop(rest));
}

}  // namespace queue_stress
