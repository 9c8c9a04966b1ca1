#include "equaliser/AnalyzerParameterSet.h"

#include "equaliser/GlobalParameterHelp.h"

using namespace framework;

namespace equaliser {

AnalyzerParameterSet::AnalyzerParameterSet(GenericParameterOwner* owner)
    : PluginParameterSet(owner, "Analyzer"),
      showPreProcessing(this, "Analyzer Show Pre-Processing"),
      showPostProcessing(this, "Analyzer Show Post-Processing"),
      showSideChain(this, "Analyzer Show Side-chain"),
      range(this, "Analyzer Range"),
      resolution(this, "Analyzer Resolution"),
      speed(this, "Analyzer Speed"),
      tilt(this, "Analyzer Tilt"),
      freeze(this, "Analyzer Freeze"),
      spectrumGrab(this, "Spectrum Grab")
{
}

void AnalyzerParameterSet::createParameters()
{
    for (IndexedPluginParameter<bool>* curve : {&showPreProcessing, &showPostProcessing, &showSideChain}) {
        curve->setRange(0, 1, true);
        curve->setItemNames("Disabled,Enabled");
        curve->setHelpText(globalhelp::analyzerShow);
    }

    range.setRange(0, 2, AnalyzerRange::Range90dB);
    range.setItemNames("60 dB,90 dB,120 dB");
    range.setHelpText(globalhelp::analyzerRange);

    resolution.setRange(0, 3, AnalyzerResolution::Medium);
    resolution.setItemNames("Low,Medium,High,Maximum");
    resolution.setHelpText(globalhelp::analyzerResolution);

    speed.setRange(0, 4, AnalyzerSpeed::Medium);
    speed.setItemNames("Very Slow,Slow,Medium,Fast,Very Fast");
    speed.setHelpText(globalhelp::analyzerSpeed);

    tilt.setRange(0, 4, AnalyzerTilt::Tilt4_5);
    tilt.setItemNames("0 dB/oct,1.5 dB/oct,3 dB/oct,4.5 dB/oct,6 dB/oct");
    tilt.setHelpText(globalhelp::analyzerTilt);

    freeze.setRange(0, 1, false);
    freeze.setItemNames("Off,On");
    freeze.setHelpText(globalhelp::analyzerFreeze);

    spectrumGrab.setRange(0, 1, true);
    spectrumGrab.setItemNames("Disabled,Enabled");
    spectrumGrab.setHelpText(globalhelp::spectrumGrab);
}

} // namespace equaliser
