// Re-entrant lock over a Win32 critical section.
#pragma once
#include "foundation/CriticalSection.h"
#include <windows.h>

class WindowsCriticalSection : public CriticalSection {
public:
    WindowsCriticalSection() { InitializeCriticalSection(&section); }
    ~WindowsCriticalSection() override { DeleteCriticalSection(&section); }
    // An initialised CRITICAL_SECTION must stay at its address, so the wrapper can't be copied.
    WindowsCriticalSection(const WindowsCriticalSection&) = delete;
    WindowsCriticalSection& operator=(const WindowsCriticalSection&) = delete;

    // The owning thread may enter again; it needs one leave per enter before others get in.
    void enter() override { EnterCriticalSection(&section); }
    void leave() override { LeaveCriticalSection(&section); }

private:
    CRITICAL_SECTION section;
};
