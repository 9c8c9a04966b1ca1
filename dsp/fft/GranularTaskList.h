// Heavy DSP jobs spread evenly over an audio period.
//
// A job is an ordered list of GranularTask objects, each a run of equal-cost steps. The audio thread
// calls GranularTaskList::advance once per block with the samples elapsed, and the list runs the share
// of the total work that matches the share of the period that has passed, so the job finishes exactly
// when the period is over and the cost per block stays flat. [audio]: nothing allocates after the
// list is built; only the audio thread touches a list and its tasks.
#pragma once
#include "foundation/Property.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace dsp {

class GranularTask {
public:
    GranularTask();
    virtual ~GranularTask();
    GranularTask(const GranularTask&) = delete;
    GranularTask& operator=(const GranularTask&) = delete;

    // After the last step of a run.
    virtual void finish();
    // Before the first step of a run, with the work units left over after whole steps.
    virtual void begin(std::int32_t leftoverUnits);
    // Steps first .. first + count - 1.
    virtual void runSteps(std::int32_t first, std::int32_t count) = 0;
    // Sets the step count from the current state of the task's data (at restart).
    virtual void prepare();

    // Disabled tasks are skipped and cost nothing. Changed by the list's owner on the audio thread.
    Property<bool> enabled;
    std::int32_t stepCount = 0;
    std::int32_t costPerStep = 1;
};

class GranularTaskList {
public:
    GranularTaskList();
    ~GranularTaskList();
    GranularTaskList(const GranularTaskList&) = delete;
    GranularTaskList& operator=(const GranularTaskList&) = delete;

    // Takes ownership. Inserts after the tasks inserted so far (so lists are built in execution
    // order) and leaves the list idle until the next restart. Allocates: build time only.
    void insertFront(GranularTask* task);

    // Samples over which a whole job is spread. A period of 0 (or less) runs a job at once.
    void setPeriod(std::int32_t samples) { period_ = samples; }
    std::int32_t period() const { return period_; }

    // Prepares every enabled task, sums the total work and starts a new job (abandoning any half-done
    // one). The period is kept.
    void restart();

    // Runs the work that `elapsed` more samples of the period pay for. True on the call in which the
    // last task finishes; false before, and false (running nothing) after, until the next restart.
    bool advance(std::int32_t elapsed);

    std::int32_t total() const { return total_; }
    std::int32_t done() const { return done_; }
    std::int32_t progress() const { return progress_; }
    bool finished() const { return current_ == tasks_.size(); }
    std::size_t size() const { return tasks_.size(); }
    GranularTask& task(std::size_t i) { return *tasks_[i]; }

private:
    std::size_t nextEnabled(std::size_t from) const;

    std::size_t current_ = 0;
    std::int32_t progress_ = 0;
    std::int32_t step_ = 0;
    std::int32_t done_ = 0;
    std::uint64_t frontCount_ = 0;
    std::int32_t period_ = 0;
    std::int32_t total_ = 0;
    std::vector<std::unique_ptr<GranularTask>> tasks_;
};

} // namespace dsp
