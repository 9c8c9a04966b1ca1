// Writes the plug-in library's data resources on the build machine:
//   the setup-documents archive with the factory presets, written through the product's own
//   model and preset writer and packed with zlib;
//   the preset map that carries preset files of format version 1 onto the current parameters.
// Usage: orvella_resource_generator <archive file> <preset map file>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "equaliser/EQParameterSet.h"
#include "equaliser/OrvellaPlugin.h"
#include "foundation/BinaryDataWriter.h"
#include "framework/PresetFiles.h"
#include "tools/generators/FactoryPresetTable.h"
#include "tools/generators/SetupArchiveWriter.h"

using namespace framework;
using namespace equaliser;

namespace {

struct Failure {
    std::string what;
};

AbstractPluginParameter* parameterNamed(OrvellaPlugin& model, const std::string& name) {
    for (int32_t i = 0; i < model.getParameterCount(); ++i)
        if (AbstractPluginParameter* p = model.getParameter(i); p && p->getName() == name) return p;
    throw Failure{"no parameter named " + name};
}

// The stored value of an item text of a list parameter.
float itemValue(const AbstractPluginParameter& p, const std::string& text) {
    for (int32_t i = int32_t(p.getMinimum()); i <= int32_t(p.getMaximum()); ++i)
        if (p.formatValue(float(i)) == text) return float(i);
    throw Failure{"\"" + text + "\" is no item of " + p.getName()};
}

// Sets a value the parameter can hold (a range end may round off the last digit, as 30 kHz
// does); anything else is a fault of the table.
void set(AbstractPluginParameter& p, float value) {
    p.setValue(value, 0);
    if (std::fabs(p.getValue() - value) > 1e-6f * std::max(1.0f, std::fabs(value))) throw Failure{p.getName() + " does not take the value " + std::to_string(value)};
}

void applyBand(OrvellaPlugin& model, const factory_presets::Band& b) {
    EQParameterSet* band = model.getBand(b.number - 1);
    if (!band) throw Failure{"no band " + std::to_string(b.number)};
    set(band->state, itemValue(band->state, b.state));
    set(band->frequency, float(std::log2(b.hz)));
    set(band->gain, float(b.gainDb));
    set(band->q, qToKnob(float(b.q)));
    set(band->shape, itemValue(band->shape, b.shape));
    set(band->slope, itemValue(band->slope, b.slope));
    set(band->stereoPlacement, itemValue(band->stereoPlacement, b.placement));
}

// One preset file as the product writes it.
std::string presetFile(OrvellaPlugin& model, const factory_presets::Preset& preset) {
    for (int32_t i = 0; i < model.getParameterCount(); ++i) model.getParameter(i)->resetToDefault();
    for (const auto& b : preset.bands) applyBand(model, b);
    for (const auto& v : preset.values) set(*parameterNamed(model, v.parameter), v.value);
    ParameterCollection all(model);
    for (int32_t i = 0; i < model.getParameterCount(); ++i) all.add(model.getParameter(i));
    std::ostringstream out(std::ios::binary);
    BinaryDataWriter writer(&out);
    if (!all.writePreset(writer, getPresetFileVersion(), -1, 0)) throw Failure{std::string("cannot write ") + preset.path};
    return out.str();
}

std::string archive(OrvellaPlugin& model) {
    using namespace setup_archive;
    // Root entries in table order; a sub-folder stands where its first preset is.
    struct RootEntry {
        std::string name;
        std::string bytes;  // a file's entry, or the folder's entries so far
        bool folder;
    };
    std::vector<RootEntry> root;
    uint32_t count = 0;
    for (const auto& preset : factory_presets::table()) {
        const std::string path = preset.path;
        const std::string bytes = presetFile(model, preset);
        ++count;
        const size_t slash = path.find('\\');
        if (slash == std::string::npos) {
            root.push_back({path, file(path, bytes), false});
            continue;
        }
        const std::string folderName = path.substr(0, slash);
        auto it = std::find_if(root.begin(), root.end(),
                               [&](const RootEntry& e) { return e.folder && e.name == folderName; });
        if (it == root.end()) it = root.insert(root.end(), RootEntry{folderName, "", true});
        it->bytes += file(path.substr(slash + 1), bytes);
    }
    std::string rootList;
    for (const auto& e : root) rootList += e.folder ? folder(e.name, e.bytes + endRecord()) : e.bytes;
    return setup_archive::archive(list({folder("FactoryPresets", rootList + endRecord())}), count);
}

std::string presetMap(OrvellaPlugin& model) {
    std::ostringstream out(std::ios::binary);
    BinaryDataWriter writer(&out);
    writer.writeHeader("PMap", 1);
    writer.writeUInt32(uint32_t(factory_presets::kMapCurrentCount));
    writer.writeUInt32(uint32_t(factory_presets::kMapOldCount));
    int next = 0;
    for (const auto& r : factory_presets::presetMapV1()) {
        if (r.firstOld != next) throw Failure{"preset map ranges leave a gap"};
        for (int i = r.firstOld; i <= r.lastOld; ++i)
            writer.writeUInt32(r.firstCurrent < 0 ? 0xFFFFFFFFu : uint32_t(r.firstCurrent + i - r.firstOld));
        next = r.lastOld + 1;
    }
    if (next != factory_presets::kMapOldCount) throw Failure{"preset map ranges do not cover the old values"};
    for (const char* name : factory_presets::presetMapV1Absent())
        writer.writeUInt32(uint32_t(parameterNamed(model, name)->getIndex()));
    if (model.getParameterCount() != factory_presets::kMapCurrentCount) throw Failure{"parameter count changed"};
    return out.str();
}

bool writeFile(const char* path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(f);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <archive file> <preset map file>\n", argv[0]);
        return 2;
    }
    try {
        OrvellaPlugin model(2);
        const std::string docs = archive(model);
        const std::string map = presetMap(model);
        if (!writeFile(argv[1], docs) || !writeFile(argv[2], map)) {
            std::fprintf(stderr, "cannot write the resources\n");
            return 1;
        }
    } catch (const Failure& f) {
        std::fprintf(stderr, "%s\n", f.what.c_str());
        return 1;
    }
    return 0;
}
