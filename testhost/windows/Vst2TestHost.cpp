/*
 * Loads a VST 2.4 library, drives its effect record through the dispatcher and answers the
 * plug-in's calls back. The static audioMaster finds the host object through the record's resvd1
 * field, or through loadingHost while the entry point still runs, and passes the call to answer().
 * The usual order is load(), start(), process() or render(), then close(); once effect is null,
 * dispatch() and process() do nothing. Call counts are atomics and the two recorded lists share
 * automationLock, so callbacks may come from a thread other than the one reading them.
 */
#include "testhost/windows/Vst2TestHost.h"

#include <algorithm>
#include <cstring>

namespace {

// The host that is loading a plug-in: the plug-in calls back before its record is known.
std::atomic<Vst2TestHost*> loadingHost{nullptr};

// size counts the terminator and must be at least 1: with size 8, a text of 10 characters is cut
// to 7 plus the zero.
void copyOut(void* ptr, const std::string& text, size_t size) {
    if (!ptr) return;
    const size_t n = std::min(text.size(), size - 1);
    std::memcpy(ptr, text.data(), n);
    static_cast<char*>(ptr)[n] = 0;
}

} // namespace

Vst2TestHost::Vst2TestHost(Options options) : options(std::move(options)) {}

// The plug-in's code lives in the library, so the editor and the effect are closed before it is
// unloaded.
Vst2TestHost::~Vst2TestHost() {
    closeEditor();
    close();
    if (library) FreeLibrary(library);
}

bool Vst2TestHost::load(const std::wstring& path) {
    library = LoadLibraryW(path.c_str());
    if (!library) {
        error = "LoadLibraryW failed, error " + std::to_string(GetLastError());
        return false;
    }
    using Main = AEffect* (*)(audioMasterCallback);
    auto main = reinterpret_cast<Main>(reinterpret_cast<void*>(GetProcAddress(library, "VSTPluginMain")));
    if (!main) {
        error = "no VSTPluginMain export";
        return false;
    }
    // The entry point already calls audioMaster, before there is a record to carry the host
    // pointer. The slot is shared by the whole process, so loads must not overlap.
    loadingHost.store(this);
    effect = main(&Vst2TestHost::audioMaster);
    loadingHost.store(nullptr);
    if (!effect) {
        error = "VSTPluginMain gave no effect";
        return false;
    }
    // A record without the expected magic is dropped at once, so that no later call goes through
    // its function pointers.
    if (effect->magic != kEffectMagic) {
        error = "the effect record has a foreign magic";
        effect = nullptr;
        return false;
    }
    // From here on callbacks find their host through this field, as loadingHost is null again.
    effect->resvd1 = reinterpret_cast<VstIntPtr>(this);
    return true;
}

VstIntPtr VSTCALLBACK Vst2TestHost::audioMaster(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                               void* ptr, float opt) {
    Vst2TestHost* host = effect && effect->resvd1 ? reinterpret_cast<Vst2TestHost*>(effect->resvd1) : loadingHost.load();
    // With no host known, only the version question gets a real answer.
    if (!host) return opcode == audioMasterVersion ? 2400 : 0;
    return host->answer(opcode, index, value, ptr, opt);
}

VstIntPtr Vst2TestHost::answer(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    // Answered ahead of answerNothing, so even a silent host reports its version.
    if (opcode == audioMasterVersion) return options.version;
    if (options.answerNothing) return 0;
    switch (opcode) {
    case audioMasterAutomate: {
        std::lock_guard<std::mutex> guard(automationLock);
        automation.push_back({index, opt});
        return 1;
    }
    case audioMasterGetTime:
        timeQueries.fetch_add(1);
        // The plug-in gets a pointer to the host's own record, which holds the position at the
        // start of the current block.
        return options.timeInfo ? reinterpret_cast<VstIntPtr>(&time) : 0;
    case audioMasterIOChanged:
        // The delay is noted at the moment of the call, as the plug-in may change it again later.
        if (effect) delayAtIoChange.store(effect->initialDelay);
        ioChanged.fetch_add(1);
        return 1;
    case audioMasterUpdateDisplay:
        updateDisplays.fetch_add(1);
        return 1;
    case audioMasterWantMidi:
        wantMidi.fetch_add(1);
        return 1;
    case audioMasterGetVendorString:
        copyOut(ptr, options.vendor, kVstMaxVendorStrLen);
        return 1;
    case audioMasterGetProductString:
        copyOut(ptr, options.product, kVstMaxProductStrLen);
        return 1;
    case audioMasterGetVendorVersion:
        return options.vendorVersion;
    case audioMasterGetSampleRate:
        return VstIntPtr(sampleRate);
    case audioMasterBeginEdit:
        beginEdits.fetch_add(1);
        return 1;
    case audioMasterEndEdit:
        endEdits.fetch_add(1);
        return 1;
    case audioMasterVendorSpecific:
        vendorCalls.fetch_add(1);
        return 0;
    case audioMasterSizeWindow: {
        std::lock_guard<std::mutex> guard(automationLock);
        // index is the width and value the height. A request is recorded even when it is then
        // refused.
        sizeRequests.push_back({LONG(index), LONG(value)});
        if (options.sizeWindowAnswer && frame) frame->setClientSize(int(index), int(value));
        return options.sizeWindowAnswer ? 1 : 0;
    }
    case audioMasterCanDo:
        if (ptr && std::strcmp(static_cast<const char*>(ptr), "sizeWindow") == 0) return options.canSizeWindow;
        if (ptr && std::strcmp(static_cast<const char*>(ptr), "sendVstTimeInfo") == 0) {
            timeInfoCanDos.fetch_add(1);
            return options.canSendTimeInfo;
        }
        return ptr && (std::strcmp(static_cast<const char*>(ptr), "sendVstMidiEvent") == 0 ||
                       std::strcmp(static_cast<const char*>(ptr), "acceptIOChanges") == 0)
                   ? 1
                   : 0;
    default:
        (void)value;
        return 0;
    }
}

VstIntPtr Vst2TestHost::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    // Without an effect the answer is 0, which callers here take as a refusal or as nothing to
    // report.
    return effect ? effect->dispatcher(effect, opcode, index, value, ptr, opt) : 0;
}

void Vst2TestHost::start(float rate, int32_t blockSize) {
    sampleRate = rate;
    // The transport goes back to position zero on each start.
    time = VstTimeInfo{};
    time.sampleRate = rate;
    time.tempo = options.tempo;
    // The flags tell the plug-in which fields to read: the tempo and the quarter-note position are
    // marked valid.
    time.flags = kVstTransportPlaying | kVstTempoValid | kVstPpqPosValid;
    dispatch(effOpen);
    dispatch(effSetSampleRate, 0, 0, nullptr, rate);
    dispatch(effSetBlockSize, 0, blockSize);
    // Processing is switched on last, after the plug-in knows its sample rate and block size.
    dispatch(effMainsChanged, 0, 1);
    started = true;
}

void Vst2TestHost::stop() {
    if (started) dispatch(effMainsChanged, 0, 0);
    started = false;
}

void Vst2TestHost::close() {
    if (!effect) return;
    closeEditor();
    stop();
    dispatch(effClose);
    // A plug-in frees its record on effClose, so the pointer must not be used again; a second
    // close() returns early.
    effect = nullptr;
}

void Vst2TestHost::process(float** inputs, float** outputs, int32_t frames) {
    if (!effect) return;
    effect->processReplacing(effect, inputs, outputs, frames);
    // The transport moves after the call, so the plug-in sees the block's start while it
    // processes. The musical position is derived from the sample count and gathers no rounding:
    // 48000 samples at 48000 Hz and tempo 120 are 2 quarter notes.
    time.samplePos += frames;
    time.ppqPos = time.samplePos / sampleRate * options.tempo / 60.0;
}

void Vst2TestHost::render(const std::vector<std::vector<float>>& inputs, std::vector<std::vector<float>>& outputs,
                          int32_t blockSize) {
    // The first input sets the length, so the others must be at least as long. blockSize must be 1
    // or more for the loop to advance.
    const size_t frames = inputs.empty() ? 0 : inputs[0].size();
    outputs.assign(size_t(numOutputs()), std::vector<float>(frames, 0.0f));
    std::vector<float*> in(std::max<size_t>(size_t(numInputs()), 1), nullptr);
    std::vector<float*> out(std::max<size_t>(size_t(numOutputs()), 1), nullptr);
    std::vector<float> silence(size_t(std::max(blockSize, 1)), 0.0f);
    for (size_t done = 0; done < frames;) {
        // The last block may be shorter: 1000 frames in blocks of 512 run as 512 and 488.
        const int32_t n = int32_t(std::min<size_t>(size_t(blockSize), frames - done));
        for (size_t c = 0; c < size_t(numInputs()); ++c)
            in[c] = c < inputs.size() ? const_cast<float*>(inputs[c].data()) + done : silence.data();
        for (size_t c = 0; c < size_t(numOutputs()); ++c) out[c] = outputs[c].data() + done;
        process(in.data(), out.data(), n);
        done += size_t(n);
    }
}

void Vst2TestHost::setParameter(int32_t index, float value) {
    if (effect) effect->setParameter(effect, index, value);
}

float Vst2TestHost::getParameter(int32_t index) { return effect ? effect->getParameter(effect, index) : 0.0f; }

std::string Vst2TestHost::getText(VstInt32 opcode, VstInt32 index) {
    char text[512] = {};
    dispatch(opcode, index, 0, text);
    // The last byte is forced to zero in case the plug-in filled the whole buffer; no answer
    // leaves an empty text.
    text[sizeof(text) - 1] = 0;
    return text;
}

std::string Vst2TestHost::getParameterName(int32_t index) { return getText(effGetParamName, index); }
std::string Vst2TestHost::getParameterDisplay(int32_t index) { return getText(effGetParamDisplay, index); }

void Vst2TestHost::sendMidi(uint8_t status, uint8_t data1, uint8_t data2, int32_t deltaFrames) {
    VstMidiEvent e{};
    e.type = kVstMidiType;
    e.byteSize = sizeof(e);
    e.deltaFrames = deltaFrames;
    e.midiData[0] = char(status);
    e.midiData[1] = char(data1);
    e.midiData[2] = char(data2);
    VstEvents events{};
    events.numEvents = 1;
    // The event lives on this stack frame, so the plug-in has to copy it during the dispatch.
    events.events[0] = reinterpret_cast<VstEvent*>(&e);
    dispatch(effProcessEvents, 0, 0, &events);
}

void Vst2TestHost::pumpMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

std::vector<Vst2TestHost::Automation> Vst2TestHost::takeAutomation() {
    std::lock_guard<std::mutex> guard(automationLock);
    std::vector<Automation> out;
    // Swapping under the lock hands each recorded change out once and holds the plug-in up only
    // briefly.
    out.swap(automation);
    return out;
}

ERect Vst2TestHost::getEditorRect() {
    // The plug-in points this at a rectangle of its own, which is returned as a copy.
    ERect* rect = nullptr;
    if (!dispatch(effEditGetRect, 0, 0, &rect) || !rect) return ERect{};
    return *rect;
}

bool Vst2TestHost::openEditor() {
    if (!effect || !(effect->flags & effFlagsHasEditor)) return false;
    // A frame exists exactly while the editor is open, so a second call changes nothing.
    if (frame) return true;
    const ERect r = getEditorRect();
    // An empty rectangle still gives a 1 x 1 window. The frame is stored before effEditOpen, so a
    // size request made while opening can already resize it.
    frame = std::make_unique<EditorFrame>(std::max(r.right - r.left, 1), std::max(r.bottom - r.top, 1));
    if (!frame->getWindow() || !dispatch(effEditOpen, 0, 0, frame->getWindow())) {
        frame.reset();
        return false;
    }
    return true;
}

void Vst2TestHost::idleEditor() {
    dispatch(effEditIdle);
    pumpWindowMessages(0);
}

void Vst2TestHost::closeEditor() {
    if (!frame) return;
    // The plug-in takes its window down while the parent window still exists.
    dispatch(effEditClose);
    frame.reset();
}

std::vector<SIZE> Vst2TestHost::takeSizeRequests() {
    std::lock_guard<std::mutex> guard(automationLock);
    std::vector<SIZE> out;
    out.swap(sizeRequests);
    return out;
}
