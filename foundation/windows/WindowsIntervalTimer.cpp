#include "foundation/windows/WindowsIntervalTimer.h"
#include <windows.h>

namespace {

using TimeGetTime = DWORD(WINAPI*)();

// winmm is bound at run time, so that the library adds no import of its own for one
// function; GetTickCount stands in should it be missing.
TimeGetTime bindTimeGetTime() {
    if (HMODULE winmm = LoadLibraryW(L"winmm.dll")) {
        if (FARPROC f = GetProcAddress(winmm, "timeGetTime")) return reinterpret_cast<TimeGetTime>(reinterpret_cast<void*>(f));
    }
    return &GetTickCount;
}

}  // namespace

IntervalTimer* IntervalTimer::create() { return new WindowsIntervalTimer; }

WindowsIntervalTimer::WindowsIntervalTimer() : startTime(readClock()) {}

uint32_t WindowsIntervalTimer::readClock() {
    static const TimeGetTime clock = bindTimeGetTime();
    return uint32_t(clock());
}

uint32_t WindowsIntervalTimer::getElapsedMs() { return readClock() - startTime; }

uint32_t WindowsIntervalTimer::restart() {
    startTime = readClock();
    return startTime;
}
