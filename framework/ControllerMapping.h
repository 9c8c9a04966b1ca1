// The MIDI learn map: which plug-in parameter each of the 128 MIDI controllers moves.
#pragma once
#include "foundation/BinaryDataReader.h"
#include "foundation/BinaryDataWriter.h"
#include "foundation/NotifyEvent.h"
#include "foundation/UpdatedObject.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <string_view>

namespace framework {

// Entry c holds the identifier that controller c moves: a parameter index, kExtraTargetBase + n
// for extra MIDI target n of the processor, or kUnassigned. One map is shared by all plug-in
// models of the process; each processor works from its own copy.
//
// Edits belong to one thread (the model's); getEntry may be called from any thread at the same
// time and sees each entry either before or after an edit. Every operation sends at most one
// change notice, and none when nothing changed.
//
// Block "VTCM" version 1 (520 bytes): the chunk header, then the 128 identifiers as unsigned
// 32-bit values, controller 0 first. Blocks and files are outside input: a block that is cut
// short or foreign is refused whole, and identifiers that name no target read as unassigned.
class ControllerMapping : public UpdatedObject {
public:
    static constexpr int32_t kControllerCount = 128;
    static constexpr uint32_t kUnassigned = 0xFFFFFFFFu;
    static constexpr uint32_t kExtraTargetBase = 0x100000u;
    static constexpr std::string_view kBlockTag = "VTCM";
    static constexpr uint32_t kBlockVersion = 1;
    static constexpr size_t kBlockSize = 8 + 4 * kControllerCount;
    static constexpr std::string_view kFileName = "MidiControllerMap.vtm";

    // Fires when the map changed; the argument is the map.
    NotifyEvent changeEvent;

    // 128 unassigned entries. Until setTargetCounts, any identifier below 0x200000 names a target.
    ControllerMapping();

    // [any] The identifier of a controller; kUnassigned for numbers outside 0..127.
    uint32_t getEntry(int32_t controller) const;

    // Sets which identifiers name a target: parameters 0 .. parameterCount - 1 and extra targets
    // kExtraTargetBase + 0 .. extraTargetCount - 1 (each count at most 0x100000). Entries that no
    // longer name a target become unassigned.
    void setTargetCounts(uint32_t parameterCount, uint32_t extraTargetCount);
    // kUnassigned, or an identifier that names a target.
    bool isValidIdentifier(uint32_t identifier) const;

    // Every entry unassigned.
    void clearAll();
    // Stores one entry. False (nothing changed) for a controller outside 0..127 or an identifier
    // that names no target.
    bool setEntry(int32_t controller, uint32_t identifier);
    // MIDI learn: maps the controller (or, for -1, none) to the identifier and takes the identifier
    // away from every other controller that had it. assign(c, kUnassigned) clears controller c.
    // False (nothing changed) for a controller outside -1..127 or an identifier that names no target.
    bool assign(int32_t controller, uint32_t identifier);

    // Reads one block. False, with the map unchanged, when the tag differs or the block is cut
    // short; the version is not examined.
    bool readBlock(BinaryDataReader& reader);
    void writeBlock(BinaryDataWriter& writer) const;

    // UTF-8 paths. loadFile gives the result of readBlock (false for a missing file); saveFile
    // is true when the file holds the block afterwards (a failed save leaves the old file).
    bool loadFile(std::string_view path);
    bool saveFile(std::string_view path) const;

private:
    // Stores a value and marks the change connection when it differs.
    void store(int32_t controller, uint32_t identifier);

    UpdatedObject::Connection changeConnection;
    std::array<std::atomic<uint32_t>, kControllerCount> entries;
    uint32_t parameterCount = kExtraTargetBase;
    uint32_t extraTargetCount = kExtraTargetBase;
};

} // namespace framework
