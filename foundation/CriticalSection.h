// A re-entrant lock behind an abstract interface, a holder that owns one, and a scope guard.
#pragma once

// Owners allocate a concrete lock and hold it through this interface; the
// holder of a lock may enter it again on the same thread. [any]
class CriticalSection {
public:
    // A new lock of the platform (a Win32 critical section on Windows, else a standard
    // recursive mutex); the caller owns it.
    static CriticalSection* create();

    virtual ~CriticalSection() = default;
    virtual void enter() = 0;
    virtual void leave() = 0;
};

// Holds one owned lock (may be null) and deletes it with itself.
class LockedObject {
public:
    explicit LockedObject(CriticalSection* lock = nullptr) : lock(lock) {}
    virtual ~LockedObject() { delete lock; }
    LockedObject(const LockedObject&) = delete;
    LockedObject& operator=(const LockedObject&) = delete;

    CriticalSection* getLock() const { return lock; }

protected:
    CriticalSection* lock;
};

// Enters a lock for the life of a scope and leaves it on every way out,
// exceptions included. A null lock is ignored.
class ScopedLock {
public:
    explicit ScopedLock(CriticalSection* lock) : lock(lock) {
        if (lock) lock->enter();
    }
    explicit ScopedLock(CriticalSection& lock) : ScopedLock(&lock) {}
    ~ScopedLock() {
        if (lock) lock->leave();
    }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    CriticalSection* lock;
};
