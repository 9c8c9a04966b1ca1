// The screens attached to the desktop.
#pragma once

#include <cstdint>

// The largest width and the largest height over all monitors (each taken separately); false,
// with both 0, when the monitors cannot be listed.
bool getLargestScreenSize(std::int32_t& width, std::int32_t& height);
