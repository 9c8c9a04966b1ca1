// Preset files (".vtp"), component preset files and the preset maps that carry files of
// an older format version onto the current parameters.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/BinaryDataReader.h"
#include "foundation/BinaryDataWriter.h"
#include "framework/GenericParameterOwner.h"
#include "framework/PluginParameter.h"

namespace framework {

class GenericPlugin;

// Reads one preset stream onto an owner's parameters.
class PresetLoader {
public:
    // Largest value count a preset map may declare; larger maps are refused.
    static constexpr uint32_t kMaximumMapCount = 65536;

    PresetLoader(GenericParameterOwner* owner, std::string presetId)
        : owner(owner), presetId(std::move(presetId)) {}
    virtual ~PresetLoader() = default;
    PresetLoader(const PresetLoader&) = delete;
    PresetLoader& operator=(const PresetLoader&) = delete;

    virtual void finishLoading(uint32_t /*version*/) {}
    virtual int32_t getParameterCount() const = 0;
    virtual std::string getPresetId(uint32_t /*version*/) const { return presetId; }
    virtual void resetMissingParameters(uint32_t /*version*/) {}
    virtual bool loadPresetMap(uint32_t /*version*/) { return true; }
    virtual void setDefaultValue(int32_t i) = 0;
    virtual void setValue(int32_t i, float value) = 0;

    // Reads header and values. expectedVersion -1 accepts any version the loader can map;
    // an empty presetId expects getPresetId. Every value is read and checked before any
    // parameter changes, so a refused, short or damaged stream leaves the owner untouched.
    static bool load(PresetLoader& loader, BinaryDataReader& reader, int64_t expectedVersion,
                     const std::string& presetId);

    GenericParameterOwner* getOwner() const { return owner; }

protected:
    GenericParameterOwner* owner;
    std::string presetId;
};

// A loader over a table of entries: each file value goes to a parameter and/or a float
// target; an entry with neither reads and drops its value.
class CustomPresetLoader : public PresetLoader {
public:
    struct Entry {
        AbstractPluginParameter* parameter = nullptr;
        float* target = nullptr;
        float lastValue = 0.0f;
    };
    static constexpr int64_t kNoVersion = -1;

    explicit CustomPresetLoader(GenericPlugin& plugin);

    int32_t getParameterCount() const override { return static_cast<int32_t>(entries.size()); }
    void resetMissingParameters(uint32_t version) override;
    bool loadPresetMap(uint32_t version) override;
    void setDefaultValue(int32_t i) override;
    void setValue(int32_t i, float value) override;

    void setCurrentVersion(int64_t version) { currentVersion = version; }
    int64_t getCurrentVersion() const { return currentVersion; }

    // One entry per parameter from first, count entries (fewer when the owner has fewer).
    void mapAllParameters(int32_t first, int32_t count);
    // One entry per target; an index that is not a parameter gives an empty entry.
    void mapParameters(const uint32_t* targets, int32_t count);
    void addEntry(AbstractPluginParameter* parameter, float* target);
    const std::vector<Entry>& getEntries() const { return entries; }

    std::string getPresetMapName(uint32_t version) const;
    // Targets of the old values (0xFFFFFFFF drops one) and the parameters the old
    // version lacked. False, with the outputs unchanged, for a missing, foreign or
    // inconsistent map or one whose indices are not parameters of the owner.
    bool readPresetMap(uint32_t version, std::vector<uint32_t>& targets, std::vector<uint32_t>& absent,
                       int32_t& droppedCount) const;

    // Where preset maps come from: the plug-in library's resources on Windows unless a source
    // is set (null: none again). The function gets the map's file name and returns a reader,
    // or null when there is none.
    using MapSource = std::function<std::unique_ptr<BinaryDataReader>(const std::string& name)>;
    static void setPresetMapSource(MapSource source);

protected:
    virtual std::unique_ptr<BinaryDataReader> openPresetMap(const std::string& name) const;

    std::vector<Entry> entries;
    int64_t currentVersion = kNoVersion;
    int64_t loadedMapVersion = kNoVersion;
    std::vector<uint32_t> absent;
};

class ParameterCollection;

class CollectionPresetLoader : public PresetLoader {
public:
    explicit CollectionPresetLoader(ParameterCollection& collection);
    int32_t getParameterCount() const override;
    void setDefaultValue(int32_t i) override;
    void setValue(int32_t i, float value) override;

private:
    ParameterCollection& collection;
};

// A named set of one plug-in's parameters that is saved and loaded as one preset.
class ParameterCollection {
public:
    explicit ParameterCollection(GenericPlugin& plugin);

    void add(AbstractPluginParameter* parameter) { parameters.add(parameter); }
    const ParameterList& getParameters() const { return parameters; }
    bool contains(const AbstractPluginParameter* parameter) const;
    std::string getPresetId();
    GenericPlugin& getPlugin() const { return plugin; }

    bool loadPresetFile(const std::string& path, uint32_t version);
    // first -1 writes every parameter; otherwise only the parameters with plug-in index
    // in first .. first + count - 1 are written, the other stored values are kept.
    bool savePresetFile(const std::string& path, uint32_t version, int32_t first, int32_t count);
    bool writePreset(BinaryDataWriter& writer, uint32_t version, int32_t first, int32_t count);

private:
    GenericPlugin& plugin;
    ParameterList parameters;
    std::string presetId;
};

// The process-wide preset file version (1 unless the product sets another).
uint32_t getPresetFileVersion();
void setPresetFileVersion(uint32_t version);

// A file of the current version maps value i onto parameter i; an older one goes through
// its preset map. False, with nothing changed, when the file is refused.
bool loadPluginPresetFile(GenericPlugin& plugin, const std::string& path);
// Writes every parameter of the plug-in (or those from first, count) at the current version.
bool savePluginPresetFile(GenericPlugin& plugin, const std::string& path, int32_t first, int32_t count);

} // namespace framework
