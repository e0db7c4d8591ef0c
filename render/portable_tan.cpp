#include "render/portable_tan.h"

#include <cmath>

namespace tessaron {

namespace {

// Double-double arithmetic: a value is hi + lo with |lo| at most half an ulp
// of hi, about 106 bits in all. With no fused multiply-add contraction
// (-ffp-contract=off), every step is an exactly specified IEEE operation.
struct DoubleDouble {
    double hi = 0.0;
    double lo = 0.0;
};

DoubleDouble two_sum(double a, double b)
{
    const double s = a + b;
    const double bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

DoubleDouble quick_two_sum(double a, double b)
{
    const double s = a + b;
    return {s, b - (s - a)};
}

// Veltkamp's split into two halves of 26 bits each.
DoubleDouble split(double a)
{
    const double t = 134217729.0 * a; // 2^27 + 1
    const double hi = t - (t - a);
    return {hi, a - hi};
}

// Dekker's exact product.
DoubleDouble two_product(double a, double b)
{
    const double p = a * b;
    const DoubleDouble x = split(a);
    const DoubleDouble y = split(b);
    return {p, ((x.hi * y.hi - p) + x.hi * y.lo + x.lo * y.hi) + x.lo * y.lo};
}

DoubleDouble operator+(DoubleDouble a, DoubleDouble b)
{
    DoubleDouble s = two_sum(a.hi, b.hi);
    const DoubleDouble t = two_sum(a.lo, b.lo);
    s.lo += t.hi;
    s = quick_two_sum(s.hi, s.lo);
    s.lo += t.lo;
    return quick_two_sum(s.hi, s.lo);
}

DoubleDouble operator-(DoubleDouble a) { return {-a.hi, -a.lo}; }
DoubleDouble operator-(DoubleDouble a, DoubleDouble b) { return a + -b; }

DoubleDouble operator*(DoubleDouble a, DoubleDouble b)
{
    DoubleDouble p = two_product(a.hi, b.hi);
    p.lo += a.hi * b.lo + a.lo * b.hi;
    return quick_two_sum(p.hi, p.lo);
}

DoubleDouble operator/(DoubleDouble a, DoubleDouble b)
{
    // Three rounds of long division, each correcting the remainder.
    const double q1 = a.hi / b.hi;
    DoubleDouble r = a - b * DoubleDouble{q1, 0.0};
    const double q2 = r.hi / b.hi;
    r = r - b * DoubleDouble{q2, 0.0};
    const double q3 = r.hi / b.hi;
    return quick_two_sum(q1, q2) + DoubleDouble{q3, 0.0};
}

// pi/2 in three parts, about 160 bits.
constexpr double half_pi_1 = 0x1.921fb54442d18p+0;
constexpr double half_pi_2 = 0x1.1a62633145c07p-54;
constexpr double half_pi_3 = -0x1.f1976b7ed8fbcp-110;

// Enough Taylor terms that the first one left out is below 2^-110 of the sum
// for |r| up to pi/4.
constexpr int series_terms = 24;

} // namespace

double portable_tan(double x)
{
    if (!std::isfinite(x))
        return x - x; // NaN
    if (x == 0.0)
        return x; // keeps the sign of zero
    // x = k * pi/2 + r with |r| <= pi/4; tan repeats every pi and becomes
    // -1/tan(r) in the odd quarters.
    const double k = std::nearbyint(x / half_pi_1);
    const DoubleDouble r =
        DoubleDouble{x, 0.0} - two_product(k, half_pi_1) - two_product(k, half_pi_2) - DoubleDouble{k * half_pi_3, 0.0};

    const DoubleDouble r2 = r * r;
    DoubleDouble sine_term = r;
    DoubleDouble cosine_term{1.0, 0.0};
    DoubleDouble sine = sine_term;
    DoubleDouble cosine = cosine_term;
    for (int n = 1; n <= series_terms; ++n) {
        const double cosine_step = (2.0 * n - 1.0) * (2.0 * n);
        const double sine_step = (2.0 * n) * (2.0 * n + 1.0);
        cosine_term = -(cosine_term * r2 / DoubleDouble{cosine_step, 0.0});
        sine_term = -(sine_term * r2 / DoubleDouble{sine_step, 0.0});
        cosine = cosine + cosine_term;
        sine = sine + sine_term;
    }
    const bool odd_quarter = std::fmod(k, 2.0) != 0.0;
    const DoubleDouble tangent = odd_quarter ? -(cosine / sine) : sine / cosine;
    return tangent.hi + tangent.lo;
}

} // namespace tessaron
