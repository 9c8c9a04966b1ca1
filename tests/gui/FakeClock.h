// A stopwatch whose time the test sets.
#pragma once
#include "foundation/IntervalTimer.h"

#include <cstdint>
#include <memory>

namespace guitest {

class FakeClock : public IntervalTimer {
public:
    explicit FakeClock(std::shared_ptr<std::uint32_t> now) : now(std::move(now)), start(*this->now) {}
    std::uint32_t getElapsedMs() override { return *now - start; }
    std::uint32_t restart() override { return start = *now; }

private:
    std::shared_ptr<std::uint32_t> now;
    std::uint32_t start;
};

} // namespace guitest
