/*
 * Applies the timer's properties by tearing down the current registration and making a new one,
 * either per frame or periodic.
 */
#include "gui/Timer.h"

#include "gui/UserInterface.h"

namespace gui {

Timer::Timer(UserInterface& ui) : Component(ui) {}

Timer::~Timer() { ui->removeFrameTimer(this); }

void Timer::propertyChanged(const void* property) {
    if (property == &running || property == &interval || property == &frameSynced) update();
}

void Timer::handleMessage(std::int32_t code, std::int32_t) {
    if (code == 0) update();
}

void Timer::update() {
    if (!ui->isUiThread()) {
        ui->postMessage(this, 0, 0);
        return;
    }
    // Both kinds of registration are dropped first, so switching modes cannot leave two active.
    ui->removeFrameTimer(this);
    stop();
    if (!running || interval < 1) return;
    if (frameSynced && ui->deferTimer(this)) return;
    start();
}

} // namespace gui
