#include "equaliser/GlobalParameters.h"

#include "dsp/Mapping.h"
#include "equaliser/GlobalParameterHelp.h"
#include "framework/ParameterUnits.h"

using namespace dsp;
using namespace framework;

namespace equaliser {

float scaleToPercent(float scale)
{
    return scale * 100.0f;
}

float percentToScale(float percent)
{
    return percent * 0.01f;
}

GlobalParameters::GlobalParameters(GenericParameterOwner* owner)
    : processingMode(owner, "Processing Mode"),
      processingResolution(owner, "Processing Resolution"),
      channelMode(owner, "Channel Mode"),
      gainScale(owner, "Gain Scale"),
      outputLevel(owner, "Output Level"),
      outputPan(owner, "Output Pan"),
      bypass(owner, "Bypass"),
      outputInvertPhase(owner, "Output Invert Phase"),
      autoGain(owner, "Auto Gain"),
      analyzer(owner),
      displayRange(owner, "Display Range"),
      receiveMidi(owner, "Receive Midi"),
      soloBand(owner, "Solo Band")
{
}

void GlobalParameters::setUpParameters()
{
    processingMode.setRange(0, 2, ProcessingMode::ZeroLatency);
    processingMode.setItemNames("Zero Latency,Natural Phase,Linear Phase");
    processingMode.setHelpText(globalhelp::processingMode);

    processingResolution.setRange(0, 4, ProcessingResolution::Medium);
    processingResolution.setItemNames("Low,Medium,High,Very High,Maximum");
    processingResolution.setHelpText(globalhelp::processingResolution);

    channelMode.setRange(0, 1, LeftRightMode);
    channelMode.setItemNames("Left/Right,Mid/Side");
    channelMode.setHelpText(globalhelp::channelMode);

    gainScale.setRange(0.0f, 2.0f, 1.0f);
    gainScale.setValue(1.0f, 0);
    gainScale.setUnit(&percentParameterUnit);
    gainScale.getFormat().displayForward = scaleToPercent;
    gainScale.getFormat().displayInverse = percentToScale;
    gainScale.setHelpText(globalhelp::gainScale);

    outputLevel.setRange(-1.0f, 1.0f, 0.0f);
    outputLevel.setValue(0.0f, 0);
    outputLevel.getFormat().valueForward = faderToGain;
    outputLevel.getFormat().valueInverse = gainToFader;
    outputLevel.getFormat().displayForward = gainToDb;
    outputLevel.getFormat().displayInverse = dbToGain;
    outputLevel.setUnit(&dbParameterUnit);
    outputLevel.setHelpText(globalhelp::outputLevelPan);

    outputPan.setRange(-1.0f, 1.0f, 0.0f);
    outputPan.setValue(0.0f, 0);
    outputPan.setHelpText(globalhelp::outputLevelPan);

    bypass.setRange(0, 1, false);
    bypass.setItemNames("Not Bypassed,Bypassed");
    bypass.setHelpText(globalhelp::bypass);

    outputInvertPhase.setRange(0, 1, false);
    outputInvertPhase.setItemNames("Normal,Inverted");
    outputInvertPhase.setHelpText(globalhelp::outputInvertPhase);

    autoGain.setRange(0, 2, AutoGainMode::Off);
    autoGain.setItemNames("Off,On (Deprecated),On");
    autoGain.setHelpText(globalhelp::autoGain);

    analyzer.createParameters();

    displayRange.setRange(0, 3, DisplayRange::Range12dB);
    displayRange.setItemNames("3 dB,6 dB,12 dB,30 dB");
    displayRange.setHelpText(globalhelp::displayRange);

    receiveMidi.setRange(0, 1, GenericPluginBase::ReceiveMidi);
    receiveMidi.setItemNames("Enabled,Disabled");

    soloBand.setRange(-1, 24, -1);
    soloBand.setAutomatable(false);

    // Items "Off" and "On (Deprecated)" form host block 0; "On" gets an alias entry in the next block.
    autoGain.addIndexMapping(1, 0);
}

int32_t GlobalParameters::getSoloedBand() const
{
    const int32_t band = soloBand.getEnumValue();
    return (band >= 0 && band < 24) ? band : -1;
}

} // namespace equaliser
