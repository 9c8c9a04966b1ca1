// A plain value that one thread writes while others read it (a parameter's value: host threads
// set it, the audio thread reads it). Loads and stores are relaxed atomics, which cost nothing
// more than plain ones on x86, and the syntax stays that of the plain value.
#pragma once
#include <atomic>

template <typename T>
class SharedValue {
public:
    constexpr SharedValue(T initial = T()) : v(initial) {}
    SharedValue(const SharedValue&) = delete;
    SharedValue& operator=(const SharedValue&) = delete;

    // GCC 12 reports these loads, inlined behind an owner that may be null, as writes to 0 bytes.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#endif
    operator T() const { return v.load(std::memory_order_relaxed); }
    T get() const { return v.load(std::memory_order_relaxed); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    SharedValue& operator=(T x) {
        v.store(x, std::memory_order_relaxed);
        return *this;
    }

private:
    std::atomic<T> v;
};
