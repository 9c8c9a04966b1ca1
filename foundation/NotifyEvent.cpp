#include "foundation/NotifyEvent.h"

NotifyEvent::~NotifyEvent() {
    if (destroyedFlag) *destroyedFlag = true;
    delete handler;
    for (Handler* h : listeners) delete h;
    for (Handler* h : retired) delete h;
}

void NotifyEvent::retire(Handler* h) {
    if (!h) return;
    if (noticeDepth > 0)
        retired.push_back(h); // it may be running right now; delete it when the notice ends
    else
        delete h;
}

NotifyEvent::Handler* NotifyEvent::setHandler(Handler* newHandler) {
    if (newHandler != handler) {
        retire(handler);
        handler = newHandler;
    }
    return handler;
}

void NotifyEvent::removeListeners(const Key& key) {
    for (Handler*& h : listeners) {
        if (h && h->equals(key)) {
            retire(h);
            h = nullptr;
        }
    }
    if (noticeDepth == 0) eraseValue(listeners, static_cast<Handler*>(nullptr));
}

void NotifyEvent::removeLastListener(const Key& key) {
    for (std::size_t i = listeners.size(); i-- > 0;) {
        Handler*& h = listeners[i];
        if (h && h->equals(key)) {
            retire(h);
            h = nullptr;
            break;
        }
    }
    if (noticeDepth == 0) eraseValue(listeners, static_cast<Handler*>(nullptr));
}

std::size_t NotifyEvent::getListenerCount() const {
    std::size_t n = 0;
    for (Handler* h : listeners)
        if (h) ++n;
    return n;
}

void NotifyEvent::notify(Argument argument) {
    ++noticeDepth;
    // Ends the notice, unless the event went during it: then only the notices around this
    // one learn of it.
    struct End {
        NotifyEvent* e;
        bool* outer;
        bool destroyed = false;
        ~End() {
            if (destroyed) {
                if (outer) *outer = true;
                return;
            }
            e->destroyedFlag = outer;
            e->endNotice();
        }
    } end{this, destroyedFlag};
    // The flag's address leaves this frame only while it lives: End's destructor puts the outer
    // one back on every way out.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif
    destroyedFlag = &end.destroyed;
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    if (handler) handler->invoke(argument);
    if (end.destroyed) return;
    // Entries are only nulled, never moved, while a notice runs, so positions stay valid.
    for (std::size_t i = listeners.size(); i-- > 0;) {
        if (i < listeners.size() && listeners[i]) listeners[i]->invoke(argument);
        if (end.destroyed) return;
    }
}

void NotifyEvent::endNotice() {
    if (--noticeDepth > 0) return;
    eraseValue(listeners, static_cast<Handler*>(nullptr));
    for (Handler* h : retired) delete h;
    retired.clear();
}
