// Equaliser figures: EQ Match fit time.
#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/bench.h"
#include "equaliser/EQMatchEngine.h"

BENCHMARK_FIGURES("EQ Match: one fit of 24 bands on a 1000-point curve") {
    EQMatchEngine engine;
    engine.lowerFrequencyLimit = 10.0f;
    engine.upperFrequencyLimit = 30000.0f;
    const int n = 1000;
    std::vector<float> curve(n);
    const double lo = engine.lowerAxis.get(), hi = engine.upperAxis.get();
    for (int k = 0; k < n; ++k) {
        const double x = lo + k * (hi - lo) / (n - 1);
        curve[k] = float(6.0 * std::sin(2.1 * x) + 3.0 * std::sin(5.3 * x + 1.0) + 2.0 * std::cos(11.7 * x));
    }
    int bands = 0;
    const double s = bench::secondsPerCall(
        [&] {
            engine.setTargetCurve(curve.data(), n, 48000.0f);
            engine.fitBands();
            bands = engine.getBandCount();
        },
        1, 3);
    std::printf("  %d bands placed, %.1f ms per fit (goal <= 200 ms)\n", bands, s * 1e3);
}
