// Portable millisecond stopwatch over the standard steady clock; it runs from its creation.
#pragma once
#include "foundation/IntervalTimer.h"
#include <cstdint>

class StdIntervalTimer : public IntervalTimer {
public:
    StdIntervalTimer();
    uint32_t getElapsedMs() override;
    uint32_t restart() override;

protected:
    // Milliseconds of the steady clock, cut to 32 bits (so it wraps like the Win32 counter).
    virtual uint32_t readClock();

private:
    uint32_t startTime;
};
