// What the CPU offers beyond the SSE2 baseline, read once.
#pragma once

// AVX2 (256-bit integer and double lanes); the wide kernels are chosen by it at run time.
bool cpuHasAvx2();

// AVX-512 F and DQ (512-bit double and float lanes, mask registers), with the OS saving the state.
bool cpuHasAvx512();
