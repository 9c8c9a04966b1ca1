// Value blocks of a plug-in state from the host: read whole or refused, applied within range, and
// a captured state restores to the same values.
#include "FuzzInput.h"
#include "PluginFixture.h"
#include "foundation/BinaryDataReader.h"
#include "framework/PluginState.h"

using namespace framework;
using namespace equaliser;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    OrvellaPlugin& p = fuzz::plugin();
    const std::vector<float> before = fuzz::valuesOf(p);
    auto stream = fuzz::streamOf(data, size);
    BinaryDataReader reader(&stream);
    std::vector<float> values = {1.0f};
    if (GenericPlugin::readParameterValues(reader, p.getParameterCount(), values)) {
        if (std::int64_t(values.size()) > p.getParameterCount()) std::abort();
        p.applyParameterValues(values);
        fuzz::checkValues(p);
        GenericPlugin::State state;
        p.captureState(state);
        const std::vector<float> applied = fuzz::valuesOf(p);
        fuzz::restoreValues(p, before);
        p.restoreState(state);
        fuzz::checkUnchanged(p, applied);
    } else if (values.size() != 1 || values[0] != 1.0f) {
        std::abort(); // a refused block leaves the output alone
    }
    fuzz::restoreValues(p, before);
    return 0;
}
