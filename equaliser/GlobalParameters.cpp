/*
 * Constructs the global parameters with their ranges, defaults, item names and mappings, and turns
 * the solo value into a usable band index. Parameters are built directly on the owner passed in,
 * not in a set of their own, except that the analyser builds its own group in the middle of the
 * sequence. "Gain Scale" acts through the bands: each bound band scale receives it and makes its
 * gain parameter send again.
 */
#include "equaliser/GlobalParameters.h"

#include "dsp/Mapping.h"
#include "equaliser/GlobalParameterHelp.h"
#include "framework/ParameterUnits.h"

using namespace dsp;
using namespace framework;

namespace equaliser {

// Affects only what is shown: a scale of 1 reads as 100, while the stored value and the one sent
// to the bands stay a factor.
float scaleToPercent(float scale)
{
    return scale * 100.0f;
}

// Takes a typed percentage back to the factor, so 50 becomes 0.5. It must remain the inverse of
// scaleToPercent, or an entered number would read back differently.
float percentToScale(float percent)
{
    return percent * 0.01f;
}

// The declaration order in the class, not this list, fixes the construction order and with it the
// indices from 168 on; the analyser takes nine of them between "Auto Gain" and "Display Range".
// Inserting a member shifts every later index. "Output Level" chains two mappings: the fader
// position becomes a linear gain, which is then displayed in dB.
GlobalParameters::GlobalParameters(GenericParameterOwner* owner)
    : processingMode(owner, "Processing Mode",
                     {.minimum = 0,
                      .maximum = 2,
                      .defaultValue = ProcessingMode::ZeroLatency,
                      .items = "Zero Latency,Natural Phase,Linear Phase",
                      .help = globalhelp::processingMode}),
      processingResolution(owner, "Processing Resolution",
                           {.minimum = 0,
                            .maximum = 4,
                            .defaultValue = ProcessingResolution::Medium,
                            .items = "Low,Medium,High,Very High,Maximum",
                            .help = globalhelp::processingResolution}),
      channelMode(owner, "Channel Mode",
                  {.minimum = 0,
                   .maximum = 1,
                   .defaultValue = LeftRightMode,
                   .items = "Left/Right,Mid/Side",
                   .help = globalhelp::channelMode}),
      gainScale(owner, "Gain Scale",
                {.minimum = 0.0f,
                 .maximum = 2.0f,
                 .defaultValue = 1.0f,
                 .unit = &percentParameterUnit,
                 .displayForward = scaleToPercent,
                 .displayInverse = percentToScale,
                 .help = globalhelp::gainScale}),
      outputLevel(owner, "Output Level",
                  {.minimum = -1.0f,
                   .maximum = 1.0f,
                   .defaultValue = 0.0f,
                   .unit = &dbParameterUnit,
                   .valueForward = faderToGain,
                   .valueInverse = gainToFader,
                   .displayForward = gainToDb,
                   .displayInverse = dbToGain,
                   .help = globalhelp::outputLevelPan}),
      outputPan(owner, "Output Pan", globalhelp::outputLevelPan),
      bypass(owner, "Bypass",
             {.minimum = 0,
              .maximum = 1,
              .defaultValue = false,
              .items = "Not Bypassed,Bypassed",
              .help = globalhelp::bypass}),
      outputInvertPhase(owner, "Output Invert Phase",
                        {.minimum = 0,
                         .maximum = 1,
                         .defaultValue = false,
                         .items = "Normal,Inverted",
                         .help = globalhelp::outputInvertPhase}),
      // Items "Off" and "On (Deprecated)" form host block 0; "On" gets an alias entry in the next block.
      autoGain(owner, "Auto Gain",
               {.minimum = 0,
                .maximum = 2,
                .defaultValue = AutoGainMode::Off,
                .items = "Off,On (Deprecated),On",
                .blockSplits = {{1, 0}},
                .help = globalhelp::autoGain}),
      analyzer(owner),
      displayRange(owner, "Display Range",
                   {.minimum = 0,
                    .maximum = 3,
                    .defaultValue = DisplayRange::Range12dB,
                    .items = "3 dB,6 dB,12 dB,30 dB",
                    .help = globalhelp::displayRange}),
      receiveMidi(owner, "Receive Midi",
                  {.minimum = 0, .maximum = 1, .defaultValue = GenericPluginBase::ReceiveMidi, .items = "Enabled,Disabled"}),
      soloBand(owner, "Solo Band", {.minimum = -1, .maximum = 24, .defaultValue = -1, .automatable = false})
{
}

// Folds every value outside 0 .. 23 into -1, so a caller needs one test before using the result as
// a band index: 23 stays 23, 24 becomes -1.
int32_t GlobalParameters::getSoloedBand() const
{
    const int32_t band = soloBand.getEnumValue();
    return (band >= 0 && band < 24) ? band : -1;
}

} // namespace equaliser
