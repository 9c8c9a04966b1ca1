/*
 * Checks that preset files in an older layout load into the current parameter model. The tests
 * take the value list from completeOldFile, alter it, let fileBytes put a header before it, write
 * it to a temporary folder and pass the path to loadOrvellaPresetFile. They then read the model by
 * its current indices, which differ from the old ones for band states and global values. Broken
 * files must leave the model untouched, and values that an accepted file lacks must not keep what
 * the model held before.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "equaliser/EQParameterSet.h"
#include "equaliser/OrvellaParameters.h"
#include "equaliser/OrvellaPlugin.h"
#include "equaliser/V1PresetLoader.h"
#include "framework/GenericPlugin.h"
#include "framework/PresetFiles.h"

using namespace framework;
using namespace equaliser;

namespace {

// The product's model, with its values by index.
class V1Model : public OrvellaPlugin {
public:
    V1Model() : OrvellaPlugin(2) {}
    float value(int32_t i) const { return getParameter(i)->getValue(); }
    // A full snapshot, so a test can show with one comparison that a load changed nothing or that
    // two models agree.
    std::vector<float> values() const
    {
        std::vector<float> v;
        for (int32_t i = 0; i < getParameterCount(); ++i)
            v.push_back(value(i));
        return v;
    }
};

// Old value positions.
int32_t oldBand(int32_t band, int32_t field) { return 1 + 7 * band + field; }
// State comes last here but first in a current band. With the leading count, old Freq to Slope
// land on the same indices as now (band 1's Shape is 1 + 7 + 3 = 11, now 7 + 4), while band 0's
// State sits at 7, where band 1's state is now.
enum OldField { Freq = 0, Gain, Q, Shape, Slope, Placement, State };

std::vector<float> completeOldFile()
{
    // One count, 24 bands of 7 values, then ten global values from index 169 on, left at zero: 1 +
    // 168 + 10 = 179.
    std::vector<float> v(179, 0.0f);
    v[0] = 24;
    for (int32_t b = 0; b < 24; ++b) {
        // Frequencies are held as log2 of hertz, so 10 means 1024 Hz.
        v[size_t(oldBand(b, Freq))] = 10.0f;
        v[size_t(oldBand(b, Gain))] = 1.5f;
        v[size_t(oldBand(b, Q))] = qToKnob(1.0f);
        v[size_t(oldBand(b, Shape))] = 0;  // Bell
        v[size_t(oldBand(b, Slope))] = 1;
        v[size_t(oldBand(b, Placement))] = 2;
        v[size_t(oldBand(b, State))] = 1;
    }
    return v;
}

// Writes tag, version, value count and raw floats in the machine's byte order. The tag needs at
// least four characters. A count of -1 states the true length; any other count from 0 up goes into
// the header as given, so a file can claim more values than it holds.
std::string fileBytes(const char* tag, uint32_t version, const std::vector<float>& values, int32_t count = -1)
{
    std::string s(tag, 4);
    const int32_t n = count < 0 ? int32_t(values.size()) : count;
    s.append(reinterpret_cast<const char*>(&version), 4);
    s.append(reinterpret_cast<const char*>(&n), 4);
    for (float f : values)
        s.append(reinterpret_cast<const char*>(&f), 4);
    return s;
}

class PreviousVersionImport : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder carries the test's name, so tests run in parallel do not overwrite each
        // other's old.vtp. Within one test each write replaces the previous file, so a file must
        // be loaded before the next is written.
        folder = std::filesystem::temp_directory_path() /
                 ("orvella_v1_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        std::error_code ec;
        // The error_code overload keeps a failed cleanup from throwing out of the teardown.
        std::filesystem::remove_all(folder, ec);
    }
    std::string write(const std::string& bytes)
    {
        const auto p = folder / "old.vtp";
        // Binary mode keeps bytes that look like line ends unchanged. The stream is closed when
        // write returns, before the caller opens the path.
        std::ofstream f(p, std::ios::binary);
        f << bytes;
        return p.string();
    }
    std::filesystem::path folder;
};

TEST(ConvertV1Q, FollowsTheBreakpoints)
{
    // Low results stop at 0.025 and high ones at 40. Between 0.6 and 1.0 the curve is straight:
    // 0.8 lies halfway, giving (0.422 + 0.74) / 2 = 0.581. The rows from 1.4 to 20.7 pass
    // unchanged.
    const struct {
        float in, out;
    } cases[] = {{0.0f, 0.025f}, {0.025f, 0.025f}, {0.3f, 0.01f + 0.29f / 0.59f * 0.412f}, {0.6f, 0.422f},
                 {0.8f, 0.581f},  {1.0f, 0.74f},    {1.25f, 1.175f}, {1.4f, 1.4f}, {20.7f, 20.7f}, {50.0f, 40.0f}};
    for (const auto& c : cases)
        EXPECT_NEAR(convertV1Q(c.in), c.out, 1e-5f) << c.in;
}

TEST_F(PreviousVersionImport, BandsBeyondTheCountInUseBecomeUnused)
{
    auto v = completeOldFile();
    // The fraction is dropped, not rounded: 3.9 means three bands in use. Bands 3 to 23 get state
    // 2 but keep their frequency and gain.
    v[0] = 3.9f;
    V1Model model;
    ASSERT_TRUE(loadOrvellaPresetFile(model, write(fileBytes("Zh4n", 2, v))));
    for (int32_t b = 0; b < 24; ++b) {
        EXPECT_EQ(model.value(7 * b + 0), b < 3 ? 1.0f : 2.0f) << b;
        EXPECT_FLOAT_EQ(model.value(7 * b + 1), 10.0f);
        EXPECT_FLOAT_EQ(model.value(7 * b + 2), 1.5f);
    }
}

TEST_F(PreviousVersionImport, SlopesAndQsOfCutBandsAreConverted)
{
    // Only cuts with old slope 2 or 3 get a converted Q, and these slopes become 3 and 6. Cuts
    // with slope 0 or 1 keep both values, and the other shapes end at slope 1 whatever the file
    // says.
    const struct {
        float shape, slope, q;
        float slopeAfter, qAfter;
    } cases[] = {
        {2, 3, 1.0f, 6, 0.74f},     // Low Cut, 48 dB/oct
        {2, 3, 0.8f, 6, 0.581f},
        {4, 3, 0.3f, 6, 0.21254f},  // High Cut
        {2, 3, 0.025f, 6, 0.025f},
        {4, 2, 1.0f, 3, 0.74f},     // 24 dB/oct
        {2, 1, 0.8f, 1, 0.8f},
        {2, 0, 0.8f, 0, 0.8f},
        {0, 5, 0.8f, 1, 0.8f},      // Bell: 12 dB/oct, Q kept
        {5, 3, 2.0f, 1, 2.0f},      // Notch
    };
    auto v = completeOldFile();
    for (size_t b = 0; b < std::size(cases); ++b) {
        v[size_t(oldBand(int32_t(b), Shape))] = cases[b].shape;
        v[size_t(oldBand(int32_t(b), Slope))] = cases[b].slope;
        v[size_t(oldBand(int32_t(b), Q))] = qToKnob(cases[b].q);
    }
    V1Model model;
    ASSERT_TRUE(loadOrvellaPresetFile(model, write(fileBytes("Zh4n", 2, v))));
    for (size_t b = 0; b < std::size(cases); ++b) {
        SCOPED_TRACE(b);
        EXPECT_EQ(model.value(int32_t(7 * b + 5)), cases[b].slopeAfter);
        // The Q passes through the knob scale and back, so the tolerance grows with the value.
        EXPECT_NEAR(knobToQ(model.value(int32_t(7 * b + 3))), cases[b].qAfter, 2e-4f * cases[b].qAfter);
        EXPECT_EQ(model.value(int32_t(7 * b + 4)), cases[b].shape);
    }
}

TEST_F(PreviousVersionImport, GlobalValuesAreMovedAndConverted)
{
    const struct {
        float range, code;
        float rangeAfter, mode;
        float resolution;  // < 0: the default
    } cases[] = {{3, 3, 0, 2, 2}, {0, 0, 1, 0, -1}, {2, 1, 3, 2, 0}, {1, 5, 2, 2, 4}};
    // The old range moves up by one and wraps, so 3 becomes 0. Code 0 gives mode 0 with the
    // default resolution; a code n above 0 gives mode 2 with resolution n - 1, so 5 becomes 4.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        auto v = completeOldFile();
        v[169] = 0.5f;
        v[170] = -0.25f;
        v[171] = c.range;
        v[172] = c.code;
        v[173] = 1;
        v[175] = 1;
        V1Model model;
        // No row expects 3, so a resolution left untouched by the load would be noticed.
        model.getParameter(169)->setValue(3, 0);
        ASSERT_TRUE(loadOrvellaPresetFile(model, write(fileBytes("Zh4n", 2, v))));
        EXPECT_FLOAT_EQ(model.value(172), 0.5f);
        EXPECT_FLOAT_EQ(model.value(173), -0.25f);
        EXPECT_EQ(model.value(186), c.rangeAfter);
        EXPECT_EQ(model.value(168), c.mode);
        EXPECT_EQ(model.value(169), c.resolution < 0 ? model.getParameter(169)->getDefaultValue() : c.resolution);
        EXPECT_EQ(model.value(170), 1.0f);
        EXPECT_EQ(model.value(187), 1.0f);
    }
}

TEST_F(PreviousVersionImport, ShortFilesLoadWhatTheyHold)
{
    V1Model defaults;
    V1Model model;
    model.getParameter(186)->setValue(3, 0);
    auto v = completeOldFile();
    v.resize(4);  // bands in use, band 0's frequency, gain and Q
    ASSERT_TRUE(loadOrvellaPresetFile(model, write(fileBytes("Zh4n", 2, v))));
    EXPECT_FLOAT_EQ(model.value(1), 10.0f);
    EXPECT_EQ(model.value(0), defaults.value(0));  // every band in use: the missing state keeps its default
    EXPECT_EQ(model.value(186), defaults.value(186));

    // With no values at all the count is taken as zero, so every band becomes unused, unlike the
    // short file above, whose count of 24 keeps them in use.
    V1Model empty;
    ASSERT_TRUE(loadOrvellaPresetFile(empty, write(fileBytes("Zh4n", 2, {}))));
    for (int32_t b = 0; b < 24; ++b)
        EXPECT_EQ(empty.value(7 * b), 2.0f) << b;
}

TEST_F(PreviousVersionImport, ForeignOrBrokenFilesChangeNothing)
{
    const auto v = completeOldFile();
    {
        // A band count far out of range counts as every band.
        V1Model model;
        V1Model defaults;
        // 3e38 does not fit an int32_t and converting it directly is undefined, so it has to be
        // bounded first.
        ASSERT_TRUE(loadOrvellaPresetFile(model, write(fileBytes("Zh4n", 2, {3e38f, 10.0f}))));
        EXPECT_FLOAT_EQ(model.value(1), 10.0f);
        EXPECT_EQ(model.value(7 * 23), defaults.value(7 * 23));
    }
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"version 1", fileBytes("Zh4n", 1, v)},
        {"version 3", fileBytes("Zh4n", 3, v)},
        {"other tag", fileBytes("Zh5n", 2, v)},
        {"truncated", fileBytes("Zh4n", 2, std::vector<float>(v.begin(), v.begin() + 50), 179)},
        {"not a number", fileBytes("Zh4n", 2, {24.0f, std::nanf("")})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        V1Model model;
        // 12 differs from the 10 in the complete files, so a load that stopped halfway would show.
        // A NaN that got in would also fail the comparison, since it never equals itself.
        model.getParameter(1)->setValue(12.0f, 0);
        const auto before = model.values();
        const bool ok = loadOrvellaPresetFile(model, write(c.bytes));
        EXPECT_FALSE(ok);
        EXPECT_EQ(model.values(), before);
    }
}

TEST_F(PreviousVersionImport, CurrentFilesStillLoadFirst)
{
    V1Model source;
    source.getParameter(1)->setValue(11.0f, 0);
    source.getParameter(186)->setValue(2, 0);
    const std::string p = (folder / "current.vtp").string();
    ASSERT_TRUE(savePluginPresetFile(source, p, -1, 0));
    EXPECT_EQ(std::filesystem::file_size(p), 768u);
    V1Model model;
    ASSERT_TRUE(loadOrvellaPresetFile(model, p));
    EXPECT_EQ(model.values(), source.values());
}

}  // namespace

namespace {

TEST_F(PreviousVersionImport, ParametersOldFilesLackTakeTheirDefaults)
{
    V1Model defaults;
    V1Model model;
    GlobalParameters& g = model.globals;
    // Moves each parameter off its default, to the maximum or, where that is the default, to the
    // minimum.
    for (AbstractPluginParameter* p : std::initializer_list<AbstractPluginParameter*>{
             &g.gainScale, &g.bypass, &g.outputInvertPhase, &g.autoGain, &g.soloBand, &g.analyzer.range})
        p->setValue(p->getDefaultValue() == p->getMaximum() ? p->getMinimum() : p->getMaximum(), 0);
    ASSERT_TRUE(loadOrvellaPresetFile(model, write(fileBytes("Zh4n", 2, completeOldFile()))));
    EXPECT_EQ(model.values(), [&] {
        // What a fresh model holds after the same file.
        V1Model fresh;
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this lambda has to
        // return one.
        EXPECT_TRUE(loadOrvellaPresetFile(fresh, write(fileBytes("Zh4n", 2, completeOldFile()))));
        return fresh.values();
    }());
    EXPECT_EQ(g.gainScale.getValue(), defaults.globals.gainScale.getValue());
    EXPECT_EQ(g.outputInvertPhase.getValue(), defaults.globals.outputInvertPhase.getValue());
    EXPECT_EQ(g.soloBand.getValue(), defaults.globals.soloBand.getValue());
}

}  // namespace
