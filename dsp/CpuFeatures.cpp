/*
 * Asks the processor once per feature which vector extensions it supports and turns the answers
 * into a register width, which callers can cap.
 */
#include "dsp/CpuFeatures.h"

namespace dsp {

bool cpuHasAvx2() {
#if defined(__x86_64__) || defined(__i386__)
    static const bool has = [] {
        __builtin_cpu_init();
        return bool(__builtin_cpu_supports("avx2"));
    }();
    return has;
#else
    return false;
#endif
}

bool cpuHasAvx512() {
#if defined(__x86_64__) || defined(__i386__)
    static const bool has = [] {
        __builtin_cpu_init();
        return bool(__builtin_cpu_supports("avx512f")) && bool(__builtin_cpu_supports("avx512dq"));
    }();
    return has;
#else
    return false;
#endif
}

int cpuVectorBits() { return cpuHasAvx512() ? 512 : cpuHasAvx2() ? 256 : 128; }

int cpuVectorBitsAtMost(int bits) {
    const int most = cpuVectorBits();
    if (bits >= 512) return most;
    // A cap between widths rounds down: 300 gives 256 where the CPU has AVX2 and 128 where it does
    // not.
    if (bits >= 256) return most >= 256 ? 256 : 128;
    return 128;
}

} // namespace dsp
