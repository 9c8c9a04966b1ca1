// The factory presets: every band and every value that differs from the parameter defaults, in
// the units the window shows (Hz, dB, Q and the item texts). The resource generator writes the
// preset files from this table; the tests check the installed files against it.
#pragma once

#include <string>
#include <vector>

namespace factory_presets {

// Holds the factory presets as plain data, together with the tables for carrying parameter values
// over from format version 1. A Preset joins a path with its bands and with single values for
// other parameters; whatever it leaves out stays at the parameter default. The functions build
// their table on first use and return a reference that stays valid until the program ends. Bands
// and values refer to parameters and list items by text, so a spelling here has to match the
// parameter's own exactly. The version 1 part works on parameter indices instead, and its ranges,
// counts and names have to agree with each other.
struct Band {
    int number;             // 1 .. 24
    const char* state;      // "State" item
    double hz;              // "Frequency"
    double gainDb;          // "Gain"
    double q;               // the band's Q
    const char* shape;      // "Shape" item
    const char* slope;      // "Slope" item
    const char* placement;  // "Stereo Placement" item
};

// A value of another parameter, as stored (an item index for lists).
struct Value {
    const char* parameter;
    float value;
};

// Either list may be empty. "Default Setting.vtp" has no bands and one value, while "Bell
// Surgical.vtp" has one band and no values.
struct Preset {
    const char* path;  // below the "FactoryPresets" folder, "\" between folders
    std::vector<Band> bands;
    std::vector<Value> values;
};

// The three placements are item texts to be matched as written. kSide and kMid each name two
// readings, so the same text serves left and right as well as mid and side.
constexpr const char* kStereo = "Stereo";
constexpr const char* kSide = "Right (or Side)";
constexpr const char* kMid = "Left (or Mid)";
constexpr const char* kEnabled = "Enabled";
// A disabled band is still written with its settings. "Flat 5 Bands.vtp" lists a Low Cut at 35 Hz
// and a High Cut at 18000 Hz this way, ready to be switched on.
constexpr const char* kDisabled = "Disabled";
// These three are parameter names for Value entries, not item texts. Names needed less often, such
// as "Channel Mode", are written out in the rows.
constexpr const char* kShowSideChain = "Analyzer Show Side-chain";
constexpr const char* kSpectrumGrab = "Spectrum Grab";
constexpr const char* kAnalyzerResolution = "Analyzer Resolution";

// In archive order.
inline const std::vector<Preset>& table() {
    // Each row reads path, bands, values, and each band follows the field order of Band. So {1,
    // kEnabled, 688, -6, 10, "Bell", "96 dB/oct", kStereo} is band 1, switched on, a bell at 688
    // Hz with -6 dB, Q 10, a 96 dB/oct slope and stereo placement. Nothing names the fields, so
    // swapping gain and Q would still compile. Band numbers are given in each row and are not
    // taken from the position. Keep the row order when adding or editing presets, as it follows
    // the archive.
    static const std::vector<Preset> presets = {
        {"Band Pass Narrow.vtp", {{1, kEnabled, 1000, -6, 2.5, "Band Pass", "96 dB/oct", kStereo}}, {}},
        {"Band Pass Wide.vtp", {{1, kEnabled, 1000, -6, 0.05, "Band Pass", "12 dB/oct", kStereo}}, {}},
        {"Bell Flat Top.vtp", {{1, kEnabled, 1000, 6, 0.5, "Bell", "24 dB/oct", kStereo}}, {}},
        {"Bell Surgical.vtp", {{1, kEnabled, 688, -6, 10, "Bell", "96 dB/oct", kStereo}}, {}},
        {"Clean.vtp", {}, {{kShowSideChain, 0}, {kSpectrumGrab, 0}}},
        {"Default Setting.vtp", {}, {{kShowSideChain, 0}}},
        {"Drums.vtp",
         {{1, kEnabled, 100, 2, 1, "Bell", "12 dB/oct", kStereo},
          {2, kEnabled, 20, 0, 1, "Low Cut", "24 dB/oct", kStereo},
          {3, kEnabled, 5000, 2, 1, "Bell", "12 dB/oct", kStereo},
          {4, kEnabled, 10000, 1, 0.3, "High Shelf", "12 dB/oct", kStereo},
          {5, kEnabled, 30000, 0, 1, "High Cut", "24 dB/oct", kStereo},
          {6, kEnabled, 50, -1, 0.3, "Low Shelf", "12 dB/oct", kStereo}},
         {{kShowSideChain, 0}, {kSpectrumGrab, 0}}},
        {"Flat 5 Bands.vtp",
         {{1, kDisabled, 35, 0, 1, "Low Cut", "24 dB/oct", kStereo},
          {2, kEnabled, 120, 0, 1, "Bell", "12 dB/oct", kStereo},
          {3, kEnabled, 1000, 0, 1, "Bell", "12 dB/oct", kStereo},
          {4, kEnabled, 6000, 0, 0.3, "High Shelf", "12 dB/oct", kStereo},
          {5, kDisabled, 18000, 0, 1, "High Cut", "24 dB/oct", kStereo}},
         {{kAnalyzerResolution, 2}}},
        {"Flat 6 Bands.vtp",
         {{1, kDisabled, 35, 0, 1, "Low Cut", "24 dB/oct", kStereo},
          {2, kEnabled, 120, 0, 0.3, "Low Shelf", "12 dB/oct", kStereo},
          {3, kEnabled, 500, 0, 1, "Bell", "12 dB/oct", kStereo},
          {4, kEnabled, 2000, 0, 1, "Bell", "12 dB/oct", kStereo},
          {5, kEnabled, 6000, 0, 0.3, "High Shelf", "12 dB/oct", kStereo},
          {6, kDisabled, 18000, 0, 1, "High Cut", "24 dB/oct", kStereo}},
         {{kAnalyzerResolution, 2}}},
        {"Flat 7 Bands.vtp",
         {{1, kDisabled, 35, 0, 1, "Low Cut", "24 dB/oct", kStereo},
          {2, kEnabled, 120, 0, 0.3, "Low Shelf", "12 dB/oct", kStereo},
          {3, kEnabled, 350, 0, 1, "Bell", "12 dB/oct", kStereo},
          {4, kEnabled, 1000, 0, 1, "Tilt Shelf", "12 dB/oct", kStereo},
          {5, kEnabled, 2500, 0, 1, "Bell", "12 dB/oct", kStereo},
          {6, kEnabled, 6000, 0, 0.3, "High Shelf", "12 dB/oct", kStereo},
          {7, kDisabled, 18000, 0, 1, "High Cut", "24 dB/oct", kStereo}},
         {{"Processing Resolution", 0}, {kAnalyzerResolution, 2}}},
        {"High Boost.vtp", {{1, kEnabled, 5000, 6, 0.28, "High Shelf", "12 dB/oct", kStereo}},
         {{kShowSideChain, 0}, {kSpectrumGrab, 0}}},
        {"High Cut Brickwall.vtp", {{1, kEnabled, 5000, 0, 1, "High Cut", "96 dB/oct", kStereo}}, {}},
        {"High Cut.vtp", {{1, kEnabled, 5000, 0, 1, "High Cut", "48 dB/oct", kStereo}},
         {{kShowSideChain, 0}, {kSpectrumGrab, 0}}},
        {"High Shelf Brickwall.vtp", {{1, kEnabled, 15000, -6, 1, "High Shelf", "96 dB/oct", kStereo}},
         {{kShowSideChain, 0}}},
        {"High Shelf.vtp", {{1, kEnabled, 5000, -12, 0.3, "High Shelf", "12 dB/oct", kStereo}},
         {{kShowSideChain, 0}, {kSpectrumGrab, 0}}},
        {"Low Boost.vtp", {{1, kEnabled, 150, 6, 0.3, "Low Shelf", "12 dB/oct", kStereo}},
         {{kShowSideChain, 0}, {kSpectrumGrab, 0}}},
        {"Low Cut Brickwall.vtp", {{1, kEnabled, 50, 0, 1, "Low Cut", "96 dB/oct", kStereo}}, {}},
        {"Low Cut.vtp", {{1, kEnabled, 50, 0, 1, "Low Cut", "48 dB/oct", kStereo}},
         {{kShowSideChain, 0}, {kSpectrumGrab, 0}}},
        {"Low Shelf Brickwall.vtp", {{1, kEnabled, 50, -6, 1, "Low Shelf", "96 dB/oct", kStereo}},
         {{kShowSideChain, 0}}},
        {"Low Shelf.vtp", {{1, kEnabled, 150, -12, 0.3, "Low Shelf", "12 dB/oct", kStereo}},
         {{kShowSideChain, 0}, {kSpectrumGrab, 0}}},
        {"Phone.vtp",
         {{1, kEnabled, 520, 0, 0.74, "Low Cut", "24 dB/oct", kStereo},
          {2, kEnabled, 3568, 0, 0.74, "High Cut", "24 dB/oct", kStereo},
          {3, kEnabled, 1610, 6.41, 2.81, "Bell", "12 dB/oct", kStereo},
          {4, kEnabled, 2657, 6.03, 6.32, "Bell", "12 dB/oct", kStereo},
          {5, kEnabled, 942, 4.65, 3.77, "Bell", "12 dB/oct", kStereo}},
         {{kShowSideChain, 0}, {kSpectrumGrab, 0}}},
        {"Stereo\\Boost High Side.vtp", {{1, kEnabled, 5000, 6, 1, "High Shelf", "12 dB/oct", kSide}},
         {{"Channel Mode", 1}, {kAnalyzerResolution, 2}}},
        {"Stereo\\Cut Low Side.vtp", {{1, kEnabled, 100, 0, 1, "Low Cut", "24 dB/oct", kSide}},
         {{"Channel Mode", 1}, {kAnalyzerResolution, 2}}},
        {"Stereo\\Dim High Side.vtp", {{1, kEnabled, 5000, 0, 0.98, "High Cut", "6 dB/oct", kSide}},
         {{"Channel Mode", 1}, {kShowSideChain, 0}, {kSpectrumGrab, 0}}},
        {"Stereo\\Subtle Stereo Enhancer.vtp",
         {{1, kEnabled, 44, 1.32, 1, "Bell", "12 dB/oct", kMid},
          {2, kEnabled, 70, 1.32, 1, "Bell", "12 dB/oct", kSide},
          {3, kEnabled, 6518, 1.68, 1, "Bell", "12 dB/oct", kSide},
          {4, kEnabled, 10149, 1.71, 1, "Bell", "12 dB/oct", kMid}},
         {{kShowSideChain, 0}, {kSpectrumGrab, 0}, {"Display Range", 1}}},
        {"Tilt Shelf.vtp", {{1, kEnabled, 200, 4.5, 1, "Tilt Shelf", "12 dB/oct", kStereo}},
         {{"Auto Gain", 1}, {kShowSideChain, 0}}},
        {"Vocal.vtp",
         {{1, kEnabled, 6500, 1, 1, "Bell", "12 dB/oct", kStereo},
          {2, kEnabled, 10000, 3, 0.3, "High Shelf", "12 dB/oct", kStereo},
          {3, kEnabled, 60, -3, 0.3, "Low Shelf", "12 dB/oct", kStereo},
          {4, kEnabled, 30, 0, 1, "Low Cut", "12 dB/oct", kStereo}},
         {{kShowSideChain, 0}, {kSpectrumGrab, 0}}},
    };
    // The table is a function's static, so including this header in several sources still gives
    // one shared copy, without depending on start-up order.
    return presets;
}

// The preset map for files of format version 1: old value ranges onto current indices (first
// old, last old, first current; current -1 drops the values), then the current parameters the
// old version lacked.
struct MapRange {
    // Both ends are included, and the offset inside a range is kept: an old index i goes to
    // firstCurrent + (i - firstOld). For {171, 175, 172}, old 171 becomes 172 and old 175 becomes
    // 176.
    int firstOld, lastOld, firstCurrent;
};
// The counts tie the tables together: 187 old values less the 1 dropped, plus the 3 the old
// version lacked, make 189. Adding a parameter changes this count, the absent names and usually
// the ranges after it.
constexpr int kMapCurrentCount = 189;
constexpr int kMapOldCount = 187;
inline const std::vector<MapRange>& presetMapV1() {
    // The ranges cover old indices 0 to 186 in order, without gaps or overlaps. Old 176 has no
    // current place and is dropped. On the current side, indices 171, 180 and 185 are reached by
    // no range; these holes are the parameters an old file cannot supply. As an example, old 183
    // lands on 184 and old 184 on 186, which steps over 185.
    static const std::vector<MapRange> ranges = {
        {0, 170, 0}, {171, 175, 172}, {176, 176, -1}, {177, 179, 177}, {180, 183, 181}, {184, 186, 186},
    };
    return ranges;
}
// "Gain Scale", "Analyzer Range", "Spectrum Grab".
inline const std::vector<const char*>& presetMapV1Absent() {
    // One name for each hole the ranges leave, so the length here must equal the number of current
    // indices that no range reaches. An old file has no value for these, so they have to be filled
    // from somewhere other than the file.
    static const std::vector<const char*> names = {"Gain Scale", "Analyzer Range", "Spectrum Grab"};
    return names;
}

} // namespace factory_presets
