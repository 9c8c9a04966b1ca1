// A timer of the window: ticks every interval while running, or once per rendered frame when
// frame-synced on an accelerated window. The platform supplies start() and stop().
// Its properties may be set on any thread: the change is carried out on the UI thread.
#pragma once
#include "foundation/NotifyEvent.h"
#include "foundation/Property.h"
#include "gui/Component.h"

namespace gui {

class Timer : public Component {
public:
    explicit Timer(UserInterface& ui);
    // A derived timer stops itself in its own destructor.
    ~Timer() override;

    Property<bool> running{this, false};
    // Period, ms; below 1 the timer never ticks.
    Property<int> interval{this, 1000};
    Property<bool> frameSynced{this, false};
    // Fired at every period (or frame) with the timer as argument.
    NotifyEvent tick;

    void propertyChanged(const void* property) override;
    // Code 0: a change made on another thread, carried out here.
    void handleMessage(std::int32_t code, std::int32_t data) override;

    // Fires tick (handler, then listeners from the last to the first). [ui]
    void fire() { tick.notify(reinterpret_cast<NotifyEvent::Argument>(this)); }

protected:
    // Applies running, interval and frameSynced: on the UI thread at once, else posted there.
    void update();
    // Platform registration of a periodic tick every interval ms, and its removal. [ui]
    virtual void stop() = 0;
    virtual void start() = 0;
};

} // namespace gui
