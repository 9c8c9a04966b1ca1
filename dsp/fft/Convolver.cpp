/*
 * Convolves a signal with a kernel that can be rebuilt while the filter runs. Convolver::filter
 * advances the shared kernel's rebuild once per block, then drives a chain of ConvolutionLevel
 * objects in which an outer level runs its nested one and adds its own partitions to the result.
 * The kernel's job cuts the samples into partitions and transforms them into a KernelVersion over
 * many blocks; the levels pick up the active version at a hop boundary and crossfade to it. The
 * busyUntil time of a version ties both sides together: while it lies ahead, the version is not
 * rebuilt unless the position jumps.
 */
#include "dsp/fft/Convolver.h"

#include "dsp/fft/FFTPasses.h"
#include "dsp/fft/FirFilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dsp {

namespace {

constexpr std::int32_t roundUp4(std::int32_t n) { return (n + 3) & ~3; }

// Update period in samples at a rate; not positive or not finite gives 0.
std::int64_t periodSamples(float milliseconds, float rate) {
    const double s = double(milliseconds) * double(rate) / 1000.0;
    // The negated test sends NaN to 0 as well, and the cap below keeps the cast in range. 20 ms at
    // 44100 Hz gives 882.
    if (!(s > 0.0)) return 0;
    return std::int64_t(std::min(s, double(1 << 30)));
}

// Calls f(level, first partition) for the plan and every nested level, outermost first.
template <typename F>
void forEachLevel(ConvolutionPlan& plan, F&& f) {
    // Counts allocated partitions, not active ones, so a partition keeps its number when
    // activePartitions changes.
    std::int32_t first = 0;
    for (ConvolutionPlan* p = &plan; p; p = p->nested.get()) {
        f(*p, first);
        first += p->partitions;
    }
}

std::int32_t clampActive(const ConvolutionPlan& p) { return std::clamp(p.activePartitions, 0, p.partitions); }

} // namespace

// ---- Tasks ----------------------------------------------------------------------------------------

void Convolver::Kernel::StoreInputTask::begin(std::int32_t) {
    // The update tasks before this one have set the used length.
    const std::int64_t start = std::int64_t(partitionIndex) * level.hop;
    // A partition beyond the used length comes out negative here, is clamped to 0 and gets a null
    // source. With hop 256 and 700 used samples, partition 2 starts at 512 and copies 188;
    // partition 3 starts at 768 and copies none.
    const std::int64_t available = version ? std::int64_t(version->usedLength) - start : 0;
    samplesToCopy = std::int32_t(std::clamp<std::int64_t>(available, 0, level.hop));
    source = version && samplesToCopy > 0 ? version->samples.data() + start : nullptr;
}

void Convolver::Kernel::StoreInputTask::runSteps(std::int32_t first, std::int32_t count) {
    store(source, samplesToCopy, first, count);
}

// ---- Convolution level products -------------------------------------------------------------------

// The spectrum products of one row of a level: the input spectrum times each enabled partition's
// kernel spectrum into that partition's accumulator, partition after partition, one element per step
// (as a run of FFTMultiplyTask objects would do, in the same order).
class ConvolutionLevel::ProductsTask : public GranularTask {
public:
    struct Product {
        FFTWorkspace* accumulator;
        const FFTWorkspace* kernel;
        bool accumulate;
    };

    explicit ProductsTask(std::int32_t capacity) { products.reserve(std::size_t(capacity)); }

    void prepare() override {
        length = input ? input->transform().length() : 0;
        stepCount = std::int32_t(products.size()) * length;
    }

    void runSteps(std::int32_t first, std::int32_t count) override {
        const float* a = input->data();
        constexpr std::int32_t kBatch = 32;
        const float* kernels[kBatch];
        float* outs[kBatch];
        // Steps run through the elements of all products in a row, so a call may resume inside a
        // partition: with length 512, first = 1300 gives product 2, element 276.
        std::size_t j = std::size_t(first / length);
        std::int32_t e = first - std::int32_t(j) * length;
        while (count > 0 && j < products.size()) {
            const std::int32_t n = std::min(count, length - e);
            // Whole partitions of the same kind go together, one range for all.
            const bool accumulate = products[j].accumulate;
            std::int32_t m = 0;
            // Only whole partitions are batched, because all entries of a batch share the range e,
            // n. With length 512, e = 0 and count = 1300, two partitions go together and the
            // remaining 276 elements of the third follow in the next round.
            do {
                const Product& p = products[j + std::size_t(m)];
                // The reset belongs to the first element of a product that starts afresh. A call
                // that resumes in the middle must not repeat it.
                if (!accumulate && e == 0) p.accumulator->resetInverse();
                kernels[m] = p.kernel->data();
                outs[m] = p.accumulator->data();
                ++m;
            } while (n == length && count >= (m + 1) * length && m < kBatch && j + std::size_t(m) < products.size() &&
                     products[j + std::size_t(m)].accumulate == accumulate);
            multiplySpectraRow(a, kernels, outs, m, length, e, n, accumulate);
            count -= m * n;
            j += std::size_t(m);
            e = 0;
        }
    }

    const FFTWorkspace* input = nullptr;
    // At most the level's partitions: reserved at construction, so filling it never allocates.
    std::vector<Product> products;
    std::int32_t length = 0;
};

// ---- Kernel versions ------------------------------------------------------------------------------

KernelVersion::KernelVersion(const ConvolutionPlan& plan, const std::vector<float*>& scratch,
                             AlignedArray<float>* sharedSamples)
    : ownSamples(sharedSamples ? 0 : std::max(plan.kernelLength, 1)), plan(plan) {
    // samples is only a view, either of this version's own array or of the one passed in, which
    // must then outlive the version.
    AlignedArray<float>& a = sharedSamples ? *sharedSamples : ownSamples;
    samples.data_ = a.data();
    samples.size_ = a.size();
    std::size_t level = 0;
    // Spectra are stored outermost level first, for allocated partitions whether active or not.
    // The kernel's tasks and firstPartition in ConvolutionLevel count the same way, so one index
    // fits them all. The versions share one scratch buffer per level.
    for (const ConvolutionPlan* p = &plan; p; p = p->nested.get(), ++level)
        for (std::int32_t j = 0; j < p->partitions; ++j)
            partitionSpectra.push_back(std::make_unique<FFTWorkspace>(*p->partitionFFT, scratch[level]));
}

// ---- Kernel ---------------------------------------------------------------------------------------

Convolver::Kernel::Kernel(wave::Environment* environment, ConvolutionPlan& plan) : Component(environment), plan(plan) {
    // Versions: enough to keep the ones convolvers still read while rebuilds follow each other at
    // most once per update period (counted at 44.1 kHz).
    const std::int32_t p = plan.partitions;
    const double hops = std::ceil(double(plan.updatePeriod) * 44.1 / double(std::max(plan.hop, 1)));
    const std::int64_t h = hops > 0.0 ? std::int64_t(std::min(hops, 1e9)) : 0;
    // Each version covers g hops, the longer of the update period and a quarter of the partitions.
    // With 30 partitions, hop 256 and 20 ms, h is 4 and g is 7, which gives 5 + 2 = 7 versions.
    const std::int64_t g = std::max<std::int64_t>({h, p / 4, 1});
    std::int64_t count = (p + g - 1) / g + (h < 1 ? 1 : 2);
    count = std::max<std::int64_t>(count, 2); // the version being built is never the active one
    std::vector<float*> scratch;
    for (const ConvolutionPlan* l = &plan; l; l = l->nested.get()) transformScratch.emplace_back(l->partitionFFT->capacity());
    for (auto& a : transformScratch) scratch.push_back(a.data());
    bool direct = false;
    for (const ConvolutionPlan* l = &plan; l; l = l->nested.get()) direct = direct || l->hasDirectPart();
    // Without a direct part the time samples are needed only while a version is being built, and
    // one is built at a time, so all versions share one array. A direct FIR reads them during
    // playback, so there each version keeps its own.
    if (!direct) sharedSamples.resize(std::max(plan.kernelLength, 1));
    for (std::int64_t i = 0; i < count; ++i)
        versions.push_back(std::make_unique<KernelVersion>(plan, scratch, direct ? nullptr : &sharedSamples));

    // Task k, here and in fftTasks, belongs to partitionSpectra[k] of whichever version is being
    // built; update relies on this order.
    forEachLevel(plan, [&](ConvolutionPlan& level, std::int32_t) {
        for (std::int32_t j = 0; j < level.partitions; ++j) {
            storeTasks.push_back(new StoreInputTask(level, level.firstPartitionOffset() + j));
            fftTasks.push_back(new FFTCalculateTask);
        }
    });
}

Convolver::Kernel::~Kernel() {
    if (jobBuilt) return; // the job owns them
    for (UpdateTask* t : updateTasks) delete t;
    for (StoreInputTask* t : storeTasks) delete t;
    for (FFTCalculateTask* t : fftTasks) delete t;
}

void Convolver::Kernel::addUpdateTask(UpdateTask* task) {
    updateTasks.push_back(task);
    // Once attached it is too late to go first: the task runs after the partition tasks.
    if (jobBuilt) job.insertFront(task);
}

void Convolver::Kernel::attach() {
    if (jobBuilt) return;
    jobBuilt = true;
    // Update tasks go in ahead of the partition tasks because StoreInputTask::begin reads the
    // usedLength they set. Each store task is followed by the transform of the same partition.
    for (UpdateTask* t : updateTasks) job.insertFront(t);
    for (std::size_t k = 0; k < storeTasks.size(); ++k) {
        job.insertFront(storeTasks[k]);
        job.insertFront(fftTasks[k]);
    }
}

std::int32_t Convolver::Kernel::hopsPerUpdatePeriod(float rate) const {
    const std::int64_t samples = periodSamples(plan.updatePeriod, rate);
    const std::int64_t hop = std::max(plan.hop, 1);
    // Rounds up to whole hops: 882 samples at hop 256 give 4.
    return std::int32_t((samples + hop - 1) / hop);
}

// Adapts to a new partition count or sample rate: tasks of inactive partitions are switched off,
// the time a version stays in use is worked out again, all versions are released and a rebuild is
// requested.
void Convolver::Kernel::reconfigure(std::int32_t active, float rate) {
    activePartitionsSeen = active;
    sampleRateSeen = rate;
    std::size_t k = 0;
    forEachLevel(plan, [&](ConvolutionPlan& level, std::int32_t) {
        const std::int32_t levelActive = clampActive(level);
        for (std::int32_t j = 0; j < level.partitions; ++j, ++k) {
            storeTasks[k]->enabled = j < levelActive;
            fftTasks[k]->enabled = j < levelActive;
        }
    });
    // A version taken now still feeds slots up to active hops ahead, and the crossfade adds to
    // that. With 30 active partitions, hop 256 and 4 hops per period, this is 38 x 256 = 9728
    // samples plus one block.
    const std::int64_t inUse =
        (std::int64_t(active) + 2 * std::int64_t(hopsPerUpdatePeriod(rate))) * plan.hop + environment->getBlockSize();
    inUseTime = std::int32_t(std::min<std::int64_t>(inUse, 1 << 30));
    for (auto& v : versions) v->busyUntil = 0;
    updateRequested = true;
}

KernelVersion* Convolver::Kernel::update(std::int32_t elapsed) {
    attach();
    const std::uint64_t position = environment->getPosition();
    const std::uint64_t old = expectedPosition;
    expectedPosition = position + std::uint64_t(std::max(elapsed, 0));
    // The position must continue exactly where the last call ended. After a jump the convolvers
    // reset, so what they were reading no longer matters and a version may be taken even if it is
    // marked busy.
    const bool discontinuity = old == environment->getResetPosition() || old != position;

    const std::int32_t active = clampActive(plan);
    const float rate = environment->getSampleRate();
    if (active != activePartitionsSeen || rate != sampleRateSeen) reconfigure(active, rate);
    // The jump interrupts a build in progress, so it is requested again and starts over below.
    if (discontinuity && jobRunning) updateRequested = true;

    if (updateRequested) {
        // Versions are used in a ring. If the next one is still being read, updateRequested stays
        // set and a later call tries again.
        const std::int32_t next = (activeVersion + 1) % std::int32_t(versions.size());
        KernelVersion& v = *versions[std::size_t(next)];
        if (discontinuity || v.busyUntil <= position) {
            const std::int64_t hop = std::max(plan.hop, 1);
            std::int64_t period = hop;
            if (!discontinuity) {
                // Signed: a completion long past must not wrap into a huge wait.
                const std::int64_t spacing = std::int64_t(lastCompletion) + hopsPerUpdatePeriod(rate) * hop -
                                             std::int64_t(position);
                // Spreads the build over at least a quarter of the active partitions' hops, or
                // longer if the update period since the last completion has not run out. With 30
                // partitions and hop 256 the minimum is 7 x 256 = 1792 samples. After a jump the
                // period is a single hop, so the kernel is ready soon.
                period = std::max(std::max<std::int64_t>(1, active / 4) * hop, std::max<std::int64_t>(spacing, 0));
            }
            period = std::min<std::int64_t>(period, 1 << 30);
            v.busyUntil = position + std::uint64_t(period);
            // All tasks are pointed at the new version before the job restarts, so that no task
            // writes into the active one.
            for (UpdateTask* t : updateTasks) t->version = &v;
            for (std::size_t k = 0; k < storeTasks.size(); ++k) {
                storeTasks[k]->version = &v;
                storeTasks[k]->setWorkspace(v.partitionSpectra[k].get());
                fftTasks[k]->setWorkspace(v.partitionSpectra[k].get());
            }
            job.setPeriod(std::int32_t(period));
            job.restart();
            jobRunning = true;
            buildingVersion = next;
            updateRequested = false;
        }
    }

    if (!jobRunning) return nullptr;
    // A job without work completes at once (advance would never report it).
    const bool complete = job.total() <= 0 || job.advance(std::max(elapsed, 0));
    if (!complete) return nullptr;
    jobRunning = false;
    // The version becomes active only now that it is complete. Levels do not get it pushed to
    // them; the top level asks for it in beginHop.
    activeVersion = buildingVersion;
    lastCompletion = position;
    KernelVersion& done = *versions[std::size_t(activeVersion)];
    const std::int32_t used = std::clamp(done.usedLength, 0, done.samples.size());
    for (std::int32_t i = used; i < roundUp4(used); ++i) done.samples.data()[i] = 0.0f;
    return &done;
}

// ---- Convolution level ----------------------------------------------------------------------------

ConvolutionLevel::ConvolutionLevel(wave::Environment* environment, ConvolutionPlan& level, Convolver::Kernel& kernel,
                                   std::int32_t firstPartition, bool topLevel)
    : environment(environment), plan(level), kernel(kernel), firstPartition(firstPartition), topLevel(topLevel),
      hop(level.hop), slotCount(level.partitions + 1) {
    const FFT& fft = *level.partitionFFT;
    previousHop.resize(hop);
    transformScratch.resize(fft.capacity());
    inputs[0] = std::make_unique<FFTWorkspace>(fft, transformScratch.data());
    inputs[1] = std::make_unique<FFTWorkspace>(fft, transformScratch.data());
    // There are two rows of slots: row 0 follows the newest version and row 1 the one being faded
    // out. A slot collects the products for one hop of output, and the extra slot beyond the
    // partitions holds the hop being played while the others fill.
    for (std::int32_t i = 0; i < 2 * slotCount; ++i)
        accumulators.push_back(std::make_unique<FFTWorkspace>(fft, transformScratch.data()));
    slotVersions.assign(std::size_t(2 * slotCount), nullptr);

    // The order matters: products need the input spectrum, and the inverse transforms need the
    // finished sums. With the period set to one hop, this work is spread over the hop.
    forwardTask = new FFTCalculateTask;
    job.insertFront(forwardTask);
    for (auto& t : productTasks) {
        t = new ProductsTask(level.partitions);
        job.insertFront(t);
    }
    for (std::int32_t r = 0; r < 2; ++r) {
        inverseTasks[r] = new FFTCalculateInverseTask;
        job.insertFront(inverseTasks[r]);
    }
    job.setPeriod(hop);
    oldOutput.resize(roundUp4(environment->getBlockSize()) + 4);

    direct = level.hasDirectPart();
    if (direct) {
        historyLength = roundUp4(2 * hop) + 4;
        history.resize(historyLength + roundUp4(hop) + 4);
        directOutput.resize(roundUp4(hop) + 4);
    }
    if (level.nested)
        nested = std::make_unique<ConvolutionLevel>(environment, *level.nested, kernel, firstPartition + level.partitions,
                                                    false);
    activePartitions = clampActive(level);
}

ConvolutionLevel::~ConvolutionLevel() = default;

const KernelVersion* ConvolutionLevel::getCurrentVersion() const {
    // The slot just before origin in the ring, which is the one whose output is being played.
    return slotVersions[std::size_t((origin + slotCount - 1) % slotCount)];
}

void ConvolutionLevel::clear() {
    // A transform cut short may have left its data in the shared scratch.
    for (auto& w : inputs) w->keepResultInOwnBuffer();
    for (auto& w : accumulators) w->keepResultInOwnBuffer();
    std::fill(slotVersions.begin(), slotVersions.end(), nullptr);
    // Counts hops since the reset, up to 2. In the first hop there is no full input yet, in the
    // second the first block is transformed, and from the third there is output to play.
    warmUp = 0;
    crossfadeLeft = 0;
    crossfadeWeight = 0.0;
    switchHold = 0;
    origin = 0;
    position = 0;
    filling = 0;
    if (direct) std::memset(history.data(), 0, std::size_t(history.size()) * sizeof(float));
    crossfadeSamples = std::int32_t(periodSamples(plan.updatePeriod, environment->getSampleRate()));
}

void ConvolutionLevel::reset() {
    // The nested level goes first because beginHop may hand it a version through take, which its
    // own clear would wipe out again.
    if (nested) nested->reset();
    clear();
    beginHop();
}

void ConvolutionLevel::take(KernelVersion* v) {
    const std::int32_t active = activePartitions;
    if (active > 0 || direct) {
        const std::int32_t furthest = origin + std::max(active, 1) - 1;
        if (version(0, furthest) != v) {
            // Once running, only the newest slot changes version. Older slots already hold
            // products made with the previous version, and a slot must stay with one version per
            // row until it is played.
            if (warmUp == 2) {
                switchHold = crossfadeSamples;
                version(0, furthest) = v;
            } else {
                // Still filling: no crossfade, every slot uses the version at once.
                for (std::int32_t i = origin - 1; i <= furthest; ++i) version(0, i) = version(1, i) = v;
            }
        }
    }
    // The nested level has already begun its hop, with its job set up for the old versions, so the
    // job is configured again after the change.
    if (nested) {
        nested->take(v);
        nested->configureJob();
    }
}

void ConvolutionLevel::beginHop() {
    position = 0;
    switchHold = std::max(0, switchHold - hop);
    const std::int32_t active = activePartitions;
    const std::int32_t furthest = origin + std::max(active, 1) - 1;
    if (active > 0 || direct) {
        version(0, furthest) = version(0, furthest - 1);
        // Row 1 keeps the old version while the hold lasts. With a crossfade of 882 samples and
        // hop 256 the hold runs 882, 626, 370, 114, 0, so four slots carry both versions: 1024
        // samples, enough for the whole fade.
        version(1, furthest) = (warmUp == 2 && switchHold > 0) ? version(1, furthest - 1) : version(0, furthest);
    }
    // Only the top level asks the kernel; nested levels get the version through take. Waiting for
    // the hold to end keeps a third version from entering while two are still in use.
    if (topLevel && switchHold == 0) {
        KernelVersion& v = kernel.getActiveVersion();
        const std::uint64_t until = environment->getPosition() + std::uint64_t(kernel.getInUseTime());
        v.busyUntil = std::max(v.busyUntil, until);
        if (version(0, furthest) != &v) take(&v);
    }
    if (topLevel) {
        // The versions of the slot just begun stay readable for the slot's whole life.
        const std::uint64_t until = environment->getPosition() + std::uint64_t(kernel.getInUseTime());
        for (std::int32_t r = 0; r < 2; ++r)
            if (KernelVersion* v = version(r, furthest)) v->busyUntil = std::max(v->busyUntil, until);
    }
    configureJob();
    const std::int32_t due = origin + slotCount - 1;
    // The fade starts when the first slot with two different versions comes up for playing, not
    // when the version was taken.
    if (crossfadeLeft == 0 && version(1, due) && version(0, due) && version(1, due) != version(0, due)) {
        crossfadeWeight = 0.0;
        crossfadeLeft = crossfadeSamples;
    }
}

void ConvolutionLevel::configureJob() {
    const std::int32_t active = activePartitions;
    // The block completed in the last hop; the other buffer is being filled with samples
    // meanwhile.
    FFTWorkspace* input = inputs[1 - filling].get();
    forwardTask->setWorkspace(input);
    forwardTask->enabled = active > 0 && version(0, origin + active - 1) != nullptr;
    ProductsTask& row0 = *productTasks[0];
    ProductsTask& row1 = *productTasks[1];
    row0.input = row1.input = input;
    row0.products.clear();
    row1.products.clear();
    // The inverse transform of a row runs when the row's first slot got its product.
    bool firstOn[2] = {false, false};
    if (forwardTask->enabled.get()) {
        // Both rows in one walk over the slots; row 1 only where its version differs.
        KernelVersion* const* versions0 = slotVersions.data();
        KernelVersion* const* versions1 = versions0 + slotCount;
        const std::unique_ptr<FFTWorkspace>* acc0 = accumulators.data();
        const std::unique_ptr<FFTWorkspace>* acc1 = acc0 + slotCount;
        // Once warmed up, every slot but the newest adds to what it holds.
        const std::int32_t accumulateBelow = warmUp == 2 ? active - 1 : 0;
        std::int32_t s = slot(origin);
        for (std::int32_t j = 0; j < active; ++j) {
            KernelVersion* v0 = versions0[s];
            KernelVersion* v1 = versions1[s];
            const std::size_t partition = std::size_t(firstPartition + j);
            const bool accumulate = j < accumulateBelow;
            if (v0) row0.products.push_back({acc0[s].get(), v0->partitionSpectra[partition].get(), accumulate});
            if (v1 && v1 != v0)
                row1.products.push_back({acc1[s].get(), v1->partitionSpectra[partition].get(), accumulate});
            // Slot origin gets its last contribution in this hop and is played in the next, so it
            // is the one to transform back now. Partition j goes to slot origin + j because its
            // output is due j hops later.
            if (j == 0) firstOn[0] = v0 != nullptr, firstOn[1] = v1 && v1 != v0;
            if (++s == slotCount) s = 0;
        }
    }
    for (std::int32_t r = 0; r < 2; ++r) {
        productTasks[r]->enabled = !productTasks[r]->products.empty();
        inverseTasks[r]->enabled = firstOn[r];
        inverseTasks[r]->setWorkspace(&accumulator(r, origin));
    }
    job.restart();
}

void ConvolutionLevel::directFIR(const KernelVersion* v, float* out, std::int32_t count) {
    if (!v) {
        std::memset(out, 0, std::size_t(count) * sizeof(float));
        return;
    }
    // Limited to the first two hops of the kernel; later samples belong to the partitions, which
    // start at offset 2.
    const std::int32_t taps = std::min(std::min(v->usedLength, 2 * hop), v->samples.size());
    if (taps <= 0) {
        std::memset(out, 0, std::size_t(count) * sizeof(float));
        return;
    }
    firFilter(history.data() + historyLength, directOutput.data(), count, v->samples.data(), taps);
    std::memcpy(out, directOutput.data(), std::size_t(count) * sizeof(float));
}

void ConvolutionLevel::produce(const float* x, const float* xd, float* y, std::int32_t count) {
    const std::int32_t due = origin + slotCount - 1;
    KernelVersion* v0 = version(0, due);
    KernelVersion* v1 = version(1, due);
    const bool fading = crossfadeLeft > 0;
    float* old = oldOutput.data();

    bool written = false;
    if (nested) {
        nested->run(x, xd, y, count);
        written = true;
    } else if (direct) {
        // The chunk is placed right behind the past samples, so the FIR can reach back across the
        // chunk boundary. The history moves on by count only after both FIR runs have read it.
        std::memcpy(history.data() + historyLength, x, std::size_t(count) * sizeof(float));
        directFIR(v0, y, count);
        if (fading) directFIR(v1 ? v1 : v0, old, count);
        std::memmove(history.data(), history.data() + count, std::size_t(historyLength) * sizeof(float));
        written = true;
    }
    if (fading) {
        // The nested level has done its own crossfade, so its output goes into both sides of this
        // one, where the mix leaves it unchanged.
        if (nested) std::memcpy(old, y, std::size_t(count) * sizeof(float));
        else if (!direct) std::memset(old, 0, std::size_t(count) * sizeof(float));
    }
    if (warmUp == 2 && activePartitions > 0 && v0) {
        // In overlap-save only the second half of the block is valid output; the first half is
        // spoilt by wrap-around.
        const std::int32_t offset = hop + position;
        FFTWorkspace& a0 = accumulator(0, due);
        if (written) a0.addInverseOutput(offset, y, count);
        else a0.storeInverseOutput(offset, y, count);
        written = true;
        if (fading) {
            // Where both rows have the same version, row 1 got no products, so the sum of row 0
            // serves for both sides.
            FFTWorkspace& a1 = (v1 && v1 != v0) ? accumulator(1, due) : a0;
            a1.addInverseOutput(offset, old, count);
        }
    }
    if (!written) std::memset(y, 0, std::size_t(count) * sizeof(float));

    if (fading) {
        double w = crossfadeWeight;
        std::int32_t left = crossfadeLeft;
        std::int32_t i = 0;
        for (; i < count && left > 0; ++i) {
            // Blends from old to new along a straight line. With 4 samples left the weights are 0,
            // 0.25, 0.5 and 0.75, and w ends at 1. If the fade ends inside the chunk, the
            // remaining samples are already the new output. Weight and remainder are kept for the
            // next chunk.
            y[i] = float(double(old[i]) + (double(y[i]) - double(old[i])) * w);
            w += (1.0 - w) / double(left);
            --left;
        }
        crossfadeWeight = w;
        crossfadeLeft = left;
    }
}

void ConvolutionLevel::run(const float* x, const float* xd, float* y, std::int32_t frames) {
    const std::int32_t active = clampActive(plan);
    // Slots and sums are laid out for the old partition count, so a change restarts this level and
    // the ones nested in it.
    if (active != activePartitions) {
        activePartitions = active;
        reset();
    }
    // An outer level's own delay of 2 x hop is made up for by its partitions starting at kernel
    // sample 2 x hop, so it needs input delayed by the plan's latency. The innermost level brings
    // that latency itself and takes the direct input.
    const float* in = nested ? xd : x;
    std::int32_t done = 0;
    while (done < frames) {
        const std::int32_t chunk = std::min(frames - done, hop - position);
        if (activePartitions > 0) {
            FFTWorkspace& w = *inputs[filling];
            float* d = w.data();
            // The block is the previous hop followed by the current one. The previous samples come
            // from previousHop, since the other input buffer now holds a spectrum, and they must
            // be read before the line below overwrites them.
            std::memcpy(d + hop + position, in + done, std::size_t(chunk) * sizeof(float));
            if (warmUp == 0) std::memset(d + position, 0, std::size_t(chunk) * sizeof(float));
            else std::memcpy(d + position, previousHop.data() + position, std::size_t(chunk) * sizeof(float));
            std::memcpy(previousHop.data() + position, in + done, std::size_t(chunk) * sizeof(float));
            w.resetForward();
            // The job must be finished by the end of the hop, and chunks add up to exactly one hop
            // because they are cut at its boundary.
            if (warmUp > 0) job.advance(chunk);
        }
        produce(x + done, xd + done, y + done, chunk);
        position += chunk;
        done += chunk;
        if (position == hop) {
            filling = 1 - filling;
            // The slot just completed becomes the one to play, and the one just played is free to
            // be the furthest again.
            origin = (origin + 1) % slotCount;
            warmUp = std::min(warmUp + 1, 2);
            beginHop();
        }
    }
}

// ---- Convolver ------------------------------------------------------------------------------------

Convolver::Convolver(wave::Environment* environment, Kernel& kernel, ConvolutionPlan& plan)
    : Filter(environment), kernel(kernel), plan(plan) {}

Convolver::~Convolver() = default;

void Convolver::initialize() {
    // The engine reads the kernel's partition spectra by the plan's layout: another plan would read
    // past them. Such a convolver stays silent.
    if (&kernel.getPlan() != &plan) return;
    kernel.attach();
    top = std::make_unique<ConvolutionLevel>(environment, plan, kernel, 0, true);
    expectedPosition = 0;
    // Only outer levels read the delayed input, so a plan with one level, or with zero latency,
    // needs no delay line.
    if (plan.nested && plan.latency >= 1) {
        delayLine = std::make_unique<DelayLine>(environment, plan.latency);
        delayLine->setDelay(plan.latency);
        delayedInput.resize(environment->getBlockSize());
    }
    top->reset();
}

std::int32_t Convolver::getLatency() const { return plan.latency; }

bool Convolver::filter(const AlignedArray<float>* input, AlignedArray<float>* output, std::int32_t frames,
                       std::uint32_t) {
    frames = std::clamp(frames, 0, environment->getBlockSize());
    // Several convolvers may share the kernel; the block counter makes sure that its rebuild
    // advances once per block, whichever filters first.
    if (kernel.lastBlock != environment->getBlockCounter()) {
        kernel.lastBlock = environment->getBlockCounter();
        kernel.update(frames);
    }
    if (!top) {
        std::memset(output->data(), 0, std::size_t(frames) * sizeof(float));
        return false;
    }
    const float* x = input ? input->data() : environment->getZeroBuffer()->data();
    const std::uint64_t old = expectedPosition;
    const std::uint64_t position = environment->getPosition();
    expectedPosition = position + std::uint64_t(frames);
    // The same test as in Kernel::update, so kernel and convolver both start over on a jump.
    const bool restart = old == environment->getResetPosition() || old != position;
    const float* xd = x;
    if (delayLine) {
        // Input from before a jump must not reach the output through the delay either.
        if (restart) delayLine->restart();
        delayLine->write(x, frames);
        delayLine->read(delayedInput.data(), frames);
        xd = delayedInput.data();
    }
    // Must come after the kernel update above, so that the reset levels start with the version
    // that is active now.
    if (restart) top->reset();
    top->run(x, xd, output->data(), frames);
    return false;
}

} // namespace dsp
