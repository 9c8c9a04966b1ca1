/*
 * Tests for a table that links 128 controllers to target identifiers, covering edits, change
 * notices, the binary block and the file that stores it. Identifiers from 0 name parameters and
 * those from 0x100000 name extra targets. The helpers assemble expected blocks byte by byte, so
 * the writer and the reader are checked against an independent layout and not just against each
 * other. Tests snapshot all entries with entriesOf and count notices with NoticeCounter, mainly to
 * prove that refused input changes nothing. The fixture gives each file test its own temporary
 * folder.
 */
#include "foundation/BinaryDataReader.h"
#include "foundation/BinaryDataWriter.h"
#include "foundation/ReplacingFileStream.h"
#include "framework/ControllerMapping.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

using namespace framework;

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kNone = ControllerMapping::kUnassigned;

// Counts the change notices of a map and checks that they name it.
class NoticeCounter {
public:
    // The counter must be destroyed before the map, since its destructor unregisters from the
    // map's event. Declaring it after the map in the same scope ensures that.
    explicit NoticeCounter(ControllerMapping& map) : map(map) {
        map.changeEvent.addListener(this, &NoticeCounter::changed);
    }
    ~NoticeCounter() { map.changeEvent.removeListener(this, &NoticeCounter::changed); }
    // Returns the notices since the last call and resets the count, so each check covers just the
    // steps before it.
    int take() {
        const int n = count;
        count = 0;
        return n;
    }

private:
    void changed(NotifyEvent::Argument argument) {
        EXPECT_EQ(argument, reinterpret_cast<NotifyEvent::Argument>(&map));
        ++count;
    }
    ControllerMapping& map;
    int count = 0;
};

std::array<uint32_t, 128> entriesOf(const ControllerMapping& map) {
    std::array<uint32_t, 128> out{};
    for (int c = 0; c < 128; ++c) out[size_t(c)] = map.getEntry(c);
    return out;
}

// Appends the lowest byte first whatever the machine's byte order: 0x100000 becomes 00 00 10 00.
void putLE32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}

// A block built byte by byte: the tag, the version and the given entries (no more).
std::string block(const std::vector<uint32_t>& values, const std::string& tag = "VTCM", uint32_t version = 1) {
    std::string out = tag;
    putLE32(out, version);
    for (uint32_t v : values) putLE32(out, v);
    return out;
}

// Covers the first and last controller, parameter 0 and an extra target. Parameter 0 is a real
// assignment and must not be confused with an unassigned entry.
std::vector<uint32_t> fullBlockValues() {
    std::vector<uint32_t> values(128, kNone);
    values[0] = 0;
    values[1] = 188;
    values[7] = 12;
    values[64] = 0x100000;
    values[127] = 42;
    return values;
}

// Goes through a stream over the given bytes, so a string that is too short looks like a file that
// ends early.
bool readFrom(ControllerMapping& map, const std::string& bytes) {
    std::istringstream stream(bytes, std::ios::in | std::ios::binary);
    BinaryDataReader reader(&stream);
    return map.readBlock(reader);
}

std::string blockOf(const ControllerMapping& map) {
    std::ostringstream stream(std::ios::out | std::ios::binary);
    BinaryDataWriter writer(&stream);
    map.writeBlock(writer);
    return stream.str();
}

// A map with a few entries set, to show that refused input leaves it alone.
void fillSample(ControllerMapping& map) {
    map.setEntry(1, 7);
    map.setEntry(9, 12);
    map.setEntry(127, 100);
}

}  // namespace

TEST(ControllerMapping, StartsUnassignedAndAnswersUnassignedOutsideTheControllers) {
    ControllerMapping map;
    for (int c = 0; c < 128; ++c) EXPECT_EQ(map.getEntry(c), kNone) << c;
    // Out of range controllers, including the extremes of int, must be answered without indexing
    // the table.
    for (int c : {-1, 128, 1000, INT32_MIN, INT32_MAX}) EXPECT_EQ(map.getEntry(c), kNone) << c;
}

TEST(ControllerMapping, LearningMovesAParameterToItsNewController) {
    ControllerMapping map;
    NoticeCounter notices(map);
    map.setEntry(9, 12);
    EXPECT_EQ(notices.take(), 1);

    // Assigning 12 to controller 5 also clears controller 9, which held it. Both changes are
    // finished under one notice.
    EXPECT_TRUE(map.assign(5, 12));
    EXPECT_EQ(map.getEntry(5), 12u);
    EXPECT_EQ(map.getEntry(9), kNone);
    EXPECT_EQ(notices.take(), 1) << "two entries changed, one notice";

    EXPECT_TRUE(map.assign(5, 12));
    EXPECT_EQ(notices.take(), 0) << "the identifier it already has";
    map.setEntry(5, 12);
    EXPECT_EQ(notices.take(), 0);

    map.setEntry(3, 40);
    notices.take();
    // The unassigned value is not an identifier to search for and move; it just clears the given
    // controller.
    EXPECT_TRUE(map.assign(3, kNone));
    EXPECT_EQ(map.getEntry(3), kNone);
    EXPECT_EQ(map.getEntry(5), 12u) << "clearing one controller leaves unassigned entries elsewhere alone";
    EXPECT_EQ(notices.take(), 1);

    EXPECT_TRUE(map.assign(-1, 12));
    EXPECT_EQ(map.getEntry(5), kNone) << "-1 only forgets the identifier's controller";
    EXPECT_EQ(notices.take(), 1);
    // Nothing holds 12 any more, so the call still succeeds but has nothing to report.
    EXPECT_TRUE(map.assign(-1, 12));
    EXPECT_TRUE(map.assign(-1, kNone));
    EXPECT_EQ(notices.take(), 0);
    EXPECT_EQ(entriesOf(map), entriesOf(ControllerMapping()));
}

TEST(ControllerMapping, LearningClearsEveryCopyThatABlockBrought) {
    ControllerMapping map;
    std::vector<uint32_t> values(128, kNone);
    values[9] = 12;
    values[20] = 12;
    values[30] = 13;
    // Reading a block keeps duplicate identifiers, so 12 sits on two controllers here. The
    // assignment below therefore has to scan the whole table and not stop at the first match.
    ASSERT_TRUE(readFrom(map, block(values)));
    NoticeCounter notices(map);
    EXPECT_TRUE(map.assign(5, 12));
    EXPECT_EQ(map.getEntry(5), 12u);
    EXPECT_EQ(map.getEntry(9), kNone);
    EXPECT_EQ(map.getEntry(20), kNone);
    EXPECT_EQ(map.getEntry(30), 13u);
    EXPECT_EQ(notices.take(), 1);
}

TEST(ControllerMapping, ClearAllSendsOneNoticeAtMost) {
    ControllerMapping map;
    fillSample(map);
    NoticeCounter notices(map);
    map.clearAll();
    EXPECT_EQ(notices.take(), 1);
    EXPECT_EQ(entriesOf(map), entriesOf(ControllerMapping()));
    map.clearAll();
    EXPECT_EQ(notices.take(), 0);
}

TEST(ControllerMapping, RefusesControllersAndIdentifiersThatNameNothing) {
    ControllerMapping map;
    // Leaves parameters 0 to 189 and the extra targets 0x100000 and 0x100001 as valid identifiers.
    map.setTargetCounts(190, 2);
    fillSample(map);
    const auto before = entriesOf(map);
    NoticeCounter notices(map);
    struct Case {
        int32_t controller;
        uint32_t identifier;
    };
    // The identifiers sit on the edges: 190 is one past the last parameter, 0xFFFFF is just below
    // the extra targets and 0x100002 is one past the last of them.
    for (const Case& c : {Case{128, 3}, Case{-1, 3}, Case{-2, 3}, Case{INT32_MIN, 3}, Case{0, 190}, Case{0, 0xFFFFF},
                          Case{0, 0x100002}, Case{0, 0x7FFFFFFF}, Case{0, 0xFFFFFFFE}}) {
        EXPECT_FALSE(map.setEntry(c.controller, c.identifier)) << c.controller << " " << c.identifier;
        // For assign, -1 with a valid identifier is a legal request to forget it, so that row is
        // checked with setEntry alone.
        if (c.controller != -1) {
            EXPECT_FALSE(map.assign(c.controller, c.identifier)) << c.controller;
        }
    }
    EXPECT_FALSE(map.assign(0, 190));
    // An identifier that names nothing is refused even when the call would merely forget it.
    EXPECT_FALSE(map.assign(-1, 190));
    EXPECT_EQ(entriesOf(map), before);
    EXPECT_EQ(notices.take(), 0);

    // The highest and lowest valid identifiers of both ranges are accepted, and so is the
    // unassigned value, which clears controller 9.
    for (const Case& c : {Case{0, 189}, Case{127, 0}, Case{2, 0x100000}, Case{3, 0x100001}, Case{9, kNone}})
        EXPECT_TRUE(map.setEntry(c.controller, c.identifier)) << c.controller << " " << c.identifier;
}

TEST(ControllerMapping, FewerTargetsDropTheEntriesThatNoLongerNameOne) {
    ControllerMapping map;
    // No counts are set yet, so 150 and 0x100003 are accepted now and become invalid later.
    map.setEntry(0, 150);
    map.setEntry(1, 10);
    map.setEntry(2, 0x100003);
    map.setEntry(3, 0x100000);
    NoticeCounter notices(map);
    // Parameters now end at 99 and the sole extra target is 0x100000. Two entries are dropped, yet
    // one notice covers both.
    map.setTargetCounts(100, 1);
    EXPECT_EQ(map.getEntry(0), kNone);
    EXPECT_EQ(map.getEntry(1), 10u);
    EXPECT_EQ(map.getEntry(2), kNone);
    EXPECT_EQ(map.getEntry(3), 0x100000u);
    EXPECT_EQ(notices.take(), 1);
}

TEST(ControllerMapping, BlockIsTagVersionAndTheEntriesInOrder) {
    EXPECT_EQ(blockOf(ControllerMapping()), block(std::vector<uint32_t>(128, kNone)));
    ControllerMapping map;
    const auto values = fullBlockValues();
    for (int c = 0; c < 128; ++c) map.setEntry(c, values[size_t(c)]);
    const std::string bytes = blockOf(map);
    // The tag and the version take 4 bytes each and the 128 entries 4 bytes each: 8 + 512 = 520.
    ASSERT_EQ(bytes.size(), ControllerMapping::kBlockSize);
    EXPECT_EQ(bytes, block(values));

    ControllerMapping copy;
    NoticeCounter notices(copy);
    EXPECT_TRUE(readFrom(copy, bytes));
    EXPECT_EQ(entriesOf(copy), entriesOf(map));
    EXPECT_EQ(notices.take(), 1);
    // A successful read sends a notice only if it changes an entry.
    EXPECT_TRUE(readFrom(copy, bytes));
    EXPECT_EQ(notices.take(), 0) << "the same entries again";

    // The version is not examined, and bytes after the block are not read.
    ControllerMapping other;
    EXPECT_TRUE(readFrom(other, block(values, "VTCM", 7) + "more"));
    EXPECT_EQ(entriesOf(other), entriesOf(map));
}

// A block that is foreign or cut anywhere is refused whole: the map keeps every entry it had
// (it must not fall back to parameter 0 for the missing controllers) and sends no notice.
TEST(ControllerMapping, ForeignOrTruncatedBlocksLeaveTheMapAsItWas) {
    ControllerMapping map;
    fillSample(map);
    const auto before = entriesOf(map);
    NoticeCounter notices(map);
    const std::string full = block(fullBlockValues());
    // Tries each cut from an empty input to one byte short of a full block. Entries must therefore
    // not reach the map before the whole block has been read.
    for (size_t length = 0; length < full.size(); ++length)
        EXPECT_FALSE(readFrom(map, full.substr(0, length))) << "cut at " << length;
    // These blocks have full length, so the tag alone causes the refusal. The last tag needs its
    // explicit length, because a string built from the bare literal would end at the leading zero
    // byte.
    for (const std::string& tag : {std::string("VTCm"), std::string("MCTV"), std::string("Kw7m"), std::string("\0TCM", 4)})
        EXPECT_FALSE(readFrom(map, block(fullBlockValues(), tag))) << tag;
    EXPECT_EQ(entriesOf(map), before);
    EXPECT_EQ(notices.take(), 0);
}

TEST(ControllerMapping, IdentifiersFromABlockThatNameNoTargetReadAsUnassigned) {
    ControllerMapping map;
    // 189 parameters make 188 the last valid one, and a single extra target leaves 0x100000 as the
    // last of its range.
    map.setTargetCounts(189, 1);
    std::vector<uint32_t> values(128, kNone);
    values[0] = 188;         // the last parameter
    values[1] = 189;         // one past it
    values[2] = 0x100000;    // the one extra target
    values[3] = 0x100001;    // no such extra target
    values[4] = 0xDEADBEEF;  // damage
    values[5] = 0;
    // Unlike a bad tag or a cut, a bad identifier does not refuse the block: the entry becomes
    // unassigned and the others are kept.
    ASSERT_TRUE(readFrom(map, block(values)));
    EXPECT_EQ(map.getEntry(0), 188u);
    EXPECT_EQ(map.getEntry(1), kNone);
    EXPECT_EQ(map.getEntry(2), 0x100000u);
    EXPECT_EQ(map.getEntry(3), kNone);
    EXPECT_EQ(map.getEntry(4), kNone);
    EXPECT_EQ(map.getEntry(5), 0u);

    // Without counts, anything below the extra targets' range end passes; damage still does not.
    ControllerMapping open;
    // Even without counts this identifier is dropped, while 189 and 0x100001, refused above, now
    // stay.
    values[4] = 0x200000;
    ASSERT_TRUE(readFrom(open, block(values)));
    EXPECT_EQ(open.getEntry(1), 189u);
    EXPECT_EQ(open.getEntry(3), 0x100001u);
    EXPECT_EQ(open.getEntry(4), kNone);
}

class ControllerMapFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The counter separates the folders of tests within one process, and the clock stamp makes
        // a clash with another process unlikely.
        static std::atomic<int> counter{0};
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        folder = fs::temp_directory_path() /
                 ("orvella_ccmap_" + std::to_string(stamp % 1000000007) + "_" + std::to_string(counter++));
        fs::create_directories(folder);
    }
    void TearDown() override {
        std::error_code ec;
        // The overload with an error code does not throw on a failed removal, so cleanup cannot
        // fail the test that way.
        fs::remove_all(folder, ec);
    }
    std::string pathOf(const std::string& name) const {
        // Copying through iterators yields UTF-8 bytes in a plain string, also where u8string
        // returns a string of char8_t, which does not convert to std::string.
        const auto text = (folder / name).u8string();
        return std::string(text.begin(), text.end());
    }
    std::string contentOf(const std::string& name) const {
        std::ifstream in(folder / name, std::ios::binary);
        // A file that cannot be opened reads as an empty string, so a comparison with a block
        // fails.
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void writeFile(const std::string& name, const std::string& bytes) const {
        // The temporary stream closes at the end of the statement, so the bytes are in the file
        // before the function returns.
        std::ofstream(folder / name, std::ios::binary | std::ios::trunc) << bytes;
    }
    fs::path folder;
};

TEST_F(ControllerMapFile, SaveAndLoadRoundTrip) {
    const std::string name(ControllerMapping::kFileName);
    ControllerMapping fresh;
    ASSERT_TRUE(fresh.saveFile(pathOf(name)));
    EXPECT_EQ(contentOf(name), block(std::vector<uint32_t>(128, kNone)));

    ControllerMapping map;
    const auto values = fullBlockValues();
    for (int c = 0; c < 128; ++c) map.setEntry(c, values[size_t(c)]);
    // The file from the first save is still there, so this one also checks that existing content
    // is replaced.
    ASSERT_TRUE(map.saveFile(pathOf(name)));
    EXPECT_EQ(contentOf(name), block(values));

    ControllerMapping loaded;
    NoticeCounter notices(loaded);
    EXPECT_TRUE(loaded.loadFile(pathOf(name)));
    EXPECT_EQ(entriesOf(loaded), entriesOf(map));
    EXPECT_EQ(notices.take(), 1);
}

TEST_F(ControllerMapFile, MissingForeignAndTruncatedFilesAreRefused) {
    ControllerMapping map;
    fillSample(map);
    const auto before = entriesOf(map);
    writeFile("foreign.vtm", block(fullBlockValues(), "Kw7m"));
    // Ends after the version and 23 entries.
    const auto values = fullBlockValues();
    // Holds 8 + 23 * 4 = 100 of the 520 bytes, so the tag is right and the entries run out.
    writeFile("short.vtm", block(std::vector<uint32_t>(values.begin(), values.begin() + 23)));
    writeFile("empty.vtm", "");
    // A folder under the expected name exists but cannot be read as a block, which must count as a
    // failed load.
    fs::create_directories(folder / "folder.vtm");
    for (const char* name : {"missing.vtm", "foreign.vtm", "short.vtm", "empty.vtm", "folder.vtm"})
        EXPECT_FALSE(map.loadFile(pathOf(name))) << name;
    EXPECT_EQ(entriesOf(map), before);
}

TEST_F(ControllerMapFile, AFailedSaveReportsItAndKeepsTheOldFile) {
    ControllerMapping map;
    fillSample(map);
    // The parent folder does not exist, and the save must report that by returning false.
    EXPECT_FALSE(map.saveFile(pathOf("no such folder/map.vtm")));
    // A directory already occupies the target name, so the save cannot put its file there and has
    // to leave the directory in place.
    fs::create_directories(folder / "taken.vtm");
    EXPECT_FALSE(map.saveFile(pathOf("taken.vtm")));
    EXPECT_TRUE(fs::is_directory(folder / "taken.vtm"));
}
