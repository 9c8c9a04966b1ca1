/*
 * Enumerates the monitors and keeps running maxima of their sizes. Windows calls visitMonitor once
 * per monitor, and the Largest object travels through the LPARAM.
 */
#include "foundation/windows/Screens.h"

#include <windows.h>

#include <algorithm>

namespace {

struct Largest {
    LONG width = 0;
    LONG height = 0;
    int count = 0;
};

BOOL CALLBACK visitMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
    auto* largest = reinterpret_cast<Largest*>(data);
    MONITORINFO info{};
    // GetMonitorInfoW requires the structure size to be set beforehand.
    info.cbSize = sizeof info;
    if (GetMonitorInfoW(monitor, &info)) {
        // Monitors of 1920x1200 and 2560x1080 give 2560x1200, a size that neither of them has.
        largest->width = std::max(largest->width, info.rcMonitor.right - info.rcMonitor.left);
        largest->height = std::max(largest->height, info.rcMonitor.bottom - info.rcMonitor.top);
        ++largest->count;
    }
    // TRUE continues the enumeration, even after a monitor whose data could not be read.
    return TRUE;
}

} // namespace

bool getLargestScreenSize(std::int32_t& width, std::int32_t& height) {
    Largest largest;
    if (!EnumDisplayMonitors(nullptr, nullptr, visitMonitor, reinterpret_cast<LPARAM>(&largest)) ||
        largest.count == 0) {
        width = height = 0;
        return false;
    }
    width = std::int32_t(largest.width);
    height = std::int32_t(largest.height);
    return true;
}
