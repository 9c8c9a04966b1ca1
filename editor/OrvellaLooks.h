// The equaliser window's fixed looks: colour constants, gradients, option names, the window's image
// list and the names of its styles' images.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "gui/Color.h"
#include "gui/Gradient.h"

namespace editor {

namespace looks {

// Colours (red, green, blue, alpha).
inline constexpr gui::Color kSpectrumFill0{243, 232, 246, 40};
inline constexpr gui::Color kSpectrumFill1{240, 226, 243, 50};
inline constexpr gui::Color kAccentPurple{162, 60, 209, 255};
inline constexpr gui::Color kSpectrumLine2{219, 105, 105, 178};
inline constexpr gui::Color kSpectrumFill2{223, 136, 136, 38};
inline constexpr gui::Color kCaptionGrey{200, 200, 200, 255};
inline constexpr gui::Color kCaptionWhite{255, 255, 255, 255};
inline constexpr gui::Color kAccentAmber{255, 196, 53, 255};
inline constexpr gui::Color kWhite{255, 255, 255, 255};
inline constexpr gui::Color kAccentRed{255, 65, 65, 255};
inline constexpr gui::Color kAccentBlue{90, 211, 255, 255};
inline constexpr gui::Color kWhite80{255, 255, 255, 80};
inline constexpr gui::Color kWhite30{255, 255, 255, 30};
inline constexpr gui::Color kWhite90{255, 255, 255, 90};
inline constexpr gui::Color kPeakGrey{122, 122, 122, 255};
inline constexpr gui::Color kPeakOver{190, 81, 49, 255};
// Panel labels: caption grey with alpha 255 scaled by 160.
inline constexpr gui::Color kLabelGrey{200, 200, 200, 160};
inline constexpr gui::Color kFrozenBlue{48, 157, 251, 255};
inline constexpr gui::Color kTransparent{0, 0, 0, 0};
// The output button's strips: Bypass, phase inversion, Auto Gain, level meter; and off.
inline constexpr gui::Color kBypassStrip{221, 55, 3, 255};
inline constexpr gui::Color kPhaseStrip{48, 157, 251, 255};
inline constexpr gui::Color kAutoGainStrip{240, 189, 68, 255};
inline constexpr gui::Color kMeterStrip{151, 145, 153, 255};
inline constexpr gui::Color kStripOff{81, 76, 84, 255};

// x * k / 255 with the drawing code's rounding.
constexpr int scaleAlpha(int a, int k)
{
    const int x = a * k + 128;
    return (x + (x >> 8)) >> 8;
}
constexpr gui::Color withAlpha(gui::Color c, int alpha)
{
    return gui::Color(c.r, c.g, c.b, std::uint8_t(alpha));
}

// Gradients. Each call gives a fresh copy: a gradient keeps a lookup cursor, so windows on
// different threads must not share one.
gui::Gradient windowGradient();      // window background, top to bottom
gui::Gradient meterBackgroundGradient();
gui::Gradient meterUnlitGradient();
gui::Gradient meterLitGradient();    // two stops at 0: the over zone has a hard edge
gui::Gradient pianoShadingGradient();

// Captions of the processing resolution selector and of the analyser sources.
const std::vector<std::string>& resolutionNames();
const std::vector<std::string>& analyserSourceNames();

// The window's image list, by index.
enum WindowImage : int {
    ImageCurvePeak = 0,
    ImageCurveSelect,
    ImageCurvePeakLabelL,
    ImageCurvePeakLabelR,
    ImageCurvePeakLabelM,
    ImageCurvePeakLabelS,
    ImageControlsGlow,
    ImageBottomBackgroundLarge,
    ImageSoloBorder,
    ImageOutputLevelMeterPart,
    ImagePeakLabelBackground,
    ImageEQMatchIcon,
    ImageEQMatchError,
    WindowImageCount
};
const std::vector<std::string>& windowImageNames();

// Button styles by index.
enum ButtonStyleIndex : int {
    StyleDark = 0,
    StyleDarkYellow,
    StyleBar,
    StyleShape,
    StyleStereo,
    StyleSolo,
    StyleHover,
    StyleOutput,
    StyleGainScale,
    ButtonStyleCount
};
// The five image names (Normal, Active, Down, Off, On) of button style i.
std::array<std::string, 5> buttonStyleImages(int index);

enum KnobStyleIndex : int { KnobOuter = 0, KnobInner, KnobLarge, KnobStyleCount };
// BackNormal, OverlayNormal, BackActive, OverlayActive, OverlayRotate, OverlayDown of knob style k.
std::array<std::string, 6> knobStyleImages(int index);
int knobOuterRadius(int index);

// Every image the window's builders load by name, besides the styles' and the image list.
const std::vector<std::string>& namedImages();

} // namespace looks

} // namespace editor
