/*
 * Checks how the model saves, loads and imports preset files, and how its preset library,
 * component presets and program changes work with them. Most tests put a file on disk, through the
 * model or byte by byte with fileBytes, load it and compare the values in parameter index order.
 * Making a model already installs the factory presets and loads the default preset, so files it
 * should find at the start must be written first. Adapters stand in for the host and show which
 * notices a load sends.
 */
#include "ProductFixture.h"

#include <cmath>
#include <cstring>
#include <filesystem>

#include "equaliser/EQParameterSet.h"
#include "equaliser/OrvellaProcessor.h"
#include "hosts/UnifiedPluginAdapter.h"

using namespace product_test;
using namespace framework;
using namespace hosts;
using namespace equaliser;
namespace fs = std::filesystem;

namespace {

// Index order is also the order of the values in a preset file of the current version, so two
// results can be compared directly.
std::vector<float> valuesOf(const GenericPlugin& model) {
    std::vector<float> v;
    for (int32_t i = 0; i < model.getParameterCount(); ++i) v.push_back(model.getParameter(i)->getValue());
    return v;
}

// A value of each parameter away from its default (for list parameters another item).
void moveEveryValue(GenericPlugin& model) {
    for (int32_t i = 0; i < model.getParameterCount(); ++i) {
        AbstractPluginParameter* p = model.getParameter(i);
        const float lo = p->getMinimum(), hi = p->getMaximum();
        // A point 37 percent into the range: 0.37 for 0 to 1. For a list of items 0 to 3 it gives
        // 1.11, which is rounded to item 1 below.
        float v = lo + 0.37f * (hi - lo);
        if (p->getKind() == AbstractPluginParameter::IndexedKind) v = std::round(v);
        // Rounding can land on the default: a list of 0 and 1 gives 0.37, so 0. The value then
        // goes to the upper end, or to the lower end if the default is the upper one, so it
        // differs wherever the range is not empty.
        if (v == p->getDefaultValue()) v = p->getDefaultValue() == hi ? lo : hi;
        p->setValue(v, 0);
    }
}

// Builds a preset file: four bytes of tag, the version, the number of values, then the values as
// 32-bit floats, 12 + 4n bytes in all. The numbers are copied in the machine's byte order. The tag
// must have at least four characters, as exactly four are read.
std::string fileBytes(const char* tag, uint32_t version, const std::vector<float>& values) {
    std::string s(tag, 4);
    const int32_t n = int32_t(values.size());
    s.append(reinterpret_cast<const char*>(&version), 4);
    s.append(reinterpret_cast<const char*>(&n), 4);
    for (float f : values) s.append(reinterpret_cast<const char*>(&f), 4);
    return s;
}

// Records parameter changes in their order and counts display updates; the other notices are
// dropped. The model is handed a plain pointer to it, so it must be detached before it goes out of
// scope.
class RecordingAdapter : public GenericPlugin::Adapter {
public:
    void controllerMappingChanged() override {}
    void latencyChanged() override {}
    void sendMidiMessage(uint8_t, uint8_t, uint8_t) override {}
    void parameterChanged(int32_t index, bool replace) override { changes.push_back({index, replace}); }
    void updateDisplay() override { ++displayUpdates; }
    void exchangeDisplayData() override {}
    std::vector<std::pair<int32_t, bool>> changes;
    int displayUpdates = 0;
};

class PresetWiring : public ProductTest {
protected:
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // when a test loads it. Binary mode keeps line-end bytes from being translated.
    void write(const fs::path& p, const std::string& bytes) {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }
};

} // namespace

TEST_F(PresetWiring, SavedPresetsHoldEveryValueAtTheProductVersion) {
    OrvellaPlugin model(2);
    moveEveryValue(model);
    const std::vector<float> saved = valuesOf(model);
    const Preset preset(presets + "Mine.vtp");
    ASSERT_TRUE(model.savePresetFile(preset));
    const std::string bytes = readWhole(presetFile("Mine.vtp"));
    // 12 bytes of header and 189 values of 4 bytes: 12 + 756 = 768.
    ASSERT_EQ(bytes.size(), 768u);
    uint32_t version = 0;
    // Copied out, because the character buffer need not be aligned for a 32-bit read.
    std::memcpy(&version, bytes.data() + 4, 4);
    EXPECT_EQ(bytes.substr(0, 4), "Kw7m");
    EXPECT_EQ(version, 2u);
    // Saving makes the file the current preset, named after the file without its extension, and
    // clears the modified mark.
    EXPECT_EQ(model.getCurrentPreset()->name.get(), "Mine");
    EXPECT_FALSE(model.getCurrentPreset()->modified.get());
    // The library was rescanned and numbers the new file.
    ASSERT_NE(model.getPresetManager(-1)->findPreset("Mine", true), nullptr);

    OrvellaPlugin other(2);
    // Loading by path takes over every value, the analyser's included; loadPreset, tested next,
    // leaves those alone.
    ASSERT_TRUE(other.loadPresetFile(preset.getPath()));
    EXPECT_EQ(valuesOf(other), saved);
}

TEST_F(PresetWiring, LoadingAPresetKeepsTheAnalyserAndReplacesTheRest) {
    OrvellaPlugin model(2);
    RecordingAdapter adapter;
    model.setAdapter(&adapter);
    OrvellaPlugin source(2);
    moveEveryValue(source);
    ASSERT_TRUE(source.savePresetFile(Preset(presets + "Moved.vtp")));
    // Set by hand so that the check after the load can see it cleared.
    model.getCurrentPreset()->modified.set(true);
    const std::vector<float> before = valuesOf(model);

    // The other model wrote the file, so this model's library has to scan the folder before it can
    // find the preset.
    model.getPresetManager(-1)->rescan(presets);
    const Preset* moved = model.getPresetManager(-1)->findPreset("Moved", true);
    ASSERT_NE(moved, nullptr);
    ASSERT_TRUE(model.loadPreset(*moved));
    const auto& analyzer = model.globals.analyzer;
    for (int32_t i = 0; i < model.getParameterCount(); ++i) {
        bool kept = false;
        // The analyser's parameters know their index in the whole model. Those found here must
        // keep the value from before the load, and the others must equal the source's.
        for (int32_t k = 0; k < analyzer.getParameterCount(); ++k) kept |= analyzer.getParameter(k)->getIndex() == i;
        EXPECT_EQ(model.getParameter(i)->getValue(), kept ? before[size_t(i)] : source.getParameter(i)->getValue())
            << model.getParameter(i)->getName();
    }
    // One change of every parameter with ramps jumping, then the display update.
    ASSERT_EQ(adapter.changes.size(), 1u);
    EXPECT_EQ(adapter.changes[0], std::make_pair(-1, true));
    EXPECT_EQ(adapter.displayUpdates, 1);
    EXPECT_EQ(model.getCurrentPreset()->name.get(), "Moved");
    EXPECT_EQ(model.getCurrentPreset()->path.get(), presets + "Moved.vtp");
    EXPECT_FALSE(model.getCurrentPreset()->modified.get());

    // A file that is no preset changes nothing, the current preset record included.
    write(presetFile("Broken.vtp"), "Kw7m\x02");
    // Emptied so that any notice recorded from here on comes from the failed load.
    adapter.changes.clear();
    const std::vector<float> loaded = valuesOf(model);
    EXPECT_FALSE(model.loadPreset(Preset(presets + "Broken.vtp")));
    EXPECT_EQ(valuesOf(model), loaded);
    EXPECT_TRUE(adapter.changes.empty());
    EXPECT_EQ(model.getCurrentPreset()->name.get(), "Moved");
    // The adapter was declared after the model and is destroyed first, so the model must let go of
    // it here.
    model.setAdapter(nullptr);
}

TEST_F(PresetWiring, TheDefaultPresetTakesTheAnalyserFromItsComponentFile) {
    {
        OrvellaPlugin model(2);
        // The window saves each analyser edit into the component's "Default" file.
        model.globals.analyzer.resolution.setValue(0, 0);
        ASSERT_TRUE(model.saveParameterToComponentPreset(&model.globals.analyzer.resolution));
        model.globals.analyzer.speed.setValue(model.globals.analyzer.speed.getMaximum(), 0);
        // The second save must keep the resolution written by the first; the new model below reads
        // both from the same file.
        ASSERT_TRUE(model.saveParameterToComponentPreset(&model.globals.analyzer.speed));
        // The output level belongs to no component preset, so there is no file to save it into.
        EXPECT_FALSE(model.saveParameterToComponentPreset(&model.globals.outputLevel));
        const std::string file = appData + "Component Presets\\Analyzer\\Default.analyzer";
        EXPECT_EQ(model.createComponentDefaultPreset(0)->getPath(), file);
        EXPECT_EQ(model.createDefaultPreset()->getPath(), presets + "Default Setting.vtp");
    }
    // A new model starts from the default preset but takes its analyser values from the component
    // file.
    OrvellaPlugin model(2);
    EXPECT_EQ(model.getCurrentPreset()->name.get(), "Default Setting");
    EXPECT_EQ(model.globals.analyzer.resolution.getValue(), 0.0f);
    EXPECT_EQ(model.globals.analyzer.speed.getValue(), model.globals.analyzer.speed.getMaximum());
}

TEST_F(PresetWiring, CurrentPresetNameComparesTheGivenLength) {
    OrvellaPlugin model(2);
    // The library has no preset of this name, so the current preset gets a name without a path.
    model.setCurrentPresetName("Vocal take 1");
    EXPECT_EQ(model.getCurrentPreset()->path.get(), "");
    model.setCurrentPresetName("Vocal take 2", 10);  // same first ten characters: kept
    EXPECT_EQ(model.getCurrentPreset()->name.get(), "Vocal take 1");
    // Without a length the whole names are compared. "Vocal" is only the beginning of the current
    // name, so it counts as a change, and the library supplies the path of the preset it names.
    model.setCurrentPresetName("Vocal");
    EXPECT_EQ(model.getCurrentPreset()->path.get(), presets + "Vocal.vtp");
}

// A preset of the previous major version and a preset file of format version 1 (through the
// library's preset map) both load through the model.
TEST_F(PresetWiring, PreviousVersionFilesImport) {
    OrvellaPlugin model(2);
    OrvellaPlugin defaults(2);
    // A new model holds the values of the default preset; the reset gives the parameters' own
    // defaults, which the checks at the end need.
    for (int32_t i = 0; i < defaults.getParameterCount(); ++i) defaults.getParameter(i)->resetToDefault();

    std::vector<float> old(179, 0.0f);
    old[0] = 1;                          // bands in use
    old[1] = float(std::log2(250.0));    // band 1: frequency, gain, Q, Low Cut, old 48 dB/oct
    old[2] = 0.0f;
    old[3] = qToKnob(1.0f);
    old[4] = 2;
    old[5] = 3;
    old[6] = 2;
    old[7] = 1;                          // enabled
    // One old value carries two settings: 3 must arrive as linear phase and as resolution 2.
    old[172] = 3;                        // linear phase, resolution 2
    // The older major version is told apart by its tag, so its version field of 2 does not make it
    // a file of the current format.
    write(presetFile("Old\\Cut.vtp"), fileBytes("Zh4n", 2, old));
    ASSERT_TRUE(model.loadPresetFile(path(presetFile("Old\\Cut.vtp"))));
    EQParameterSet* band = model.getBand(0);
    EXPECT_EQ(band->state.getEnumValue(), ItemEnableState::Enabled);
    EXPECT_EQ(band->slope.getEnumValue(), EQFilter::Slope48);
    // The import converts Q for this steep cut, from 1 to about 0.74. The tolerance leaves room
    // for rounding in the conversion to the knob's scale and back.
    EXPECT_NEAR(knobToQ(band->q.getValue()), 0.74f, 2e-4f);
    // The old file has one band in use, so the second must come out unused although its values are
    // in the file.
    EXPECT_EQ(model.getBand(1)->state.getEnumValue(), ItemEnableState::Unused);
    EXPECT_EQ(model.globals.processingMode.getEnumValue(), ProcessingMode::LinearPhase);
    EXPECT_EQ(model.globals.processingResolution.getValue(), 2.0f);

    // Format version 1: 187 values, value 176 dropped, three parameters new.
    std::vector<float> v1(187);
    std::vector<int32_t> target(187);
    for (int32_t i = 0; i < 187; ++i) {
        // Maps an old position to the current index: 171 to 175 move up by one, 176 has no target,
        // 177 to 179 stay, 180 to 183 move up by one and 184 to 186 by two. Current indices 171,
        // 180 and 185 are never hit; they are the three new parameters. So 186 mapped values and 3
        // new ones make the 189 of today.
        target[size_t(i)] = i <= 170 ? i : i <= 175 ? i + 1 : i == 176 ? -1 : i <= 179 ? i : i <= 183 ? i + 1 : i + 2;
        v1[size_t(i)] = target[size_t(i)] < 0 ? 0.0f : model.getParameter(target[size_t(i)])->getMaximum();
    }
    // The three new parameters are moved off their defaults first. Otherwise a load that simply
    // left them alone would pass the checks below.
    for (AbstractPluginParameter* p : std::initializer_list<AbstractPluginParameter*>{
             &model.globals.gainScale, &model.globals.analyzer.range, &model.globals.analyzer.spectrumGrab})
        p->setValue(p->getMinimum() == p->getDefaultValue() ? p->getMaximum() : p->getMinimum(), 0);
    write(presetFile("Old\\V1.vtp"), fileBytes("Kw7m", 1, v1));
    ASSERT_TRUE(model.loadPresetFile(path(presetFile("Old\\V1.vtp"))));
    for (int32_t i = 0; i < 187; ++i)
        if (target[size_t(i)] >= 0) {
            EXPECT_EQ(model.getParameter(target[size_t(i)])->getValue(), v1[size_t(i)]) << i;
        }
    EXPECT_EQ(model.globals.gainScale.getValue(), defaults.globals.gainScale.getValue());
    EXPECT_EQ(model.globals.analyzer.range.getValue(), defaults.globals.analyzer.range.getValue());
    EXPECT_EQ(model.globals.analyzer.spectrumGrab.getValue(), defaults.globals.analyzer.spectrumGrab.getValue());
}

TEST_F(PresetWiring, TheOldVersionsPresetFolderJoinsTheLibrary) {
    fs::create_directories(root / "V1");
    // One byte is no valid preset, but the library lists a file without needing its values.
    std::ofstream(root / "V1" / "Old.vtp", std::ios::binary) << "x";
    // Stored under the settings key of major version 1, and before the model is made, which looks
    // there for the older folder.
    storeString(makeProductRegistryKey(OrvellaPlugin::kProductName, 1), "PresetFolder", path(root / "V1"));
    OrvellaPlugin model(2);
    const auto& extra = model.getPresetManager(-1)->getExtraFolders();
    ASSERT_EQ(extra.size(), 1u);
    EXPECT_EQ(extra[0]->getName(), "V1 Preset Folder");
    // Numbered after the 27 factory presets.
    const Preset* old = model.getPresetManager(-1)->getPresetByProgram(0, 27);
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->getName(), "Old");
}

// MIDI program changes select presets of the library only while the shared setting allows.
TEST_F(PresetWiring, ProgramChangesFollowTheSharedSetting) {
    // A loaded preset is announced as one change with index -1, and the adapter must then copy all
    // parameters to the processor. Without that the processor would keep its old values and the
    // comparison below would fail.
    struct Adapter : UnifiedPluginAdapter {
        void latencyChanged() override {}
        void parameterChanged(int32_t index, bool replace) override {
            if (index == -1) copyParametersToProcessor(replace);
        }
        void updateDisplay() override {}
        void automateParameter(int32_t, float) override {}
    } adapter;
    adapter.create(2);
    OrvellaPlugin& model = *static_cast<OrvellaPlugin*>(adapter.getModel());
    ASSERT_EQ(model.getEventQueue(), nullptr);  // made on a thread without windows
    std::vector<Preset*> list;
    model.getPresetManager(-1)->getPresets(list);
    ASSERT_EQ(list.size(), 27u);

    // programChange only leaves a request. With no event queue to deliver it, the test applies it
    // itself and learns from the result whether a preset was loaded.
    adapter.programChange(0, 5);
    EXPECT_FALSE(adapter.applyPendingProgramChange());
    EXPECT_EQ(model.getCurrentPreset()->name.get(), "Default Setting");

    GenericPlugin::getSharedSettings()->enableMidiProgramChanges.set(true);
    EXPECT_EQ(storedInt(productKey(), "EnableMIDIProgramChanges"), 1);  // saved at once
    adapter.programChange(0, 5);
    EXPECT_TRUE(adapter.applyPendingProgramChange());
    EXPECT_EQ(model.getCurrentPreset()->name.get(), list[5]->getName());
    // The processor got the preset's values.
    for (int32_t i = 0; i < model.getParameterCount(); ++i)
        EXPECT_EQ(adapter.getProcessor()->getParameter(i)->getValue(), model.getParameter(i)->getValue()) << i;
    // All 27 presets lie in bank 0, so bank 1 has none to select.
    adapter.programChange(1, 0);  // past the list: ignored
    EXPECT_FALSE(adapter.applyPendingProgramChange());
    EXPECT_EQ(model.getCurrentPreset()->name.get(), list[5]->getName());
}

TEST_F(PresetWiring, AFailedSaveChangesNothing) {
    OrvellaPlugin model(2);
    // Read after the model is made, since that installs the factory files.
    const std::string before = readWhole(presetFile("Vocal.vtp"));
    // An edit before the failing save, so that the test can see the modified mark survive.
    model.globals.outputLevel.setValue(0.5f, 0);
    // A folder takes the file's name, so the file cannot be opened for writing.
    fs::create_directories(root / "Presets" / "Folder.vtp");
    EXPECT_FALSE(model.savePresetFile(Preset(presets + "Folder.vtp")));
    EXPECT_EQ(model.getCurrentPreset()->name.get(), "Default Setting");
    EXPECT_TRUE(model.getCurrentPreset()->modified.get());
    // A partial save into a preset cut short is refused and leaves the file as it was; the
    // component presets then write the whole collection.
    std::ofstream(presetFile("Vocal.vtp"), std::ios::binary | std::ios::trunc) << before.substr(0, 100);
    // Saves one value, starting at the output level's index, into the existing file. The 100 bytes
    // left hold the header and only 22 values, too few for a whole preset.
    EXPECT_FALSE(model.savePresetFile(Preset(presets + "Vocal.vtp"), model.globals.outputLevel.getIndex(), 1));
    EXPECT_EQ(readWhole(presetFile("Vocal.vtp")), before.substr(0, 100));
    ASSERT_TRUE(model.saveParameterToComponentPreset(&model.globals.analyzer.speed));
    const std::string component = appData + "Component Presets\\Analyzer\\Default.analyzer";
    // A header of version 1 that promises nine values, with none following. The length 12 is given
    // because the text contains zero bytes, at which a plain C string would end.
    std::ofstream(pathFromUtf8(component), std::ios::binary | std::ios::trunc) << std::string("Kw7m\x01\0\0\0\x09\0\0\0", 12);
    ASSERT_TRUE(model.saveParameterToComponentPreset(&model.globals.analyzer.speed));
    // All nine values are written again, not just the one saved: 12 + 36 = 48 bytes.
    EXPECT_EQ(readWhole(pathFromUtf8(component)).size(), 12u + 9u * 4u);
}

TEST_F(PresetWiring, RestoringTheFactoryPresetsRewritesThem) {
    OrvellaPlugin model(2);
    const std::string original = readWhole(presetFile("Clean.vtp"));
    std::ofstream(presetFile("Clean.vtp"), std::ios::binary | std::ios::trunc) << "edited";
    // Without the flag an existing file is left alone, even an edited one, and that still counts
    // as success. With the flag it is written anew.
    EXPECT_TRUE(model.installSetupDocuments(false));
    EXPECT_EQ(readWhole(presetFile("Clean.vtp")), "edited");
    EXPECT_TRUE(model.installSetupDocuments(true));
    EXPECT_EQ(readWhole(presetFile("Clean.vtp")), original);
}
