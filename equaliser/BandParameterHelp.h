/*
 * Holds the help texts as inline constants, which can be included in several source files without
 * duplicate definitions. Adjacent literals are joined by the compiler with nothing between them,
 * so each piece must carry its own space at the break, and a blank line is written as two newline
 * escapes.
 */
#pragma once

namespace equaliser {

// Help texts of the band parameters (the same for every band).

namespace bandhelp {

// Covers bypassing only; the Unused value of the band state is not mentioned.
inline constexpr const char* state =
    "The Bypass button lets you easily bypass the selected EQ bands using soft bypassing.\n\nTip: You "
    "can also bypass an EQ band by Alt-clicking it in the display. While an EQ band is bypassed, it "
    "is dimmed in the display and the bypass button is highlighted with a red color.";

// The examples promise what typed input accepts: plain numbers, a k suffix, and note names with an
// added offset. Changes to the parsing of values need to be reflected here.
inline constexpr const char* frequency =
    "The Frequency knob sets the center frequency of the currently selected bands. Of course, you can "
    "also easily change the frequency of one or more bands by dragging curves horizontally in the "
    "display.\n\nTip: You can double-click all knobs to type a value directly. You can enter "
    "frequencies in various ways, like '120' or '2k', but also as musical notes, like 'C4' or 'A#5 + "
    "20'.";

// Names the shapes that use gain, so it depends on the shape list described in the shape text.
inline constexpr const char* gain =
    "The Gain knob controls the amount of gain that the currently selected bands add to or remove "
    "from the sound at their center frequencies. Of course, you can also easily change the gain of "
    "one or more bands by dragging curves vertically in the display.\n\nTip: You can double-click all "
    "knobs to type a value directly.\n\nNote that the Gain parameter is only used by the Bell and "
    "Shelving filter types.";

// The exception for 6 dB/oct ties this text to the slope choices.
inline constexpr const char* q =
    "The Q knob lets you control the bandwidth of the currently selected EQ bands.\n\nOf course, you "
    "can also control the Q of one or more bands by dragging a curve peak vertically in the display "
    "while holding down the Ctrl key (Command key on OS X), or using the mouse wheel.\n\nNote: the Q "
    "parameter is not used for filters with a 6dB/oct slope.";

// Goes through the shapes by family, so a new shape needs a mention here.
inline constexpr const char* shape =
    "The Shape button selects the filter shape for the selected EQ bands. The Bell shape is the "
    "classic parametric EQ shape and probably the most versatile.\n\nThe Shelf shapes let you boost "
    "or attenuate low or high frequencies, while the Cut shapes remove low or high frequencies. With "
    "the Notch or Band-Pass shapes, you can cut or isolate a specific frequency range.\n\nUsing the "
    "Tilt filter, you can tilt the spectrum around a certain frequency, attenuating on one side, "
    "while boosting the other side.";

// States both ends of the slope range, 6 and 96 dB/octave, which must follow the choices on offer.
inline constexpr const char* slope =
    "The Slope button sets the steepness of the current filter, from 6 dB/octave to 96 "
    "dB/octave.\n\nIn Orvella 2, the slope not only applies to the usual Low Cut and High Cut "
    "filters, but to all filter shapes! This allows you to make highly surgical adjustments if "
    "needed. So for example, you can make ultra-narrow bell or notch filters or very steep "
    "shelves.\n\nNote: not all filter shapes support the 6 dB/oct slope setting.";

// Quotes a heading of the help file, so renaming that section means changing this text.
inline constexpr const char* stereoPlacement =
    "The Stereo Placement buttons determine which channels are affected by the currently selected "
    "bands.\n\nSee 'Stereo options' in the help file for more information.";

} // namespace bandhelp

} // namespace equaliser
