// A small product processor for the processor-base tests: per channel, the host input runs through
// an optional delay (the product's latency), a gain bound to the "Gain" parameter and a probe that
// records every piece it renders. Also a recording host adapter and host-buffer helpers.
#pragma once
#include "dsp/wave/DelayFilter.h"
#include "dsp/wave/VolumeFilter.h"
#include "framework/GenericPluginProcessor.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#if defined(__SSE__) || defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>
#define HARNESS_HAVE_MXCSR 1
#endif

// Passes its input on and records each pull: the frame count and the environment's position.
// With smoothing on it runs a double-precision one-pole low pass, state that a NaN would poison.
class Probe : public dsp::wave::Filter {
public:
    explicit Probe(dsp::wave::Environment* environment) : Filter(environment) {}

    bool filter(const dsp::AlignedArray<float>* input, dsp::AlignedArray<float>* output, std::int32_t frames,
                std::uint32_t) override {
        pieces.push_back(frames);
        positions.push_back(environment->getPosition());
        const float* in = input ? input->data() : environment->getZeroBuffer()->data();
        float* out = output->data();
        for (std::int32_t i = 0; i < frames; ++i) {
            if (smoothing) {
                state += 0.5 * (double(in[i]) - state);
                out[i] = float(state);
            } else {
                out[i] = in[i];
            }
        }
        return false;
    }
    void sampleRateChanged() override { state = 0.0; }
    // Clears the state whenever time restarts, as the product's filters do.
    void clearOnRestart() { listenToRate(); }

    std::vector<std::int32_t> pieces;
    std::vector<std::uint64_t> positions;
    bool smoothing = false;
    double state = 0.0;
};

class RecordingAdapter : public framework::GenericPluginProcessor::ProcessorAdapter {
public:
    struct Program {
        std::int32_t bank, program;
    };
    void programChange(std::int32_t bank, std::int32_t program) override { programs.push_back({bank, program}); }
    void processorNotification(std::int32_t value) override { notifications.push_back(value); }
    void reportParameterChange(std::int32_t index) override { reported.push_back(index); }

    std::vector<Program> programs;
    std::vector<std::int32_t> notifications;
    std::vector<std::int32_t> reported;
};

class TestProcessor : public framework::GenericPluginProcessor {
public:
    struct Note {
        bool on;
        std::int32_t note;
        float velocity;
        std::uint64_t position;
    };

    class TestChannel : public Channel {
    public:
        TestChannel(TestProcessor* processor, std::int32_t delay)
            : Channel(processor), volume(processor->getEnvironment()), probe(processor->getEnvironment()) {
            dsp::wave::Producer* head = getMainInput();
            if (delay > 0) {
                delayNode = std::make_unique<dsp::wave::DelayFilter>(processor->getEnvironment(), delay);
                delayNode->setExtraSamples(delay);
                delayNode->sampleRateChanged();
                delayNode->setInput(head);
                head = delayNode.get();
            }
            volume.setInput(head);
            probe.setInput(&volume);
            setOutput(&probe);
        }
        void parameterChanged(std::int32_t index) override { seen.push_back(index); }

        std::unique_ptr<dsp::wave::DelayFilter> delayNode;
        dsp::VolumeFilter volume;
        Probe probe;
        std::vector<std::int32_t> seen;
    };

    // delay: samples by which each channel's graph delays the input (also the reported latency).
    explicit TestProcessor(std::int32_t channelCount = 2, std::int32_t delay = 0) : framework::GenericPluginProcessor(channelCount) {
        setBypassParameter(&bypassParameter);
        setMidiStateParameter(&receiveMidi);
        initialize();
        for (std::int32_t c = 0; c < channelCount; ++c) {
            auto* ch = new TestChannel(this, delay);
            ch->volume.gain.ramp.setLimits(-1.0f, 1.0f);
            gain.addTarget(&ch->volume.gain.ramp);
            testChannels.push_back(ch);
        }
        setLatency(std::uint32_t(delay));
        applyAllParameters();
        // Drop what the constructor queued (set-up values are already applied).
        applyQueuedParameterChanges();
        applied.clear();
        for (TestChannel* ch : testChannels) ch->seen.clear();
    }
    ~TestProcessor() override {
        for (TestChannel* ch : testChannels) delete ch;
        deinitialize();
    }

    std::int32_t getTailSize() override { return tail; }
    void noteOn(std::uint8_t note, float velocity) override {
        notes.push_back({true, note, velocity, getEnvironment()->getPosition()});
    }
    void noteOff(std::uint8_t note, float velocity) override {
        notes.push_back({false, note, velocity, getEnvironment()->getPosition()});
    }
    void applyParameterChange(std::int32_t index) override {
        applied.push_back(index);
        framework::GenericPluginProcessor::applyParameterChange(index);
    }
    void rebuildProcessing() override { ++rebuilds; }
    void setBeatPosition(float tempo, float beat) override {
        lastTempo = tempo;
        lastBeat = beat;
    }

    Probe& probe(std::int32_t c) { return testChannels[std::size_t(c)]->probe; }

    framework::FloatParamPluginParameter gain{this, "Gain", {.minimum = -1.0f, .maximum = 1.0f, .defaultValue = 1.0f}};
    framework::FloatPluginParameter bypassParameter{this, "Bypass", {.minimum = 0.0f, .maximum = 1.0f, .defaultValue = 0.0f}};
    framework::FloatPluginParameter receiveMidi{this, "Receive Midi", {.minimum = 0.0f, .maximum = 1.0f, .defaultValue = 0.0f}};
    framework::FloatPluginParameter other{this, "Other", {.minimum = 0.0f, .maximum = 10.0f, .defaultValue = 0.0f}};
    std::vector<TestChannel*> testChannels;
    std::vector<Note> notes;
    std::vector<std::int32_t> applied;
    std::int32_t tail = -1;
    std::int32_t rebuilds = 0;
    float lastTempo = 0.0f;
    float lastBeat = 0.0f;
};

// Host buffers for a stereo (or mono) block, with a side chain after the main inputs.
struct HostBlock {
    HostBlock(std::int32_t channels, std::int32_t frames, std::int32_t inputs = -1)
        : in(std::size_t(inputs < 0 ? channels : inputs), std::vector<float>(std::size_t(frames), 0.0f)),
          out(std::size_t(channels), std::vector<float>(std::size_t(frames), -7.0f)) {
        for (auto& v : in) inPointers.push_back(v.data());
        for (auto& v : out) outPointers.push_back(v.data());
    }
    void run(framework::GenericPluginProcessor& p, std::uint32_t* flags = nullptr) {
        p.process(inPointers.data(), std::int32_t(inPointers.size()), outPointers.data(),
                  std::int32_t(outPointers.size()), std::int32_t(out.empty() ? in[0].size() : out[0].size()), flags);
    }
    std::vector<std::vector<float>> in;
    std::vector<std::vector<float>> out;
    std::vector<const float*> inPointers;
    std::vector<float*> outPointers;
};

// Restores the floating-point control word that the processor leaves set.
class ControlWordGuard {
public:
#ifdef HARNESS_HAVE_MXCSR
    ControlWordGuard() : saved(_mm_getcsr()) {}
    ~ControlWordGuard() { _mm_setcsr(saved); }

private:
    unsigned saved;
#endif
};

// A test signal: x[n] = sin(n * 0.01) + 0.25 (never silent for long).
inline float testSignal(std::int64_t n) { return float(std::sin(double(n) * 0.01) + 0.25); }
