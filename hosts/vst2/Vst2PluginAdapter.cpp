/*
 * Turns VST 2.4 host calls into work for the model, the processor and the host parameter table,
 * and sends the model's changes back to the host. The constructor settles the host's quirks, the
 * channel layout and the table, in that order, because each depends on the one before. Afterwards
 * host values enter through setParameter into the table, audio and MIDI go straight to the
 * processor, and changes made inside the plug-in leave through parameterChanged or
 * automateParameter. If the model or processor could not be built, there is no table and no
 * channels, and the methods fall back to empty answers.
 */
#include "hosts/vst2/Vst2PluginAdapter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/CriticalSection.h"
#include "foundation/VersionInfo.h"
#include "framework/GenericPlugin.h"
#include "framework/GenericPluginProcessor.h"
#include "framework/PluginParameter.h"
#include "hosts/HostTransport.h"

using namespace framework;

namespace hosts {

namespace {

constexpr float kSampleRateEpsilon = 1.1920929e-07f;
constexpr VstInt32 kTimeFlags = kVstTempoValid | kVstPpqPosValid;
// A stereo main input plus a stereo side chain.
constexpr uint32_t kMaxInputs = 4;
// Process flag of the settings' "VST2_DefaultToNoSideChain".
constexpr uint32_t kNoDefaultSideChainFlag = 1;

// One factory for all adapters of the process. It has to be installed before an adapter is
// constructed, since the constructor asks for the editor once.
std::atomic<Vst2PluginAdapter::EditorFactory> editorFactory{nullptr};

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// maxLen leaves out the terminator: callers pass the size of the buffer less one.
void copyText(char* dst, const std::string& src, size_t maxLen) { AudioEffect::vst_strncpy(dst, src.c_str(), maxLen); }

void fillPin(VstPinProperties* p, const char* label, bool stereo) {
    AudioEffect::vst_strncpy(p->label, label, kVstMaxLabelLen - 1);
    p->flags = kVstPinIsActive | (stereo ? kVstPinIsStereo : 0);
    p->arrangementType = stereo ? kSpeakerArrStereo : kSpeakerArrMono;
}

} // namespace

// Looks only between the last opening and the last closing bracket, case-sensitively and in any
// word order: "Comp (Mono SC).dll" gives 1 | 2 = 3, "Comp.dll" gives 0. Brackets in the wrong
// order, as in "Comp) (", give 0 as well.
uint32_t Vst2PluginAdapter::parseVariant(std::string_view path) {
    const size_t open = path.rfind('(');
    const size_t close = path.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || open >= close) return 0;
    const std::string_view inside = path.substr(open + 1, close - open - 1);
    uint32_t v = 0;
    if (contains(inside, "Mono")) v |= kMonoVariant;
    if (contains(inside, "SC")) v |= kSideChainVariant;
    return v;
}

// The first match wins, so the executable's name decides before the vendor and product strings are
// looked at. WaveLab is split by version: 6999 gets the side-chain quirk, 7000 gets none.
uint32_t Vst2PluginAdapter::detectQuirks(std::string_view vendor, std::string_view product, int32_t vendorVersion,
                                         std::string_view executableName) {
    if (contains(executableName, "Adobe Premiere")) return kSideChainOnRequest | kAutomateEachEntry;
    if (contains(vendor, "Steinberg") && contains(product, "WaveLab"))
        return vendorVersion < 7000 ? uint32_t(kSideChainOnRequest) : 0u;
    if (contains(vendor, "Ableton") && contains(product, "Live")) return 0;
    if (contains(vendor, "Native Instruments") && contains(product, "Maschine")) return kAutomateEachEntry;
    return 0;
}

// The argument may carry unknown bits; the member of the same name keeps only the two variant
// bits, which is why the body reads this->variant. The base starts with one program and no
// parameters, and the parameter count follows once the table is built.
Vst2PluginAdapter::Vst2PluginAdapter(audioMasterCallback audioMaster, uint32_t variant,
                                     std::string_view hostExecutableName)
    : AudioEffectX(audioMaster, 1, 0), variant(variant & (kMonoVariant | kSideChainVariant)) {
    // Zeroed so that a host that leaves them unfilled reads as an empty name and matches no vendor
    // rule.
    char vendor[kVstMaxVendorStrLen] = {};
    char product[kVstMaxProductStrLen] = {};
    getHostVendorString(vendor);
    getHostProductString(product);
    quirks = detectQuirks(vendor, product, getHostVendorVersion(), hostExecutableName);

    create((this->variant & kMonoVariant) ? 1 : 2);
    GenericPlugin* model = getModel();
    GenericPluginProcessor* processor = getProcessor();
    // Returns before the table, the scratch buffers and the editor exist; later calls recognise
    // this state by the null table or model.
    if (!model || !processor) {
        setNumInputs(0);
        setNumOutputs(0);
        return;
    }

    const uint32_t channels = uint32_t(model->getChannelCount());
    outputCount = channels;
    if (!model->isEffect()) {
        inputCount = 0;
        isSynth(true);
    } else {
        // "VST2_DefaultToNoSideChain" or the host's quirk: a side chain only for the SC variant.
        if ((GenericPlugin::getProcessFlags() & kNoDefaultSideChainFlag) || (quirks & kSideChainOnRequest))
            model->setSideChainEnabled((this->variant & kSideChainVariant) != 0);
        inputCount = channels;
    }
    // Read after the quirk may have changed the setting. A stereo effect with a side chain gets 2
    // + 2 = 4 inputs and 2 outputs; an instrument starts from 0, so its only inputs are those of a
    // side chain.
    const bool sideChain = model->isSideChainSupported() && model->isSideChainEnabled();
    if (sideChain) inputCount += channels;
    processor->setSideChainEnabled(sideChain);
    setNumInputs(VstInt32(inputCount));
    setNumOutputs(VstInt32(outputCount));
    canProcessReplacing(true);

    // The variant takes part in the ID, so that a host can tell the mono and side-chain forms of
    // one product apart.
    setUniqueID(GenericPlugin::makeUniqueId(model->getPluginId(), int32_t(this->variant)));
    setInitialDelay(VstInt32(model->getLatency()));

    hostTable = std::make_unique<HostParameterTable>(model, processor);
    hostTable->build();
    hostTable->assignAliasNames();
    const int32_t entries = hostTable->getEntryCount();
    setNumParams(entries);
    // One flag per table entry, set by setParameter and read by endSetProgram; its size must match
    // the entry count.
    touched = std::make_unique<std::atomic<uint32_t>[]>(size_t(entries));
    for (int32_t i = 0; i < entries; ++i) touched[size_t(i)].store(0);
    setParameterTextSize(kParameterTextBytes);

    resizeScratch(size_t(getBlockSize()));
    // Last, because the factory receives this adapter and may already use its table and channel
    // counts.
    if (model->hasEditor()) setEditor(createEditor());
}

void Vst2PluginAdapter::setEditorFactory(EditorFactory factory) { editorFactory.store(factory); }

AEffEditor* Vst2PluginAdapter::createEditor() {
    const EditorFactory factory = editorFactory.load();
    return factory ? factory(this) : nullptr;
}

Vst2PluginAdapter::~Vst2PluginAdapter() {
    // A window still open shows the model that goes below.
    if (AEffEditor* e = getEditor(); e && e->isOpen()) e->close();
    // The table was built on the model and the processor, so it goes before the base class
    // destroys them.
    hostTable.reset();
    touched.reset();
    for (auto& b : scratchBuffers) std::vector<float>().swap(b);
    // The unified part (model, processor, lock) follows, then the layer deletes the editor.
}

// A block size of 64 still gives 256 frames, one of 1024 gives 1024. assign may move the storage,
// so the pointers in scratch are taken anew each time; process must not be running meanwhile.
void Vst2PluginAdapter::resizeScratch(size_t frames) {
    scratchFrames = std::max(frames, kMinimumScratchFrames);
    for (int i = 0; i < 4; ++i) {
        scratchBuffers[i].assign(scratchFrames, 0.0f);
        scratch[i] = scratchBuffers[i].data();
    }
}

// ---- Host lifecycle

VstIntPtr Vst2PluginAdapter::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    if (opcode == effIdle || opcode == effEditIdle)
        if (GenericPlugin* model = getModel(); model && model->isOwnerThread()) applyPendingProgramChange();
    return AudioEffectX::dispatcher(opcode, index, value, ptr, opt);
}

void Vst2PluginAdapter::resume() {
    if (GenericPluginProcessor* processor = getProcessor()) processor->reset();
    // Asked once here rather than per block: a host that cannot answer the time query logs a
    // warning for every one it gets.
    hostSendsTimeInfo.store(canHostDo(HostCanDos::canDoSendVstTimeInfo) == 1, std::memory_order_relaxed);
    // An effect asks for events only if its canDo claims to receive MIDI, while an instrument asks
    // regardless. canDo is virtual, so a derived effect can opt out there.
    if (getModel() && getModel()->isEffect()) {
        if (canDo(PlugCanDos::canDoReceiveVstMidiEvent) == 1) wantEvents(1);
    } else {
        wantEvents(1);
    }
}

void Vst2PluginAdapter::setSampleRate(float newSampleRate) {
    AudioEffectX::setSampleRate(newSampleRate);
    GenericPlugin* model = getModel();
    if (!model) return;
    // Floats near 44100 lie about 0.004 apart, so any real change of rate passes this test, while
    // a repeated rate does not notify the model again. The processor's environment is set either
    // way.
    if (std::fabs(newSampleRate - model->getSampleRate()) > kSampleRateEpsilon) {
        model->setSampleRate(newSampleRate);
        model->sampleRateChanged();
    }
    getProcessor()->getEnvironment()->setSampleRate(newSampleRate);
}

void Vst2PluginAdapter::setBlockSize(VstInt32 newBlockSize) {
    AudioEffectX::setBlockSize(newBlockSize);
    // The lower bound of 1 keeps a negative size from becoming a huge unsigned one.
    resizeScratch(size_t(std::max<VstInt32>(newBlockSize, 1)));
}

VstInt32 Vst2PluginAdapter::startProcess() {
    if (GenericPluginProcessor* processor = getProcessor()) processor->reset();
    return 0;
}

// ---- Audio

void Vst2PluginAdapter::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) {
    GenericPlugin* model = getModel();
    GenericPluginProcessor* processor = getProcessor();
    if (!model || !processor) {
        for (uint32_t c = 0; c < outputCount; ++c) std::fill(outputs[c], outputs[c] + sampleFrames, 0.0f);
        return;
    }
    const uint32_t channels = outputCount;
    // A side chain fed from the same buffer as the main input counts as not connected; for stereo
    // that compares inputs[0] with inputs[2]. inputCount is fixed at construction, so testing it
    // keeps the index in range even if the model's side chain is switched on later.
    bool connected = true;
    if (model->isSideChainSupported() && model->isSideChainEnabled() && model->isEffect() &&
        inputCount > channels)
        connected = inputs[0] != inputs[channels];
    processor->setSideChainConnected(connected);

    HostTransport transport;
    // Both flags must be present. A host that reports tempo without position, or answers nothing,
    // leaves the defaults of 120 and 0.
    const VstTimeInfo* time = hostSendsTimeInfo.load(std::memory_order_relaxed) ? getTimeInfo(kTimeFlags) : nullptr;
    if (time && (time->flags & kTimeFlags) == kTimeFlags)
        transport = hostTransport(true, time->tempo, true, time->ppqPos);
    processor->setTransport(transport.tempo, transport.position);
    processor->process(inputs, int32_t(inputCount), outputs, int32_t(outputCount), sampleFrames, nullptr);
}

// The accumulating form: audio is rendered into the scratch buffers by processReplacing and then
// added to what the outputs already hold. Inputs are advanced by the same offset, so the pointer
// comparison for the side chain still works.
void Vst2PluginAdapter::process(float** inputs, float** outputs, VstInt32 sampleFrames) {
    // The layer never passes more than the block size, and the scratch holds at least that; a
    // longer call is still taken in scratch-sized pieces.
    float* in[kMaxInputs] = {};
    const uint32_t inputs_ = std::min(inputCount, kMaxInputs);
    for (VstInt32 done = 0; done < sampleFrames;) {
        // With 256 scratch frames, a call of 600 runs as 256, 256 and 88.
        const VstInt32 n = std::min<VstInt32>(VstInt32(scratchFrames), sampleFrames - done);
        for (uint32_t c = 0; c < inputs_; ++c) in[c] = inputs[c] + done;
        processReplacing(in, scratch, n);
        for (uint32_t c = 0; c < outputCount && c < 4; ++c) {
            float* out = outputs[c] + done;
            const float* s = scratch[c];
            for (VstInt32 i = 0; i < n; ++i) out[i] += s[i];
        }
        done += n;
    }
}

VstInt32 Vst2PluginAdapter::processEvents(VstEvents* events) {
    GenericPluginProcessor* processor = getProcessor();
    // No list or a negative count is refused as the dispatcher refuses it; null entries are
    // skipped one by one.
    if (!events || events->numEvents < 0) return 0;
    // Without a processor the events are accepted and dropped.
    if (!processor) return 1;
    for (VstInt32 i = 0; i < events->numEvents; ++i) {
        const VstMidiEvent* e = getMidiEvent(events, i);
        if (!e) continue;
        GenericPluginProcessor::MidiItem item;
        // midiData holds plain chars, which may be signed; the cast restores the byte, so a
        // note-on of 0x90 arrives as 144 and not as -112.
        item.status = uint8_t(e->midiData[0]);
        item.data1 = uint8_t(e->midiData[1]);
        item.data2 = uint8_t(e->midiData[2]);
        // A negative offset would wrap to a huge unsigned one, so such an event is placed at the
        // start of the block.
        item.offset = e->deltaFrames > 0 ? uint32_t(e->deltaFrames) : 0u;
        processor->receiveMidiMessage(item);
    }
    return 1;
}

// ---- Parameters and programs

void Vst2PluginAdapter::setParameter(VstInt32 index, float value) {
    // While parameterChanged sends entries one by one, values that come back here are dropped; the
    // table already holds them.
    if (automationNest.load() != 0 || !hostTable || !hostTable->isValidEntry(index)) return;
    hostTable->setFromHost(index, value);
    // Tells endSetProgram that the host restored this entry.
    touched[size_t(index)].store(1);
}

float Vst2PluginAdapter::getParameter(VstInt32 index) {
    if (!hostTable || !hostTable->isValidEntry(index)) return 0.0f;
    return hostTable->getStoredValue(index);
}

void Vst2PluginAdapter::setProgramName(const char* name) {
    // Only a name whose first 8 characters differ renames the preset: hosts echo the name cut short.
    if (GenericPlugin* model = getModel(); model && name) model->setCurrentPresetName(name, 8);
}

void Vst2PluginAdapter::getProgramName(char* name) {
    GenericPlugin* model = getModel();
    copyText(name, model && model->getCurrentPreset() ? model->getCurrentPreset()->name.get() : std::string(),
             kVstMaxProgNameLen - 1);
}

void Vst2PluginAdapter::getParameterDisplay(VstInt32 index, char* text) {
    copyText(text, hostTable ? hostTable->getEntryDisplayText(index) : std::string(), kTextScratchSize - 1);
}

void Vst2PluginAdapter::getParameterName(VstInt32 index, char* text) {
    copyText(text, hostTable ? hostTable->getEntryName(index) : std::string(), kTextScratchSize - 1);
}

bool Vst2PluginAdapter::canParameterBeAutomated(VstInt32 index) {
    if (!hostTable || !hostTable->isValidEntry(index)) return false;
    // The host's index counts table entries, and several entries can belong to one parameter, so
    // the entry names the parameter to ask. A table exists only together with a model.
    const AbstractPluginParameter* p = getModel()->getParameter(int32_t(hostTable->getEntry(index).parameter));
    return p && p->isAutomatable();
}

bool Vst2PluginAdapter::string2parameter(VstInt32 index, const char* text) {
    // A null text asks whether texts are taken at all; a text that does not parse is refused.
    if (!text) return true;
    if (!hostTable || !hostTable->isValidEntry(index)) return false;
    const AbstractPluginParameter* p = getModel()->getParameter(int32_t(hostTable->getEntry(index).parameter));
    float plain = 0.0f;
    // A text that parses to infinity or NaN is refused too, before it can reach the table.
    if (!p || !p->parseText(text, plain) || !std::isfinite(plain)) return false;
    // The parsed value is a plain one, while the host side works with normalized values. Going
    // through setParameter also marks the entry as touched.
    setParameter(index, hostTable->getEntryNormalizedValue(index, plain));
    return true;
}

bool Vst2PluginAdapter::getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) {
    (void)category;
    // The effect has a single program, so only index 0 has a name.
    if (index != 0) return false;
    getProgramName(text);
    return true;
}

// Opens the bracket that endSetProgram closes: flags are cleared here, setParameter sets them in
// between, and the end looks at which are still 0.
bool Vst2PluginAdapter::beginSetProgram() {
    const int32_t n = hostTable ? hostTable->getEntryCount() : 0;
    for (int32_t i = 0; i < n; ++i) touched[size_t(i)].store(0);
    return false;
}

bool Vst2PluginAdapter::endSetProgram() {
    if (!hostTable) return false;
    const int32_t n = hostTable->getEntryCount();
    // A host that brackets a program switch without restoring any parameter keeps the settings.
    bool any = false;
    for (int32_t i = 0; i < n && !any; ++i) any = touched[size_t(i)].load() != 0;
    if (!any) return false;
    // A host that restores 8 of 10 entries leaves two untouched; these go to their defaults
    // instead of keeping values from the program before.
    for (int32_t i = 0; i < n; ++i)
        if (touched[size_t(i)].load() == 0) hostTable->setFromHost(i, hostTable->getEntryDefaultValue(i));
    return false;
}

// ---- Pins, names, identity

bool Vst2PluginAdapter::getInputProperties(VstInt32 index, VstPinProperties* properties) {
    // inputCount is 0 when there is no model, so passing this test also means that the model
    // exists.
    if (index < 0 || uint32_t(index) >= inputCount || !properties) return false;
    const bool hasInput = getModel()->isEffect();
    // In a stereo effect pins 0 and 1 are the main input and pins 2 and 3 the side chain; a stereo
    // instrument has side-chain pins only. In a mono effect pin 1 is the side chain.
    if (outputCount == 1)
        fillPin(properties, index == 0 ? "Mono Input" : "Mono Side Chain", false);
    else
        fillPin(properties, hasInput && index <= 1 ? "Stereo Input" : "Stereo Side Chain", true);
    return true;
}

bool Vst2PluginAdapter::getOutputProperties(VstInt32 index, VstPinProperties* properties) {
    if (index < 0 || uint32_t(index) >= outputCount || !properties) return false;
    if (outputCount == 1)
        fillPin(properties, "Mono Out", false);
    else
        fillPin(properties, "Stereo Out", true);
    return true;
}

std::string Vst2PluginAdapter::getPluginName() const {
    const VersionInfo* info = GenericPlugin::getVersionInfo();
    std::string name = info ? info->getFullName() + info->getVersionSuffix() : std::string();
    // The combined case is tested first, as either single test would also match it. The suffixes
    // are spelled so that parseVariant reads the same variant back from them.
    if ((variant & kMonoVariant) && (variant & kSideChainVariant))
        name += " (Mono SC)";
    else if (variant & kSideChainVariant)
        name += " (SC)";
    else if (variant & kMonoVariant)
        name += " (Mono)";
    return name;
}

bool Vst2PluginAdapter::getEffectName(char* name) {
    copyText(name, getPluginName(), kVstMaxEffectNameLen - 1);
    return true;
}

bool Vst2PluginAdapter::getVendorString(char* text) {
    const VersionInfo* info = GenericPlugin::getVersionInfo();
    copyText(text, info ? info->getVendorName() : std::string(), kVstMaxVendorStrLen - 1);
    return true;
}

bool Vst2PluginAdapter::getProductString(char* text) {
    copyText(text, getPluginName(), kVstMaxProductStrLen - 1);
    return true;
}

VstInt32 Vst2PluginAdapter::getVendorVersion() {
    const VersionInfo* info = GenericPlugin::getVersionInfo();
    if (!info) return 0;
    const VersionNumber& v = info->getVersion();
    // Version 2.3.4 reads 2340.
    return v.major * 1000 + v.minor * 100 + v.patch * 10;
}

// Answers 1 when something was written to ptr and 0 otherwise. The caller's buffer must hold
// kKeyPathBytes characters for request 0 and one float for requests 1 and 2.
VstIntPtr Vst2PluginAdapter::vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    GenericPlugin* model = getModel();
    if (value != kVendorCode || !ptr || !model) return 0;
    switch (index) {
    case 0: {
        const VersionInfo* info = GenericPlugin::getVersionInfo();
        copyText(static_cast<char*>(ptr), info ? info->getRegistryKeyPath() : std::string(), kKeyPathBytes - 1);
        return 1;
    }
    case 1: {
        float level = 0.0f;
        if (!model->handleVendorRequest(0, &opt, &level, 1)) return 0;
        // The factor is ln(10) / 20, so this is 10^(level / 20): a level of 0 gives a gain of 1,
        // and -20 gives 0.1.
        const float gain = float(std::exp(double(level) * 0.1151292546497023));
        // Copied as bytes, since nothing guarantees that ptr is aligned for a float.
        std::memcpy(ptr, &gain, sizeof(gain));
        return 1;
    }
    case 2: {
        float out[3] = {0.0f, 0.0f, 0.0f};
        model->handleVendorRequest(1, nullptr, out, 3);
        // opt truncated towards zero picks the output.
        if (!std::isfinite(opt) || opt <= -1.0f || opt >= 3.0f) return 0;
        // 1.9 picks output 1 and -0.5 picks output 0. The range check has to come first, because
        // converting NaN or an out-of-range float to int is undefined.
        const int k = int(opt);
        std::memcpy(ptr, &out[k], sizeof(float));
        return 1;
    }
    default:
        return 0;
    }
}

VstInt32 Vst2PluginAdapter::canDo(const char* text) {
    if (!text) return -1;
    if (std::strcmp(text, "hasCockosViewAsConfig") == 0) return VstInt32(0xBEEF0000u);
    if (std::strcmp(text, PlugCanDos::canDoReceiveVstMidiEvent) == 0) return 1;
    // In VST 2.4 this is a firm no; 0 would mean "don't know".
    return -1;
}

VstPlugCategory Vst2PluginAdapter::getPlugCategory() {
    GenericPlugin* model = getModel();
    switch (model ? model->getPluginCategory() : 0) {
    case 2:
    case 6:
        return kPlugCategEffect;
    case 3:
        return kPlugCategRoomFx;
    case 4:
        return kPlugCategMastering;
    case 7:
        return kPlugCategAnalysis;
    default:
        // Reached only for categories not listed above, so a listed category takes precedence over
        // being an instrument. Without a model the answer is unknown.
        return model && !model->isEffect() ? kPlugCategSynth : kPlugCategUnknown;
    }
}

// ---- Model side

void Vst2PluginAdapter::latencyChanged() {
    // The new delay is stored before ioChanged, which prompts the host to read it again.
    if (GenericPlugin* model = getModel()) setInitialDelay(VstInt32(model->getLatency()));
    ioChanged();
}

void Vst2PluginAdapter::refreshHostDisplay() {
    GenericPlugin* model = getModel();
    // On another thread the request is dropped, not postponed.
    if (model && model->isOwnerThread()) AudioEffectX::updateDisplay();
}

void Vst2PluginAdapter::automateChain(int32_t parameter, float plain) {
    if (!hostTable) return;
    // Starts at the alias that carries the plain value and follows the next links until one is not
    // a valid entry; if no alias is found, nothing is sent. The same plain value is normalized
    // anew for each entry, as aliases may scale it differently.
    for (int32_t e = hostTable->findActiveAlias(parameter, plain); hostTable->isValidEntry(e);
         e = hostTable->getEntry(e).next)
        setParameterAutomated(e, hostTable->getEntryNormalizedValue(e, plain));
}

// A negative index means that all parameters may have changed, as after loading a preset; only
// then does replace matter.
void Vst2PluginAdapter::parameterChanged(int32_t index, bool replace) {
    GenericPlugin* model = getModel();
    if (!model || !hostTable) return;
    ScopedLock guard(getLock());
    if (index < 0) {
        if (!(quirks & kAutomateEachEntry)) {
            hostTable->refreshValues();
            refreshHostDisplay();
        } else {
            std::vector<int32_t> changed;
            // Collects the changed entries, so that the host hears only about those. Off the owner
            // thread the table is still refreshed, but nothing is sent.
            hostTable->refreshValues(&changed);
            if (model->isOwnerThread()) {
                // Raised around the loop so that setParameter ignores what the host or the layer
                // sends back meanwhile. The processor gets its values from
                // copyParametersToProcessor below.
                automationNest.fetch_add(1);
                for (int32_t e : changed) setParameterAutomated(e, hostTable->getStoredValue(e));
                automationNest.fetch_sub(1);
            }
        }
        copyParametersToProcessor(replace);
        return;
    }
    const AbstractPluginParameter* p = model->getParameter(index);
    // automationNest stays as it is here, so a setParameter call that this brings back is accepted
    // and passes the value on through the table.
    if (p) automateChain(index, p->getValue());
}

// Called from the audio thread, so it walks the same chain as parameterChanged but without the
// lock.
void Vst2PluginAdapter::automateParameter(int32_t index, float value) { automateChain(index, value); }

} // namespace hosts
