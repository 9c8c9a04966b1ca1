// Every declared parameter: unique identifiers, step counts, flags, units, and the round trips
// between normalised values, plain values and texts.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "tests/vst3/conformance/Vst3Fixture.h"

using namespace vst3test;
using vst3host::Session;

// Compares what the controller says about its parameters with what it does with them, using a new
// Session in each test. The first test collects the unit IDs and then walks the parameter list, so
// that each parameter's unit can be looked up. The second sends probe values to plain and back,
// and to text and back, for the parameters below 0x40000000. The third covers the hidden
// identifiers from 0x40000000 up, the MIDI assignments that lead to them, and calls that must be
// refused.
TEST(Vst3Parameters, InfosAreUniqueAndConsistent)
{
    Session session(acquireFactory());
    ASSERT_TRUE(session.create());
    IEditController* c = session.controller();
    IPtr<IUnitInfo> units = queryInterfaceOf<IUnitInfo>(c);
    ASSERT_TRUE(units);
    const int32 unitCount = units->getUnitCount();
    ASSERT_GE(unitCount, 1);
    std::set<UnitID> unitIds;
    for (int32 u = 0; u < unitCount; ++u) {
        UnitInfo info {};
        ASSERT_EQ(units->getUnitInfo(u, info), kResultOk);
        // Unit 0 is the root and has no parent; the others hang directly below it, so the tree is
        // two levels deep.
        EXPECT_EQ(info.parentUnitId, u == 0 ? kNoParentUnitId : kRootUnitId);
        EXPECT_EQ(info.programListId, kNoProgramListId);
        EXPECT_FALSE(narrow16(info.name).empty());
        unitIds.insert(info.id);
    }
    UnitInfo root {};
    units->getUnitInfo(0, root);
    EXPECT_EQ(narrow16(root.name), "Root");

    const int32 n = c->getParameterCount();
    // 190 table parameters and 133 hidden ones. 133 is 0x85, which fits the last test, where
    // 0x40000085 is refused.
    ASSERT_EQ(n, 190 + 133);
    std::set<ParamID> ids;
    int bypassCount = 0;
    for (int32 i = 0; i < n; ++i) {
        ParameterInfo info {};
        ASSERT_EQ(c->getParameterInfo(i, info), kResultOk);
        // insert() reports false in second when the identifier is already in the set.
        EXPECT_TRUE(ids.insert(info.id).second) << "duplicate " << info.id;
        EXPECT_GE(info.stepCount, 0);
        EXPECT_GE(info.defaultNormalizedValue, 0.0);
        EXPECT_LE(info.defaultNormalizedValue, 1.0);
        EXPECT_TRUE(unitIds.count(info.unitId)) << info.id;
        EXPECT_FALSE(narrow16(info.title).empty());
        // The list flag must be set exactly when a parameter has steps and lies below the hidden
        // range. Bypass has one step but sits at 0x40000000, so it must not carry the flag.
        EXPECT_EQ(info.flags & ParameterInfo::kIsList, info.stepCount > 0 && info.id < 0x40000000 ? ParameterInfo::kIsList : 0)
            << info.id;
        if (info.flags & ParameterInfo::kIsBypass) {
            ++bypassCount;
            EXPECT_EQ(info.id, 0x40000000u);
            EXPECT_EQ(info.stepCount, 1);
        }
        const ParamValue v = c->getParamNormalized(info.id);
        EXPECT_GE(v, 0.0);
        EXPECT_LE(v, 1.0);
        // For the table part, index and identifier are the same number; the hidden parameters
        // after it are exempt.
        if (i < 190) {
            EXPECT_EQ(info.id, ParamID(i));
        }
    }
    EXPECT_EQ(bypassCount, 1);
    ParameterInfo none {};
    EXPECT_NE(c->getParameterInfo(n, none), kResultOk);
    EXPECT_NE(c->getParameterInfo(-1, none), kResultOk);
    // A band's parameters live in a unit other than the root.
    const ParamID bandGain = findParameter(c, "Band 1 Gain");
    // The unit check is skipped when no parameter has this title.
    if (bandGain != kNoParamId) {
        ParameterInfo info {};
        // The loop stops at the match, which leaves info holding the band's record for the check
        // below.
        for (int32 i = 0; i < n; ++i)
            if (c->getParameterInfo(i, info) == kResultOk && info.id == bandGain) break;
        EXPECT_NE(info.unitId, kRootUnitId);
    }
}

TEST(Vst3Parameters, NormalisedPlainAndTextRoundTrips)
{
    Session session(acquireFactory());
    ASSERT_TRUE(session.create());
    IEditController* c = session.controller();
    for (int32 i = 0; i < c->getParameterCount(); ++i) {
        ParameterInfo info {};
        ASSERT_EQ(c->getParameterInfo(i, info), kResultOk);
        // Hidden parameters do not have texts that can be typed back, so they are tested
        // separately.
        if (info.id >= 0x40000000) continue;
        const double probes[] = {0.0, 0.25, 0.5, 0.75, 1.0};
        for (double probe : probes) {
            // Stepped parameters are checked on their steps.
            double v = probe;
            // With 2 steps, a probe of 0.25 becomes round(0.5) / 2 = 0.5. A value between steps
            // could not come back unchanged.
            if (info.stepCount > 0) v = std::round(probe * info.stepCount) / info.stepCount;
            const ParamValue plain = c->normalizedParamToPlain(info.id, v);
            ASSERT_TRUE(std::isfinite(plain));
            const ParamValue back = c->plainParamToNormalized(info.id, plain);
            // Steps must come back almost exactly, while continuous curves get a wider margin.
            EXPECT_NEAR(back, v, info.stepCount > 0 ? 1e-6 : 1e-3) << narrow16(info.title) << " at " << v;

            String128 text {};
            ASSERT_EQ(c->getParamStringByValue(info.id, v, text), kResultOk);
            // Infinite levels and the "(Other)" of an alias entry are shown but not typed.
            const std::string shown = narrow16(text);
            if (shown.find("INF") != std::string::npos || shown.rfind("(", 0) == 0) continue;
            ParamValue parsed = -1.0;
            ASSERT_EQ(c->getParamValueByString(info.id, text, parsed), kResultOk)
                << narrow16(info.title) << " '" << narrow16(text) << "'";
            String128 again {};
            ASSERT_EQ(c->getParamStringByValue(info.id, parsed, again), kResultOk);
            // Texts are compared instead of values: a text is rounded, so parsing it may give a
            // slightly different value, but that value must show the same text.
            EXPECT_EQ(narrow16(again), narrow16(text)) << narrow16(info.title);
        }
    }
}

// Works with raw identifiers, because the hidden parameters are addressed by number and not looked
// up by title.
TEST(Vst3Parameters, HiddenParameterTextsAndMidiMapping)
{
    Session session(acquireFactory());
    ASSERT_TRUE(session.create());
    IEditController* c = session.controller();
    String128 text {};
    // 0.49 and 0.5 lie on either side of the switching point; 0.5 itself already counts as
    // bypassed.
    ASSERT_EQ(c->getParamStringByValue(0x40000000, 0.49, text), kResultOk);
    EXPECT_EQ(narrow16(text), "Not Bypassed");
    ASSERT_EQ(c->getParamStringByValue(0x40000000, 0.5, text), kResultOk);
    EXPECT_EQ(narrow16(text), "Bypassed");
    ASSERT_EQ(c->getParamStringByValue(0x40000010, 0.3, text), kResultOk);
    EXPECT_EQ(narrow16(text), "-");
    // A hidden parameter's plain value is its normalised value, so the comparison can be exact.
    EXPECT_EQ(c->normalizedParamToPlain(0x40000003, 0.37), 0.37);
    ParamValue v = 1.0;
    // text still holds the "-" from the call above. Bypass reads it as 0.0, and v starts at 1.0 so
    // that the write is visible.
    EXPECT_EQ(c->getParamValueByString(0x40000000, text, v), kResultOk);
    EXPECT_EQ(v, 0.0);
    char16 junk[] = u"not a number at all";
    EXPECT_EQ(c->getParamValueByString(findParameter(c, "Output Level"), junk, v), kResultFalse);
    // 5000 lies between the table and the hidden range, so no parameter exists to parse the text.
    EXPECT_EQ(c->getParamValueByString(5000, junk, v), kResultFalse);

    IPtr<IMidiMapping> midi = queryInterfaceOf<IMidiMapping>(c);
    ASSERT_TRUE(midi);
    ParamID id = 0;
    // The channel makes no difference: controller 7 leads to the same identifier on the first, a
    // middle and the last channel.
    for (int16 channel : {0, 5, 15}) {
        ASSERT_EQ(midi->getMidiControllerAssignment(0, channel, 7, id), kResultOk);
        EXPECT_EQ(id, 0x4000000Cu);
    }
    ASSERT_EQ(midi->getMidiControllerAssignment(0, 0, kPitchBend, id), kResultOk);
    EXPECT_EQ(id, 0x40000003u);
    ASSERT_EQ(midi->getMidiControllerAssignment(0, 0, kAfterTouch, id), kResultOk);
    EXPECT_EQ(id, 0x40000004u);
    // 130 is one past kPitchBend, and -1 lies below the first controller number.
    EXPECT_EQ(midi->getMidiControllerAssignment(0, 0, 130, id), kResultFalse);
    EXPECT_EQ(midi->getMidiControllerAssignment(0, 0, -1, id), kResultFalse);

    // Setting values: identifiers between the table and the hidden range name nothing.
    EXPECT_EQ(c->setParamNormalized(200, 0.5), kResultFalse);
    // The first identifier after the 133 hidden ones.
    EXPECT_EQ(c->setParamNormalized(0x40000085, 0.5), kResultFalse);
    // NaN compares false with every number, so a plain range check can let it through; it needs a
    // refusal of its own.
    EXPECT_EQ(c->setParamNormalized(0, std::nan("")), kResultFalse);
    EXPECT_EQ(c->setParamNormalized(0, 0.5), kResultOk);
    EXPECT_EQ(c->setParamNormalized(0x40000000, 1.0), kResultOk);
    EXPECT_EQ(c->getParamNormalized(0x40000000), 1.0);
    // The library's controller offers its editor view; other names are refused.
    if (IPlugView* view = c->createView("editor")) view->release();
    EXPECT_EQ(c->createView("other"), nullptr);
    EXPECT_EQ(c->createView(nullptr), nullptr);
    IPtr<IEditController2> c2 = queryInterfaceOf<IEditController2>(c);
    ASSERT_TRUE(c2);
    EXPECT_EQ(c2->setKnobMode(kLinearMode), kResultOk);
    EXPECT_EQ(c2->openHelp(false), kResultFalse);
    EXPECT_EQ(c2->openAboutBox(false), kResultFalse);
}
