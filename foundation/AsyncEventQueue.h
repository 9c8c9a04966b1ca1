// Delivers posted (code, data) events later, on the thread that created the queue.
#pragma once
#include "foundation/NotifyEvent.h"
#include <cstdint>

// Event codes in use: 0 the plug-in's latency changed; 1 a MIDI program change with
// data = bank << 8 | program.
class AsyncEventQueue {
public:
    // A new queue of the platform that delivers to the calling thread; the caller
    // owns it. On Windows events arrive while the thread pumps messages; elsewhere
    // the thread collects them with StdAsyncEventQueue::dispatchPending.
    static AsyncEventQueue* create();

    virtual ~AsyncEventQueue() = default;
    AsyncEventQueue(const AsyncEventQueue&) = delete;
    AsyncEventQueue& operator=(const AsyncEventQueue&) = delete;

    // Queues an event for the creating thread; false when it could not be queued. [any]
    virtual bool post(int32_t code, int64_t data) = 0;

    // Fired once per delivered event, with the queue as the argument; handlers read
    // the event's code and data while they run. [creating thread]
    NotifyEvent event;

    int64_t getData() const { return data; }
    int32_t getCode() const { return code; }

protected:
    AsyncEventQueue() = default;

    int64_t data = 0;
    int32_t code = 0;
};
