/*
 * Elapsed time is an unsigned 32-bit difference, so it stays right across one wrap: a start of
 * 0xFFFFFFF0 and a reading of 0x10 give 32 ms.
 */
#include "foundation/StdIntervalTimer.h"
#include <chrono>

#ifndef _WIN32
IntervalTimer* IntervalTimer::create() { return new StdIntervalTimer; }
#endif

// The constructor runs this class's readClock even when a subclass overrides it.
StdIntervalTimer::StdIntervalTimer() : startTime(readClock()) {}

uint32_t StdIntervalTimer::readClock() {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return uint32_t(uint64_t(ms.count()));
}

uint32_t StdIntervalTimer::getElapsedMs() { return readClock() - startTime; }

uint32_t StdIntervalTimer::restart() {
    startTime = readClock();
    return startTime;
}
