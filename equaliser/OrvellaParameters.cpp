/*
 * Registers the equaliser's parameters with their owner and tells it which of them serve as bypass
 * and MIDI state.
 */
#include "equaliser/OrvellaParameters.h"

using namespace framework;

namespace equaliser {

// Members are constructed in declaration order, so bands registers before globals and takes the
// low indices.
OrvellaParameters::OrvellaParameters(GenericPluginBase* owner) : bands(owner), globals(owner)
{
    owner->setMonoSupported(true);
    owner->setSideChainSupported(true);
    owner->setMidiStateParameter(&globals.receiveMidi);
    owner->setBypassParameter(&globals.bypass);
    owner->setAudioSourceCount(3);
    owner->setChannelLevelSourceCount(1);
    owner->addParameterBlockEnd(globals.soloBand);
}

void OrvellaParameters::setUpParameters()
{
    for (int32_t i = 0; i < bands.getSetCount(); ++i)
        globals.bindBandGainScale(&bands.getSet(i)->gain.gainScale);
}

} // namespace equaliser
