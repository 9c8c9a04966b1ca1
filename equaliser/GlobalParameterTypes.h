#pragma once

// Values of the equaliser's global and analyser parameters. Each value is its item index.

#include <cstdint>

namespace equaliser {

enum class ProcessingMode : int32_t { ZeroLatency = 0, NaturalPhase = 1, LinearPhase = 2 };

// Kernel resolution of the linear-phase mode.
enum class ProcessingResolution : int32_t { Low = 0, Medium = 1, High = 2, VeryHigh = 3, Maximum = 4 };

// OnDeprecated is the automatic gain of the previous version, kept for old presets and automation.
enum class AutoGainMode : int32_t { Off = 0, OnDeprecated = 1, On = 2 };

enum class AnalyzerRange : int32_t { Range60dB = 0, Range90dB = 1, Range120dB = 2 };

enum class AnalyzerResolution : int32_t { Low = 0, Medium = 1, High = 2, Maximum = 3 };

enum class AnalyzerSpeed : int32_t { VerySlow = 0, Slow = 1, Medium = 2, Fast = 3, VeryFast = 4 };

// Spectrum tilt around 1 kHz in steps of 1.5 dB/oct.
enum class AnalyzerTilt : int32_t { Tilt0 = 0, Tilt1_5 = 1, Tilt3 = 2, Tilt4_5 = 3, Tilt6 = 4 };

// Vertical range of the EQ display: +/- 3, 6, 12 or 30 dB.
enum class DisplayRange : int32_t { Range3dB = 0, Range6dB = 1, Range12dB = 2, Range30dB = 3 };

// "Channel Mode" values (the parameter's type is int).
enum ChannelMode : int32_t { LeftRightMode = 0, MidSideMode = 1 };

} // namespace equaliser
