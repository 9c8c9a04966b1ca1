// Portable asynchronous event queue: any thread posts without a lock, and the creating
// thread delivers what has arrived when it calls dispatchPending (in place of a
// message loop).
#pragma once
#include "foundation/AsyncEventQueue.h"
#include "foundation/LockFreeQueue.h"
#include <cstddef>
#include <cstdint>

class StdAsyncEventQueue : public AsyncEventQueue {
public:
    StdAsyncEventQueue();

    // false when 65534 events are already waiting. [any]
    bool post(int32_t code, int64_t data) override;
    // Fires the event for every waiting event, oldest first; returns how many. [creating thread]
    size_t dispatchPending();

private:
    struct Pending {
        int64_t data;
        int32_t code;
    };
    LockFreeQueue<Pending> pending;
};
