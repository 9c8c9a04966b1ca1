/*
 * Builds setup archives in memory with the archive writer's helpers, unpacks one named folder with
 * SetupDocsReader and compares the result on disk. The fixture places the target two levels below
 * a private base folder and lists that whole base, so a stray file beside or above the target
 * makes a test fail. Beyond the plain round trip, the tests feed damaged, cut and misleading
 * archives: such input has to report failure, leave existing files alone and still deliver the
 * intact entries around it.
 */
#include "foundation/ReplacingFileStream.h"
#include "foundation/SetupDocsReader.h"
#include "tools/generators/SetupArchiveWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace setup_archive;

namespace {

std::string utf8(const fs::path& p) {
    // u8string() yields char8_t from C++20 on and char before; copying through iterators compiles
    // with both.
    const auto text = p.u8string();
    return std::string(text.begin(), text.end());
}

// A folder of its own below the temporary folder: base\sandbox\Target is where archives go, so
// that anything written next to or above the target shows up in the tree of base.
class SetupArchive : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock value separates processes running at the same time, and the counter separates
        // fixtures within one process.
        static std::atomic<int> counter{0};
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        base = fs::temp_directory_path() /
               ("orvella_setup_" + std::to_string(stamp % 1000000007) + "_" + std::to_string(counter++));
        // Target itself is not created here, so its presence later shows that the reader, or
        // write(), made it.
        fs::create_directories(base / "sandbox");
    }
    void TearDown() override {
        // The error_code overload keeps a failed cleanup from throwing out of TearDown.
        std::error_code ec;
        fs::remove_all(base, ec);
    }

    // The target folder as the system's path text (backslashes inside).
    std::string targetText() const { return utf8(base / "sandbox") + "\\Target"; }
    fs::path targetPath() const { return base / "sandbox" / "Target"; }
    fs::path at(const std::string& relative) const { return targetPath() / pathFromUtf8(relative); }

    // Each call uses a fresh stream and reader, so no state carries over between installs. An
    // empty target stands for the fixture's own Target folder.
    bool install(const std::string& bytes, const std::string& folderName, bool overwrite = false,
                 const std::string& target = "") {
        std::istringstream stream(bytes, std::ios::in | std::ios::binary);
        SetupDocsReader reader(&stream, overwrite);
        return reader.installFolder(folderName, target.empty() ? targetText() : target);
    }

    // Every file and folder below base, relative, with "/" and a trailing "/" on folders.
    std::vector<std::string> tree() const {
        std::vector<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(base)) {
            std::string rel = utf8(fs::relative(e.path(), base));
            // Brings Windows separators into the form of the expected lists.
            std::replace(rel.begin(), rel.end(), '\\', '/');
            out.push_back(e.is_directory() ? rel + "/" : rel);
        }
        // Directory iteration has no fixed order, so the list is sorted; expected lists have to be
        // in the same byte order.
        std::sort(out.begin(), out.end());
        return out;
    }

    // A missing file reads as an empty string, just like an empty one. Tests that expect ""
    // therefore also check the tree.
    std::string read(const std::string& relative) const {
        std::ifstream in(at(relative), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void write(const std::string& relative, const std::string& content) const {
        // Creates the target folder as well when it is absent, so files can be planted before an
        // install.
        fs::create_directories(at(relative).parent_path());
        std::ofstream(at(relative), std::ios::binary | std::ios::trunc) << content;
    }

    fs::path base;
};

// The second argument differs for each preset, so two files that got swapped would not compare
// equal.
const std::string kPresetA = pattern(768, 1);
const std::string kPresetB = pattern(768, 2);
const std::string kPresetC = pattern(768, 3);
const std::string kOther = pattern(300, 4);

// Root: a file, a folder "Other", then "FactoryPresets" with two presets, an empty file and a
// nested folder "Stereo".
std::string sampleArchive() {
    return archive(list({
        file("Readme.txt", "root file"),
        folder("Other", list({file("other.vtp", kOther)})),
        folder("FactoryPresets", list({
                                     file("Band Pass.vtp", kPresetA),
                                     file("Clean.vtp", kPresetB),
                                     file("Empty.vtp", ""),
                                     folder("Stereo", list({file("Side.vtp", kPresetC)})),
                                 })),
    }));
}

// Sorted as tree() sorts. Neither "Other" nor "Readme.txt" appears, as they lie outside the
// extracted folder.
const std::vector<std::string> kSampleTree = {
    "sandbox/", "sandbox/Target/", "sandbox/Target/Band Pass.vtp", "sandbox/Target/Clean.vtp",
    "sandbox/Target/Empty.vtp", "sandbox/Target/Stereo/", "sandbox/Target/Stereo/Side.vtp"};

}  // namespace

TEST_F(SetupArchive, FolderContentsGoStraightIntoTheTargetByteForByte) {
    ASSERT_TRUE(install(sampleArchive(), "FactoryPresets"));
    EXPECT_EQ(tree(), kSampleTree) << "only the named folder, no folder of its own name, no temporary files";
    EXPECT_EQ(read("Band Pass.vtp"), kPresetA);
    EXPECT_EQ(read("Clean.vtp"), kPresetB);
    EXPECT_EQ(read("Stereo/Side.vtp"), kPresetC);
    EXPECT_EQ(fs::file_size(at("Empty.vtp")), 0u);

    fs::remove_all(targetPath());
    ASSERT_TRUE(install(sampleArchive(), "Other"));
    EXPECT_EQ(read("other.vtp"), kOther);
}

TEST_F(SetupArchive, ArchiveStartsAtTheStreamPosition) {
    std::istringstream stream("junk!" + sampleArchive(), std::ios::in | std::ios::binary);
    // Skips the five bytes of "junk!". A reader that went back to the start of the stream would
    // find no archive header there.
    stream.seekg(5);
    SetupDocsReader reader(&stream, false);
    EXPECT_TRUE(reader.installFolder("FactoryPresets", targetText()));
    EXPECT_EQ(tree(), kSampleTree);
}

TEST_F(SetupArchive, FolderNameIgnoresCaseAndTargetMayEndInBackslash) {
    struct Case {
        const char* name;
        const char* targetSuffix;
    };
    for (const Case& c : {Case{"FactoryPresets", ""}, Case{"factorypresets", "\\"}, Case{"FACTORYPRESETS", "\\"},
                          Case{"fACTORYpRESETS", ""}}) {
        // Without overwrite, files of the round before would be kept and could satisfy the checks,
        // so each round begins without a target.
        fs::remove_all(targetPath());
        EXPECT_TRUE(install(sampleArchive(), c.name, false, targetText() + c.targetSuffix)) << c.name;
        EXPECT_EQ(tree(), kSampleTree) << c.name << " with suffix '" << c.targetSuffix << "'";
        EXPECT_EQ(read("Stereo/Side.vtp"), kPresetC);
    }
}

TEST_F(SetupArchive, RefusedArchivesAndMissingFoldersCreateNothing) {
    const std::string good = sampleArchive();
    std::string badMagic = good;
    // Changes a single byte of the magic and leaves the rest of the archive intact.
    badMagic[7] = '2';
    struct Case {
        const char* what;
        std::string bytes;
        const char* folderName;
    };
    // "Factory" is just the start of a folder name and must not match. 53 bytes cover the header
    // alone, so the root list is absent, whereas the last case has a root list without entries.
    const Case cases[] = {
        {"folder not in the archive", good, "ApplicationData"},
        {"a root file is not a folder", good, "Readme.txt"},
        {"partial name", good, "Factory"},
        {"wrong magic", badMagic, "FactoryPresets"},
        {"empty stream", "", "FactoryPresets"},
        {"header only", good.substr(0, 53), "FactoryPresets"},
        {"empty root list", archive(list({})), "FactoryPresets"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(install(c.bytes, c.folderName)) << c.what;
        // Even the target folder must not appear: it may be created once the named folder has been
        // found, not before.
        EXPECT_EQ(tree(), std::vector<std::string>{"sandbox/"}) << c.what;
    }
    // A null stream is a valid argument; the failure shows up in installFolder, not in the
    // constructor.
    SetupDocsReader none(nullptr, true);
    EXPECT_FALSE(none.installFolder("FactoryPresets", targetText()));
}

TEST_F(SetupArchive, WithoutOverwriteExistingFilesAreKept) {
    write("Clean.vtp", "my own preset");
    write("Stereo/Side.vtp", "mine too");
    // Keeping an existing file counts as success, so the call returns true although two files were
    // left alone.
    ASSERT_TRUE(install(sampleArchive(), "FactoryPresets", false));
    EXPECT_EQ(read("Clean.vtp"), "my own preset");
    EXPECT_EQ(read("Stereo/Side.vtp"), "mine too");
    EXPECT_EQ(read("Band Pass.vtp"), kPresetA) << "missing files are still created";
    EXPECT_EQ(tree(), kSampleTree);

    // The first install left this file empty. Giving it content makes the second install prove
    // that a zero-length entry truncates what is there.
    write("Empty.vtp", "not empty");
    ASSERT_TRUE(install(sampleArchive(), "FactoryPresets", true));
    EXPECT_EQ(read("Clean.vtp"), kPresetB);
    EXPECT_EQ(read("Stereo/Side.vtp"), kPresetC);
    EXPECT_EQ(read("Empty.vtp"), "");
    EXPECT_EQ(tree(), kSampleTree);
}

// A damaged entry fails the folder but neither stops the other entries nor touches the file that
// was on disk before (the restore of factory files must not wipe a user's file).
TEST_F(SetupArchive, DamagedFilesFailWithoutDestroyingExistingOnes) {
    std::string corrupt = deflateBytes(kPresetB);
    // Spares the first and last four bytes, so the zlib header and the checksum at the end stay as
    // they were and the damage sits in the compressed data.
    for (size_t i = 4; i < corrupt.size() - 4; i += 3) corrupt[i] = char(corrupt[i] ^ 0x5A);
    std::string badChecksum = deflateBytes(kPresetB);
    // Flips one bit in the trailing checksum. The data still inflates to the right 768 bytes, so
    // nothing but the checksum comparison can reveal it.
    badChecksum.back() = char(badChecksum.back() ^ 1);
    struct Case {
        const char* what;
        std::string entry;
    };
    // The preset has 768 bytes, so 767 and 769 miss by one in each direction. The last case states
    // 4294967280 bytes for a stream made from 100, far beyond the roughly 1032 to 1 that deflate
    // can reach.
    const Case cases[] = {
        {"corrupt stream", rawFile("Clean.vtp", corrupt, 768)},
        {"inflates to more than stated", rawFile("Clean.vtp", deflateBytes(kPresetB), 767)},
        {"inflates to less than stated", rawFile("Clean.vtp", deflateBytes(kPresetB), 769)},
        {"bad checksum", rawFile("Clean.vtp", badChecksum, 768)},
        {"no stream for a non-empty file", rawFile("Clean.vtp", "", 768)},
        {"not a zlib stream", rawFile("Clean.vtp", kPresetB, 768)},
        {"size beyond any deflate ratio", rawFile("Clean.vtp", deflateBytes(std::string(100, 'x')), 0xFFFFFFF0u)},
    };
    for (const Case& c : cases) {
        for (bool overwrite : {false, true}) {
            fs::remove_all(targetPath());
            if (overwrite) write("Clean.vtp", "my own preset");
            // The bad entry sits between two good ones. Vocal.vtp is found only if the reader
            // passes over exactly the bytes the bad entry occupies, whatever the inflater made of
            // them.
            const std::string bytes = archive(list({folder(
                "FactoryPresets", list({file("Band Pass.vtp", kPresetA), c.entry, file("Vocal.vtp", kPresetC)}))}));
            EXPECT_FALSE(install(bytes, "FactoryPresets", overwrite)) << c.what;
            EXPECT_EQ(read("Band Pass.vtp"), kPresetA) << c.what;
            EXPECT_EQ(read("Vocal.vtp"), kPresetC) << c.what << ": entries after the damaged one still come";
            if (overwrite) {
                // With overwrite the old file has to survive, so new content may replace it only
                // after it has proved good. In the other round no partial file may remain.
                EXPECT_EQ(read("Clean.vtp"), "my own preset") << c.what;
            } else {
                EXPECT_FALSE(fs::exists(at("Clean.vtp"))) << c.what;
            }
        }
    }
}

// Names come from outside: anything that could reach beyond its folder, or that Windows would
// read as something else, is refused, its bytes are passed over and the folder reports failure.
TEST_F(SetupArchive, NamesThatLeaveTheirFolderAreRefused) {
    // Covers parent references, both separators, drive and stream colons, trailing dots and spaces
    // that Windows strips, device names in mixed case with and without extension, control and
    // wildcard characters, and 0x81, which has no character in Windows-1252.
    const char* hostile[] = {
        "..",        ".",           "..\\escape.vtp", "../escape.vtp", "sub\\x.vtp", "sub/x.vtp",
        "C:x.vtp",   "C:\\x.vtp",   "\\x.vtp",        "/x.vtp",        "x:stream",   ".. ",
        "x.vtp.",    "x.vtp ",      "CON",            "nul.vtp",       "Com1.txt",   "LPT9",
        "a\tb.vtp",  "a*b.vtp",     "a?b",            "a|b",           "a\"b",       "a<b>",
        "\x81.vtp",
    };
    for (const char* name : hostile) {
        for (bool asFolder : {false, true}) {
            fs::remove_all(targetPath());
            // As a folder the name carries a file of its own, so its whole content has to be
            // passed over as well, not extracted somewhere else.
            const std::string entry = asFolder ? folder(name, list({file("escape.vtp", kPresetA)}))
                                               : file(name, kPresetA);
            const std::string bytes =
                archive(list({folder("FactoryPresets", list({entry, file("Vocal.vtp", kPresetC)}))}));
            EXPECT_FALSE(install(bytes, "FactoryPresets", true)) << name;
            // Vocal.vtp follows the refused entry and must still arrive; because the list covers
            // all of base, an escaped file would show up in it.
            EXPECT_EQ(tree(), (std::vector<std::string>{"sandbox/", "sandbox/Target/", "sandbox/Target/Vocal.vtp"}))
                << "'" << name << "' as " << (asFolder ? "folder" : "file");
        }
    }
    // A zero byte inside the stated length is no end of the name.
    fs::remove_all(targetPath());
    // The arguments are name, packed size, full size and stated name length. "ab" with length 3
    // takes in the zero byte after it, and the name must be refused instead of being shortened to
    // "ab".
    std::string withZero = record("ab", 0, 0, 3);
    const std::string bytes = archive(list({folder("FactoryPresets", withZero + endRecord())}));
    EXPECT_FALSE(install(bytes, "FactoryPresets"));
    EXPECT_EQ(tree(), (std::vector<std::string>{"sandbox/", "sandbox/Target/"}));
}

TEST_F(SetupArchive, EightBitNamesBecomeUtf8) {
    // The bytes are read as Windows-1252: 0xE9 becomes U+00E9, and 0x80 becomes the euro sign
    // U+20AC, which Latin-1 would turn into a control character.
    const std::string bytes =
        archive(list({folder("FactoryPresets", list({file("Caf\xE9 \x80.vtp", kPresetA), file("Plain.vtp", kPresetB)}))}));
    ASSERT_TRUE(install(bytes, "FactoryPresets"));
    EXPECT_EQ(read("Caf\xC3\xA9 \xE2\x82\xAC.vtp"), kPresetA);
    EXPECT_EQ(read("Plain.vtp"), kPresetB);
}

// Every cut of an archive that reaches into the folder fails and never leaves a partial file.
// The root list's end record, which follows the folder, is not needed.
TEST_F(SetupArchive, EveryTruncationFails) {
    const std::string full = sampleArchive();
    // The last 76 bytes are the root list's end record. A cut at exactly folderEnd is the shortest
    // one that succeeds, as the folder is then complete.
    const size_t folderEnd = full.size() - 76;
    for (size_t length = 0; length < full.size(); ++length) {
        // Without this, a complete file left by one cut could hide a missing or partial one at the
        // next.
        fs::remove_all(targetPath());
        EXPECT_EQ(install(full.substr(0, length), "FactoryPresets"), length >= folderEnd) << "cut at " << length;
        for (const char* name : {"Band Pass.vtp", "Clean.vtp", "Stereo/Side.vtp"}) {
            if (fs::exists(at(name))) {
                // A file may be absent after a cut, but if it is there it has all 768 bytes.
                // Empty.vtp is left out because its size would prove nothing.
                EXPECT_EQ(fs::file_size(at(name)), 768u) << name << " cut at " << length;
            }
        }
    }
    EXPECT_TRUE(install(full, "FactoryPresets"));
}

TEST_F(SetupArchive, EntriesThatRunPastTheirListAreRefused) {
    // A file that claims more bytes than its folder holds.
    std::string longFile = record("Clean.vtp", 5000, 768) + deflateBytes(kPresetB);
    // The record claims 5000 packed bytes, but the folder ends well before that. The claim has to
    // be checked against the enclosing list.
    EXPECT_FALSE(install(archive(list({folder("FactoryPresets", list({longFile}))})), "FactoryPresets"));
    EXPECT_FALSE(fs::exists(at("Clean.vtp")));

    // A folder that claims more bytes than the archive holds.
    const std::string inner = list({file("Clean.vtp", kPresetB)});
    EXPECT_FALSE(
        install(archive(record("FactoryPresets", uint32_t(inner.size() + 1000), kFolder) + inner + endRecord()),
                "FactoryPresets"));

    // A folder too small to hold its end record; the entry after it is still extracted.
    fs::remove_all(targetPath());
    // Ten bytes cannot hold the 76-byte end record. The filler really is ten bytes long, so the
    // next entry starts where the stated size says it does.
    const std::string shortFolder = record("Stereo", 10, kFolder) + std::string(10, '\0');
    EXPECT_FALSE(install(archive(list({folder("FactoryPresets", list({shortFolder, file("Vocal.vtp", kPresetC)}))})),
                         "FactoryPresets"));
    EXPECT_EQ(read("Vocal.vtp"), kPresetC);

    // A name length beyond the 67-byte field.
    fs::remove_all(targetPath());
    // 68 is the first length that does not fit; trusting it would read past the name field.
    const std::string longName = record("Clean.vtp", 0, 0, 68);
    EXPECT_FALSE(install(archive(list({folder("FactoryPresets", list({longName}))})), "FactoryPresets"));
    EXPECT_EQ(tree(), (std::vector<std::string>{"sandbox/", "sandbox/Target/"}));
}

TEST_F(SetupArchive, NestingIsBounded) {
    std::string nested = list({file("Deep.vtp", kPresetA)});
    // The exact limit is left open: 200 levels have to fail and the five below have to work. Each
    // pass wraps the previous list in one more folder.
    for (int i = 0; i < 200; ++i) nested = list({folder("d", nested)});
    EXPECT_FALSE(install(archive(list({folder("FactoryPresets", nested)})), "FactoryPresets"));

    fs::remove_all(targetPath());
    std::string shallow = list({file("Deep.vtp", kPresetA)});
    for (int i = 0; i < 5; ++i) shallow = list({folder("d", shallow)});
    EXPECT_TRUE(install(archive(list({folder("FactoryPresets", shallow)})), "FactoryPresets"));
    EXPECT_EQ(read("d/d/d/d/d/Deep.vtp"), kPresetA);
}

TEST_F(SetupArchive, AFolderWhereAFileStandsFails) {
    // A plain file takes the place of the archive's "Stereo" folder. Overwriting applies to files
    // and must not replace this one with a folder, so that part fails while the others continue.
    write("Stereo", "a file in the way");
    EXPECT_FALSE(install(sampleArchive(), "FactoryPresets", true));
    EXPECT_EQ(read("Stereo"), "a file in the way");
    EXPECT_EQ(read("Clean.vtp"), kPresetB) << "the rest is extracted";
}
