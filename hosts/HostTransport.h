// Tempo and musical position as both plug-in faces hand them to the processor.
#pragma once

#include <cmath>
#include <limits>

namespace hosts {

struct HostTransport {
    double tempo = 120.0;
    double position = 0.0;
};

// The host's tempo and position as 32-bit floats. A tempo the host did not give, or one that is
// not positive or out of float range, reads 120; a position it did not give, or one that is not
// a number or out of float range, reads 0.
inline HostTransport hostTransport(bool tempoValid, double tempo, bool positionValid, double position)
{
    constexpr double kLargest = std::numeric_limits<float>::max();
    HostTransport t;
    if (tempoValid && tempo > 0.0 && tempo <= kLargest) t.tempo = static_cast<float>(tempo);
    if (positionValid && std::fabs(position) <= kLargest) t.position = static_cast<float>(position);
    return t;
}

} // namespace hosts
