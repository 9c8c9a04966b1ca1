/*
 * Marking a connection leads to arrive(), which runs the update at once, notes it as Pending under
 * a lock, or leaves it to the update already running. runUpdate() repeats the virtual update()
 * until no connection is marked or the pass limit is reached.
 */
#include "foundation/UpdatedObject.h"

#include <new>

UpdatedObject::Connection::Connection(UpdatedObject* owner, NotifyEvent* target, NotifyEvent::Argument argument)
    : target(target), changed(false), owner(owner), argument(argument) {
    owner->connections.push_back(this);
}

// The owner must still exist here, because its list is edited.
UpdatedObject::Connection::~Connection() { eraseValue(owner->connections, this); }

void UpdatedObject::Connection::markChanged() {
    changed = true;
    owner->arrive();
}

void UpdatedObject::Connection::flush() {
    if (!changed) return;
    changed = false;
    if (target) target->notify(argument);
}

void UpdatedObject::arrive() {
    if (lockCount > 0) {
        // Inside a running update the flag alone is enough: the running update picks it up.
        if (updateState != Running) updateState = Pending;
        return;
    }
    if (updateState == Running) return;
    runUpdate();
}

void UpdatedObject::requestUpdate() { arrive(); }

void UpdatedObject::runUpdate() {
    updateState = Running;
    // Returns the state to Idle even when a listener throws; otherwise arrive() would ignore later
    // changes.
    struct Done {
        UpdatedObject* o;
        ~Done() { o->updateState = Idle; }
    } done{this};
    int passes = 0;
    do {
        update();
    } while (anyChanged() && ++passes < kMaxPasses);
}

bool UpdatedObject::anyChanged() const {
    for (const Connection* c : connections)
        if (c->isChanged()) return true;
    return false;
}

void UpdatedObject::update() {
    // Only the connections present when the walk begins; one added meanwhile waits for a later pass.
    const std::size_t n = connections.size();
    // The second bound ends the walk early when a notice has removed connections.
    for (std::size_t i = 0; i < n && i < connections.size(); ++i) connections[i]->flush();
}

std::unique_ptr<UpdatedObject::Lock> UpdatedObject::createLock() {
    std::unique_ptr<Lock> lock(new (std::nothrow) Lock(this));
    if (lock) ++lockCount;
    return lock;
}

UpdatedObject::Lock::~Lock() {
    // A lock released during a running update starts nothing, because the state is then Running.
    if (--object->lockCount == 0 && object->updateState == Pending) object->runUpdate();
}
