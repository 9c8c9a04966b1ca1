// A stopwatch on the fake clock of the test interface, for animations.
#pragma once
#include "foundation/IntervalTimer.h"
#include "tests/gui/FakeUserInterface.h"

namespace guitest {

class FakeClock : public IntervalTimer {
public:
    explicit FakeClock(const FakeUserInterface& ui) : ui(ui), start(ui.now()) {}
    uint32_t getElapsedMs() override { return static_cast<uint32_t>(ui.now() - start); }
    uint32_t restart() override {
        start = ui.now();
        return static_cast<uint32_t>(start);
    }

private:
    const FakeUserInterface& ui;
    std::uint64_t start;
};

} // namespace guitest
