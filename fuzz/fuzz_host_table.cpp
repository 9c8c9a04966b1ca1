// The host's view of the parameters: any entry index and normalised value (NaN, infinities and
// values outside 0 .. 1 included) from the host.
#include "FuzzInput.h"
#include "PluginFixture.h"
#include "equaliser/OrvellaProcessor.h"
#include "hosts/HostParameterTable.h"

#include <memory>

using namespace hosts;
using namespace equaliser;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    OrvellaPlugin& p = fuzz::plugin();
    // Processor and table are built on the first input and reused by later ones; the processor
    // comes first because the table's initialiser takes its pointer.
    static std::unique_ptr<OrvellaProcessor> processor(createOrvellaProcessor(2));
    static HostParameterTable* table = [] {
        auto* t = new HostParameterTable(&fuzz::plugin(), processor.get());
        t->build();
        t->assignAliasNames();
        return t;
    }();
    const std::vector<float> before = fuzz::valuesOf(p);
    fuzz::Input in(data, size);
    const std::int32_t count = table->getEntryCount();
    for (int step = 0; step < 32 && !in.empty(); ++step) {
        // Yields -1 to count, one invalid index on each side of the valid entries: with 10
        // entries, a word modulo 12 gives 0 to 11, then -1 to 10.
        const std::int32_t e = std::int32_t(in.word() % std::uint32_t(count + 2)) - 1;
        const float v = in.real();
        switch (in.byte() % 6) {
        case 0: table->setFromHost(e, v); break;
        case 1: table->formatEntryValue(e, v); break;
        case 2: {
            const float n = table->getEntryNormalizedValue(e, v);
            // Written as a negated range test so that NaN, which fails both comparisons, aborts
            // too.
            if (!(n >= 0.0f && n <= 1.0f)) std::abort();
            break;
        }
        case 3: {
            const float plain = table->fromEntryNormalized(e, v);
            // A finite result is demanded just for valid entries; for the two outside indices the
            // call only has to return.
            if (table->isValidEntry(e) && !std::isfinite(plain)) std::abort();
            break;
        }
        case 4: table->getEntryStepCount(e); table->getEntryDefaultValue(e); table->getStoredValue(e); break;
        default: table->refreshValues(); break;
        }
    }
    // Ranges are checked before the restore, which would otherwise overwrite an out-of-range
    // value. The restore gives the next input the same starting values in the shared model.
    fuzz::checkValues(p);
    fuzz::restoreValues(p, before);
    return 0;
}
