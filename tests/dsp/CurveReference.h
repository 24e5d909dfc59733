#pragma once

// The compressor's static curve written out from its formula, independently of the engine code,
// so tests can compare what the cores do against the numbers they should produce.

#include <algorithm>
#include <cmath>

namespace orlo::test
{

struct ReferenceCurve
{
    double amount = 5.0;
    double kneeDb = 0.0;
    double dcThreshold = 0.0;

    double slope() const { return dcThreshold > 0.0 ? 0.9 - 0.15 * dcThreshold : 0.9 - 0.05 * dcThreshold; }
    double curveSlope() const { return dcThreshold > 0.0 ? 0.4 + dcThreshold / 60.0 : 0.4 + 0.2 * dcThreshold; }
    double threshold() const { return 6.0 - 5.4 * amount - 4.0 * dcThreshold; }
    double kneeWidth() const { return std::clamp (12.0 * dcThreshold + kneeDb, 0.0, 36.0); }

    double gate() const
    {
        const double u = std::clamp (2.0 * amount, 0.0, 1.0);
        return u * u * (3.0 - 2.0 * u);
    }

    // Gain reduction in dB at an input level in dB.
    double reduction (double levelDb) const
    {
        const double d = levelDb - threshold();
        const double w = kneeWidth();
        double k = 0.0;
        if (w == 0.0)
            k = std::max (d, 0.0);
        else if (d >= w / 2.0)
            k = d;
        else if (d > -w / 2.0)
            k = (d + w / 2.0) * (d + w / 2.0) / (2.0 * w);
        const double gr = gate() * (slope() * k - 12.0 * curveSlope() * (1.0 - std::exp (-k / 12.0)));
        return std::min (gr, 36.0);
    }
};

inline double dbToAmplitude (double db) { return std::pow (10.0, db / 20.0); }
inline double amplitudeToDb (double a) { return 20.0 * std::log10 (a); }

} // namespace orlo::test
