// Independent double-precision references for the FFT tests.
#pragma once
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace fftref {

using cd = std::complex<double>;

// X_k = sum x[n] e^(-2 pi i n k / N), O(N^2).
inline std::vector<cd> directDft(const std::vector<double>& x) {
    const std::size_t n = x.size();
    std::vector<cd> out(n);
    for (std::size_t k = 0; k < n; ++k) {
        cd acc = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const double a = -2.0 * std::numbers::pi * double((i * k) % n) / double(n);
            acc += x[i] * cd(std::cos(a), std::sin(a));
        }
        out[k] = acc;
    }
    return out;
}

// Iterative complex radix-2 transform in double precision; sign -1 forward, +1 inverse (unscaled).
inline void complexFft(std::vector<cd>& a, int sign) {
    const std::size_t n = a.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        for (std::size_t i = 0; i < n; i += len) {
            for (std::size_t k = 0; k < len / 2; ++k) {
                const double ang = sign * 2.0 * std::numbers::pi * double(k) / double(len);
                const cd w(std::cos(ang), std::sin(ang));
                const cd u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
}

inline std::vector<cd> fft(const std::vector<double>& x) {
    std::vector<cd> a(x.begin(), x.end());
    complexFft(a, -1);
    return a;
}

// The half-complex layout of a real signal's spectrum: A_0..A_N/2 then B_1..B_N/2-1 (B = -Im).
inline std::vector<double> halfComplex(const std::vector<cd>& X) {
    const std::size_t n = X.size();
    std::vector<double> h(n);
    for (std::size_t k = 0; k <= n / 2; ++k) h[k] = X[k].real();
    for (std::size_t k = 1; k < n / 2; ++k) h[n / 2 + k] = -X[k].imag();
    return h;
}

inline std::vector<float> noise(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> x(n);
    for (auto& v : x) v = u(rng);
    return x;
}

} // namespace fftref
