#include "gui/UserInterface.h"

#include "foundation/EraseValue.h"
#include "gui/Bitmap.h"
#include "gui/Component.h"
#include "gui/RootControl.h"
#include "gui/Timer.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace gui {

UserInterface::UserInterface() : queues(new EventQueues), uiThreadId(std::this_thread::get_id()) { queues->ui = this; }

UserInterface::~UserInterface() {
    destroying = true;
    // Entries of components destroyed meanwhile are nulled, never removed, so the walk holds.
    for (std::size_t i = 0; i < components.size(); ++i) {
        if (Component* c = components[i]) delete c;
    }
    delete backgroundBitmap;
    queues->ui = nullptr;
    release(queues);
}

void UserInterface::release(EventQueues* q) {
    if (--q->useCount == 0) delete q;
}

// ---- modifier names

void UserInterface::getModifierName(std::string& out, std::uint32_t bit) {
    switch (bit) {
    case 4: out = "Ctrl"; break;
    case 1: out = "Shift"; break;
    case 2: out = "Alt"; break;
    default: out.clear(); break;
    }
}

void UserInterface::getModifierNames(std::string& out, std::uint32_t mask) {
    static constexpr std::uint32_t kOrder[] = {4, 1, 2, 0x80};
    out.clear();
    std::string name;
    for (std::uint32_t bit : kOrder) {
        if (!(mask & bit)) continue;
        if (!out.empty()) out += "+";
        getModifierName(name, bit);
        out += name;
    }
}

// ---- posted messages and queues

void UserInterface::postMessage(Component* component, std::int32_t code, std::int32_t data) {
    {
        std::lock_guard<std::mutex> guard(postedLock);
        postedMessages.push_back(PostedMessage{component, code, data});
    }
    // A full queue loses only the marker: the message waits for the next one.
    queues->eventQueue.push(Item{kPostedMessagesMarker, 0});
}

bool UserInterface::pushEvent(std::int32_t code, std::int32_t data) {
    ItemQueue& queue = code == kParameterNotice ? queues->parameterQueue : queues->eventQueue;
    return queue.push(Item{code, data}) != 0;
}

std::size_t UserInterface::getPostedMessageCount() const {
    std::lock_guard<std::mutex> guard(postedLock);
    return postedMessages.size();
}

void UserInterface::dispatchPostedMessages(EventQueues* q) {
    // The caller holds a use of the queues: a count below 2 means the interface is gone.
    while (q->useCount >= 2) {
        UserInterface* ui = q->ui;
        PostedMessage m;
        {
            std::lock_guard<std::mutex> guard(ui->postedLock);
            if (ui->postedMessages.empty()) return;
            m = ui->postedMessages.front();
            ui->postedMessages.pop_front();
        }
        if (m.target) m.target->handleMessage(m.code, m.data);
    }
}

void UserInterface::drainQueue(ItemQueue& queue) {
    EventQueues* q = queues;
    ++q->useCount;
    // The parameter queue is fed by other threads: an end marker behind what is queued now
    // (when the queue is full the drain runs until empty, as the event queue's always does).
    const std::int32_t serial = q->drainSerial.fetch_add(1);
    const bool bounded = &queue == &q->parameterQueue && queue.push(Item{kDrainEndMarker, serial}) != 0;
    Item item;
    // An unbounded drain stops when only other drains' markers are left: the serials put back
    // since the last real item; meeting one of them again means a full turn found nothing else.
    std::vector<std::int32_t> passedMarkers;
    while (q->useCount >= 2 && queue.pop(item)) {
        if (item.code == kDrainEndMarker) {
            if (bounded && item.data == serial) break;
            // Another drain's (nested, or on the other thread): it goes behind again for its owner.
            queue.push(item);
            if (bounded) continue;
            if (std::find(passedMarkers.begin(), passedMarkers.end(), item.data) != passedMarkers.end()) break;
            passedMarkers.push_back(item.data);
            continue;
        }
        passedMarkers.clear();
        if (item.code == kPostedMessagesMarker) {
            dispatchPostedMessages(q);
            continue;
        }
        for (std::size_t i = q->listeners.size(); i-- > 0;) {
            if (q->useCount < 2) break;
            if (i < q->listeners.size()) q->listeners[i]->onInterfaceEvent(item.code, item.data);
        }
    }
    release(q);
}

void UserInterface::addListener(Listener* listener) { queues->listeners.push_back(listener); }
void UserInterface::removeListener(Listener* listener) { eraseValue(queues->listeners, listener); }

// ---- components

void UserInterface::registerComponent(Component* component) { components.push_back(component); }

void UserInterface::unregisterComponent(Component* component) {
    {
        std::lock_guard<std::mutex> guard(postedLock);
        postedMessages.erase(std::remove_if(postedMessages.begin(), postedMessages.end(),
                                            [component](const PostedMessage& m) { return m.target == component; }),
                             postedMessages.end());
    }
    if (component == hintTimer) hintTimer = nullptr;
    eraseValue(frameTimers, component);
    if (destroying)
        std::replace(components.begin(), components.end(), component, static_cast<Component*>(nullptr));
    else
        eraseValue(components, component);
}

std::size_t UserInterface::getComponentCount() const {
    return static_cast<std::size_t>(std::count_if(components.begin(), components.end(), [](Component* c) { return c; }));
}

// ---- hints

void UserInterface::notifyHint(const std::string& text) {
    const std::vector<Listener*> list = queues->listeners;
    for (Listener* l : list) l->onHintText(text);
}

void UserInterface::setHintText(const std::string& text) {
    if (!hintTimer && !destroying) {
        hintTimer = createTimer();
        if (hintTimer) {
            hintTimer->interval = kHintDelayMs;
            hintTimer->tick.setHandler(NotifyEvent::createHandler(this, &UserInterface::onHintTimer));
        }
    }
    if (!text.empty()) {
        hintText = text;
        if (hintTimer) {
            hintTimer->running = false;
            hintTimer->running = true;
        }
        return;
    }
    if (hintTimer) hintTimer->running = false;
    if (!hintText.empty()) {
        hintText.clear();
        notifyHint(std::string());
    }
}

void UserInterface::clearHintText() {
    if (!hintTimer || !hintsEnabled) return;
    hintTimer->running = false;
    if (!hintText.empty()) {
        hintText.clear();
        notifyHint(std::string());
    }
}

void UserInterface::onHintTimer(NotifyEvent::Argument) {
    if (hintTimer) hintTimer->running = false;
    notifyHint(hintText);
}

// ---- frame timers

bool UserInterface::deferTimer(Timer* timer) {
    if (!accelerated) return false;
    if (std::find(frameTimers.begin(), frameTimers.end(), timer) == frameTimers.end()) frameTimers.push_back(timer);
    return true;
}

void UserInterface::removeFrameTimer(Timer* timer) { eraseValue(frameTimers, timer); }

void UserInterface::runFrameTimers() {
    // A tick may start, stop or delete timers: walk a copy and skip the ones gone meanwhile.
    const std::vector<Timer*> list = frameTimers;
    for (Timer* t : list) {
        if (std::find(frameTimers.begin(), frameTimers.end(), t) != frameTimers.end()) t->fire();
    }
}

// ---- background

Bitmap* UserInterface::getBackgroundBitmap() {
    if (!backgroundBitmap && !destroying) backgroundBitmap = createBitmap();
    return backgroundBitmap;
}

void UserInterface::setBackgroundImage(std::istream& image) {
    std::unique_ptr<Bitmap> decoded(createBitmap());
    if (!decoded) return;
    decoded->load(image);
    setBackgroundImage(*decoded);
}

void UserInterface::setBackgroundImage(const Bitmap& image) {
    Bitmap* background = getBackgroundBitmap();
    RootControl* root = getRootControl();
    if (!background) return;
    const int width = root ? root->getWidth() : image.getWidth();
    const int height = root ? root->getHeight() : image.getHeight();
    if (image.getWidth() == width && image.getHeight() == height) {
        background->assign(image);
        return;
    }
    const auto lock = background->createLock();
    background->setSize(width, height);
    if (width <= 0 || height <= 0) return;
    background->clear();
    background->hasAlpha = image.hasAlpha.get();
    const int iw = std::min(image.getWidth(), width), ih = std::min(image.getHeight(), height);
    if (iw <= 0 || ih <= 0) return;
    for (int y = 0; y < ih; ++y) std::memcpy(background->row(y), image.row(y), sizeof(Pixel) * iw);
    // The strip right of the image repeats its rightmost columns (as many as it has, tiled when
    // the strip is wider than the image); the rows below it repeat its lowest rows.
    if (width > iw) {
        const int span = std::min(width - iw, iw);
        for (int y = 0; y < ih; ++y) {
            Pixel* row = background->row(y);
            for (int x = iw; x < width; ++x) row[x] = row[iw - span + (x - iw) % span];
        }
    }
    if (height > ih) {
        const int span = std::min(height - ih, ih);
        for (int y = ih; y < height; ++y)
            std::memcpy(background->row(y), background->row(ih - span + (y - ih) % span), sizeof(Pixel) * width);
    }
    background->requestUpdate();
}

} // namespace gui
