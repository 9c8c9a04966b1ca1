// An object whose outgoing connections to NotifyEvents carry a changed flag. Marking a connection
// fires its event at once, or, while an UpdatedObject::Lock is held on the object, once when the
// outermost lock is released, so an edit of many values reaches listeners as one notice.
// Not thread-safe: an updated object belongs to one thread.
#pragma once
#include "foundation/NotifyEvent.h"

#include <cstdint>
#include <memory>
#include <vector>

class UpdatedObject {
public:
    class Connection {
    public:
        // Appends the connection to the owner's list; it lives as long as the owner (or a part of it).
        Connection(UpdatedObject* owner, NotifyEvent* target, NotifyEvent::Argument argument);
        Connection(UpdatedObject* owner, NotifyEvent* target, const void* argument)
            : Connection(owner, target, reinterpret_cast<NotifyEvent::Argument>(argument)) {}
        Connection(const Connection&) = delete;
        Connection& operator=(const Connection&) = delete;
        ~Connection();

        // Sets the flag and fires the owner's update now, or when the outermost lock is released.
        void markChanged();
        // Notifies the target when the flag is set. The flag is cleared before the notice, so a
        // change made while the notice is delivered is kept and sent by a further pass.
        void flush();
        bool isChanged() const { return changed; }

    private:
        NotifyEvent* target;
        bool changed;
        UpdatedObject* owner;
        NotifyEvent::Argument argument;
    };

    // Held on an object, defers its updates until the outermost lock is released.
    class Lock {
    public:
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;
        ~Lock();

    private:
        friend class UpdatedObject;
        explicit Lock(UpdatedObject* object) : object(object) {}
        UpdatedObject* object;
    };

    enum State : std::int32_t { Idle = 0, Pending = 1, Running = 2 };

    UpdatedObject() = default;
    UpdatedObject(const UpdatedObject&) = delete;
    UpdatedObject& operator=(const UpdatedObject&) = delete;
    virtual ~UpdatedObject() = default;

    // A new lock on this object; empty when allocation fails (the count is then unchanged).
    std::unique_ptr<Lock> createLock();

    // Runs or defers an update as marking a connection would, without touching a connection.
    void requestUpdate();

    std::int32_t getUpdateState() const { return updateState; }
    std::int32_t getLockCount() const { return lockCount; }

protected:
    // Flushes every connection in order of construction. An override flushes first (calls this)
    // and then does its own work.
    virtual void update();

private:
    // Runs update() until no connection is left marked, within a bound that stops a listener that
    // re-marks its own connection on every notice from looping forever (its last change then waits
    // for the next update).
    void runUpdate();
    bool anyChanged() const;
    void arrive();

    static constexpr int kMaxPasses = 64;

    std::vector<Connection*> connections;
    std::int32_t updateState = Idle;
    std::int32_t lockCount = 0;
};
