// What the CPU offers beyond the SSE2 baseline, read once.
#pragma once

// AVX2 (256-bit integer and double lanes); the wide kernels are chosen by it at run time.
bool cpuHasAvx2();
// AVX-512 F and DQ with the operating system saving the 512-bit and mask registers.
bool cpuHasAvx512();
