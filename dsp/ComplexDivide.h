// Complex quotient by Smith's scaling: one real division per component and no library call (the
// strict library division and hypot are far slower). Within a few ulps of the strict quotient for
// finite operands; a zero divisor gives non-finite values, as the strict one does.
#pragma once
#include <cmath>
#include <complex>

inline std::complex<double> divideComplex(std::complex<double> n, std::complex<double> d) {
    const double c = d.real(), e = d.imag();
    if (std::fabs(c) >= std::fabs(e)) {
        const double r = e / c;
        const double s = c + e * r;
        return {(n.real() + n.imag() * r) / s, (n.imag() - n.real() * r) / s};
    }
    const double r = c / e;
    const double s = c * r + e;
    return {(n.real() * r + n.imag()) / s, (n.imag() * r - n.real()) / s};
}
