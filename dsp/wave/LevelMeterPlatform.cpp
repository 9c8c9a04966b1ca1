// The meter's constructor with the platform timer, apart from the rest of the meter so that a
// program that hands the meter its own timer does not need the platform layer.
#include "dsp/wave/LevelMeter.h"

namespace dsp {

LevelMeter::LevelMeter(wave::Environment* environment) : LevelMeter(environment, IntervalTimer::create()) {}

} // namespace dsp
