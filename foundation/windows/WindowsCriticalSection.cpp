/*
 * Supplies the Win32 lock behind the platform-neutral factory, newly allocated per call.
 */
#include "foundation/windows/WindowsCriticalSection.h"

CriticalSection* CriticalSection::create() { return new WindowsCriticalSection; }
