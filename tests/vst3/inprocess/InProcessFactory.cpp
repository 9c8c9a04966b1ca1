/*
 * Supplies the shared tests with a factory made directly by createVst3Factory.
 */
#include "hosts/vst3/Vst3Factory.h"
#include "tests/vst3/conformance/Vst3Fixture.h"

using namespace hosts;

Steinberg::IPluginFactory* acquireFactory()
{
    return createVst3Factory();
}
