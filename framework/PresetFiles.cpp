/*
 * Loads and saves preset files as a header, a value count and a run of floats. PresetLoader::load
 * does the common reading and checking, then hands each value to a loader: CustomPresetLoader
 * sends it through an entry table, CollectionPresetLoader to the parameter at the same position in
 * a collection. For files of an older version the entry table is built from a preset map, which
 * also lists the parameters that version lacked. Saving goes through ParameterCollection, which
 * writes either a whole file or only a range of values inside an existing one. The format version
 * and the map source are shared by the whole process and guarded by an atomic and a mutex.
 */
#include "framework/PresetFiles.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

#include "foundation/BinaryFile.h"
#include "foundation/ChunkHeader.h"
#include "framework/GenericPlugin.h"

#if defined(_WIN32)
#include "foundation/EResource.h"
#include "foundation/windows/BinaryResourceReader.h"
#include "foundation/windows/Resources.h"
#endif

namespace framework {

namespace {

constexpr uint32_t kDropped = 0xFFFFFFFFu;

std::atomic<uint32_t> presetFileVersion{1};

std::mutex mapSourceLock;
// The function-local static is built on first use, so a source can be set during static
// initialization. Callers hold mapSourceLock while they use the reference.
CustomPresetLoader::MapSource& mapSource()
{
    static CustomPresetLoader::MapSource source;
    return source;
}

}  // namespace

uint32_t getPresetFileVersion() { return presetFileVersion.load(); }
void setPresetFileVersion(uint32_t version) { presetFileVersion.store(version); }

bool PresetLoader::load(PresetLoader& loader, BinaryDataReader& reader, int64_t expectedVersion,
                        const std::string& presetId)
{
    const std::string tag = reader.readHeader();
    if (tag.empty() || reader.failed())
        return false;
    const uint32_t version = reader.getVersion();
    const std::string expectedTag = presetId.empty() ? loader.getPresetId(version) : presetId;
    // The expected id goes through ChunkHeader as well, so both sides are compared in the form a
    // header stores.
    if (tag != ChunkHeader::make(expectedTag, 0).tagText())
        return false;
    // A version of 0 or more must match exactly and no map is loaded; a negative one leaves the
    // decision to the loader's map.
    if (expectedVersion >= 0) {
        if (static_cast<int64_t>(version) != expectedVersion)
            return false;
    } else if (!loader.loadPresetMap(version)) {
        return false;
    }

    // The loader's count is taken only after loadPresetMap, because CustomPresetLoader fills its
    // entry table there and would report 0 before. A negative stored count is treated as 0, which
    // sends every entry to its default.
    const int32_t n = std::max(loader.getParameterCount(), 0);
    const int32_t c = std::max(reader.readInt32(), 0);
    if (reader.failed())
        return false;
    // With 5 entries, a file of 3 values sets three and defaults two, while a file of 8 has its
    // first five read and the rest ignored.
    const int32_t present = std::min(c, n);
    // Every value is read and checked first: a short or damaged file changes nothing.
    std::vector<float> values;
    values.reserve(static_cast<size_t>(present));
    for (int32_t i = 0; i < present; ++i) {
        const float v = reader.readFloat();
        if (reader.failed() || !std::isfinite(v))
            return false;
        values.push_back(v);
    }

    GenericParameterOwner* owner = loader.getOwner();
    // From here on nothing is refused. All changes, including finishLoading, happen inside one
    // update bracket.
    owner->beginUpdate();
    loader.resetMissingParameters(version);
    for (int32_t i = 0; i < present; ++i)
        loader.setValue(i, values[static_cast<size_t>(i)]);
    for (int32_t i = present; i < n; ++i)
        loader.setDefaultValue(i);
    loader.finishLoading(version);
    owner->endUpdate();
    return true;
}

CustomPresetLoader::CustomPresetLoader(GenericPlugin& plugin) : PresetLoader(&plugin, plugin.getPluginId()) {}

void CustomPresetLoader::resetMissingParameters(uint32_t /*version*/)
{
    if (currentVersion == kNoVersion)
        return;
    // These indices come from the last map loaded. No file value reaches such parameters through
    // the map, so without this step they would keep whatever the previous preset left in them.
    for (uint32_t index : absent)
        if (AbstractPluginParameter* p = owner->getParameter(static_cast<int32_t>(index)))
            p->setValue(p->getDefaultValue(), 0);
}

bool CustomPresetLoader::loadPresetMap(uint32_t version)
{
    // Without a current version the entry table is the caller's own and is used as it stands. A
    // version whose table is already built is not mapped again.
    if (currentVersion == kNoVersion || static_cast<int64_t>(version) == loadedMapVersion)
        return true;
    if (version < 1 || static_cast<int64_t>(version) > currentVersion)
        return false;
    // A file of the current version needs no map: value i goes to parameter i and no parameter is
    // missing.
    if (static_cast<int64_t>(version) == currentVersion) {
        entries.clear();
        mapAllParameters(0, owner->getParameterCount());
        absent.clear();
    } else {
        std::vector<uint32_t> targets;
        std::vector<uint32_t> missing;
        int32_t dropped = 0;
        if (!readPresetMap(version, targets, missing, dropped))
            return false;
        // The kept old values plus the missing parameters must add up to the owner's parameter
        // count. With 10 old values, 2 of them dropped, and 3 missing parameters, that is 3 - 2 +
        // 10 = 11.
        const int64_t expected = static_cast<int64_t>(missing.size()) - dropped + static_cast<int64_t>(targets.size());
        if (expected != owner->getParameterCount())
            return false;
        // The table is cleared only now, so a refused map leaves the previous entries, absent list
        // and loadedMapVersion consistent with each other.
        entries.clear();
        mapParameters(targets.data(), static_cast<int32_t>(targets.size()));
        absent = std::move(missing);
    }
    loadedMapVersion = version;
    return true;
}

void CustomPresetLoader::setDefaultValue(int32_t i)
{
    if (i < 0 || i >= getParameterCount())
        return;
    if (AbstractPluginParameter* p = entries[static_cast<size_t>(i)].parameter)
        p->setValue(p->getDefaultValue(), 0);
}

void CustomPresetLoader::setValue(int32_t i, float value)
{
    if (i < 0 || i >= getParameterCount())
        return;
    Entry& e = entries[static_cast<size_t>(i)];
    if (e.parameter)
        e.parameter->setValue(value, 0);
    if (e.target)
        *e.target = value;
    // The value is remembered even when the entry has neither parameter nor target, so getEntries
    // still shows what the file held.
    e.lastValue = value;
}

void CustomPresetLoader::mapAllParameters(int32_t first, int32_t count)
{
    // Entries are appended, so a caller that wants a fresh table clears it first, as loadPresetMap
    // does.
    for (int32_t i = 0; i < count; ++i) {
        AbstractPluginParameter* p = owner->getParameter(first + i);
        if (!p)
            break;
        addEntry(p, nullptr);
    }
}

void CustomPresetLoader::mapParameters(const uint32_t* targets, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t t = targets[i];
        // A dropped target still takes an entry, because entries match file values by position.
        // For targets 0, dropped, 1 the third file value reaches parameter 1 only if the empty
        // entry stays in between.
        addEntry(t == kDropped || !owner->isValidParameterIndex(t) ? nullptr : owner->getParameter(static_cast<int32_t>(t)),
                 nullptr);
    }
}

void CustomPresetLoader::addEntry(AbstractPluginParameter* parameter, float* target)
{
    entries.push_back(Entry{parameter, target, 0.0f});
}

std::string CustomPresetLoader::getPresetMapName(uint32_t version) const
{
    return "PresetMap_" + presetId + "_" + std::to_string(version) + ".vtpresetmap";
}

void CustomPresetLoader::setPresetMapSource(MapSource source)
{
    std::lock_guard<std::mutex> guard(mapSourceLock);
    mapSource() = std::move(source);
}

std::unique_ptr<BinaryDataReader> CustomPresetLoader::openPresetMap(const std::string& name) const
{
    MapSource source;
    {
        std::lock_guard<std::mutex> guard(mapSourceLock);
        // The source is copied under the lock and called outside it, so a slow source does not
        // hold up other threads and one that sets a new source does not deadlock.
        source = mapSource();
    }
    if (source)
        return source(name);
#if defined(_WIN32)
    // The plug-in library carries its maps as data resources named after the file.
    if (resourceExists(name)) {
        try {
            return std::make_unique<BinaryResourceReader>(name);
        } catch (const EResource&) {
        }
    }
#endif
    return nullptr;
}

bool CustomPresetLoader::readPresetMap(uint32_t version, std::vector<uint32_t>& targets, std::vector<uint32_t>& absentOut,
                                       int32_t& droppedCount) const
{
    // A map holds its header, the new count, the old count, one target per old value and then the
    // indices of the parameters the old version lacked.
    std::unique_ptr<BinaryDataReader> reader = openPresetMap(getPresetMapName(version));
    if (!reader)
        return false;
    if (reader->readHeader() != "PMap" || reader->failed())
        return false;
    const uint32_t newCount = reader->readUInt32();
    const uint32_t oldCount = reader->readUInt32();
    // Both counts are limited before they size any allocation or loop.
    if (reader->failed() || newCount < 1 || oldCount < 1 || newCount > kMaximumMapCount || oldCount > kMaximumMapCount)
        return false;
    std::vector<uint32_t> readTargets;
    readTargets.reserve(oldCount);
    int32_t dropped = 0;
    for (uint32_t i = 0; i < oldCount; ++i) {
        const uint32_t t = reader->readUInt32();
        if (reader->failed())
            return false;
        if (t == kDropped)
            ++dropped;
        else if (!owner->isValidParameterIndex(t))
            return false;
        readTargets.push_back(t);
    }
    // The list's length is not stored but follows from the counts: 11 new, 10 old and 2 dropped
    // give 11 - 10 + 2 = 3. The signed 64-bit sum lets 8 new and 10 old with none dropped come out
    // as -2 and be refused, where unsigned arithmetic would wrap to a huge count.
    const int64_t absentCount = static_cast<int64_t>(newCount) - oldCount + dropped;
    if (absentCount < 0)
        return false;
    std::vector<uint32_t> readAbsent;
    readAbsent.reserve(static_cast<size_t>(absentCount));
    for (int64_t i = 0; i < absentCount; ++i) {
        const uint32_t a = reader->readUInt32();
        if (reader->failed() || !owner->isValidParameterIndex(a))
            return false;
        readAbsent.push_back(a);
    }
    targets = std::move(readTargets);
    absentOut = std::move(readAbsent);
    droppedCount = dropped;
    return true;
}

CollectionPresetLoader::CollectionPresetLoader(ParameterCollection& collection)
    : PresetLoader(&collection.getPlugin(), collection.getPresetId()), collection(collection) {}

int32_t CollectionPresetLoader::getParameterCount() const { return collection.getParameters().size(); }

void CollectionPresetLoader::setDefaultValue(int32_t i)
{
    // Here i is a position in the collection, not a plug-in index; the two agree only when the
    // collection holds all parameters in order.
    if (AbstractPluginParameter* p = collection.getParameters().get(i))
        p->setValue(p->getDefaultValue(), 0);
}

void CollectionPresetLoader::setValue(int32_t i, float value)
{
    if (AbstractPluginParameter* p = collection.getParameters().get(i))
        p->setValue(value, 0);
}

ParameterCollection::ParameterCollection(GenericPlugin& plugin) : plugin(plugin), parameters(&plugin) {}

bool ParameterCollection::contains(const AbstractPluginParameter* parameter) const
{
    for (int32_t i = 0; i < parameters.size(); ++i)
        if (parameters.get(i) == parameter)
            return true;
    return false;
}

std::string ParameterCollection::getPresetId()
{
    // The plug-in's id is fetched on the first call and kept for later ones.
    if (presetId.empty())
        presetId = plugin.getPluginId();
    return presetId;
}

bool ParameterCollection::loadPresetFile(const std::string& path, uint32_t version)
{
    CollectionPresetLoader loader(*this);
    BinaryFileReader reader(path);
    if (reader.failed())
        return false;
    return PresetLoader::load(loader, reader, version, std::string());
}

bool ParameterCollection::savePresetFile(const std::string& path, uint32_t version, int32_t first, int32_t count)
{
    // A partial save needs an existing file to keep the other values from. When none can be read,
    // the whole set is written instead.
    if (first != -1) {
        BinaryFileReader probe(path);
        if (probe.failed())
            first = -1;
    }
    BinaryFileWriter writer(openFileForWriting(path));
    if (writer.failed())
        return false;
    if (!writePreset(writer, version, first, count))
        return false;  // the writer is dropped unsaved on failure; the old file stays
    return writer.close();
}

bool ParameterCollection::writePreset(BinaryDataWriter& writer, uint32_t version, int32_t first, int32_t count)
{
    std::ostream* out = writer.getStream();
    if (!out)
        return false;
    const std::string id = getPresetId();
    if (first != -1) {
        // A partial update reads the old contents through the same stream it writes to, so an
        // output-only stream is refused.
        auto* io = dynamic_cast<std::iostream*>(out);
        if (!io)
            return false;
        BinaryDataReader header(io);
        // Tag, version and count must all match, since the values left in place are later read by
        // position under the header written below.
        if (header.readHeader() != ChunkHeader::make(id, 0).tagText() || header.failed() || header.getVersion() != version)
            return false;
        // Only whole files are updated in place: a short one is rewritten in full.
        const int32_t stored = header.readInt32();
        if (header.failed() || stored != parameters.size())
            return false;
        // A file cut short would get a run of zeros before the value written.
        io->clear();
        io->seekg(0, std::ios_base::end);
        const std::streamoff size = io->tellg();
        // The values start 12 bytes in and take 4 bytes each, so a file of 10 parameters needs at
        // least 52 bytes.
        if (size < 12 + 4 * static_cast<std::streamoff>(stored))
            return false;
        io->clear();
        // The checks moved the stream, so it goes back to the start. The header and count are then
        // written over identical ones, which leaves the put position at the first value.
        io->seekp(0);
        io->seekg(0);
    }
    writer.writeHeader(id, version);
    writer.writeInt32(parameters.size());
    if (!writer.good())
        return false;
    // Computed in 64 bits so that a large first plus count cannot overflow.
    const int64_t end = static_cast<int64_t>(first) + count;
    for (int32_t i = 0; i < parameters.size(); ++i) {
        AbstractPluginParameter* p = parameters.get(i);
        // The range is tested against the plug-in index, while the file position follows the
        // collection. With first 3 and count 2, end is 5, so indices 3 and 4 are written and each
        // other value is stepped over by its 4 bytes.
        if (first != -1 && (p->getIndex() < first || p->getIndex() >= end)) {
            out->seekp(4, std::ios_base::cur);
            continue;
        }
        writer.writeFloat(p->getValue());
    }
    return !writer.failed();
}

bool loadPluginPresetFile(GenericPlugin& plugin, const std::string& path)
{
    CustomPresetLoader loader(plugin);
    // This must precede the load: with no current version loadPresetMap would accept the file but
    // leave the table empty, and no parameter would be set.
    loader.setCurrentVersion(getPresetFileVersion());
    BinaryFileReader reader(path);
    if (reader.failed())
        return false;
    return PresetLoader::load(loader, reader, -1, std::string());
}

bool savePluginPresetFile(GenericPlugin& plugin, const std::string& path, int32_t first, int32_t count)
{
    ParameterCollection all(plugin);
    // Adding the parameters in index order makes file value i parameter i, which is the layout
    // loadPresetMap assumes for the current version.
    for (int32_t i = 0; i < plugin.getParameterCount(); ++i)
        all.add(plugin.getParameter(i));
    return all.savePresetFile(path, getPresetFileVersion(), first, count);
}

} // namespace framework
