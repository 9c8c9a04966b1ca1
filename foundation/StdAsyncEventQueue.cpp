/*
 * post queues a code and data pair from any thread. dispatchPending pops the pairs in turn, stores
 * each in the code and data members and then fires the event, so listeners read them during the
 * notice.
 */
#include "foundation/StdAsyncEventQueue.h"

#ifndef _WIN32
AsyncEventQueue* AsyncEventQueue::create() { return new StdAsyncEventQueue; }
#endif

StdAsyncEventQueue::StdAsyncEventQueue() : pending(256) {}

bool StdAsyncEventQueue::post(int32_t eventCode, int64_t eventData) {
    return pending.push({eventData, eventCode}) != 0;
}

size_t StdAsyncEventQueue::dispatchPending() {
    size_t delivered = 0;
    Pending item{};
    while (pending.pop(item)) {
        code = item.code;
        data = item.data;
        event.notify(reinterpret_cast<NotifyEvent::Argument>(static_cast<AsyncEventQueue*>(this)));
        ++delivered;
    }
    return delivered;
}
