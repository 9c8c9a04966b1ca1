// A user's session with the equaliser's window in the VST 3 test host, by real mouse messages at
// positions computed from the EQ display's mappings: three bands by double-click, a drag, undo,
// Linear Phase from the processing-mode menu, the "Vocal" factory preset from the preset menu;
// the controller holds the values each step leaves, and closing leaves no window behind.
#include "HostEditorFixture.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "testhost/Vst3Session.h"
#include "testhost/windows/Vst3EditorHost.h"
#include "testhost/windows/Vst3Module.h"

using namespace hosteditor;
using namespace vst3host;
using namespace userscript;

namespace {

// The EQ display at 850 x 524 (with its default range of 12 px per dB): x from the frequency
// on a logarithmic axis (20 Hz at 84.3 px, 1 kHz at 469.8 px), y from the gain (0 dB at 194 px).
int xOf(double hz) { return int(std::lround(469.8237 + 226.9118 * std::log10(hz / 1000.0))); }
int yOf(double db) { return int(std::lround(194.0 - 12.0 * db)); }

enum BandField { kState = 0, kFrequency, kGain, kQ, kShape };
ParamID bandParameter(int band, int field) { return ParamID(band * 7 + field); }

std::string text(IEditController* controller, ParamID id) {
    String128 s{};
    controller->getParamStringByValue(id, controller->getParamNormalized(id), s);
    std::string out;
    for (int i = 0; i < 128 && s[i]; ++i) out.push_back(char(s[i]));
    return out;
}
double number(IEditController* controller, ParamID id) { return std::atof(text(controller, id).c_str()); }

ParamID parameterNamed(IEditController* controller, const std::string& name) {
    for (int32 i = 0; i < controller->getParameterCount(); ++i) {
        ParameterInfo info{};
        controller->getParameterInfo(i, info);
        std::string title;
        for (int k = 0; k < 128 && info.title[k]; ++k) title.push_back(char(info.title[k]));
        if (title == name) return info.id;
    }
    return ParamID(-1);
}

class Vst3WorkflowTest : public HostEditorTest {};

void workflow(bool openGL) {
    Module module;
    std::string error;
    ASSERT_TRUE(module.load(narrow(folderOfProgram()) + "Orvella.vst3", error)) << error;
    Session session(module.getFactory());
    ASSERT_TRUE(session.create());
    ASSERT_TRUE(session.connect(Session::Link::Direct));
    ASSERT_TRUE(session.start(48000.0, 256));
    IEditController* controller = session.controller();
    auto* host = new Vst3EditorHost;
    // The first window of the thread brings what lives as long as the thread or the model.
    ASSERT_TRUE(host->open(controller));
    host->close();
    const Counts before;
    ASSERT_TRUE(host->open(controller));
    HWND editor = host->getFrame()->getChild();
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(clientSize(editor).cx, 850);
    ASSERT_EQ(clientSize(editor).cy, 524);
    EXPECT_EQ(drawsWithOpenGL(editor), openGL);
    pumpWindowMessages(100);
    const Counts open;

    // Three bands, each by a double click on the display where its frequency and gain are.
    struct Point {
        double hz, db;
    };
    const Point made[] = {{100.0, 4.0}, {1000.0, -3.0}, {5000.0, 5.0}};
    for (int b = 0; b < 3; ++b) {
        doubleClick(editor, xOf(made[b].hz), yOf(made[b].db));
        pumpWindowMessages(30);
        SCOPED_TRACE(b);
        EXPECT_EQ(text(controller, bandParameter(b, kState)), "Enabled");
        EXPECT_NEAR(std::log2(number(controller, bandParameter(b, kFrequency)) / made[b].hz), 0.0, 0.03);
        EXPECT_NEAR(number(controller, bandParameter(b, kGain)), made[b].db, 0.1);
    }
    EXPECT_EQ(text(controller, bandParameter(3, kState)), "Unused");
    // The host finds the band under the mouse: its frequency.
    IPtr<Vst::IParameterFinder> finder = queryInterfaceOf<Vst::IParameterFinder>(host->getView());
    ASSERT_TRUE(finder);
    ParamID found = ParamID(-1);
    ASSERT_EQ(finder->findParameter(xOf(1000.0), yOf(-3.0), found), kResultOk);
    EXPECT_EQ(found, bandParameter(1, kFrequency));

    // The middle band dragged to 2 kHz, +2 dB; undo puts it back.
    drag(editor, xOf(1000.0), yOf(-3.0), xOf(2000.0), yOf(2.0));
    pumpWindowMessages(30);
    EXPECT_NEAR(std::log2(number(controller, bandParameter(1, kFrequency)) / 2000.0), 0.0, 0.03);
    EXPECT_NEAR(number(controller, bandParameter(1, kGain)), 2.0, 0.1);
    click(editor, 320, 19); // the undo button
    pumpWindowMessages(30);
    EXPECT_NEAR(std::log2(number(controller, bandParameter(1, kFrequency)) / 1000.0), 0.0, 0.03);
    EXPECT_NEAR(number(controller, bandParameter(1, kGain)), -3.0, 0.1);
    EXPECT_EQ(text(controller, bandParameter(2, kState)), "Enabled");

    // Linear Phase from the processing-mode button's menu.
    const ParamID mode = parameterNamed(controller, "Processing Mode");
    ASSERT_NE(mode, ParamID(-1));
    EXPECT_EQ(text(controller, mode), "Zero Latency");
    {
        MenuChooser chooser(L"Linear Phase");
        click(editor, 228, 511);
        ASSERT_TRUE(chooser.join()) << narrow(chooser.getSeenItems());
    }
    pumpWindowMessages(30);
    EXPECT_EQ(text(controller, mode), "Linear Phase");

    // The "Vocal" factory preset from the preset menu replaces the bands.
    {
        MenuChooser chooser(L"Vocal");
        click(editor, 601, 19);
        ASSERT_TRUE(chooser.join()) << narrow(chooser.getSeenItems());
    }
    pumpWindowMessages(100);
    EXPECT_EQ(text(controller, bandParameter(0, kFrequency)), "6500.0 Hz");
    EXPECT_EQ(text(controller, bandParameter(1, kShape)), "High Shelf");
    EXPECT_EQ(text(controller, bandParameter(2, kGain)), "-3.00 dB");
    EXPECT_EQ(text(controller, bandParameter(4, kState)), "Unused");

    host->close();
    EXPECT_FALSE(IsWindow(editor));
    host->release();
    pumpWindowMessages(50);
    const Counts after;
    std::printf("windows of the thread: %d with the editor open, %d before, %d after; GDI objects %d, %d\n",
                open.windows, before.windows, after.windows, before.gdiObjects, after.gdiObjects);
    EXPECT_EQ(after.windows, before.windows);
    // Wine's GetGuiResources counts nothing (0 either way); on Windows this is the GDI count.
    EXPECT_EQ(after.gdiObjects, before.gdiObjects);
}

TEST_F(Vst3WorkflowTest, CreateDragUndoLinearPhaseAndAFactoryPresetWithGdi) { workflow(false); }

TEST_F(Vst3WorkflowTest, CreateDragUndoLinearPhaseAndAFactoryPresetWithOpenGL) {
    setGraphicsMode(1);
    workflow(true);
}

} // namespace
