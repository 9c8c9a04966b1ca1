/*
 * Holds the help texts as inline constexpr arrays, so the header can be included in several source
 * files and still give one definition of each. Adjacent literals join into one string, and a
 * double "\n" separates paragraphs. GlobalParameters hands texts from here to its parameters as
 * their help attribute. The wording repeats item names, values and defaults that are defined
 * elsewhere, and the compiler does not compare them, so a change there has to be carried over by
 * hand.
 */
#pragma once

namespace equaliser {

// Help texts of the global and analyser parameters, shown by the window's help hints.

namespace globalhelp {

// The three mode names match the "Processing Mode" items in index order 0 to 2. The closing
// sentence refers to a help file section by its title.
inline constexpr char processingMode[] =
    "The Processing Mode button chooses between Zero Latency, Natural Phase or Linear Phase processing.\n"
    "\n"
    "In Zero Latency mode, Orvella matches the magnitude response of analog EQ'ing as close as possible, obviously without introducing any latency.\n"
    "\n"
    "Natural Phase performs even better. It not only perfectly matches the magnitude response of analog EQ'ing, but also closely matches the analog phase response. It delivers the most accurate frequency response and best sound quality, even at the lowest frequencies and highest Q settings, without introducing noticeable pre-ring or long latency!\n"
    "\n"
    "Linear-phase processing leaves the phase of the original signal intact and only changes the magnitude. This can be very useful when EQ'ing different sounds with correlating phase characteristics, but due to the nature of linear-phase processing, latency and possible pre-ringing are introduced. See 'Processing mode' in the help file for more information.";

// The quoted names are item strings of "Processing Resolution", so renaming an item means editing
// this text too. 'Medium' is also that parameter's default.
inline constexpr char processingResolution[] =
    "The Resolution button sets the resolution for Linear Phase processing. In many cases (normal EQ'ing with moderate gain and Q settings), the 'Low' or 'Medium' settings are sufficient, but when EQ'ing more rigorously with higher Q settings and slopes, especially in the lower frequency area, 'High' or 'Very High' are recommended.";

// The mode decides how a band's stereo placement reads: the item "Left (or Mid)" means left in
// Left/Right mode and mid in Mid/Side mode.
inline constexpr char channelMode[] =
    "The Channel Mode button selects between normal stereo processing (Left/Right) or Mid/Side processing. In Mid/Side mode, each EQ band can work on the Mid or Side channels independently, giving you great control over the stereo information in the incoming signal.\n"
    "\n"
    "See 'Stereo options' in the help file for more information.";

// The scale multiplies the gain in dB, not the linear factor: at 50 % a bell of +12 dB acts as +6
// dB, and at 0 % it is flat.
inline constexpr char gainScale[] =
    "The Gain Scale slider lets you scale the effect of the gain settings of all curves by dragging horizontally. This can be very useful if you want to automate the overall effect of the EQ.\n"
    "\n"
    "Note: this only affects the EQ shapes that actually offer a gain setting: Bell and Shelving filters. It will not affect the other filter shapes.";

// Passed to both "Output Level" and "Output Pan", so the text has to make sense at either knob.
inline constexpr char outputLevelPan[] =
    "The combined Output Level/Pan knobs control the level and panning of the outgoing signal.\n"
    "\n"
    "When Mid/Side channel mode is active, the Output Pan knob changes the relative levels of the Mid and Side channels.\n"
    "\n"
    "Tip: You can also double-click or drag the output button in the bottom bar directly.";

// Bypass, phase invert and auto gain are all described as a line at the top of the output level
// button, told apart only by colour: red, blue and yellow. Keep the three texts consistent with
// each other.
inline constexpr char bypass[] =
    "The Global Bypass button toggles the whole plug-in between fully bypassed and normal state using soft bypassing.\n"
    "\n"
    "While the plug-in is bypassed, the EQ display dims, the bypass button becomes red, and a red line at the top of the output level button indicates this state as well.";

// Inverting flips the sign of each sample, which delays nothing and leaves the magnitude response
// as it was.
inline constexpr char outputInvertPhase[] =
    "The Phase Invert button simply inverts the phase of the output signal.\n"
    "\n"
    "While Phase Invert is active, the button becomes blue, and a blue line at the top of the output level button indicates this state as well.";

// OrvellaProcessor::computeAutoGain bears out the note: it reads band curves and fixed weights but
// no audio, so the gain stays constant while the settings do. The one text serves both "On" and
// "On (Deprecated)".
inline constexpr char autoGain[] =
    "If Auto Gain is enabled, Orvella 2 automatically compensates for increase or loss of gain after EQ'ing. Note that the applied make-up gain is an educated guess based on the current EQ settings, and is not a dynamic process based on actual measured levels.  \n"
    "\n"
    "While Auto Gain is enabled, the button becomes yellow, and a yellow line at the top of the output level button indicates this state as well.\n"
    "\n"
    "Tip: to enable Auto Gain by default for new instances, enable it and click Options > Save As Default in the presets menu.";

// One text covers three buttons, so it names each by its label.
inline constexpr char analyzerShow[] =
    "The Pre, Post and SC buttons at the top of the analyzer settings panel control whether the pre-EQ, post-EQ and side-chain spectrum analyzer curves are visible.";

// The three figures correspond to the values of AnalyzerRange. The default is spelled out in the
// prose, so it must follow the parameter's default if that changes.
inline constexpr char analyzerRange[] =
    "The Range setting sets the vertical range of the spectrum analyzer, which can be 60 dB, 90 dB (the default setting) or 120 dB.\n"
    "\n"
    "Tip: to zoom in horizontally, just click on the frequency scale at the bottom of the display and drag up or down. Alternatively, use the mouse wheel while hovering above the scale.";

// The trade-off is inherent in spectrum analysis. At 48 kHz, for example, 4096 samples span about
// 85 ms and resolve steps of 11.7 Hz, while 8192 samples span about 171 ms and resolve 5.9 Hz.
inline constexpr char analyzerResolution[] =
    "The Resolution setting sets how precise the spectrum analyzer works. Higher resolution settings allow more precision in the low-frequency area, but because more incoming samples are needed to calculate a single spectrum, the update rate will be lower which generally results a slower attack time.";

// Speaks of the release only; the effect on attack time is described under the resolution setting.
inline constexpr char analyzerSpeed[] =
    "The Speed setting sets the release speed of the spectrum. A fast release shows dynamic changes more clearly, while a slow release gives you more time to examine the spectrum before it disappears.";

// The default named here is AnalyzerTilt::Tilt4_5, index 3 times 1.5 dB/oct. The shift is zero at
// 1 kHz, 4.5 dB one octave away and 9 dB at two octaves, with opposite signs on the two sides.
inline constexpr char analyzerTilt[] =
    "The Tilt setting tilts the measured spectrum around 1 kHz with a specified slope, expressed in dB per octave. The default setting of 4.5 dB/oct results in a natural looking spectrum, resembling best how loudness is perceived by the human ear.";

// A running maximum can rise but not fall, which is why the curve settles gradually instead of
// stopping at once.
inline constexpr char analyzerFreeze[] =
    "If Analyzer Freeze is enabled, the real-time frequency analyzer will start taking the maximum of all measurements, slowly freezing the spectrum over time.\n"
    "\n"
    "Tip: hold down the button to freeze the spectrum temporarily, as long as the mouse button is pressed.";

// Identifies the curve to grab by its colour, so the wording depends on how the display draws the
// output spectrum.
inline constexpr char spectrumGrab[] =
    "If Spectrum Grab is enabled, and you leave the mouse above the spectrum for a few seconds, Orvella 2 will automatically enter Spectrum Grab mode. Existing EQ bands will be dimmed while the spectrum freezes. You can now simply grab one of the peaks in the white output spectrum line, and drag to adjust!\n"
    "\n"
    "After dragging a peak and releasing the mouse button, the interface will revert back to normal again and you'll see the new EQ band that has just been added, so you can customize it if needed.";

// The tip quotes a menu entry by its label, which has to stay the same as in the Help menu.
inline constexpr char displayRange[] =
    "The Display Range button lets you choose between three different display ranges: +/- 3 dB, 6 dB, 12 dB and 30 dB.\n"
    "\n"
    "Tip: When you drag a curve against the boundaries of the current display range, it will enlarge automatically. To turn this off, uncheck Auto-Adjust Display Range on the Help menu.";

} // namespace globalhelp

} // namespace equaliser
