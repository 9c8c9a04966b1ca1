/*
 * Tests that save and load parameter values as preset files, checking the files byte for byte and
 * the plug-in's values after each load. Two helpers build good or deliberately broken images,
 * which the fixture writes to a temporary folder or serves as a preset map. The preset file
 * version and the map source are process-wide settings, so the fixture sets version 2 before a
 * test and resets both afterwards. A refused load is expected to change nothing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "foundation/BinaryFile.h"
#include "framework/PresetFiles.h"
#include "PluginModelFixture.h"

using namespace framework;

namespace {

// Layout: four tag bytes, version, count, then the floats, in the machine's own byte order. The
// count is independent of values, so a caller can announce 4 and supply 2.
std::string bytesOf(const std::string& tag, uint32_t version, int32_t count, const std::vector<float>& values)
{
    std::string s(tag.substr(0, 4));
    auto put = [&](const void* p) { s.append(static_cast<const char*>(p), 4); };
    put(&version);
    put(&count);
    for (float v : values)
        put(&v);
    return s;
}

// n is the current parameter count and m the old one. The words are m targets, 0xFFFFFFFF for a
// dropped value, then the current indices that no old value fills. With n = 4, m = 3 and two
// values kept, 4 - 2 = 2 such indices follow, five words in all.
std::string mapBytes(uint32_t n, uint32_t m, const std::vector<uint32_t>& words)
{
    std::string s("PMap");
    uint32_t one = 1;
    auto put = [&](uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); };
    put(one);
    put(n);
    put(m);
    for (uint32_t w : words)
        put(w);
    return s;
}

class PresetFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = std::filesystem::temp_directory_path() / ("orvella_presets_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
        setPresetFileVersion(2);
    }
    void TearDown() override
    {
        // Both settings outlive the fixture; a map left installed could let a later test load a
        // version 1 file that it expects to be refused.
        CustomPresetLoader::setPresetMapSource(nullptr);
        setPresetFileVersion(1);
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    std::string path(const std::string& name) const { return (folder / name).string(); }
    void write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream f(folder / name, std::ios::binary);
        f << bytes;
    }
    std::string read(const std::string& name) const
    {
        std::ifstream f(folder / name, std::ios::binary);
        std::ostringstream s;
        s << f.rdbuf();
        return s.str();
    }
    void useMap(const std::string& bytes)
    {
        // The lambda holds its own copy of the bytes, as it is called after this method returns.
        // Each call makes a new stream, so reading starts at byte 0 again.
        CustomPresetLoader::setPresetMapSource([bytes](const std::string& name) -> std::unique_ptr<BinaryDataReader> {
            if (name != "PresetMap_Kw7m_1.vtpresetmap")
                return nullptr;
            return std::make_unique<BinaryFileReader>(std::make_unique<std::istringstream>(bytes));
        });
    }
    std::filesystem::path folder;
};

TEST_F(PresetFiles, EveryParameterSurvivesASaveAndALoad)
{
    TestPlugin plugin;
    const std::vector<float> stored{0.1f, 0.9f, 0.33f, 0.0f};
    for (int i = 0; i < 4; ++i)
        plugin.set(i, stored[size_t(i)]);
    ASSERT_TRUE(savePluginPresetFile(plugin, path("a.vtp"), -1, 0));
    // Comparing raw bytes catches a format change that saving and loading would both follow and so
    // hide.
    EXPECT_EQ(read("a.vtp"), bytesOf("Kw7m", 2, 4, stored));
    for (int i = 0; i < 4; ++i)
        plugin.set(i, 0.5f);
    ASSERT_TRUE(loadPluginPresetFile(plugin, path("a.vtp")));
    EXPECT_EQ(plugin.values(), stored);
}

// The NaN follows a valid 1, and the truncated file announces 4 values but holds 2, so everything
// has to be checked before the first parameter is set. Version 1 is refused here because no map
// source is installed.
TEST_F(PresetFiles, RefusedFilesLeaveEveryValueAsItWas)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"header only", std::string("Kw7m\x02\x00", 6)},
        {"another plug-in", bytesOf("Ab12", 2, 4, {1, 1, 1, 1})},
        {"newer version", bytesOf("Kw7m", 3, 4, {1, 1, 1, 1})},
        {"version 0", bytesOf("Kw7m", 0, 4, {1, 1, 1, 1})},
        {"older version without a map", bytesOf("Kw7m", 1, 4, {1, 1, 1, 1})},
        {"truncated values", bytesOf("Kw7m", 2, 4, {1, 1})},
        {"no count", std::string("Kw7m\x02\x00\x00\x00", 8)},
        {"not a number", bytesOf("Kw7m", 2, 4, {1, nan, 1, 1})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestPlugin plugin;
        plugin.set(0, 0.6f);
        const auto before = plugin.values();
        write("bad.vtp", c.bytes);
        EXPECT_FALSE(loadPluginPresetFile(plugin, path("bad.vtp")));
        EXPECT_EQ(plugin.values(), before);
    }
    TestPlugin plugin;
    EXPECT_FALSE(loadPluginPresetFile(plugin, path("missing.vtp")));
}

// The count decides how many values are taken: 2 leaves parameters 2 and 3 to their defaults, 6
// drops the last two, and -5 counts as none. The 1.0 set first differs from every default, so an
// untouched value would show.
TEST_F(PresetFiles, MissingValuesTakeDefaultsAndExtraValuesAreIgnored)
{
    TestPlugin plugin;
    for (int i = 0; i < 4; ++i)
        plugin.set(i, 1.0f);
    write("short.vtp", bytesOf("Kw7m", 2, 2, {0.1f, 0.2f}));
    ASSERT_TRUE(loadPluginPresetFile(plugin, path("short.vtp")));
    EXPECT_EQ(plugin.values(), (std::vector<float>{0.1f, 0.2f, 0.5f, 0.75f}));

    write("long.vtp", bytesOf("Kw7m", 2, 6, {0.4f, 0.3f, 0.2f, 0.1f, 0.9f, 0.9f}));
    ASSERT_TRUE(loadPluginPresetFile(plugin, path("long.vtp")));
    EXPECT_EQ(plugin.values(), (std::vector<float>{0.4f, 0.3f, 0.2f, 0.1f}));

    write("negative.vtp", bytesOf("Kw7m", 2, -5, {}));
    ASSERT_TRUE(loadPluginPresetFile(plugin, path("negative.vtp")));
    EXPECT_EQ(plugin.values(), (std::vector<float>{0.0f, 0.25f, 0.5f, 0.75f}));
}

TEST_F(PresetFiles, OlderVersionGoesThroughItsPresetMap)
{
    // Old values 0, 1, 2: 0 stays, 1 is dropped, 2 moves to 3; 1 and 2 are new.
    useMap(mapBytes(4, 3, {0, 0xFFFFFFFFu, 3, 1, 2}));
    TestPlugin plugin;
    for (int i = 0; i < 4; ++i)
        plugin.set(i, 1.0f);
    write("old.vtp", bytesOf("Kw7m", 1, 3, {0.1f, 0.2f, 0.3f}));
    ASSERT_TRUE(loadPluginPresetFile(plugin, path("old.vtp")));
    EXPECT_EQ(plugin.values(), (std::vector<float>{0.1f, 0.25f, 0.5f, 0.3f}));
}

// The huge counts claim nearly 16 GiB for one word of data and their 32-bit sum wraps, so they
// need checking before they size anything. In the last case n minus kept values is 2 - 4, which is
// negative.
TEST_F(PresetFiles, BrokenPresetMapsAreRefused)
{
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"target past the parameters", mapBytes(4, 3, {0, 0xFFFFFFFFu, 40, 1, 2})},
        {"absent index past the parameters", mapBytes(4, 3, {0, 0xFFFFFFFFu, 3, 1, 99})},
        {"counts that do not add up", mapBytes(5, 3, {0, 0xFFFFFFFFu, 3, 1, 2, 0})},
        {"short", mapBytes(4, 3, {0, 0xFFFFFFFFu})},
        {"huge counts", mapBytes(0xFFFFFFF0u, 0xFFFFFFF0u, {0})},
        {"zero counts", mapBytes(0, 0, {})},
        {"foreign tag", "XMap" + mapBytes(4, 3, {0, 0xFFFFFFFFu, 3, 1, 2}).substr(4)},
        {"more kept values than parameters", mapBytes(2, 4, {0, 1, 2, 3})},
    };
    write("old.vtp", bytesOf("Kw7m", 1, 3, {0.1f, 0.2f, 0.3f}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        useMap(c.bytes);
        TestPlugin plugin;
        plugin.set(1, 0.9f);
        const auto before = plugin.values();
        EXPECT_FALSE(loadPluginPresetFile(plugin, path("old.vtp")));
        EXPECT_EQ(plugin.values(), before);
    }
}

TEST_F(PresetFiles, PartialSavesKeepTheOtherStoredValues)
{
    TestPlugin plugin;
    // Values are stored in the order of adding: parameter 1 in slot 0, parameter 3 in slot 1. The
    // version is an argument here, so 1 is written although the fixture has set 2.
    ParameterCollection collection(plugin);
    collection.add(plugin.getParameter(1));
    collection.add(plugin.getParameter(3));
    EXPECT_EQ(collection.getPresetId(), "Kw7m");

    // No file yet: a partial save writes the whole collection.
    plugin.set(1, 0.1f);
    plugin.set(3, 0.2f);
    ASSERT_TRUE(collection.savePresetFile(path("Default.analyzer"), 1, 3, 1));
    EXPECT_EQ(read("Default.analyzer"), bytesOf("Kw7m", 1, 2, {0.1f, 0.2f}));

    plugin.set(1, 0.7f);
    plugin.set(3, 0.8f);
    // The 3 names the plug-in's parameter, not the slot: only slot 1 is replaced, and 0.1 stays in
    // the file although parameter 1 is now 0.7.
    ASSERT_TRUE(collection.savePresetFile(path("Default.analyzer"), 1, 3, 1));
    EXPECT_EQ(read("Default.analyzer"), bytesOf("Kw7m", 1, 2, {0.1f, 0.8f}));

    // A header of another version is not touched.
    EXPECT_FALSE(collection.savePresetFile(path("Default.analyzer"), 2, 1, 1));
    EXPECT_EQ(read("Default.analyzer"), bytesOf("Kw7m", 1, 2, {0.1f, 0.8f}));

    // A whole rewrite of a longer file leaves no stale bytes.
    write("long.analyzer", bytesOf("Kw7m", 1, 5, {1, 1, 1, 1, 1}));
    ASSERT_TRUE(collection.savePresetFile(path("long.analyzer"), 1, -1, 0));
    EXPECT_EQ(read("long.analyzer"), bytesOf("Kw7m", 1, 2, {0.7f, 0.8f}));

    plugin.set(1, 0.0f);
    plugin.set(3, 0.0f);
    ASSERT_TRUE(collection.loadPresetFile(path("long.analyzer"), 1));
    EXPECT_FLOAT_EQ(plugin.value(1), 0.7f);
    EXPECT_FLOAT_EQ(plugin.value(3), 0.8f);
    EXPECT_FALSE(collection.loadPresetFile(path("long.analyzer"), 2));
}

}  // namespace
