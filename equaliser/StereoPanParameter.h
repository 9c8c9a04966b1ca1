#pragma once

#include <string>

#include "foundation/Property.h"
#include "framework/IndexedPluginParameter.h"

namespace equaliser {

// The output pan, -1 .. 1: positive values attenuate the first channel, negative ones the second.
// Its text names the attenuation of both channels, "Left: -6.02 dB / Right: 0 dB", and it reads
// that form back as well as "L 6", "6 / 0" and a plain pan value.
class StereoPanParameter : public framework::LimFloatPropPluginParameter {
public:
    // Range -1 .. 1, default and value 0.
    StereoPanParameter(framework::GenericParameterOwner* owner, const std::string& name, const std::string& help = {});

    std::string formatValue(float value) const override;
    // Refuses texts that name both channels as attenuated, a channel that does not exist, or no
    // number where one is needed; out is then left alone. Accepted values are not clamped here.
    bool parseText(const std::string& text, float& out) const override;

    // "Left" / "Right", or "Mid" / "Side" when the channel naming is not 0.
    std::string getChannelName(int channel) const;

    // 0 names the channels Left and Right, any other value Mid and Side. [ui]
    Property<int> channelNaming{nullptr, 0};
};

} // namespace equaliser
