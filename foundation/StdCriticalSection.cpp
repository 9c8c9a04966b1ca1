/*
 * Off Windows, the CriticalSection factory returns the lock built on std::recursive_mutex.
 */
#include "foundation/StdCriticalSection.h"

#ifndef _WIN32
CriticalSection* CriticalSection::create() { return new StdCriticalSection; }
#endif
