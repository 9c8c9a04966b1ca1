// A delegate list: one handler plus listeners, each an object and one of its member functions.
// notify() calls the handler first and then the listeners, the one registered last first.
// Not thread-safe: an event belongs to one thread.
#pragma once
#include "foundation/EraseValue.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

class NotifyEvent {
public:
    // The event argument: one pointer-sized value, as a rule the object that sends the notice.
    using Argument = std::intptr_t;

    // Identifies a handler: the listening object and the bytes of its member-function pointer.
    struct Key {
        const void* object;
        const void* memberBytes;
        std::size_t byteCount;
    };

    class Handler {
    public:
        virtual ~Handler() = default;
        virtual void invoke(Argument argument) = 0;
        virtual bool equals(const Key& key) const = 0;
    };

    template <typename T>
    class HandlerImpl final : public Handler {
    public:
        using Member = void (T::*)(Argument);
        HandlerImpl(T* object, Member member) : object(object), member(member) {}
        void invoke(Argument argument) override { (object->*member)(argument); }
        bool equals(const Key& key) const override {
            return key.object == object && key.byteCount == sizeof(Member) &&
                   std::memcmp(key.memberBytes, &member, sizeof(Member)) == 0;
        }

    private:
        T* object;
        Member member;
    };

    // The key points at member: use it within the expression that makes it.
    template <typename T>
    static Key keyOf(T* object, void (T::*const& member)(Argument)) {
        return Key{object, &member, sizeof(member)};
    }

    NotifyEvent() = default;
    NotifyEvent(const NotifyEvent&) = delete;
    NotifyEvent& operator=(const NotifyEvent&) = delete;
    ~NotifyEvent();

    // Replaces (and deletes) the current handler; the event owns the new one, which may be null.
    Handler* setHandler(Handler* newHandler);
    Handler* getHandler() const { return handler; }

    template <typename T>
    static Handler* createHandler(T* object, void (T::*member)(Argument)) {
        return new HandlerImpl<T>(object, member);
    }

    template <typename T>
    void addListener(T* object, void (T::*member)(Argument)) {
        listeners.push_back(new HandlerImpl<T>(object, member));
    }

    // Removes (and deletes) the listener registered last for this object and member function;
    // one added twice needs two removals.
    template <typename T>
    void removeListener(T* object, void (T::*member)(Argument)) {
        removeLastListener(keyOf(object, member));
    }
    void removeLastListener(const Key& key);
    // Removes (and deletes) every listener registered for the key.
    void removeListeners(const Key& key);

    std::size_t getListenerCount() const;

    // Handler, then listeners from the last registered to the first. A listener added during the
    // notice is not called in this pass; one removed during it is not called after its removal.
    // A handler may delete the event (with its owner): the notice then ends at once.
    void notify(Argument argument);

private:
    // Set to true by the destructor; the innermost running notice's flag.
    bool* destroyedFlag = nullptr;
    void retire(Handler* h);
    void endNotice();

    Handler* handler = nullptr;
    std::vector<Handler*> listeners; // null entries are listeners removed during a notice
    std::vector<Handler*> retired;   // handlers replaced or removed while a notice runs
    int noticeDepth = 0;
};
