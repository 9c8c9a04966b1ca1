// Millisecond stopwatch over the multimedia timer; it runs from its creation.
#pragma once
#include "foundation/IntervalTimer.h"
#include <cstdint>

class WindowsIntervalTimer : public IntervalTimer {
public:
    WindowsIntervalTimer();
    uint32_t getElapsedMs() override;
    uint32_t restart() override;

protected:
    // The millisecond counter (timeGetTime); it wraps after 2^32 ms.
    virtual uint32_t readClock();

private:
    uint32_t startTime;
};
