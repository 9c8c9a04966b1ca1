// Help hints of the equaliser window's own controls (the parameters bring their own).
#pragma once

namespace editor {

namespace help {

// Fixed English hint paragraphs for the window's buttons, held as constants that point at string
// literals. The window code assigns them to the hint member of its controls while it builds the
// bars and panels, so nothing here runs or changes later. Being inline, the constants can be
// included in several source files and still count as one definition. Longer texts are written as
// adjacent literals that the compiler joins, so a piece that stops in mid-sentence must end with
// its own space.
inline constexpr const char* kEQMatch =
    "Clicking the EQ Match button will invoke EQ Match mode. EQ Match is a two-step process that uses the "
    "side-chain and post-EQ spectrum analysis and adds EQ bands to match the side-chain characteristics.\n\n"
    "See 'EQ Match' in the help file for more information.";
// The blank line made by \n\n sets the tip apart. The tip relies on deletion being an undoable
// change and has to be reworded if that stops being true.
inline constexpr const char* kDelete =
    "The delete button removes the selected EQ bands.\n\nTip: If you have accidentally deleted some bands, you "
    "can easily restore them using the Undo button at the top of the plug-in interface.";
// Names left/right and mid/side together, so the text holds whichever channel mode is chosen.
inline constexpr const char* kSplit =
    "The Split button duplicates the selected EQ band, making two identical copies, one operating only on the "
    "left (or mid) channel and one operating on the right (or side) channel. This makes it very easy to "
    "slightly adjust one of the channels.\n\nSee 'Stereo options' in the help file for more information.";
// Makes a promise to users: a band keeps its number when others are removed. Code that renumbered
// bands on removal would make this text false and break recorded automation.
inline constexpr const char* kAdjacentBand =
    "The Previous and Next Band buttons let you step through the current available bands in the display, in "
    "the order in which they currently appear in the display.\n\nBetween the buttons, the band number is "
    "displayed which is useful for automation. The band number never changes, even when you remove other "
    "bands, so existing automation always continues to work correctly.";
// The remembered choice in the last paragraph is what createEqDisplay reads from the settings as
// gainQInteraction when a window is built.
inline constexpr const char* kGainQ =
    "When Gain-Q Interaction is enabled, Q and gain will influence each other in a pleasant way, as often found "
    "in classic analog mixing consoles.\n\nEssentially, this means that the Q automatically gets a bit narrower "
    "when gain is increased, and the other way around, a little gain is added when the Q gets very narrow. "
    "Gain-Q interaction only affects the Bell filter shape.\n\nOrvella remembers the last Gain-Q interaction "
    "setting that you've chosen and will use this for new instances of the plug-in.";
// The steps are numbered by hand inside the string, so adding or removing one means renumbering
// the rest.
inline constexpr const char* kMidiLearn =
    "The MIDI Learn button enables or disables MIDI Learning. With MIDI learn, you can associate MIDI "
    "controller numbers with any parameter. When the button is activated, the interface will go into MIDI "
    "Learn mode, and the current controller number association are shown for all controls. Now, you can do "
    "the following to associate a controller number with a parameter:\n\n1) Click any knob, slider or select "
    "button that is highlighted in the dimmed interface. You will see the current associated controller "
    "number or a '-' when it is not associated yet.\n\n2) Adjust the slider or knob on your MIDI keyboard or "
    "MIDI controller that you want to associate with that parameter.\n\nThat is all! The parameter will now be "
    "controlled by the MIDI controller. To exit MIDI Learn mode, just click the MIDI Learn button again.";
// Goes with the narrow icon button beside MIDI Learn. That button is given no caption, so the hint
// has to spell out what the menu holds.
inline constexpr const char* kMidiMenu =
    "The MIDI Learn Menu lets you control the current parameter associations. It contains commands to enable "
    "or disable MIDI globally, view all MIDI-parameter associations, clear specific associations or the entire "
    "mapping, save the mapping, or revert to the previous mapping.";
inline constexpr const char* kAnalyzer =
    "Hovering above the Analyzer button opens the analyzer settings panel, via which you can can "
    "enable/disable the pre-, post- and side-chain spectrum visualization, customize range, resolution, speed "
    "and tilt or enter EQ Match mode. Click the Analyzer button to make the panel 'sticky' so it doesn't "
    "disappear until you click the button again.\n\nSee 'Spectrum analyzer' in the help file for more "
    "information.";
// Mentions both output level and gain scale because the button is divided: createOutputPanel binds
// its left part, up to kGainScaleZone, to the gain scale control.
inline constexpr const char* kOutput =
    "Hovering above the Output button opens the output options panel, offering output level/pan, gain scale, "
    "and various other output options. Click the button once to make the output options panel 'sticky' so it "
    "doesn't disappear until you click the button again.\n\nYou can also double-click or drag the Output "
    "button directly to change the output level or gain scale. See 'Output options' in the help file for more "
    "information.";
// The button's list starts with an extra item, Custom Size, so an item's index is its place in
// this sentence: Small is item 1 and Extra Large item 4. Keep the names the same in both places.
inline constexpr const char* kInterfaceSize =
    "The Resize button selects between four different interface sizes: Small, Medium, Large and Extra Large. "
    "Once you've chosen a setting, new instances of the plug-in will always open with the selected size.\n\n"
    "Note that the VST3 format supports custom resizing: you can simply drag the edges of the plug-in window to "
    "resize to any size.";
inline constexpr const char* kPianoRoll =
    "The Piano Roll button switches between the normal frequency scale and a piano roll display, clearly "
    "showing where the EQ band's frequencies are placed in relation to a grand piano's 88 keys layout.\n\nOf "
    "course, you can also click and/or drag the dots on the keyboard to set frequencies quantized to musical "
    "notes.";
inline constexpr const char* kUndo =
    "The Undo button undoes the last change you made to the plug-in, for example when adjusting a knob or "
    "loading a preset.";
inline constexpr const char* kRedo = "The Redo button cancels the last undo command.";
inline constexpr const char* kCompare =
    "The A/B button switches between two plug-in states: A and B. Using this, you can quickly compare between "
    "two different states of the plug-in without having to save a preset.";
// By this wording Copy overwrites the state that is not in use, so A and B are equal until the
// next change.
inline constexpr const char* kCopy =
    "The Copy button works together with the A/B button. It saves the current plug-in settings to both the A "
    "and B states. This enables you to switch back to the saved state later using the A/B button.";
inline constexpr const char* kPreviousPreset =
    "The Previous Preset button selects the previous preset in the presets menu.";
inline constexpr const char* kPresets =
    "The Presets button opens the presets menu, where you can open and save presets. For more information, see "
    "Presets in the help file.";
inline constexpr const char* kNextPreset = "The Next Preset button selects the next preset in the presets menu.";
// A second click leaves full screen because the button is a toggle whose state the click handler
// copies to the root control.
inline constexpr const char* kFullScreen =
    "Click the Full Screen button to enter full-screen mode, so Orvella will fill the entire computer screen. "
    "This allows you to make very precise changes.\n\nYou can leave full-screen mode easily by simply pressing "
    "the Escape key or clicking the Full Screen button again.";
// Used by the fourth toggle in the output panel's row. The other three are attached to parameters
// and get no hint from the window code.
inline constexpr const char* kOutputLevelMeter =
    "Using the Output Level Meter button, you can choose to show or hide the level meter at the right of the "
    "interface, which shows the current output level of the plug-in.\n\nNote that Veltrane Orvella 2 features "
    "unlimited internal headroom and will never clip itself. The red clipping indicator merely warns against "
    "the possibility of clipping during further signal processing.";
inline constexpr const char* kHelp =
    "The Help button gives access to the help file, the Veltrane web site and the About dialog.";

} // namespace help

} // namespace editor
