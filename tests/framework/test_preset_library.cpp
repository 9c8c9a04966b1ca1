/*
 * Checks how a preset library is read from a folder tree on disk: which files are listed, how they
 * are ordered, and how the flat list is numbered, searched and stepped through. The fixture gives
 * each test its own temporary folder and fills it with tiny files of which only the names matter.
 * A manager scans that tree, and a rescan numbers the presets by their position in the flattened
 * list. The last test reaches the manager through plug-in instances, which share it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/PresetManager.h"

using namespace framework;

namespace fs = std::filesystem;

namespace {

class PresetLibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::temp_directory_path() /
               ("orvella_library_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // The folder name is the same on every run, so leftovers of an interrupted run must go
        // first or they would be listed as presets.
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    void touch(const std::string& relative)
    {
        const fs::path p = root / fs::path(relative);
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << "x";
    }
    void folder(const std::string& relative) { fs::create_directories(root / fs::path(relative)); }
    std::string rootPath() const { return root.string(); }

    static std::vector<std::string> names(PresetManager& m)
    {
        std::vector<Preset*> list;
        m.getPresets(list);
        std::vector<std::string> out;
        for (Preset* p : list)
            out.push_back(p->getName());
        return out;
    }

    fs::path root;
};

} // namespace

TEST(PresetTest, NameDropsFolderAndLastExtension)
{
    // Backslashes and forward slashes both separate folders, and only the last extension goes. A
    // bank and program of -1 mean not numbered yet, and the display text is empty until a number
    // is set.
    Preset p("C:\\Presets\\Stereo\\Wide.Air.vtp");
    EXPECT_EQ(p.getName(), "Wide.Air");
    EXPECT_EQ(p.getBank(), -1);
    EXPECT_EQ(p.getProgram(), -1);
    EXPECT_EQ(p.getDisplayText(), "");
    p.setProgramNumber(1, 27);
    EXPECT_EQ(p.getDisplayText(), "(1/27) Wide.Air");
    EXPECT_EQ(Preset("/x/y/plain").getName(), "plain");
}

TEST_F(PresetLibraryTest, FoldersSortFrontFirstThenWithoutCase)
{
    // Byte order would give B, _A, a. The leading underscore marks a front folder and is cut from
    // its name, and ignoring case puts a before B.
    folder("B");
    folder("_A");
    folder("a");
    PresetManager m(rootPath(), ".vtp");
    ASSERT_EQ(m.getFolders().size(), 3u);
    EXPECT_EQ(m.getFolders()[0]->getName(), "A");
    EXPECT_TRUE(m.getFolders()[0]->isFront());
    EXPECT_EQ(m.getFolders()[1]->getName(), "a");
    EXPECT_EQ(m.getFolders()[2]->getName(), "B");
    EXPECT_FALSE(m.getFolders()[2]->isFront());
    const std::string p = m.getPath();
    ASSERT_FALSE(p.empty());
    EXPECT_EQ(p.back(), '\\');
}

TEST_F(PresetLibraryTest, PresetsSortWithoutCaseAndOnlyTheExtensionIsListed)
{
    touch("b.vtp");
    touch("A.vtp");
    touch("a1.vtp");
    touch("notes.txt");
    PresetManager m(rootPath(), ".vtp");
    EXPECT_EQ(names(m), (std::vector<std::string>{"A", "a1", "b"}));
}

TEST_F(PresetLibraryTest, FlattenedInPostOrderAndNumbered)
{
    // Subfolders come before a folder's own presets: X/Deep, X, Y, then r1 and r2 of the root.
    touch("r2.vtp");
    touch("r1.vtp");
    touch("Y/y.vtp");
    touch("X/x.vtp");
    touch("X/Deep/d.vtp");
    PresetManager m("", ".vtp");
    EXPECT_TRUE(names(m).empty());
    m.rescan(rootPath());
    std::vector<Preset*> list;
    m.getPresets(list);
    ASSERT_EQ(list.size(), 5u);
    const char* expected[] = {"(0/0) d", "(0/1) x", "(0/2) y", "(0/3) r1", "(0/4) r2"};
    for (size_t i = 0; i < list.size(); ++i)
        EXPECT_EQ(list[i]->getDisplayText(), expected[i]);
    EXPECT_EQ(m.getMainPresetCount(), 5);
    EXPECT_EQ(m.getPresetByProgram(0, 3), list[3]);
    EXPECT_EQ(m.getPresetByProgram(0, 5), nullptr);
    EXPECT_EQ(m.getPresetByProgram(-1, 0), nullptr);
    EXPECT_EQ(m.getPresetByProgram(0, -1), nullptr);
    // The position is bank * 128 + program, which for these arguments does not fit 32 bits; the
    // lookup must still return null.
    EXPECT_EQ(m.getPresetByProgram(INT32_MAX, INT32_MAX), nullptr);
}

TEST_F(PresetLibraryTest, The129thPresetIsBankOneProgramZero)
{
    for (int i = 0; i < 130; ++i) {
        char name[16];
        // Three padded digits make name order equal numeric order, so p128 stands at position 128
        // = 1 * 128 + 0.
        std::snprintf(name, sizeof name, "p%03d.vtp", i);
        touch(name);
    }
    PresetManager m(rootPath(), ".vtp");
    m.rescan(rootPath());
    Preset* p = m.getPresetByProgram(1, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->getName(), "p128");
    EXPECT_EQ(p->getBank(), 1);
    EXPECT_EQ(p->getProgram(), 0);
    EXPECT_EQ(m.getPresetByProgram(1, 1)->getName(), "p129");
    EXPECT_EQ(m.getPresetByProgram(1, 2), nullptr);
    // A program above 127 carries on into the next bank: 0 * 128 + 129 and 1 * 128 + 1 are both
    // position 129.
    EXPECT_EQ(m.getPresetByProgram(0, 129), m.getPresetByProgram(1, 1));
}

TEST_F(PresetLibraryTest, ExtraFoldersFollowAndAreNumberedAtTheNextRescan)
{
    touch("main/m1.vtp");
    touch("main/m2.vtp");
    touch("old/Sub/o1.vtp");
    touch("old/o2.vtp");
    PresetManager m((root / "main").string(), ".vtp");
    m.rescan((root / "main").string());
    m.addFolder((root / "old").string(), "V1 Preset Folder");
    ASSERT_EQ(m.getExtraFolders().size(), 1u);
    EXPECT_EQ(m.getExtraFolders()[0]->getName(), "V1 Preset Folder");
    EXPECT_EQ(names(m), (std::vector<std::string>{"m1", "m2", "o1", "o2"}));
    EXPECT_EQ(m.getMainPresetCount(), 2);

    std::vector<Preset*> list;
    m.getPresets(list);
    // addFolder appends presets without numbering them; the next rescan of the main folder keeps
    // the extra folder and numbers its presets after the main ones.
    EXPECT_EQ(list[2]->getBank(), -1);
    m.rescan((root / "main").string());
    m.getPresets(list);
    EXPECT_EQ(list[3]->getDisplayText(), "(0/3) o2");

    // Lookups by name, in the whole list or only in the main tree.
    EXPECT_EQ(m.findPreset("o2", false), list[3]);
    EXPECT_EQ(m.findPreset("o2", true), nullptr);
    EXPECT_EQ(m.findPreset("m1", true), list[0]);
    // Lookup needs the exact name with its case, unlike sorting, and a prefix does not match.
    EXPECT_EQ(m.findPreset("M1", false), nullptr);
    EXPECT_EQ(m.findPreset("m", false), nullptr);

    // Stepping wraps inside the main tree; from an extra folder it may enter the main tree.
    struct Step {
        // Both from and to are positions in list: 0 and 1 are main, 2 and 3 extra. Direction 0
        // steps back, 2 steps forward and 1 stays. Forward from m2 wraps to m1, forward from o2
        // also reaches m1, and back from o1 reaches m2.
        size_t from;
        int32_t direction;
        size_t to;
    } steps[] = {{1, 2, 0}, {0, 0, 1}, {0, 2, 1}, {2, 2, 3}, {3, 2, 0}, {2, 0, 1}, {1, 1, 1}};
    for (const Step& s : steps)
        EXPECT_EQ(m.getAdjacentPreset(list[s.from]->getPath(), s.direction), list[s.to])
            << s.from << " dir " << s.direction;
    EXPECT_EQ(m.getAdjacentPreset("nowhere.vtp", 2), nullptr);
}

TEST_F(PresetLibraryTest, MissingOrEmptyFoldersYieldNothing)
{
    PresetManager empty("", ".vtp");
    EXPECT_EQ(empty.getPath(), "");
    EXPECT_EQ(empty.getAdjacentPreset("", 2), nullptr);
    EXPECT_EQ(empty.findPreset("", false), nullptr);
    EXPECT_EQ(empty.getPresetByProgram(0, 0), nullptr);

    PresetManager missing((root / "absent").string(), ".vtp");
    EXPECT_TRUE(names(missing).empty());
    EXPECT_EQ(missing.getFolders().size(), 0u);

    // A spent budget lists the folder's name but nothing inside it.
    touch("Z/z.vtp");
    PresetFolder spent(rootPath(), ".vtp", 0);
    EXPECT_TRUE(spent.getFolders().empty());
    PresetFolder full(rootPath(), ".vtp", 2500);
    ASSERT_EQ(full.getFolders().size(), 1u);
    EXPECT_EQ(full.getFolders()[0]->getPresetList().size(), 1u);
}

#include "PluginModelFixture.h"

TEST_F(PresetLibraryTest, TheModelSharesOneLibraryWhileInstancesLive)
{
    {
        // Both instances must be gone at the end of this block, since the folder is stored with
        // the last one. The pointer m is not used after that.
        TestPlugin a;
        TestPlugin b;
        PresetManager* m = a.getPresetManager(-1);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(b.getPresetManager(-1), m);
        EXPECT_EQ(m->getFileExtension(), ".vtp");
        // The test program carries no archive: nothing is extracted anywhere.
        EXPECT_FALSE(a.installSetupDocuments(false));
        touch("Stereo/Wide.vtp");
        m->rescan(rootPath());
        ASSERT_NE(m->getPresetByProgram(0, 0), nullptr);
        EXPECT_EQ(m->getPresetByProgram(0, 0)->getName(), "Wide");
    }
    // The last instance stored the folder; the next one starts from it.
    TestPlugin c;
    ASSERT_NE(c.getPresetManager(-1), nullptr);
    EXPECT_EQ(c.getPresetManager(-1)->getPath(), rootPath() + "\\");
    // Clearing the folder keeps c from passing on the test's temporary path, which TearDown
    // deletes, to later instances.
    c.getPresetManager(-1)->rescan("");
}
