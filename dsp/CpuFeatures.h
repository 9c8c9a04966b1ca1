// What the CPU offers beyond the SSE2 baseline, read once.
#pragma once

namespace dsp {

// AVX2 (256-bit integer and double lanes); the wide kernels are chosen by it at run time.
bool cpuHasAvx2();

// AVX-512 F and DQ (512-bit double and float lanes, mask registers), with the OS saving the state.
bool cpuHasAvx512();

// The widest registers the wide kernels may use: 512 (AVX-512), 256 (AVX2) or 128 (SSE2).
int cpuVectorBits();
// The widest of those the CPU has that is at most `bits` (128 at least): kernel selectors use it to
// let tests and benchmarks run narrower paths.
int cpuVectorBitsAtMost(int bits);

} // namespace dsp
