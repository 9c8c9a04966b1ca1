// The VST 2.4 face of a plug-in: one effect object that joins the VST 2.4 layer's AudioEffectX
// with the unified adapter (the product's model and processor side by side). Every plug-in
// parameter is exposed through a host parameter table; there are no chunks, a host stores the
// state as its parameter values. The library's file name picks a variant: mono instead of stereo,
// with or without side-chain inputs.
//
// Portable: the Windows entry point hands in the library's path and the host executable's name.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/HostParameterTable.h"
#include "hosts/UnifiedPluginAdapter.h"
#include "hosts/vst2/sdk/AudioEffectX.h"

namespace hosts {

// GenericPlugin::Adapter::updateDisplay and AudioEffectX::updateDisplay share a name but not a
// return type; this step gives the model's call its own name.
class Vst2ModelAdapter : public UnifiedPluginAdapter {
public:
    void updateDisplay() final { refreshHostDisplay(); }

protected:
    virtual void refreshHostDisplay() = 0;
};

class Vst2PluginAdapter : public AudioEffectX, public Vst2ModelAdapter {
public:
    // Variant bits, from the library's file name.
    enum Variant : uint32_t { kMonoVariant = 1, kSideChainVariant = 2 };
    // Host quirk bits.
    enum Quirk : uint32_t {
        kSideChainOnRequest = 2,  // the side chain is off unless the variant asks for it
        kAutomateEachEntry = 4,   // a full parameter update is sent to the host entry by entry
    };
    // vendorSpecific answers only to the maker's code.
    static constexpr VstIntPtr kVendorCode = CCONST('V', 'l', 't', 'r');
    static constexpr size_t kMinimumScratchFrames = 256;
    // Parameter names and display texts go to the host cut to this size, terminator included.
    // The interface documents 8 bytes, which leaves "Band 1 " of every band parameter's name;
    // hosts pass far larger buffers in practice (commonly 64 or 256 bytes), so texts may use 32.
    static constexpr size_t kParameterTextBytes = 32;
    // vendorSpecific 0 writes the settings key path into a buffer of this size at most.
    static constexpr size_t kKeyPathBytes = kVstMaxVendorStrLen;

    // The variant named by the last "(...)" of a library path: "Mono" and "SC" inside it.
    static uint32_t parseVariant(std::string_view libraryPath);
    // Quirks of a host, from its vendor, product, vendor version and executable file name.
    static uint32_t detectQuirks(std::string_view vendor, std::string_view product, int32_t vendorVersion,
                                 std::string_view executableName);

    // Makes the editor of an adapter whose model has a window; installed by the window layer.
    // Without one the effect has no editor.
    using EditorFactory = AEffEditor* (*)(Vst2PluginAdapter* adapter);
    static void setEditorFactory(EditorFactory factory);

    // Builds the model and processor; isReady() tells whether that worked.
    Vst2PluginAdapter(audioMasterCallback audioMaster, uint32_t variant, std::string_view hostExecutableName);
    ~Vst2PluginAdapter() override;

    bool isReady() const { return getModel() != nullptr && getProcessor() != nullptr; }
    uint32_t getVariant() const { return variant; }
    uint32_t getQuirks() const { return quirks; }
    const HostParameterTable& getHostTable() const { return *hostTable; }

    // ---- AudioEffect / AudioEffectX
    // The host's idle calls (effIdle, effEditIdle) load a preset that a MIDI program change
    // selected while the model had no event queue.
    VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) override;
    void resume() override;
    // Only when the host says so, asked on the audio thread (where hosts answer for that thread).
    bool isRenderingRealtime() override { return getCurrentProcessLevel() == kVstProcessLevelRealtime; }
    void setSampleRate(float newSampleRate) override;
    void setBlockSize(VstInt32 newBlockSize) override;
    void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) override;
    void process(float** inputs, float** outputs, VstInt32 sampleFrames) override;
    void setParameter(VstInt32 index, float value) override;
    float getParameter(VstInt32 index) override;
    void setProgramName(const char* name) override;
    void getProgramName(char* name) override;
    void getParameterDisplay(VstInt32 index, char* text) override;
    void getParameterName(VstInt32 index, char* text) override;
    bool canParameterBeAutomated(VstInt32 index) override;
    bool string2parameter(VstInt32 index, const char* text) override;
    bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override;
    bool beginSetProgram() override;
    bool endSetProgram() override;
    bool getInputProperties(VstInt32 index, VstPinProperties* properties) override;
    bool getOutputProperties(VstInt32 index, VstPinProperties* properties) override;
    VstInt32 processEvents(VstEvents* events) override;
    VstInt32 startProcess() override;
    bool getEffectName(char* name) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    VstInt32 getVendorVersion() override;
    VstIntPtr vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt) override;
    VstInt32 canDo(const char* text) override;
    VstPlugCategory getPlugCategory() override;

    // ---- GenericPlugin::Adapter
    void latencyChanged() override;
    void parameterChanged(int32_t index, bool replace) override;
    void automateParameter(int32_t index, float value) override;

    // The plug-in's name as hosts show it: full name, version suffix, variant suffix.
    std::string getPluginName() const;

protected:
    void refreshHostDisplay() override;
    // The editor for a model that has one (called by the constructor).
    AEffEditor* createEditor();

private:
    // Every entry of a parameter's chain from the one carrying plain on, automated to the host.
    void automateChain(int32_t parameter, float plain);
    void resizeScratch(size_t frames);

    uint32_t quirks = 0;
    std::unique_ptr<std::atomic<uint32_t>[]> touched;
    uint32_t inputCount = 0;
    uint32_t outputCount = 0;
    std::unique_ptr<HostParameterTable> hostTable;
    std::atomic<uint32_t> automationNest{0};
    float* scratch[4] = {};
    std::vector<float> scratchBuffers[4];
    size_t scratchFrames = 0;
    uint32_t variant = 0;
    // The host's canDo "sendVstTimeInfo" at the last resume; the time query is made only when 1.
    std::atomic<bool> hostSendsTimeInfo{false};
};

} // namespace hosts
