// Minimal benchmark registry: each bench file registers named figures printers.
#pragma once
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace bench {

struct Entry {
    std::string name;
    std::function<void()> run;
};

inline std::vector<Entry>& registry() {
    static std::vector<Entry> entries;
    return entries;
}

struct Register {
    Register(const char* name, std::function<void()> fn) { registry().push_back({name, std::move(fn)}); }
};

// Seconds per call of fn, the best of `repeats` rounds of `iterations` calls.
template <typename F>
double secondsPerCall(F&& fn, int iterations, int repeats = 5) {
    double best = 1e30;
    for (int r = 0; r < repeats; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < iterations; ++i) fn();
        auto t1 = std::chrono::steady_clock::now();
        double s = std::chrono::duration<double>(t1 - t0).count() / iterations;
        if (s < best) best = s;
    }
    return best;
}

// Keeps a value alive so the optimiser cannot drop the work that made it.
template <typename T>
inline void keep(const T& value) {
    asm volatile("" : : "g"(&value) : "memory");
}

} // namespace bench

#define BENCH_CONCAT2(a, b) a##b
#define BENCH_CONCAT(a, b) BENCH_CONCAT2(a, b)
#define BENCHMARK_FIGURES(name) \
    static void BENCH_CONCAT(bench_fn_, __LINE__)(); \
    static ::bench::Register BENCH_CONCAT(bench_reg_, __LINE__)(name, &BENCH_CONCAT(bench_fn_, __LINE__)); \
    static void BENCH_CONCAT(bench_fn_, __LINE__)()
