// Prints the benchmark figures; an optional argument keeps only names containing it.
// ORVELLA_BENCH_WIDTH=256 or 128 runs the wide kernels at most that many bits wide (as on a CPU
// without AVX-512, or with SSE2 only); the results are the same.
#include "bench/bench.h"
#include "dsp/KernelTable.h"

#include <cstdlib>
#include <cstring>

using namespace dsp;

int main(int argc, char** argv) {
    const char* filter = argc > 1 ? argv[1] : nullptr;
    if (const char* w = std::getenv("ORVELLA_BENCH_WIDTH")) {
        useKernelTable(std::atoi(w));
    }
#ifdef _WIN32
    std::printf("Orvella benchmarks (Windows build)\n");
#else
    std::printf("Orvella benchmarks (native build)\n");
#endif
    for (auto& e : bench::registry()) {
        if (filter && !std::strstr(e.name.c_str(), filter)) continue;
        std::printf("\n== %s ==\n", e.name.c_str());
        e.run();
        std::fflush(stdout);
    }
    return 0;
}
