#include "dsp/fft/GranularTaskList.h"

#include <algorithm>
#include <limits>

namespace dsp {

GranularTask::GranularTask() : enabled(nullptr, true) {}
GranularTask::~GranularTask() = default;
void GranularTask::finish() {}
void GranularTask::begin(std::int32_t) {}
void GranularTask::prepare() {}

GranularTaskList::GranularTaskList() = default;
GranularTaskList::~GranularTaskList() = default;

void GranularTaskList::insertFront(GranularTask* task) {
    std::unique_ptr<GranularTask> owned(task);
    const std::size_t at = std::min<std::size_t>(std::size_t(frontCount_), tasks_.size());
    tasks_.insert(tasks_.begin() + std::ptrdiff_t(at), std::move(owned));
    ++frontCount_;
    current_ = tasks_.size();
}

std::size_t GranularTaskList::nextEnabled(std::size_t from) const {
    while (from < tasks_.size() && !tasks_[from]->enabled.get()) ++from;
    return from;
}

void GranularTaskList::restart() {
    std::int64_t total = 0;
    for (auto& t : tasks_) {
        if (!t->enabled.get()) continue;
        t->prepare();
        total += std::int64_t(std::max(t->stepCount, 0)) * std::max(t->costPerStep, 1);
    }
    total_ = std::int32_t(std::min<std::int64_t>(total, std::numeric_limits<std::int32_t>::max()));
    current_ = nextEnabled(0);
    progress_ = 0;
    step_ = 0;
    done_ = 0;
}

bool GranularTaskList::advance(std::int32_t elapsed) {
    if (elapsed < 0) elapsed = 0;
    progress_ = std::int32_t(std::min<std::int64_t>(std::int64_t(progress_) + elapsed, period_));
    // A period of 0 or less has no time to spread over: the whole job is due at once.
    const std::int32_t target =
        (period_ <= 0 || progress_ >= period_)
            ? total_
            : std::int32_t(std::int64_t(total_) * progress_ / period_);
    std::int32_t budget = target - done_;
    done_ = target;
    if (budget < 1) return false;

    bool result = false;
    // The end of the list also ends the loop: the total and the tasks disagree when an enabled flag
    // changed after the restart.
    while (budget > 0 && current_ < tasks_.size()) {
        GranularTask& t = *tasks_[current_];
        const std::int32_t cost = std::max(t.costPerStep, 1);
        const std::int32_t remaining = std::max(t.stepCount, 0) - step_;
        const std::int32_t n = std::min(budget / cost, remaining);
        const std::int32_t r = budget % cost;
        if (n == 0 && remaining > 0) {
            done_ -= budget;  // unspent units carry over to the next call
            return result;
        }
        if (step_ == 0) t.begin(r);
        if (n > 0) t.runSteps(step_, n);
        step_ += n;
        if (step_ >= t.stepCount) {
            t.finish();
            current_ = nextEnabled(current_ + 1);
            step_ = 0;
            result = current_ == tasks_.size();
        }
        budget -= n * cost;
    }
    return result;
}

} // namespace dsp
