/*
 * Supplies fixed look data for an editor: colour gradients, lists of names, image file names for
 * button and knob styles, and a knob radius. Gradients are built afresh and returned by value,
 * while the name lists are shared constants returned by reference. The style functions turn an
 * index into file names by joining a prefix from a table with a state suffix. Nothing here opens
 * an image or draws, and no call depends on an earlier one.
 */
#include "editor/OrvellaLooks.h"

namespace editor {

namespace looks {

namespace {
// Stops are added in the order listed, with no sorting or range check here, so the lists below
// keep their positions rising or equal from 0 to 1.
gui::Gradient makeGradient(std::initializer_list<gui::Gradient::Stop> stops)
{
    gui::Gradient g;
    for (const gui::Gradient::Stop& s : stops)
        g.addStop(s.color, s.position);
    return g;
}
} // namespace

gui::Gradient windowGradient()
{
    return makeGradient({{{57, 49, 60, 255}, 0.0f}, {{27, 22, 28, 255}, 0.63f}, {{37, 35, 38, 255}, 1.0f}});
}

gui::Gradient meterBackgroundGradient()
{
    return makeGradient({{{24, 24, 24, 51}, 0.0f}, {{36, 36, 36, 51}, 1.0f}});
}

gui::Gradient meterUnlitGradient()
{
    return makeGradient({{{147, 141, 150, 38}, 0.0f}, {{111, 107, 113, 38}, 0.6f}, {{105, 96, 109, 38}, 1.0f}});
}

gui::Gradient meterLitGradient()
{
    // Two stops share position 0, so red covers no span of its own; the stretch from 0 to 0.4 lies
    // between the yellow and green stops.
    return makeGradient({{{255, 0, 0, 255}, 0.0f},
                         {{255, 206, 62, 255}, 0.0f},
                         {{133, 172, 40, 255}, 0.4f},
                         {{26, 82, 17, 255}, 1.0f}});
}

gui::Gradient pianoShadingGradient()
{
    // Black reaches full alpha at 0.25, and the last stop repeats it, so only the first quarter
    // fades.
    return makeGradient({{{0, 0, 0, 0}, 0.0f}, {{0, 0, 0, 255}, 0.25f}, {{0, 0, 0, 255}, 1.0f}});
}

const std::vector<std::string>& resolutionNames()
{
    // Built on the first call and kept until the program exits, so a caller may hold the
    // reference.
    static const std::vector<std::string> names{"Low", "Medium", "High", "Very High", "Max"};
    return names;
}

const std::vector<std::string>& analyserSourceNames()
{
    static const std::vector<std::string> names{"Pre", "Post", "SC"};
    return names;
}

const std::vector<std::string>& windowImageNames()
{
    // These names carry no extension, unlike the entries of namedImages.
    static const std::vector<std::string> names{
        "CurvePeak",  "CurveSelect",           "CurvePeakLabelL", "CurvePeakLabelR",      "CurvePeakLabelM",
        "CurvePeakLabelS", "ControlsGlow",     "BottomBackgroundLarge", "SoloBorder", "OutputLevelMeterPart",
        "PeakLabelBackground", "EQMatchIcon",  "EQMatchError"};
    return names;
}

std::array<std::string, 5> buttonStyleImages(int index)
{
    struct Row {
        const char* prefix;
        const char* off;
        const char* on;
    };
    // Rows are picked by position and must follow the style enum's order. A style added without a
    // row would leave null pointers, which break the string joins below.
    static const Row rows[ButtonStyleCount] = {
        {"Dark", "", ""},           {"Dark", "Off", "Yellow"}, {"Bar", "", "On"},
        {"Shape", "", ""},          {"Stereo", "Off", "On"},   {"Solo", "", ""},
        {"Hover", "", "On"},        {"Hover", "", "On"},       {"GainScale", "Off", "On"},
    };
    if (index < 0 || index >= ButtonStyleCount)
        return {};
    const Row& r = rows[index];
    const std::string base = std::string("Button") + r.prefix;
    // An empty suffix gives an empty name instead of a bare prefix with an extension.
    auto state = [&](const char* s) { return *s ? base + s + ".png" : std::string(); };
    // Slots are normal, active, down, off, on: index 1 gives ButtonDarkNormal.png,
    // ButtonDarkActive.png, ButtonDarkDown.png, ButtonDarkOff.png and ButtonDarkYellow.png.
    std::array<std::string, 5> names{base + "Normal.png", base + "Active.png", base + "Down.png", state(r.off),
                                     state(r.on)};
    if (index == StyleOutput)
        names[1] = "ButtonOutputActive.png";
    // This style shows its active image when pressed too, so no separate down file is named.
    if (index == StyleGainScale)
        names[2] = names[1];
    return names;
}

std::array<std::string, 6> knobStyleImages(int index)
{
    static const char* const back[KnobStyleCount] = {"Outer", "Inner", "Outer"};
    static const char* const overlay[KnobStyleCount] = {"Outer", "Small", "Large"};
    // An index out of range yields six empty strings, not an error.
    if (index < 0 || index >= KnobStyleCount)
        return {};
    const std::string b = std::string("Knob") + back[index];
    const std::string o = std::string("Knob") + overlay[index];
    // Back and overlay names vary separately: index 1 pairs KnobInnerBackNormal.png with
    // KnobSmallOverlayNormal.png.
    return {b + "BackNormal.png", o + "OverlayNormal.png", b + "BackActive.png",
            o + "OverlayActive.png", o + "OverlayRotate.png", o + "OverlayDown.png"};
}

// Any index other than KnobInner gets 27, even one out of range.
int knobOuterRadius(int index) { return index == KnobInner ? 19 : 27; }

const std::vector<std::string>& namedImages()
{
    static const std::vector<std::string> names{
        "ParameterValueDisplayBackground.png", "EQParameterDisplay.png", "AnalyzerBackground.png",
        "ControlsLabels.png", "MonoLabel.png", "LogoBar.png", "BottomBar.png", "OutputLevelMeterPart.png",
        "PeakLabelBackground.png", "ControlsBackground.png", "ButtonEnableNormal.png", "ButtonEnableActive.png",
        "ButtonEnableDown.png", "ButtonEnableOff.png", "ButtonDeleteNormal.png", "ButtonDeleteActive.png",
        "ButtonDeleteDown.png", "ButtonGainQActive.png", "ButtonGainQDown.png", "ButtonGainQOff.png",
        "ButtonGainQOn.png", "ButtonDarkBlue.png", "ButtonDarkPurple.png", "ButtonBarBypass.png",
        "ButtonBarPhase.png", "ButtonBarAutoGain.png", "ButtonBarMetering.png", "ButtonBarFullScreen.png",
        "IconEnabled.png", "IconDelete.png", "IconStereo.png", "IconScissors.png", "IconPreviousSmall.png",
        "IconNextSmall.png", "IconFreeze.png", "IconSpectrumGrab.png", "IconEQMatch.png", "IconBypass.png",
        "IconPhase.png", "IconAutoGain.png", "IconMetering.png", "IconPiano.png", "IconPianoOn.png",
        "IconMenu.png", "IconResize.png", "IconUndo.png", "IconRedo.png", "IconPrevious.png", "IconNext.png",
        "IconFullScreen.png", "SliderNormalBack.png", "SliderActiveBack.png", "SliderNormalButton.png",
        "SliderActiveButton.png"};
    return names;
}

} // namespace looks

} // namespace editor
