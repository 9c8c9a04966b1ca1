// A millisecond stopwatch behind an abstract interface.
#pragma once
#include <cstdint>

// Used by one thread at a time.
class IntervalTimer {
public:
    // A new timer of the platform, running from now; the caller owns it.
    static IntervalTimer* create();

    virtual ~IntervalTimer() = default;
    // Milliseconds since the start time; right across a wrap of the 32-bit counter.
    virtual uint32_t getElapsedMs() = 0;
    // Makes now the start time and returns it.
    virtual uint32_t restart() = 0;
};
