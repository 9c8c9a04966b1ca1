/*
 * Keeps the controller table and its change notice in step. Edits go through store, which marks
 * the change connection only for a real difference, and operations that touch several entries hold
 * an update lock so that their marks end in one notice. Readers take no lock: each entry is atomic
 * by itself, but another thread can see a bulk edit half done.
 */
#include "framework/ControllerMapping.h"

#include "foundation/BinaryFile.h"

namespace framework {

ControllerMapping::ControllerMapping() : changeConnection(this, &changeEvent, this) {
    // Filled directly, not through store, so that construction marks no change.
    for (auto& entry : entries) entry.store(kUnassigned, std::memory_order_relaxed);
}

uint32_t ControllerMapping::getEntry(int32_t controller) const {
    if (controller < 0 || controller >= kControllerCount) return kUnassigned;
    return entries[size_t(controller)].load(std::memory_order_relaxed);
}

// The two ranges are checked apart, as identifiers between them name nothing. With 3 extra
// targets, 0x100002 is valid (2 < 3) and 0x100003 is not.
bool ControllerMapping::isValidIdentifier(uint32_t identifier) const {
    if (identifier == kUnassigned) return true;
    if (identifier < kExtraTargetBase) return identifier < parameterCount;
    return identifier - kExtraTargetBase < extraTargetCount;
}

void ControllerMapping::setTargetCounts(uint32_t parameters, uint32_t extraTargets) {
    // Capped so that parameter indexes never reach into the range of the extra targets. Both
    // counts must be set before the loop below, which judges the entries by them.
    parameterCount = parameters < kExtraTargetBase ? parameters : kExtraTargetBase;
    extraTargetCount = extraTargets < kExtraTargetBase ? extraTargets : kExtraTargetBase;
    const auto lock = createLock();
    for (int32_t c = 0; c < kControllerCount; ++c)
        if (!isValidIdentifier(getEntry(c))) store(c, kUnassigned);
}

void ControllerMapping::store(int32_t controller, uint32_t identifier) {
    auto& entry = entries[size_t(controller)];
    if (entry.load(std::memory_order_relaxed) == identifier) return;
    entry.store(identifier, std::memory_order_relaxed);
    changeConnection.markChanged();
}

void ControllerMapping::clearAll() {
    const auto lock = createLock();
    for (int32_t c = 0; c < kControllerCount; ++c) store(c, kUnassigned);
}

bool ControllerMapping::setEntry(int32_t controller, uint32_t identifier) {
    if (controller < 0 || controller >= kControllerCount || !isValidIdentifier(identifier)) return false;
    store(controller, identifier);
    return true;
}

// Clears the old places before storing the new one. With identifier 7 on controllers 1 and 20,
// assign(74, 7) empties both and then fills 74, all under one lock; assign(-1, 7) stops after the
// emptying.
bool ControllerMapping::assign(int32_t controller, uint32_t identifier) {
    if (controller < -1 || controller >= kControllerCount || !isValidIdentifier(identifier)) return false;
    if (controller != -1 && getEntry(controller) == identifier) return true;
    const auto lock = createLock();
    // A map read from a block may hold the identifier more than once; learning leaves it on one
    // controller only.
    if (identifier != kUnassigned) {
        for (int32_t c = 0; c < kControllerCount; ++c)
            if (c != controller && getEntry(c) == identifier) store(c, kUnassigned);
    }
    if (controller != -1) store(controller, identifier);
    return true;
}

bool ControllerMapping::readBlock(BinaryDataReader& reader) {
    if (reader.readHeader() != kBlockTag) return false;
    // The whole block first: a block cut short must not leave a half-read map behind.
    std::array<uint32_t, kControllerCount> values;
    for (auto& value : values) value = reader.readUInt32();
    if (reader.failed()) return false;
    const auto lock = createLock();
    for (int32_t c = 0; c < kControllerCount; ++c) {
        const uint32_t value = values[size_t(c)];
        // An identifier without a target costs only its own entry; the rest of the block is still
        // taken.
        store(c, isValidIdentifier(value) ? value : kUnassigned);
    }
    return true;
}

void ControllerMapping::writeBlock(BinaryDataWriter& writer) const {
    writer.writeHeader(kBlockTag, kBlockVersion);
    for (int32_t c = 0; c < kControllerCount; ++c) writer.writeUInt32(getEntry(c));
}

bool ControllerMapping::loadFile(std::string_view path) {
    BinaryFileReader reader(path);
    return readBlock(reader);
}

bool ControllerMapping::saveFile(std::string_view path) const {
    BinaryFileWriter writer(path);
    writeBlock(writer);
    // The result comes from close, since a write error may only show when the file is finished.
    return writer.close();
}

} // namespace framework
