// Value texts: number formats, note names, decimal scanning, and what every parameter of the
// equaliser accepts as typed text (an accepted text gives a value inside the parameter's range).
#include "FuzzInput.h"
#include "PluginFixture.h"
#include "foundation/ValueText.h"

#include <limits>

using namespace framework;
using namespace equaliser;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    const std::uint8_t which = in.byte();
    const float number = in.real();
    const std::string text = in.rest();

    if (formatNumber(double(number), text).size() > 31) std::abort();
    float log2Hz = 0.0f;
    if (parseNoteToLog2Frequency(text, log2Hz) && !std::isfinite(log2Hz)) std::abort();
    double value = 0.0;
    std::size_t length = 0;
    if (scanDecimal(text, value, length) && length > text.size()) std::abort();
    std::int32_t integer = 0;
    scanInteger(text, integer);
    std::vector<std::string> parts;
    splitAtCommas(text, parts);
    formatNoteFromLog2Frequency(number);
    formatFrequency(number);
    formatDecibelsPrecise(number);

    OrvellaPlugin& p = fuzz::plugin();
    const std::int32_t n = p.getParameterCount();
    // Every parameter for short texts, one for long ones.
    const std::int32_t first = text.size() <= 24 ? 0 : which % n;
    const std::int32_t last = text.size() <= 24 ? n : first + 1;
    for (std::int32_t i = first; i < last; ++i) {
        const AbstractPluginParameter* q = p.getParameter(i);
        float out = std::numeric_limits<float>::quiet_NaN();
        if (q->parseText(text, out)) {
            const float lo = std::fmin(q->getMinimum(), q->getMaximum());
            const float hi = std::fmax(q->getMinimum(), q->getMaximum());
            if (!(out >= lo && out <= hi)) std::abort();
        }
        q->formatValue(number);
    }
    return 0;
}
