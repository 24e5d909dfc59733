#pragma once

#include <cmath>

namespace orlo
{

// Transposed direct form II; coefficients normalised by a0. Default-constructed it is the identity.
struct Biquad
{
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
    double s1 = 0.0;
    double s2 = 0.0;

    double process (double x) noexcept
    {
        const double y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }

    void setIdentity() noexcept
    {
        b0 = 1.0;
        b1 = b2 = a1 = a2 = 0.0;
    }

    void clearState() noexcept { s1 = s2 = 0.0; }
    bool sameDesignAs (const Biquad& o) const noexcept { return b0 == o.b0 && b1 == o.b1 && b2 == o.b2 && a1 == o.a1 && a2 == o.a2; }
    bool isClear() const noexcept { return s1 == 0.0 && s2 == 0.0; }
};

// Second-order designs after the widely used audio-EQ cookbook. They set the coefficients
// only, so a filter can be redesigned while it runs. w0 stays below Nyquist to keep them stable.
namespace cookbook
{
    inline double angularFrequency (double hz, double rate) noexcept
    {
        constexpr double twoPi = 6.283185307179586476925286766559;
        const double nyquistGuard = 0.49 * rate;
        return twoPi * (hz < nyquistGuard ? hz : nyquistGuard) / rate;
    }

    inline void highPass (Biquad& f, double hz, double q, double rate) noexcept
    {
        const double w0 = angularFrequency (hz, rate);
        const double cosW = std::cos (w0);
        const double alpha = std::sin (w0) / (2.0 * q);
        const double a0 = 1.0 + alpha;
        f.b0 = 0.5 * (1.0 + cosW) / a0;
        f.b1 = -(1.0 + cosW) / a0;
        f.b2 = f.b0;
        f.a1 = -2.0 * cosW / a0;
        f.a2 = (1.0 - alpha) / a0;
    }

    // slope is the shelf slope S (1 = steepest without overshoot).
    inline void lowShelf (Biquad& f, double hz, double gainDb, double slope, double rate) noexcept
    {
        const double a = std::pow (10.0, gainDb / 40.0);
        const double w0 = angularFrequency (hz, rate);
        const double cosW = std::cos (w0);
        const double alpha = 0.5 * std::sin (w0) * std::sqrt ((a + 1.0 / a) * (1.0 / slope - 1.0) + 2.0);
        const double k = 2.0 * std::sqrt (a) * alpha;
        const double a0 = (a + 1.0) + (a - 1.0) * cosW + k;
        f.b0 = a * ((a + 1.0) - (a - 1.0) * cosW + k) / a0;
        f.b1 = 2.0 * a * ((a - 1.0) - (a + 1.0) * cosW) / a0;
        f.b2 = a * ((a + 1.0) - (a - 1.0) * cosW - k) / a0;
        f.a1 = -2.0 * ((a - 1.0) + (a + 1.0) * cosW) / a0;
        f.a2 = ((a + 1.0) + (a - 1.0) * cosW - k) / a0;
    }

    inline void highShelf (Biquad& f, double hz, double gainDb, double slope, double rate) noexcept
    {
        const double a = std::pow (10.0, gainDb / 40.0);
        const double w0 = angularFrequency (hz, rate);
        const double cosW = std::cos (w0);
        const double alpha = 0.5 * std::sin (w0) * std::sqrt ((a + 1.0 / a) * (1.0 / slope - 1.0) + 2.0);
        const double k = 2.0 * std::sqrt (a) * alpha;
        const double a0 = (a + 1.0) - (a - 1.0) * cosW + k;
        f.b0 = a * ((a + 1.0) + (a - 1.0) * cosW + k) / a0;
        f.b1 = -2.0 * a * ((a - 1.0) + (a + 1.0) * cosW) / a0;
        f.b2 = a * ((a + 1.0) + (a - 1.0) * cosW - k) / a0;
        f.a1 = 2.0 * ((a - 1.0) - (a + 1.0) * cosW) / a0;
        f.a2 = ((a + 1.0) - (a - 1.0) * cosW - k) / a0;
    }
} // namespace cookbook

// Designs at a fixed corner take the corner's cosine and sine, worked out once, so that a
// filter redesigned in every sample of a gain glide spends no time on trigonometry.
namespace cookbook
{
    struct Angle
    {
        double cosW0 = 1.0;
        double sinW0 = 0.0;
    };

    inline Angle angleOf (double hz, double rate) noexcept
    {
        const double w0 = angularFrequency (hz, rate);
        return { std::cos (w0), std::sin (w0) };
    }

    inline void lowPass (Biquad& f, Angle w, double q) noexcept
    {
        const double alpha = w.sinW0 / (2.0 * q);
        const double a0 = 1.0 + alpha;
        f.b0 = 0.5 * (1.0 - w.cosW0) / a0;
        f.b1 = (1.0 - w.cosW0) / a0;
        f.b2 = f.b0;
        f.a1 = -2.0 * w.cosW0 / a0;
        f.a2 = (1.0 - alpha) / a0;
    }

    inline void highPass (Biquad& f, Angle w, double q) noexcept
    {
        const double alpha = w.sinW0 / (2.0 * q);
        const double a0 = 1.0 + alpha;
        f.b0 = 0.5 * (1.0 + w.cosW0) / a0;
        f.b1 = -(1.0 + w.cosW0) / a0;
        f.b2 = f.b0;
        f.a1 = -2.0 * w.cosW0 / a0;
        f.a2 = (1.0 - alpha) / a0;
    }

    // slope is the shelf slope S. A gain glide redesigns it in every sample, so A and its root
    // come from one exponential rather than a power and a root, and the coefficients share one
    // division: a few units in the last place from the textbook's rounding.
    inline void highShelf (Biquad& f, Angle w, double gainDb, double slope) noexcept
    {
        constexpr double kNepersPerEightyDb = 0.028782313662425573; // ln(10) / 80
        const double rootA = std::exp (gainDb * kNepersPerEightyDb);
        const double a = rootA * rootA;
        const double alpha = 0.5 * w.sinW0 * std::sqrt ((a + 1.0 / a) * (1.0 / slope - 1.0) + 2.0);
        const double k = 2.0 * rootA * alpha;
        const double over = 1.0 / ((a + 1.0) - (a - 1.0) * w.cosW0 + k);
        f.b0 = a * ((a + 1.0) + (a - 1.0) * w.cosW0 + k) * over;
        f.b1 = -2.0 * a * ((a - 1.0) + (a + 1.0) * w.cosW0) * over;
        f.b2 = a * ((a + 1.0) + (a - 1.0) * w.cosW0 - k) * over;
        f.a1 = 2.0 * ((a - 1.0) - (a + 1.0) * w.cosW0) * over;
        f.a2 = ((a + 1.0) - (a - 1.0) * w.cosW0 - k) * over;
    }
} // namespace cookbook

} // namespace orlo
