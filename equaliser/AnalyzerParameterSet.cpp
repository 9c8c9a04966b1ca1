/*
 * Sets up the analyser's parameters, each with a range, a default, item captions and a help text.
 * The constructor does all the work in its initialiser list, and curve() supplies the settings
 * shared by the three spectrum switches.
 */
#include "equaliser/AnalyzerParameterSet.h"

#include "equaliser/GlobalParameterHelp.h"

using namespace framework;

namespace equaliser {

namespace {

// Returns a new Attributes on each call, so the pre-processing, post-processing and side-chain
// switches get equal settings: on by default, with the same help text.
IndexedPluginParameter<bool>::Attributes curve()
{
    return {.minimum = 0, .maximum = 1, .defaultValue = true, .items = "Disabled,Enabled", .help = globalhelp::analyzerShow};
}

} // namespace

// The base is built first, so the parameters can take this as their set. Each caption list has
// maximum + 1 entries, such as five tilts for 0 to 4; a new choice needs its caption, the maximum
// and the enum changed together.
AnalyzerParameterSet::AnalyzerParameterSet(GenericParameterOwner* owner)
    : PluginParameterSet(owner, "Analyzer"),
      showPreProcessing(this, "Analyzer Show Pre-Processing", curve()),
      showPostProcessing(this, "Analyzer Show Post-Processing", curve()),
      showSideChain(this, "Analyzer Show Side-chain", curve()),
      range(this, "Analyzer Range",
            {.minimum = 0,
             .maximum = 2,
             .defaultValue = AnalyzerRange::Range90dB,
             .items = "60 dB,90 dB,120 dB",
             .help = globalhelp::analyzerRange}),
      resolution(this, "Analyzer Resolution",
                 {.minimum = 0,
                  .maximum = 3,
                  .defaultValue = AnalyzerResolution::Medium,
                  .items = "Low,Medium,High,Maximum",
                  .help = globalhelp::analyzerResolution}),
      speed(this, "Analyzer Speed",
            {.minimum = 0,
             .maximum = 4,
             .defaultValue = AnalyzerSpeed::Medium,
             .items = "Very Slow,Slow,Medium,Fast,Very Fast",
             .help = globalhelp::analyzerSpeed}),
      tilt(this, "Analyzer Tilt",
           {.minimum = 0,
            .maximum = 4,
            .defaultValue = AnalyzerTilt::Tilt4_5,
            .items = "0 dB/oct,1.5 dB/oct,3 dB/oct,4.5 dB/oct,6 dB/oct",
            .help = globalhelp::analyzerTilt}),
      freeze(this, "Analyzer Freeze",
             {.minimum = 0, .maximum = 1, .defaultValue = false, .items = "Off,On", .help = globalhelp::analyzerFreeze}),
      spectrumGrab(this, "Spectrum Grab",
                   {.minimum = 0,
                    .maximum = 1,
                    .defaultValue = true,
                    .items = "Disabled,Enabled",
                    .help = globalhelp::spectrumGrab})
{
}

} // namespace equaliser
