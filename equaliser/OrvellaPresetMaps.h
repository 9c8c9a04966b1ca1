// The equaliser's preset maps: how files of an older format version reach the current
// parameters.
#pragma once

#include <string>

// The "PMap" data for version-1 preset files (189 current parameters, 187 old values).
std::string orvellaPresetMapV1();

// Makes the maps above the source that preset loaders read maps from.
void installOrvellaPresetMaps();
