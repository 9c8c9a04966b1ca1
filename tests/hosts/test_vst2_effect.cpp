// The VST 2.4 layer driven the way a host drives it: through the effect
// record's entry points, with a fake host callback that records every call.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hosts/vst2/sdk/AudioEffectX.h"

namespace {

// NaN compares false with everything, so a check written as "refuse if below the minimum or above
// the maximum" lets it through. The tests send it as a sample rate, a parameter value and a key
// modifier to pin down that case.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// 124 characters: the 62 letters and digits twice over. The cut texts are compared with prefixes
// of this one, so it has to stay at least as long as the largest documented buffer less its
// terminator.
constexpr char kLongText[] =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRST"
    "UVWXYZ0123456789";

// ---- Fake host

struct HostCall {
    VstInt32 opcode;
    VstInt32 index;
    VstIntPtr value;
    void* ptr;
    float opt;
};

// Stands in for the host side of the callback. A test sets the answer fields, lets the effect call
// out, then reads the recorded calls. Opcodes without a case in answer() are still recorded but
// get 0.
struct FakeHost {
    std::vector<HostCall> calls;
    VstTimeInfo time{};
    bool hasTime = true;
    VstIntPtr canDoAnswer = 0;
    VstIntPtr sizeWindowAnswer = 1;
    VstIntPtr sampleRateAnswer = 0;
    // Answers both the vendor and the product string opcodes, so one field serves the tests of
    // either text.
    std::string vendor = "Host Vendor";

    VstIntPtr answer(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
    {
        // Recorded before the switch, so a call shows up whatever its answer. Only the pointer in
        // ptr is kept, not what it points to: a test may look through it later only if the target
        // outlives the call, as a string literal does.
        calls.push_back({opcode, index, value, ptr, opt});
        switch (opcode) {
        case audioMasterVersion:
            return 2400;
        case audioMasterGetTime:
            // Hands out the address of the member itself, so a test can check by pointer
            // comparison that the effect passes on the host's own record.
            return hasTime ? reinterpret_cast<VstIntPtr>(&time) : 0;
        case audioMasterGetVendorString:
        case audioMasterGetProductString:
            // Writes more than the documented 64 bytes, as careless hosts do.
            std::strcpy(static_cast<char*>(ptr), vendor.c_str());
            return 1;
        case audioMasterGetVendorVersion:
            return 7100;
        case audioMasterCanDo:
            return canDoAnswer;
        case audioMasterSizeWindow:
            return sizeWindowAnswer;
        case audioMasterGetSampleRate:
            return sampleRateAnswer;
        default:
            return 0;
        }
    }

    int count(VstInt32 opcode) const
    {
        int n = 0;
        for (const HostCall& c : calls)
            n += c.opcode == opcode;
        return n;
    }
};

// The callback signature has no slot for user data, so the fake host is found through this global.
// While it is null, each callback answers 0.
FakeHost* currentHost = nullptr;

VstIntPtr VSTCALLBACK hostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                   float opt)
{
    (void)effect;
    return currentHost ? currentHost->answer(opcode, index, value, ptr, opt) : 0;
}

// ---- Test effect: records which virtual was reached and with what

struct Log {
    // Kept outside the effect because effClose destroys the effect. A test can still read the
    // calls and the destroyed flag afterwards, provided the Log was created first and lives
    // longer.
    std::vector<std::string> calls;
    bool destroyed = false;
    // Gives an empty string when nothing was recorded, so it can be used in comparisons and
    // failure messages without checking first.
    std::string last() const { return calls.empty() ? std::string() : calls.back(); }
    bool has(const std::string& s) const
    {
        for (const std::string& c : calls)
            if (c == s)
                return true;
        return false;
    }
};

struct TestEditor : AEffEditor {
    // The four numbers fill top, left, bottom and right in that order, which is why the editor
    // test expects bottom 300 and right 400.
    TestEditor(AudioEffect* effect, Log& log) : AEffEditor(effect), log(log) { rect = {0, 0, 300, 400}; }
    // The destructor logs itself, which makes the moment of deletion visible among the other
    // calls. That is how the tests show that the effect owns its editor and when it lets go of it.
    ~TestEditor() override { log.calls.push_back("~editor"); }
    bool getRect(ERect** r) override
    {
        *r = &rect;
        return true;
    }
    bool open(void* ptr) override
    {
        log.calls.push_back("editor open");
        // The base call has to stay: the editor test reads the stored window and isOpen()
        // afterwards, and this override itself stores neither. The same goes for close().
        return AEffEditor::open(ptr);
    }
    void close() override
    {
        log.calls.push_back("editor close");
        AEffEditor::close();
    }
    void idle() override { log.calls.push_back("editor idle"); }
    bool onKeyDown(VstKeyCode& k) override
    {
        // Copies the key, because the reference is only known to be good during this call while
        // the test inspects the fields later.
        key = k;
        return true;
    }
    bool setKnobMode(VstInt32 mode) override
    {
        knobMode = mode;
        return true;
    }
    void* window() const { return systemWindow; }
    ERect rect;
    VstKeyCode key{};
    VstInt32 knobMode = -1;
    Log& log;
};

struct TestEffect : AudioEffectX {
    // Both the parameter count announced to the host and the length of values, so valid indices
    // are 0 to 3. The range tests use kParams itself as the first index that must be refused.
    static constexpr VstInt32 kParams = 4;

    // Announces two programs, so 0 and 1 are the valid program numbers. Passing nullptr as master
    // gives an effect without a host.
    explicit TestEffect(Log& log, audioMasterCallback master = hostCallback)
        : AudioEffectX(master, 2, kParams), log(log)
    {
        setNumInputs(2);
        setNumOutputs(2);
        setUniqueID(CCONST('T', 'e', 's', 't'));
        // Sets the flag that the record test expects to be the sole one on a fresh effect. Another
        // capability announced in this constructor would break that exact comparison.
        canProcessReplacing();
    }
    // Sets a flag instead of adding to calls, so the close test can compare the call list exactly
    // and check destruction separately.
    ~TestEffect() override { log.destroyed = true; }

    void open() override { log.calls.push_back("open"); }
    void close() override { log.calls.push_back("close"); }
    void suspend() override { log.calls.push_back("suspend"); }
    void resume() override { log.calls.push_back("resume"); }
    void setSampleRate(float rate) override
    {
        // Converting NaN or infinity to int is undefined, so this line depends on such rates being
        // refused before the virtual is reached.
        log.calls.push_back("setSampleRate " + std::to_string(static_cast<int>(rate)));
        // Without the base call getSampleRate() would keep its old value. The block size and
        // program setters forward for the same reason, while open, close, suspend and resume are
        // logged and go no further.
        AudioEffectX::setSampleRate(rate);
    }
    void setBlockSize(VstInt32 size) override
    {
        log.calls.push_back("setBlockSize " + std::to_string(size));
        AudioEffectX::setBlockSize(size);
    }
    void setProgram(VstInt32 p) override
    {
        log.calls.push_back("setProgram " + std::to_string(p));
        AudioEffectX::setProgram(p);
    }
    // Reads up to a terminator and accepts no null, so the caller must already have bounded and
    // terminated the host's text. It is not logged; tests look at programName instead.
    void setProgramName(const char* name) override { programName = name; }
    // Writes up to kTextScratchSize - 1 characters plus the terminator, however small the host's
    // buffer is. The cut to the host's size therefore has to happen in the layer between this
    // override and the host.
    void getProgramName(char* name) override { vst_strncpy(name, text.c_str(), kTextScratchSize - 1); }
    bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* name) override
    {
        // The category comes first here although the dispatcher gets it in value and the program
        // in index. Dispatching index 1 with value -1 is thus logged as "-1 1".
        log.calls.push_back("getProgramNameIndexed " + std::to_string(category) + " " + std::to_string(index));
        vst_strncpy(name, text.c_str(), kTextScratchSize - 1);
        return true;
    }

    void setParameter(VstInt32 index, float value) override
    {
        log.calls.push_back("setParameter " + std::to_string(index));
        // No bounds check: an index outside 0 to 3 would write beyond the array. The tests rely on
        // the record's entry points to stop such indices, and getParameter() below relies on the
        // same.
        values[index] = value;
    }
    float getParameter(VstInt32 index) override { return values[index]; }
    void getParameterName(VstInt32 index, char* t) override { fillText("getParameterName", index, t); }
    void getParameterDisplay(VstInt32 index, char* t) override { fillText("getParameterDisplay", index, t); }
    void getParameterLabel(VstInt32 index, char* t) override { fillText("getParameterLabel", index, t); }
    // Index 2 is the one refusal, so the routing test can see both answers from the same opcode.
    bool canParameterBeAutomated(VstInt32 index) override { return index != 2; }
    bool string2parameter(VstInt32 index, const char* t) override
    {
        // A null text is an accepted input here and is logged as "(null)"; building a std::string
        // from a null pointer would be undefined. The answer for it is false.
        log.calls.push_back("string2parameter " + std::to_string(index) + " " + (t ? t : "(null)"));
        return t != nullptr;
    }

    bool getEffectName(char* t) override { return copyText(t); }
    bool getVendorString(char* t) override { return copyText(t); }
    bool getProductString(char* t) override { return copyText(t); }
    VstInt32 getVendorVersion() override { return 2010; }
    // strcmp must not be given null, so the dispatcher has to answer a null question itself. The
    // null pointer test expects -1 for it.
    VstInt32 canDo(const char* t) override { return std::strcmp(t, "receiveVstMidiEvent") == 0 ? 1 : -1; }
    VstIntPtr vendorSpecific(VstInt32 a, VstIntPtr b, void* p, float f) override
    {
        // Reuses HostCall as storage: the first argument lands in opcode and index is filled with
        // 0. The odd result 77 shows that the return value travels back unchanged.
        vendorArgs = {a, 0, b, p, f};
        return 77;
    }
    VstPlugCategory getPlugCategory() override { return kPlugCategRoomFx; }
    bool setBypass(bool on) override
    {
        log.calls.push_back(on ? "bypass on" : "bypass off");
        return true;
    }
    VstInt32 startProcess() override
    {
        log.calls.push_back("startProcess");
        return 0;
    }
    VstInt32 stopProcess() override
    {
        log.calls.push_back("stopProcess");
        return 0;
    }
    bool beginSetProgram() override
    {
        log.calls.push_back("beginSetProgram");
        return false;
    }
    bool endSetProgram() override
    {
        log.calls.push_back("endSetProgram");
        return false;
    }

    bool getInputProperties(VstInt32 index, VstPinProperties* p) override
    {
        log.calls.push_back("getInputProperties " + std::to_string(index));
        // Leaves no terminator anywhere in the label, so a terminated result seen by the test must
        // come from the layer. The parameter properties below do the same with categoryLabel.
        std::memset(p->label, 'x', sizeof(p->label));  // unterminated on purpose
        p->flags = kVstPinIsActive | kVstPinIsStereo;
        p->arrangementType = kSpeakerArrStereo;
        return true;
    }
    bool getOutputProperties(VstInt32 index, VstPinProperties* p) override
    {
        log.calls.push_back("getOutputProperties " + std::to_string(index));
        vst_strncpy(p->label, "Stereo Out", kVstMaxLabelLen - 1);
        p->flags = kVstPinIsActive;
        return true;
    }
    bool getParameterProperties(VstInt32 index, VstParameterProperties* p) override
    {
        log.calls.push_back("getParameterProperties " + std::to_string(index));
        std::memset(p->categoryLabel, 'c', sizeof(p->categoryLabel));
        p->flags = kVstParameterIsSwitch;
        return true;
    }

    VstInt32 processEvents(VstEvents* events) override
    {
        // Keeps just the latest list. getMidiEvent() returns null for empty and non-MIDI entries,
        // so those are skipped while the order of the rest is kept.
        midi.clear();
        for (VstInt32 i = 0; i < events->numEvents; ++i)
            if (const VstMidiEvent* m = getMidiEvent(events, i))
                midi.push_back({m->deltaFrames, static_cast<unsigned char>(m->midiData[0]),
                                static_cast<unsigned char>(m->midiData[1]), static_cast<unsigned char>(m->midiData[2])});
        return 1;
    }

    void processReplacing(float** in, float** out, VstInt32 frames) override
    {
        // One entry per call, so pieces shows how the layer split the host's block. An empty list
        // means the virtual was not reached.
        pieces.push_back(frames);
        // Doubling makes processed output differ from a plain copy of the input, except where the
        // input is zero.
        for (VstInt32 c = 0; c < 2; ++c)
            for (VstInt32 i = 0; i < frames; ++i)
                out[c][i] = 2.0f * in[c][i];
    }
    void process(float** in, float** out, VstInt32 frames) override
    {
        // Shares pieces with processReplacing(), so a test that uses both clears the list in
        // between. The samples are added to the output instead of replacing it.
        pieces.push_back(frames);
        for (VstInt32 c = 0; c < 2; ++c)
            for (VstInt32 i = 0; i < frames; ++i)
                out[c][i] += in[c][i];
    }

    void fillText(const char* what, VstInt32 index, char* t)
    {
        log.calls.push_back(std::string(what) + " " + std::to_string(index));
        copyText(t);
    }
    bool copyText(char* t)
    {
        vst_strncpy(t, text.c_str(), kTextScratchSize - 1);
        return true;
    }

    // Makes the record available to the tests, which then work through its function pointers as a
    // host would.
    AEffect* record() { return getAeffect(); }
    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f)
    {
        // Goes through the record's pointer and not straight to a method, so the entry point's own
        // checks and conversions are part of each test. With effClose the effect is deleted during
        // this call and must not be touched afterwards.
        return record()->dispatcher(record(), opcode, index, value, ptr, opt);
    }

    struct Midi {
        VstInt32 delta;
        // Unsigned, because a status byte such as 0x90 is negative where char is signed and would
        // not compare equal to 0x90.
        unsigned char b0, b1, b2;
    };
    Log& log;
    std::string text = "Short";
    std::string programName;
    float values[kParams] = {};
    HostCall vendorArgs{};
    std::vector<Midi> midi;
    std::vector<VstInt32> pieces;
};

class Vst2EffectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before the effect is built, so that a host call made during construction would
        // already find the fake host.
        currentHost = &host;
        effect = new TestEffect(log);
    }
    void TearDown() override
    {
        // A test that sent effClose leaves effect pointing at a deleted object. The flag in the
        // log, which outlives the effect, is what prevents a second close here.
        if (effect && !log.destroyed)
            effect->dispatch(effClose);
        // Cleared after the close, so calls the effect makes while shutting down still get an
        // answer and no pointer to a finished fixture stays behind.
        currentHost = nullptr;
    }

    FakeHost host;
    Log log;
    TestEffect* effect = nullptr;
};

// A host buffer with a guard zone behind the size the host declares.
struct GuardedBuffer {
    static constexpr char kGuard = 0x5a;
    // The whole buffer, not just the zone behind it, starts out as guard bytes. A size of 64 gives
    // 96 bytes, of which the last 32 must stay unchanged. A text written without a terminator runs
    // on into the filler and then fails the text comparison.
    explicit GuardedBuffer(size_t size) : size(size), bytes(size + 32, kGuard) {}
    char* data() { return bytes.data(); }
    bool guardIntact() const
    {
        for (size_t i = size; i < bytes.size(); ++i)
            if (bytes[i] != kGuard)
                return false;
        return true;
    }
    // Bounded by the full length including the guard zone, so a missing terminator gives a string
    // that is too long instead of a read beyond the vector.
    std::string text() const { return std::string(bytes.data(), strnlen(bytes.data(), bytes.size())); }
    size_t size;
    std::vector<char> bytes;
};

// ---- Record

TEST_F(Vst2EffectTest, RecordCarriesTheEffectAndItsAnnouncedValues)
{
    AEffect* e = effect->record();
    EXPECT_EQ(e->magic, kEffectMagic);
    EXPECT_EQ(e->object, effect);
    EXPECT_EQ(AudioEffect::fromAEffect(e), effect);
    EXPECT_NE(e->dispatcher, nullptr);
    EXPECT_NE(e->process, nullptr);
    EXPECT_NE(e->processReplacing, nullptr);
    EXPECT_NE(e->processDoubleReplacing, nullptr);
    EXPECT_NE(e->setParameter, nullptr);
    EXPECT_NE(e->getParameter, nullptr);
    EXPECT_EQ(e->numPrograms, 2);
    EXPECT_EQ(e->numParams, TestEffect::kParams);
    EXPECT_EQ(e->numInputs, 2);
    EXPECT_EQ(e->numOutputs, 2);
    EXPECT_EQ(e->uniqueID, CCONST('T', 'e', 's', 't'));
    EXPECT_EQ(e->version, 1);
    EXPECT_EQ(e->flags, effFlagsCanReplacing);

    effect->isSynth();
    effect->setInitialDelay(1088);
    // For checking the record only: values still holds 4 entries, so no parameter may be accessed
    // by a higher index until the count is put back below.
    effect->setNumParams(190);
    effect->setEditor(new TestEditor(effect, log));
    EXPECT_EQ(e->flags, effFlagsCanReplacing | effFlagsIsSynth | effFlagsHasEditor);
    EXPECT_EQ(e->initialDelay, 1088);
    EXPECT_EQ(e->numParams, 190);
    // Replacing the editor with null deletes the old one at once and clears its flag, as the next
    // two checks show.
    effect->setEditor(nullptr);
    EXPECT_TRUE(log.has("~editor"));
    EXPECT_EQ(e->flags & effFlagsHasEditor, 0);
    effect->setNumParams(TestEffect::kParams);

    EXPECT_EQ(AudioEffect::fromAEffect(nullptr), nullptr);
    // Points at a real effect but carries a different magic, so the refusal has to come from the
    // magic alone and the object pointer must not be followed.
    AEffect foreign{};
    foreign.magic = CCONST('A', 'B', 'C', 'D');
    foreign.object = effect;
    EXPECT_EQ(AudioEffect::fromAEffect(&foreign), nullptr);
    EXPECT_EQ(e->dispatcher(nullptr, effGetVstVersion, 0, 0, nullptr, 0.0f), 0);
    EXPECT_EQ(e->dispatcher(&foreign, effGetVstVersion, 0, 0, nullptr, 0.0f), 0);
}

// ---- Dispatcher routing

TEST_F(Vst2EffectTest, DispatcherReachesEachVirtualWithItsArguments)
{
    struct Case {
        VstInt32 opcode;
        VstInt32 index;
        VstIntPtr value;
        float opt;
        const char* call;  // last recorded call, or "" for none
        VstIntPtr result;
    };
    // The order matters, because the rows share one effect and one log. A query that logs nothing
    // expects the last call of an earlier row: effGetProgram still sees "setProgram 1", and its
    // result 1 is the program that row selected. The final row logs two calls and ends on the
    // sample rate, so the block size is checked separately after the loop.
    const Case cases[] = {
        {effOpen, 0, 0, 0.0f, "open", 0},
        {effMainsChanged, 0, 1, 0.0f, "resume", 0},
        {effMainsChanged, 0, 0, 0.0f, "suspend", 0},
        {effSetSampleRate, 0, 0, 48000.0f, "setSampleRate 48000", 1},
        {effSetBlockSize, 0, 512, 0.0f, "setBlockSize 512", 1},
        {effSetProgram, 0, 1, 0.0f, "setProgram 1", 0},
        {effGetProgram, 0, 0, 0.0f, "setProgram 1", 1},
        {effSetBypass, 0, 1, 0.0f, "bypass on", 1},
        {effSetBypass, 0, 0, 0.0f, "bypass off", 1},
        {effStartProcess, 0, 0, 0.0f, "startProcess", 0},
        {effStopProcess, 0, 0, 0.0f, "stopProcess", 0},
        {effBeginSetProgram, 0, 0, 0.0f, "beginSetProgram", 0},
        {effEndSetProgram, 0, 0, 0.0f, "endSetProgram", 0},
        {effCanBeAutomated, 1, 0, 0.0f, "endSetProgram", 1},
        {effCanBeAutomated, 2, 0, 0.0f, "endSetProgram", 0},
        {effGetVendorVersion, 0, 0, 0.0f, "endSetProgram", 2010},
        {effGetVstVersion, 0, 0, 0.0f, "endSetProgram", kVstVersion},
        {effGetPlugCategory, 0, 0, 0.0f, "endSetProgram", kPlugCategRoomFx},
        {effGetTailSize, 0, 0, 0.0f, "endSetProgram", 0},
        {effSetTotalSampleToProcess, 0, 4096, 0.0f, "endSetProgram", 4096},
        {effSetBlockSizeAndSampleRate, 0, 256, 96000.0f, "setSampleRate 96000", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opcode);
        EXPECT_EQ(effect->dispatch(c.opcode, c.index, c.value, nullptr, c.opt), c.result);
        EXPECT_EQ(log.last(), c.call);
    }
    EXPECT_EQ(effect->getSampleRate(), 96000.0f);
    EXPECT_EQ(effect->getBlockSize(), 256);

    char text[] = "receiveVstMidiEvent";
    EXPECT_EQ(effect->dispatch(effCanDo, 0, 0, text), 1);
    char other[] = "sendVstMidiEvent";
    EXPECT_EQ(effect->dispatch(effCanDo, 0, 0, other), -1);

    float out = 0.0f;
    EXPECT_EQ(effect->dispatch(effVendorSpecific, 2, CCONST('V', 'l', 't', 'r'), &out, 1.7f), 77);
    EXPECT_EQ(effect->vendorArgs.opcode, 2);
    EXPECT_EQ(effect->vendorArgs.value, CCONST('V', 'l', 't', 'r'));
    EXPECT_EQ(effect->vendorArgs.ptr, &out);
    EXPECT_EQ(effect->vendorArgs.opt, 1.7f);

    char value[] = "12.5 dB";
    EXPECT_EQ(effect->dispatch(effString2Parameter, 3, 0, value), 1);
    EXPECT_EQ(log.last(), "string2parameter 3 12.5 dB");
    // Unlike the other text opcodes, this one passes a null pointer on to the virtual; the 0 is
    // the effect's own answer.
    EXPECT_EQ(effect->dispatch(effString2Parameter, 3, 0, nullptr), 0);
    EXPECT_EQ(log.last(), "string2parameter 3 (null)");

    char name[kVstMaxProgNameLen];
    EXPECT_EQ(effect->dispatch(effGetProgramNameIndexed, 1, -1, name), 1);
    EXPECT_EQ(log.last(), "getProgramNameIndexed -1 1");

    // Starts as a non-null pointer so that the null found afterwards proves the dispatcher wrote
    // it. An effect that provides no chunk must not leave the host with an old address.
    void* chunk = &out;
    EXPECT_EQ(effect->dispatch(effGetChunk, 0, 0, &chunk), 0);
    EXPECT_EQ(chunk, nullptr);
    EXPECT_EQ(effect->dispatch(effIdentify), CCONST('N', 'v', 'E', 'f'));
}

TEST_F(Vst2EffectTest, UntrustedNumbersAreRefusedBeforeAnyVirtual)
{
    struct Case {
        VstInt32 opcode;
        VstInt32 index;
        VstIntPtr value;
        float opt;
    };
    // Several values are wrong only at full width. (1 << 32) + 1 becomes 1 when cut to 32 bits,
    // which is a valid program, so the range has to be checked before narrowing. The editor
    // opcodes are refused because no editor is set, and the last three rows are opcodes with
    // nothing behind them.
    const Case cases[] = {
        {effSetSampleRate, 0, 0, kNaN},
        {effSetSampleRate, 0, 0, std::numeric_limits<float>::infinity()},
        {effSetSampleRate, 0, 0, 0.0f},
        {effSetSampleRate, 0, 0, -44100.0f},
        {effSetSampleRate, 0, 0, 1.0e9f},
        {effSetBlockSize, 0, 0, 0.0f},
        {effSetBlockSize, 0, -64, 0.0f},
        {effSetBlockSize, 0, AudioEffect::kMaxBlockSize + 1, 0.0f},
        {effSetBlockSize, 0, VstIntPtr(1) << 40, 0.0f},
        {effSetProgram, 0, 2, 0.0f},
        {effSetProgram, 0, -1, 0.0f},
        {effSetProgram, 0, (VstIntPtr(1) << 32) + 1, 0.0f},
        {effCanBeAutomated, -1, 0, 0.0f},
        {effCanBeAutomated, TestEffect::kParams, 0, 0.0f},
        {effString2Parameter, INT_MAX, 0, 0.0f},
        {effSetTotalSampleToProcess, 0, VstIntPtr(1) << 40, 0.0f},
        {effSetEditKnobMode, 0, 1, 0.0f},
        {effEditKeyDown, 65, 0, 0.0f},
        {effEditIdle, 0, 0, 0.0f},
        {effEditClose, 0, 0, 0.0f},
        {-1, 0, 0, 0.0f},
        {80, 0, 0, 0.0f},
        {100000, 0, 0, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opcode);
        log.calls.clear();
        EXPECT_EQ(effect->dispatch(c.opcode, c.index, c.value, nullptr, c.opt), 0);
        EXPECT_TRUE(log.calls.empty()) << log.last();
    }
    // The refused values must also leave the state alone: these are the defaults the effect
    // started with.
    EXPECT_EQ(effect->getSampleRate(), 44100.0f);
    EXPECT_EQ(effect->getBlockSize(), 1024);
    EXPECT_EQ(effect->getProgram(), 0);

    // Parameter texts for indices outside the range: empty text, no call.
    for (VstInt32 opcode : {effGetParamName, effGetParamDisplay, effGetParamLabel})
        for (VstInt32 index : {-1, TestEffect::kParams, INT_MAX, INT_MIN}) {
            // Filled beforehand so that an empty string afterwards shows the buffer was written
            // and not merely left alone.
            char text[kVstMaxParamStrLen] = "junk";
            log.calls.clear();
            EXPECT_EQ(effect->dispatch(opcode, index, 0, text), 0);
            EXPECT_STREQ(text, "");
            EXPECT_TRUE(log.calls.empty());
        }
    VstPinProperties pin{};
    // With two inputs, index 2 is the first one outside the range. The log was last cleared in the
    // loop above, so the check at the end covers these property and name requests as well.
    EXPECT_EQ(effect->dispatch(effGetInputProperties, 2, 0, &pin), 0);
    EXPECT_EQ(effect->dispatch(effGetOutputProperties, -1, 0, &pin), 0);
    VstParameterProperties props{};
    EXPECT_EQ(effect->dispatch(effGetParameterProperties, TestEffect::kParams, 0, &props), 0);
    char name[kVstMaxProgNameLen] = "junk";
    EXPECT_EQ(effect->dispatch(effGetProgramNameIndexed, 2, 0, name), 0);
    EXPECT_STREQ(name, "");
    EXPECT_TRUE(log.calls.empty());
}

TEST_F(Vst2EffectTest, NullHostPointersAreRefused)
{
    // Without an editor the edit opcodes would answer 0 anyway. Setting one leaves the null
    // pointer as the reason for refusal.
    effect->setEditor(new TestEditor(effect, log));
    const VstInt32 opcodes[] = {
        effSetProgramName, effGetProgramName, effGetParamLabel, effGetParamDisplay, effGetParamName,
        effEditGetRect, effEditOpen, effGetChunk, effSetChunk, effProcessEvents, effGetProgramNameIndexed,
        effGetInputProperties, effGetOutputProperties, effGetEffectName, effGetVendorString, effGetProductString,
        effGetParameterProperties, effGetSpeakerArrangement, effShellGetNextPlugin, effBeginLoadBank,
        effBeginLoadProgram,
    };
    for (VstInt32 opcode : opcodes) {
        SCOPED_TRACE(opcode);
        log.calls.clear();
        // The value 16 gives effSetChunk a plausible size, so it is the null pointer that is being
        // tested and not an empty chunk.
        EXPECT_EQ(effect->dispatch(opcode, 0, 16, nullptr), 0);
        EXPECT_TRUE(log.calls.empty()) << log.last();
    }
    EXPECT_EQ(effect->dispatch(effCanDo, 0, 0, nullptr), -1);
    // setProgramName() does not log, so the loop above could not notice it being called; the
    // untouched name does.
    EXPECT_EQ(effect->programName, "");

    // With a negative count the test effect's loop would run zero times and return 1. The expected
    // 0 therefore shows that the list was refused before processEvents().
    VstEvents negative{};
    negative.numEvents = -3;
    EXPECT_EQ(effect->dispatch(effProcessEvents, 0, 0, &negative), 0);
    char data[4] = {};
    EXPECT_EQ(effect->dispatch(effSetChunk, 0, -5, data), 0);
}

// ---- Texts: never past the host's documented buffer

TEST_F(Vst2EffectTest, TextsAreCutToTheDocumentedSizes)
{
    struct Case {
        VstInt32 opcode;
        size_t size;
    };
    const Case cases[] = {
        {effGetParamName, kVstMaxParamStrLen},      {effGetParamDisplay, kVstMaxParamStrLen},
        {effGetParamLabel, kVstMaxParamStrLen},     {effGetProgramName, kVstMaxProgNameLen},
        {effGetProgramNameIndexed, kVstMaxProgNameLen}, {effGetEffectName, kVstMaxEffectNameLen},
        {effGetVendorString, kVstMaxVendorStrLen},  {effGetProductString, kVstMaxProductStrLen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opcode);
        effect->text = kLongText;
        GuardedBuffer cut(c.size);
        // Index 1 is valid both as a program (0 to 1) and as a parameter (0 to 3), so a single
        // call fits all the opcodes in the table.
        effect->dispatch(c.opcode, 1, 0, cut.data());
        EXPECT_TRUE(cut.guardIntact());
        // One byte of the documented size goes to the terminator, leaving size - 1 characters of
        // text.
        EXPECT_EQ(cut.text(), std::string(kLongText, c.size - 1));

        effect->text = "Short";
        GuardedBuffer whole(c.size);
        effect->dispatch(c.opcode, 1, 0, whole.data());
        EXPECT_EQ(whole.text(), "Short");
    }

    // A subclass that knows its host's larger parameter buffers may widen them.
    effect->text = kLongText;
    // One ordinary request, one below the minimum and one far above the maximum. Out of range
    // requests are clamped and not refused: 2 becomes kVstMaxParamStrLen and 100000 becomes
    // kTextScratchSize.
    for (size_t asked : {size_t(64), size_t(2), size_t(100000)}) {
        effect->setParameterTextSize(asked);
        const size_t size = effect->getParameterTextSize();
        EXPECT_EQ(size, std::clamp<size_t>(asked, kVstMaxParamStrLen, AudioEffect::kTextScratchSize));
        GuardedBuffer wide(size);
        effect->dispatch(effGetParamName, 0, 0, wide.data());
        EXPECT_TRUE(wide.guardIntact());
        // substr() stops at the end of the text, so the expectation also holds if the permitted
        // size exceeds the 124 characters available.
        EXPECT_EQ(wide.text(), std::string(kLongText).substr(0, size - 1));
    }
}

TEST_F(Vst2EffectTest, IncomingTextsAreReadWithinTheirBounds)
{
    // An unterminated program name of exactly the documented size, on the heap
    // so that a read past it is caught.
    std::vector<char> name(kVstMaxProgNameLen, 'n');
    effect->dispatch(effSetProgramName, 0, 0, name.data());
    // Although all bytes of the buffer are text, the last one is dropped to make room for the
    // terminator.
    EXPECT_EQ(effect->programName, std::string(kVstMaxProgNameLen - 1, 'n'));

    char shortName[] = "Preset";
    effect->dispatch(effSetProgramName, 0, 0, shortName);
    EXPECT_EQ(effect->programName, "Preset");

    // Parameter values have no documented input size, so the bound is the scratch buffer: of 1000
    // digits, kTextScratchSize - 1 arrive.
    std::string longValue(1000, '7');
    effect->dispatch(effString2Parameter, 0, 0, longValue.data());
    EXPECT_EQ(log.last(), "string2parameter 0 " + std::string(AudioEffect::kTextScratchSize - 1, '7'));
}

TEST_F(Vst2EffectTest, PinAndParameterPropertiesComeBackTerminatedWithUntouchedFields)
{
    VstPinProperties pin{};
    // Fields the effect does not fill must come back as the host left them, so the layer may not
    // clear or replace the whole structure.
    std::strcpy(pin.shortLabel, "keep");
    pin.future[0] = 9;
    EXPECT_EQ(effect->dispatch(effGetInputProperties, 1, 0, &pin), 1);
    EXPECT_EQ(log.last(), "getInputProperties 1");
    // The effect filled the label completely, so a length of size - 1 means that exactly the last
    // byte was turned into the terminator.
    EXPECT_EQ(std::strlen(pin.label), sizeof(pin.label) - 1);
    EXPECT_STREQ(pin.shortLabel, "keep");
    EXPECT_EQ(pin.future[0], 9);
    EXPECT_EQ(pin.flags, kVstPinIsActive | kVstPinIsStereo);
    EXPECT_EQ(pin.arrangementType, kSpeakerArrStereo);

    // Reuses the structure on purpose: the longer label and the stereo flag from the previous
    // answer must not show through.
    EXPECT_EQ(effect->dispatch(effGetOutputProperties, 0, 0, &pin), 1);
    EXPECT_STREQ(pin.label, "Stereo Out");
    EXPECT_EQ(pin.flags, kVstPinIsActive);

    VstParameterProperties props{};
    EXPECT_EQ(effect->dispatch(effGetParameterProperties, 3, 0, &props), 1);
    EXPECT_EQ(log.last(), "getParameterProperties 3");
    EXPECT_EQ(std::strlen(props.categoryLabel), sizeof(props.categoryLabel) - 1);
    EXPECT_EQ(props.flags, kVstParameterIsSwitch);
}

// ---- Parameters through the record's pointers

TEST_F(Vst2EffectTest, ParameterPointersCheckIndexAndValue)
{
    AEffect* e = effect->record();
    e->setParameter(e, 1, 0.25f);
    EXPECT_EQ(e->getParameter(e, 1), 0.25f);
    // A finite value outside 0 to 1 is clamped and still delivered: 1.5 arrives as 1.0, and -0.5
    // below as 0.0.
    e->setParameter(e, 2, 1.5f);
    EXPECT_EQ(e->getParameter(e, 2), 1.0f);
    e->setParameter(e, 3, -0.5f);
    EXPECT_EQ(e->getParameter(e, 3), 0.0f);

    log.calls.clear();
    // NaN has no nearest valid value, so it is dropped instead of clamped, and parameter 1 keeps
    // the 0.25 set earlier.
    e->setParameter(e, 1, kNaN);
    e->setParameter(e, -1, 0.5f);
    e->setParameter(e, TestEffect::kParams, 0.5f);
    e->setParameter(e, INT_MIN, 0.5f);
    EXPECT_TRUE(log.calls.empty());
    EXPECT_EQ(e->getParameter(e, 1), 0.25f);
    EXPECT_EQ(e->getParameter(e, -1), 0.0f);
    EXPECT_EQ(e->getParameter(e, TestEffect::kParams), 0.0f);
    e->setParameter(nullptr, 1, 0.5f);
    EXPECT_EQ(e->getParameter(nullptr, 1), 0.0f);
}

// ---- Audio through the record's pointers

struct Buffers {
    // Outputs start at -1, which tells an untouched sample from one replaced with silence and
    // gives the accumulating test something to add to.
    Buffers(VstInt32 frames) : in(2, std::vector<float>(frames)), out(2, std::vector<float>(frames, -1.0f))
    {
        // Channel 1 is offset by 1000, so below 1000 frames each sample value occurs once. Swapped
        // channels or a piece read from the wrong offset then show up in the comparison.
        for (VstInt32 c = 0; c < 2; ++c)
            for (VstInt32 i = 0; i < frames; ++i)
                in[c][i] = static_cast<float>(c * 1000 + i);
        inPtr = {in[0].data(), in[1].data()};
        outPtr = {out[0].data(), out[1].data()};
    }
    // inPtr and outPtr point into these vectors. A copied Buffers would still point at the
    // original's samples, so build each one in place.
    std::vector<std::vector<float>> in, out;
    std::vector<float*> inPtr, outPtr;
};

TEST_F(Vst2EffectTest, ProcessReplacingSplitsBlocksLongerThanTheBlockSize)
{
    AEffect* e = effect->record();
    ASSERT_EQ(effect->dispatch(effSetBlockSize, 0, 64), 1);

    Buffers b(200);
    e->processReplacing(e, b.inPtr.data(), b.outPtr.data(), 200);
    // 200 frames at a block size of 64 make three full pieces and a remainder of 8.
    EXPECT_EQ(effect->pieces, (std::vector<VstInt32>{64, 64, 64, 8}));
    // Checks all samples because the piece lengths alone would not reveal channel pointers that
    // fail to advance between pieces.
    for (VstInt32 c = 0; c < 2; ++c)
        for (VstInt32 i = 0; i < 200; ++i)
            ASSERT_EQ(b.out[c][i], 2.0f * b.in[c][i]) << c << " " << i;

    effect->pieces.clear();
    Buffers small(64);
    e->processReplacing(e, small.inPtr.data(), small.outPtr.data(), 64);
    // A block of exactly the block size stays whole, with no empty piece after it.
    EXPECT_EQ(effect->pieces, std::vector<VstInt32>{64});

    // Accumulating process adds to what the outputs hold, split the same way.
    effect->pieces.clear();
    Buffers acc(100);
    e->process(e, acc.inPtr.data(), acc.outPtr.data(), 100);
    EXPECT_EQ(effect->pieces, (std::vector<VstInt32>{64, 36}));
    // Sample 99 lies in the second piece (64 + 35). Its input is 1099 and the output held -1, so
    // 1098 is expected.
    EXPECT_EQ(acc.out[1][99], acc.in[1][99] - 1.0f);
}

TEST_F(Vst2EffectTest, UnusableHostBuffersAreRefused)
{
    AEffect* e = effect->record();
    Buffers b(32);
    e->processReplacing(e, b.inPtr.data(), b.outPtr.data(), 0);
    e->processReplacing(e, b.inPtr.data(), b.outPtr.data(), -32);
    e->processReplacing(e, b.inPtr.data(), nullptr, 32);
    // One missing channel makes the whole call unusable. The check on the first output below shows
    // that not even the good channel was written.
    std::vector<float*> oneOutput = {b.out[0].data(), nullptr};
    e->processReplacing(e, b.inPtr.data(), oneOutput.data(), 32);
    e->process(e, nullptr, b.outPtr.data(), 32);
    e->processReplacing(nullptr, b.inPtr.data(), b.outPtr.data(), 32);
    EXPECT_TRUE(effect->pieces.empty());
    EXPECT_EQ(b.out[0][0], -1.0f);

    // Missing inputs with usable outputs: the replaced outputs are silent.
    std::vector<float*> oneInput = {b.in[0].data(), nullptr};
    // The effect is not run, but the outputs are replaced with zeros, since leaving them alone
    // would make the host play whatever they held.
    e->processReplacing(e, oneInput.data(), b.outPtr.data(), 32);
    e->processReplacing(e, nullptr, b.outPtr.data(), 32);
    EXPECT_TRUE(effect->pieces.empty());
    for (VstInt32 c = 0; c < 2; ++c)
        for (float v : b.out[c])
            ASSERT_EQ(v, 0.0f);

    // The default double-precision process writes silence.
    std::vector<double> d0(16, 5.0), d1(16, 5.0);
    std::vector<double*> dOut = {d0.data(), d1.data()};
    // Input and output are the same arrays, filled with 5, so a pass-through would leave 5 and
    // only written silence gives 0.
    std::vector<double*> dIn = {d0.data(), d1.data()};
    e->processDoubleReplacing(e, dIn.data(), dOut.data(), 16);
    EXPECT_EQ(d0[15], 0.0);
    EXPECT_EQ(d1[0], 0.0);
}

// ---- Events

TEST_F(Vst2EffectTest, MidiEventsReachProcessEventsAndOtherEntriesAreSkipped)
{
    VstMidiEvent noteOn{};
    noteOn.type = kVstMidiType;
    noteOn.byteSize = sizeof(VstMidiEvent);
    noteOn.deltaFrames = 12;
    noteOn.midiData[0] = static_cast<char>(0x90);
    noteOn.midiData[1] = 60;
    noteOn.midiData[2] = 100;
    // Copied from the note so that type and size stay valid; just the time and the three data
    // bytes differ.
    VstMidiEvent cc = noteOn;
    cc.deltaFrames = 40;
    cc.midiData[0] = static_cast<char>(0xB3);
    cc.midiData[1] = 7;
    cc.midiData[2] = 127;
    VstMidiSysexEvent sysex{};
    sysex.type = kVstSysExType;

    // Four entries: the list runs past its declared two, as hosts lay it out.
    alignas(VstEvents) unsigned char storage[sizeof(VstEvents) + 2 * sizeof(VstEvent*)] = {};
    // Built in raw storage with room for two more pointers behind the declared array, since
    // VstEvents itself has only two slots.
    auto* events = new (storage) VstEvents{};
    events->numEvents = 4;
    VstEvent** slots = events->events;
    slots[0] = reinterpret_cast<VstEvent*>(&noteOn);
    slots[1] = reinterpret_cast<VstEvent*>(&sysex);
    slots[2] = nullptr;
    slots[3] = reinterpret_cast<VstEvent*>(&cc);
    EXPECT_EQ(effect->dispatch(effProcessEvents, 0, 0, events), 1);
    // Of four entries, the sysex and the null one drop out. Asserted before indexing, because a
    // shorter list would make the next lines read outside the vector.
    ASSERT_EQ(effect->midi.size(), 2u);
    EXPECT_EQ(effect->midi[0].delta, 12);
    EXPECT_EQ(effect->midi[0].b0, 0x90);
    EXPECT_EQ(effect->midi[0].b1, 60);
    EXPECT_EQ(effect->midi[0].b2, 100);
    EXPECT_EQ(effect->midi[1].delta, 40);
    EXPECT_EQ(effect->midi[1].b0, 0xB3);
    EXPECT_EQ(effect->midi[1].b2, 127);

    // Valid indices end at numEvents - 1, so the count itself is already outside.
    EXPECT_EQ(getMidiEvent(events, events->numEvents), nullptr);
    EXPECT_EQ(getMidiEvent(events, -1), nullptr);
    EXPECT_EQ(getMidiEvent(nullptr, 0), nullptr);
}

// ---- Host calls

TEST_F(Vst2EffectTest, HostCallsCarryTheirOpcodesAndArguments)
{
    effect->setParameterAutomated(2, 0.75f);
    // The list was not cleared first, so a count of one also shows that building the effect made
    // no host call.
    ASSERT_EQ(host.calls.size(), 1u);
    // Automating does two things: it sets the effect's own parameter through the virtual and
    // reports the same index and value to the host.
    EXPECT_EQ(log.last(), "setParameter 2");
    EXPECT_EQ(effect->values[2], 0.75f);
    EXPECT_EQ(host.calls[0].opcode, audioMasterAutomate);
    EXPECT_EQ(host.calls[0].index, 2);
    EXPECT_EQ(host.calls[0].opt, 0.75f);

    host.calls.clear();
    // 5 and 6 are above the four parameters here and still reach the host unchanged: the edit
    // calls do not check the index.
    effect->beginEdit(5);
    effect->endEdit(6);
    effect->ioChanged();
    effect->updateDisplay();
    effect->wantEvents();
    // Width travels in index and height in value, as the expected table shows.
    EXPECT_TRUE(effect->sizeWindow(800, 600));
    effect->hostVendorSpecific(0, 0, nullptr, 0.0f);
    struct Expected {
        VstInt32 opcode;
        VstInt32 index;
        VstIntPtr value;
    };
    const Expected expected[] = {
        {audioMasterBeginEdit, 5, 0},    {audioMasterEndEdit, 6, 0},       {audioMasterIOChanged, 0, 0},
        {audioMasterUpdateDisplay, 0, 0}, {audioMasterWantMidi, 0, 1},    {audioMasterSizeWindow, 800, 600},
        {audioMasterVendorSpecific, 0, 0},
    };
    ASSERT_EQ(host.calls.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(host.calls[i].opcode, expected[i].opcode) << i;
        EXPECT_EQ(host.calls[i].index, expected[i].index) << i;
        EXPECT_EQ(host.calls[i].value, expected[i].value) << i;
    }
    host.sizeWindowAnswer = 0;
    EXPECT_FALSE(effect->sizeWindow(800, 600));

    host.time.tempo = 133.0;
    host.time.ppqPos = 7.5;
    host.time.flags = kVstTempoValid | kVstPpqPosValid;
    VstTimeInfo* time = effect->getTimeInfo(kVstTempoValid | kVstPpqPosValid);
    ASSERT_EQ(time, &host.time);
    EXPECT_EQ(host.calls.back().opcode, audioMasterGetTime);
    // The requested flags go out in value; 0x600 is the tempo and position flags combined.
    EXPECT_EQ(host.calls.back().value, 0x600);
    host.hasTime = false;
    EXPECT_EQ(effect->getTimeInfo(0x600), nullptr);

    EXPECT_EQ(effect->getMasterVersion(), 2400);
    EXPECT_EQ(effect->getHostVendorVersion(), 7100);
}

TEST_F(Vst2EffectTest, HostTextsAreCutToTheDocumentedSizes)
{
    host.vendor = std::string(kLongText) + kLongText;  // 248 characters
    // The fake host copies 248 characters plus a terminator wherever it is pointed, far beyond
    // this buffer and its 32 guard bytes. The layer therefore has to receive the text in a larger
    // buffer of its own and copy the cut version here.
    GuardedBuffer vendor(kVstMaxVendorStrLen);
    EXPECT_TRUE(effect->getHostVendorString(vendor.data()));
    EXPECT_TRUE(vendor.guardIntact());
    EXPECT_EQ(vendor.text(), host.vendor.substr(0, kVstMaxVendorStrLen - 1));

    host.vendor = "REAPER";
    GuardedBuffer product(kVstMaxProductStrLen);
    EXPECT_TRUE(effect->getHostProductString(product.data()));
    EXPECT_EQ(product.text(), "REAPER");
    EXPECT_FALSE(effect->getHostVendorString(nullptr));
}

TEST_F(Vst2EffectTest, CanHostDoAnswersOneZeroOrMinusOne)
{
    struct Case {
        VstIntPtr host;
        VstInt32 answer;
    };
    // Only the sign of the host's answer counts: 5 becomes 1 and -7 becomes -1.
    for (const Case& c : {Case{1, 1}, Case{0, 0}, Case{-1, -1}, Case{5, 1}, Case{-7, -1}}) {
        host.canDoAnswer = c.host;
        EXPECT_EQ(effect->canHostDo("sizeWindow"), c.answer);
        EXPECT_STREQ(static_cast<const char*>(host.calls.back().ptr), "sizeWindow");
        EXPECT_EQ(host.calls.back().opcode, audioMasterCanDo);
    }
    host.calls.clear();
    // A null question is answered with -1 without asking the host.
    EXPECT_EQ(effect->canHostDo(nullptr), -1);
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(Vst2EffectTest, HostAnswersOutsideTheAcceptedRangeAreIgnored)
{
    host.sampleRateAnswer = 0;
    EXPECT_EQ(effect->updateSampleRate(), 44100.0);
    // Refused answers leave the current rate in place, and updateSampleRate() returns that rate.
    // The accepted one further down goes through the virtual setSampleRate(), which is why it
    // appears in the log.
    host.sampleRateAnswer = VstIntPtr(1) << 40;
    EXPECT_EQ(effect->updateSampleRate(), 44100.0);
    host.sampleRateAnswer = 96000;
    EXPECT_EQ(effect->updateSampleRate(), 96000.0);
    EXPECT_EQ(log.last(), "setSampleRate 96000");
}

TEST(Vst2EffectWithoutHost, HostCallsAnswerNothing)
{
    Log log;
    // Created with new because effClose at the end deletes it. The log is declared first so that
    // it is still there when the destructor writes to it.
    auto* effect = new TestEffect(log, nullptr);
    char text[kVstMaxVendorStrLen] = "junk";
    EXPECT_FALSE(effect->getHostVendorString(text));
    EXPECT_STREQ(text, "");
    EXPECT_EQ(effect->getTimeInfo(0x600), nullptr);
    EXPECT_FALSE(effect->ioChanged());
    // Without a host the answer is 0, not the -1 that a null question or a negative host answer
    // gives.
    EXPECT_EQ(effect->canHostDo("sizeWindow"), 0);
    EXPECT_EQ(effect->getMasterVersion(), 0);
    // The missing host swallows the report, but the effect's own parameter must change all the
    // same.
    effect->setParameterAutomated(0, 0.5f);
    EXPECT_EQ(effect->values[0], 0.5f);
    EXPECT_EQ(effect->dispatch(effClose), 1);
    EXPECT_TRUE(log.destroyed);
}

// ---- Editor

TEST_F(Vst2EffectTest, EditorOpcodesReachTheEditor)
{
    auto* editor = new TestEditor(effect, log);
    effect->setEditor(editor);

    ERect* rect = nullptr;
    EXPECT_EQ(effect->dispatch(effEditGetRect, 0, 0, &rect), 1);
    ASSERT_EQ(rect, &editor->rect);
    EXPECT_EQ(rect->bottom, 300);
    EXPECT_EQ(rect->right, 400);

    // Takes the place of a window handle; only its address is passed along and compared.
    int parent = 0;
    EXPECT_EQ(effect->dispatch(effEditOpen, 0, 0, &parent), 1);
    EXPECT_EQ(editor->window(), &parent);
    EXPECT_TRUE(editor->isOpen());
    effect->dispatch(effEditIdle);
    EXPECT_EQ(log.last(), "editor idle");

    // The character travels in index, the virtual key in value and the modifier bits in opt, where
    // 8 arrives as MODIFIER_CONTROL.
    EXPECT_EQ(effect->dispatch(effEditKeyDown, 'a', 3, nullptr, 8.0f), 1);
    EXPECT_EQ(editor->key.character, 'a');
    EXPECT_EQ(editor->key.virt, 3);
    EXPECT_EQ(editor->key.modifier, MODIFIER_CONTROL);
    // An unusable virtual key or modifier is set to 0, yet the key press itself is delivered with
    // its character.
    EXPECT_EQ(effect->dispatch(effEditKeyDown, 'b', 1000, nullptr, kNaN), 1);
    EXPECT_EQ(editor->key.virt, 0);
    EXPECT_EQ(editor->key.modifier, 0);
    EXPECT_EQ(effect->dispatch(effSetEditKnobMode, 0, 2), 1);
    EXPECT_EQ(editor->knobMode, 2);

    effect->dispatch(effEditClose);
    EXPECT_EQ(log.last(), "editor close");
    EXPECT_FALSE(editor->isOpen());
}

TEST_F(Vst2EffectTest, CloseShutsAnOpenEditorBeforeTheEffectGoes)
{
    effect->setEditor(new TestEditor(effect, log));
    int parent = 0;
    effect->dispatch(effEditOpen, 0, 0, &parent);
    // Drops the "editor open" entry so that the comparison at the end covers the shutdown alone.
    log.calls.clear();
    EXPECT_EQ(effect->dispatch(effClose), 1);
    EXPECT_TRUE(log.destroyed);
    // The order is the point: the window closes while the effect is still whole, then the effect's
    // close() runs, and the editor object is deleted last.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"editor close", "close", "~editor"}));
}

// ---- No exception reaches the host

struct ThrowingEffect : AudioEffectX {
    // Built without a host and with one program and one parameter, so index 0 passes the range
    // check and the throwing overrides are reached.
    ThrowingEffect() : AudioEffectX(nullptr, 1, 1) {}
    VstInt32 getVendorVersion() override { throw std::runtime_error("vendor"); }
    void setParameter(VstInt32, float) override { throw std::runtime_error("set"); }
    float getParameter(VstInt32) override { throw std::runtime_error("get"); }
    void processReplacing(float**, float**, VstInt32) override { throw std::runtime_error("process"); }
};

TEST(Vst2EntryPoints, ExceptionsStopAtTheRecord)
{
    auto* effect = new ThrowingEffect;
    AEffect* e = effect->getAeffect();
    // An exception must not cross the record's function pointers into the host. A throwing query
    // yields 0, and the throwing setter and process calls simply return.
    EXPECT_EQ(e->dispatcher(e, effGetVendorVersion, 0, 0, nullptr, 0.0f), 0);
    e->setParameter(e, 0, 0.5f);
    EXPECT_EQ(e->getParameter(e, 0), 0.0f);
    float in[4] = {}, out[4] = {};
    float* ins[2] = {in, in};
    float* outs[2] = {out, out};
    e->processReplacing(e, ins, outs, 4);
    // Closing still has to work after the earlier throws, and it also frees the effect created
    // above.
    EXPECT_EQ(e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f), 1);
}

// ---- Text helpers

TEST(Vst2TextHelpers, CopyConcatenateAndFormatWithinTheirLimits)
{
    // The limits passed below count characters without the terminator, so a limit of 8 needs 9
    // bytes.
    char buffer[9];
    std::memset(buffer, 'z', sizeof(buffer));
    AudioEffect::vst_strncpy(buffer, "Frequency", 8);
    EXPECT_STREQ(buffer, "Frequenc");
    AudioEffect::vst_strncpy(buffer, nullptr, 8);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(AudioEffect::vst_strncpy(nullptr, "x", 8), nullptr);
    AudioEffect::vst_strncpy(buffer, "Gain", 8);
    // The limit is for the whole resulting text, not the added part: "Gain" takes 4 of the 8
    // characters, so 4 of the 6 in " (dB)" would be too few to hold it all and the bracket is
    // lost.
    AudioEffect::vst_strncat(buffer, " (dB)", 8);
    EXPECT_STREQ(buffer, "Gain (dB");
    AudioEffect::vst_strncat(buffer, "more", 8);
    EXPECT_STREQ(buffer, "Gain (dB");

    Log log;
    // Lives on the stack and so must not be sent effClose, which deletes the effect.
    TestEffect effect(log, nullptr);
    struct Case {
        std::string actual;
        const char* expected;
    };
    // Takes the formatting method as a member pointer, so that one lambda serves all rows. The
    // local buffer is larger than any limit used here.
    auto text = [&](auto format, float value, VstInt32 maxLen) {
        char t[64];
        (effect.*format)(value, t, maxLen);
        return std::string(t);
    };
    // Gain is shown as 20 * log10(value), so 10 gives 20.00, and zero or less gives "-oo".
    // "123456.00" needs 9 characters where 7 are allowed and becomes "#" instead of a misleading
    // cut number. The last two rows use the default rate: 44100 / 441 is 100 Hz, and 441 samples
    // last 10 ms.
    const Case cases[] = {
        {text(&AudioEffect::dB2string, 1.0f, 8), "0.00"},
        {text(&AudioEffect::dB2string, 10.0f, 8), "20.00"},
        {text(&AudioEffect::dB2string, 0.0f, 8), "-oo"},
        {text(&AudioEffect::dB2string, -2.0f, 8), "-oo"},
        {text(&AudioEffect::float2string, -3.14159f, 8), "-3.14"},
        {text(&AudioEffect::float2string, 123456.0f, 7), "#"},
        {text(&AudioEffect::Hz2string, 441.0f, 8), "100.00"},
        {text(&AudioEffect::Ms2string, 441.0f, 8), "10.00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.actual, c.expected);
    char t[8];
    // The minus sign counts too: -1234567 takes 8 characters, one over the limit.
    effect.int2string(-1234567, t, 7);
    EXPECT_STREQ(t, "#");
    effect.int2string(42, t, 7);
    EXPECT_STREQ(t, "42");
}

}  // namespace
