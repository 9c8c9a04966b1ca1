#include "ProductFixture.h"

#include <cmath>
#include <filesystem>

#include "equaliser/EQParameterSet.h"
#include "foundation/VersionInfo.h"
#include "foundation/VersionNumber.h"
#include "tools/generators/FactoryPresetTable.h"

using namespace product_test;
using namespace framework;
using namespace equaliser;
namespace fs = std::filesystem;

namespace {

AbstractPluginParameter* named(OrvellaPlugin& model, const std::string& name) {
    for (int32_t i = 0; i < model.getParameterCount(); ++i)
        if (model.getParameter(i)->getName() == name) return model.getParameter(i);
    return nullptr;
}

std::vector<std::string> tableFiles() {
    std::vector<std::string> files;
    for (const auto& p : factory_presets::table()) files.push_back(p.path);
    return files;
}

class FactoryPresets : public ProductTest {};

} // namespace

TEST_F(FactoryPresets, FirstInstanceInstallsThemIntoAnEmptyPresetFolder) {
    OrvellaPlugin model(2);
    for (const std::string& file : tableFiles()) {
        const fs::path p = presetFile(file);
        ASSERT_TRUE(fs::is_regular_file(p)) << file;
        EXPECT_EQ(fs::file_size(p), 768u) << file;
    }
    int rootFiles = 0;
    for (const auto& e : fs::directory_iterator(root / "Presets")) rootFiles += e.is_regular_file();
    EXPECT_EQ(rootFiles, 23);
    // The archive holds no application data: only the component preset folders are there.
    for (const auto& e : fs::directory_iterator(root / "AppData")) EXPECT_EQ(e.path().filename(), "Component Presets");
    PresetManager* library = model.getPresetManager(-1);
    ASSERT_NE(library, nullptr);
    std::vector<Preset*> list;
    library->getPresets(list);
    EXPECT_EQ(list.size(), 27u);
    // Sub-folders come first in the flattened list.
    EXPECT_EQ(list.front()->getName(), "Boost High Side");
    // Every new instance starts with the default preset.
    EXPECT_EQ(model.getCurrentPreset()->name.get(), "Default Setting");
    EXPECT_FALSE(model.getCurrentPreset()->modified.get());
    EXPECT_EQ(model.globals.analyzer.showSideChain.getValue(), 0.0f);
}

TEST_F(FactoryPresets, AFolderInUseIsLeftAloneAndExistingFilesAreKept) {
    std::string version;
    {
        OrvellaPlugin probe(2);
        version = formatVersion(GenericPlugin::getVersionInfo()->getVersion());
    }
    clearSettingsStore();
    fs::remove_all(root / "Presets");
    {
        // This version ran before, and the folder holds only an empty sub-folder: no install.
        storeString(productKey(), "CurrentVersion", version);
        fs::create_directories(root / "Presets" / "Mine");
        OrvellaPlugin model(2);
        EXPECT_FALSE(fs::exists(presetFile("Clean.vtp")));
    }
    {
        // A version that runs for the first time installs, keeping files that are there.
        storeString(productKey(), "CurrentVersion", "1.00");
        std::ofstream(presetFile("Clean.vtp"), std::ios::binary) << "mine";
        OrvellaPlugin model(2);
        EXPECT_EQ(readWhole(presetFile("Clean.vtp")), "mine");
        EXPECT_EQ(fs::file_size(presetFile("Vocal.vtp")), 768u);
        EXPECT_TRUE(GenericPlugin::isFirstRunOfVersion());
        EXPECT_TRUE(GenericPlugin::getSharedSettings()->showWelcomeHint.get());
    }
    EXPECT_EQ(storedString(productKey(), "CurrentVersion"), version);
}

// Every factory preset, loaded through the model, holds exactly the table's values: the listed
// bands (frequency to 1 Hz, gain to 0.01 dB, Q to 0.01 as shown), "Unused" for the others,
// the listed other values and the defaults for the rest.
TEST_F(FactoryPresets, EachPresetHoldsTheValuesOfTheTable) {
    OrvellaPlugin model(2);
    OrvellaPlugin defaults(2);
    for (int32_t i = 0; i < defaults.getParameterCount(); ++i) defaults.getParameter(i)->resetToDefault();
    for (const auto& preset : factory_presets::table()) {
        SCOPED_TRACE(preset.path);
        for (int32_t i = 0; i < model.getParameterCount(); ++i) model.getParameter(i)->setValue(model.getParameter(i)->getMaximum(), 0);
        ASSERT_TRUE(model.loadPresetFile(path(presetFile(preset.path))));
        std::vector<bool> checked(size_t(model.getParameterCount()), false);
        for (const auto& b : preset.bands) {
            SCOPED_TRACE(b.number);
            EQParameterSet* band = model.getBand(b.number - 1);
            EXPECT_EQ(band->state.formatValue(band->state.getValue()), b.state);
            EXPECT_EQ(std::lround(std::exp2(double(band->frequency.getValue()))), std::lround(b.hz));
            EXPECT_NEAR(band->gain.getValue(), b.gainDb, 0.005);
            EXPECT_NEAR(knobToQ(band->q.getValue()), b.q, 0.005);
            EXPECT_EQ(band->shape.formatValue(band->shape.getValue()), b.shape);
            EXPECT_EQ(band->slope.formatValue(band->slope.getValue()), b.slope);
            EXPECT_EQ(band->stereoPlacement.formatValue(band->stereoPlacement.getValue()), b.placement);
            for (int32_t k = 0; k < band->getParameterCount(); ++k) checked[size_t(band->getParameter(k)->getIndex())] = true;
        }
        for (int32_t n = 0; n < OrvellaParameters::kBandCount; ++n) {
            EQParameterSet* band = model.getBand(n);
            if (checked[size_t(band->state.getIndex())]) continue;
            EXPECT_EQ(band->state.formatValue(band->state.getValue()), "Unused") << "band " << n + 1;
            checked[size_t(band->state.getIndex())] = true;
        }
        for (const auto& v : preset.values) {
            AbstractPluginParameter* p = named(model, v.parameter);
            ASSERT_NE(p, nullptr) << v.parameter;
            EXPECT_EQ(p->getValue(), v.value) << v.parameter;
            checked[size_t(p->getIndex())] = true;
        }
        // Every other value is the default, the values of unused bands included.
        for (int32_t i = 0; i < model.getParameterCount(); ++i) {
            if (checked[size_t(i)]) continue;
            EXPECT_EQ(model.getParameter(i)->getValue(), defaults.getParameter(i)->getValue())
                << model.getParameter(i)->getName();
        }
    }
}
