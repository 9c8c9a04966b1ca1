// A VST 2.4 host for tests and demos: loads a plug-in library by path, answers the plug-in's
// calls with its own audioMaster (version 2400, vendor and product texts, time information with
// tempo and position) and records what the plug-in tells it (automation, I/O changes, display
// updates). It can pose as another host by its vendor and product texts.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "hosts/vst2/sdk/AEffectX.h"
#include "testhost/windows/EditorFrame.h"

class Vst2TestHost {
public:
    struct Options {
        std::string vendor = "Orvella";
        std::string product = "Vst2TestHost";
        int32_t vendorVersion = 1000;
        VstIntPtr version = 2400;  // answer to audioMasterVersion
        double tempo = 120.0;
        bool timeInfo = true;      // answer audioMasterGetTime
        bool answerNothing = false; // every call but the version answers 0
        VstIntPtr canSizeWindow = 1;  // answer to canDo "sizeWindow": 1 yes, 0 unknown, -1 no
        bool sizeWindowAnswer = true; // answer to audioMasterSizeWindow (true resizes the frame)
        VstIntPtr canSendTimeInfo = 1;  // answer to canDo "sendVstTimeInfo"
    };

    struct Automation {
        int32_t index;
        float value;
    };

    explicit Vst2TestHost(Options options);
    Vst2TestHost() : Vst2TestHost(Options()) {}
    ~Vst2TestHost();
    Vst2TestHost(const Vst2TestHost&) = delete;
    Vst2TestHost& operator=(const Vst2TestHost&) = delete;

    // Loads the library and calls VSTPluginMain; false with a reason in getError().
    bool load(const std::wstring& path);
    const std::string& getError() const { return error; }
    AEffect* getEffect() const { return effect; }

    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f);

    // effOpen, sample rate, block size, effMainsChanged on.
    void start(float sampleRate, int32_t blockSize);
    // effMainsChanged off.
    void stop();
    // effClose; the library stays loaded until the host goes.
    void close();

    // processReplacing over one block; advances the transport.
    void process(float** inputs, float** outputs, int32_t frames);
    // The whole signal (one vector per input) in blocks of the given size; the outputs are sized.
    void render(const std::vector<std::vector<float>>& inputs, std::vector<std::vector<float>>& outputs,
                int32_t blockSize);

    void setParameter(int32_t index, float value);
    float getParameter(int32_t index);
    std::string getParameterName(int32_t index);
    std::string getParameterDisplay(int32_t index);
    std::string getText(VstInt32 opcode, VstInt32 index = 0);
    // Sends one MIDI message at a frame offset.
    void sendMidi(uint8_t status, uint8_t data1, uint8_t data2, int32_t deltaFrames = 0);
    // Handles posted window messages of this thread (the plug-in's event queue).
    static void pumpMessages();

    int32_t numInputs() const { return effect ? effect->numInputs : 0; }
    int32_t numOutputs() const { return effect ? effect->numOutputs : 0; }
    int32_t numParams() const { return effect ? effect->numParams : 0; }

    // The editor in the host's own top-level window, sized by effEditGetRect; false when the
    // plug-in has no editor or refuses to open.
    bool openEditor();
    // effEditIdle and the window messages.
    void idleEditor();
    // effEditClose; the frame goes.
    void closeEditor();
    EditorFrame* getEditorFrame() const { return frame.get(); }
    // effEditGetRect's rectangle (zero when there is none).
    ERect getEditorRect();

    // What the plug-in called.
    std::vector<Automation> takeAutomation();
    int32_t ioChangedCount() const { return ioChanged.load(); }
    int32_t updateDisplayCount() const { return updateDisplays.load(); }
    int32_t wantMidiCount() const { return wantMidi.load(); }
    int32_t initialDelayAtIoChange() const { return delayAtIoChange.load(); }
    double samplePosition() const { return time.samplePos; }
    int32_t beginEditCount() const { return beginEdits.load(); }
    int32_t endEditCount() const { return endEdits.load(); }
    int32_t vendorSpecificCount() const { return vendorCalls.load(); }
    int32_t timeQueryCount() const { return timeQueries.load(); }
    // How often the plug-in asked canDo "sendVstTimeInfo".
    int32_t timeInfoCanDoCount() const { return timeInfoCanDos.load(); }
    // The sizes the plug-in asked for through audioMasterSizeWindow.
    std::vector<SIZE> takeSizeRequests();

    Options options;

private:
    static VstIntPtr VSTCALLBACK audioMaster(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                            void* ptr, float opt);
    VstIntPtr answer(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

    HMODULE library = nullptr;
    AEffect* effect = nullptr;
    std::string error;
    VstTimeInfo time{};
    float sampleRate = 44100.0f;
    std::mutex automationLock;
    std::vector<Automation> automation;
    std::atomic<int32_t> ioChanged{0};
    std::atomic<int32_t> updateDisplays{0};
    std::atomic<int32_t> wantMidi{0};
    std::atomic<int32_t> delayAtIoChange{-1};
    bool started = false;
    std::atomic<int32_t> beginEdits{0};
    std::atomic<int32_t> endEdits{0};
    std::atomic<int32_t> vendorCalls{0};
    std::atomic<int32_t> timeQueries{0};
    std::atomic<int32_t> timeInfoCanDos{0};
    std::vector<SIZE> sizeRequests;
    std::unique_ptr<EditorFrame> frame;
};
