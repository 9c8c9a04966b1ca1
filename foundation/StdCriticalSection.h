// Portable re-entrant lock over the standard library, for code that must also build off Windows.
#pragma once
#include "foundation/CriticalSection.h"
#include <mutex>

class StdCriticalSection : public CriticalSection {
public:
    void enter() override { mutex.lock(); }
    void leave() override { mutex.unlock(); }

private:
    std::recursive_mutex mutex;
};
