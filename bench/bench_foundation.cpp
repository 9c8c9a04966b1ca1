// Figures for the foundation: lock-free queue cost per item, alone and under contention.
#include "bench/bench.h"
#include "foundation/LockFreeQueue.h"
#include <atomic>
#include <thread>
#include <vector>

namespace {

struct Item {
    uint32_t index;
    float value;
};

}  // namespace

// The first figure has no contention; the later ones run equal numbers of producers and consumers
// on one queue.
BENCHMARK_FIGURES("LockFreeQueue") {
    {
        LockFreeQueue<Item> queue(8192);
        Item out{};
        const double s = bench::secondsPerCall(
            [&] {
                // At most 64 items are queued at once, far below 8192, so the results of push and
                // pop are not checked.
                for (uint32_t i = 0; i < 64; ++i) queue.push({i, 1.0f});
                for (uint32_t i = 0; i < 64; ++i) queue.pop(out);
                bench::keep(out);
            },
            20000);
        std::printf("one thread, 8-byte items: %.1f ns per push + pop\n", s / 64 * 1e9);
    }
    for (int pairs : {1, 2, 4}) {
        LockFreeQueue<Item> queue(8192);
        const uint32_t perProducer = 500000;
        // Consumers stop on this shared count. Relaxed order is enough because it only counts; the
        // items themselves travel through the queue.
        std::atomic<uint32_t> received{0};
        const uint32_t total = perProducer * uint32_t(pairs);
        // The measured span includes starting and joining the threads.
        auto t0 = std::chrono::steady_clock::now();
        std::vector<std::thread> threads;
        for (int c = 0; c < pairs; ++c)
            threads.emplace_back([&] {
                Item out{};
                while (received.load(std::memory_order_relaxed) < total)
                    if (queue.pop(out)) received.fetch_add(1, std::memory_order_relaxed);
            });
        for (int p = 0; p < pairs; ++p)
            threads.emplace_back([&] {
                // A refused push is retried until it succeeds; a dropped item would keep the count
                // below the total and the consumers looping forever.
                for (uint32_t i = 0; i < perProducer; ++i)
                    while (!queue.push({i, 0.5f})) std::this_thread::yield();
            });
        for (auto& t : threads) t.join();
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::printf("%d producers x %d consumers: %.1f M items/s (%.0f ns per item)\n", pairs, pairs,
                    total / s / 1e6, s / total * 1e9);
    }
}
