#include "foundation/NotifyEvent.h"

NotifyEvent::~NotifyEvent() {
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

std::size_t NotifyEvent::getListenerCount() const {
    std::size_t n = 0;
    for (Handler* h : listeners)
        if (h) ++n;
    return n;
}

void NotifyEvent::notify(Argument argument) {
    ++noticeDepth;
    struct End {
        NotifyEvent* e;
        ~End() { e->endNotice(); }
    } end{this};
    if (handler) handler->invoke(argument);
    // Entries are only nulled, never moved, while a notice runs, so positions stay valid.
    for (std::size_t i = listeners.size(); i-- > 0;) {
        if (i < listeners.size() && listeners[i]) listeners[i]->invoke(argument);
    }
}

void NotifyEvent::endNotice() {
    if (--noticeDepth > 0) return;
    eraseValue(listeners, static_cast<Handler*>(nullptr));
    for (Handler* h : retired) delete h;
    retired.clear();
}
