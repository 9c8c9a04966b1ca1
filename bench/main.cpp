// Prints the benchmark figures; an optional argument keeps only names containing it.
#include "bench/bench.h"
#include <cstring>

int main(int argc, char** argv) {
    const char* filter = argc > 1 ? argv[1] : nullptr;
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
