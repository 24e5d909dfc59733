/*
 * Maps stored control positions (0..1, or a choice index) to the values the processing and text
 * readouts use, with inverses for the controls that take typed values. The control maps clamp
 * their input and give NaN a fixed result, so any stored double yields a usable number. Input Gain
 * is the one piecewise curve: a single shared walk serves its dB and linear forms, and
 * inputGainDbToNorm walks the same anchors backwards.
 */
#include "model/ValueCurves.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orlo::map
{

// Index 0 is silence. Anchors 1..10 sit at stored 0.1, 0.2 ... 1.0, with 0 dB at 0.7, the default.
const std::array<double, 11> kAnchorDb {
    -std::numeric_limits<double>::infinity(), -32.0, -20.0, -16.0, -12.0, -8.0, -4.0, 0.0, 4.0, 8.0, 12.0
};

namespace
{

constexpr double kInputGainDefault = 0.7;
constexpr double kMinus32DbLinear = 0.025118864315095794; // 10^(-32 / 20)
constexpr double kLn25 = 3.2188758248682006;
// Stored frequency positions of 0.02 or below mean off.
constexpr double kFreqOffLimit = 0.02;

double anchor (int i) noexcept { return kAnchorDb[static_cast<std::size_t> (i)]; }

// One walk of the Input Gain curve shared by the dB and linear forms, so the two
// can never disagree about where silence, the tail and the anchors are.
struct InputGainPoint
{
    bool silent;
    bool inTail;
    double xClamped;
    double db;
};

InputGainPoint inputGainPoint (double x) noexcept
{
    if (std::isnan (x))
        x = kInputGainDefault;
    if (x <= 0.0)
        return { true, false, 0.0, -std::numeric_limits<double>::infinity() };
    if (x > 1.0)
        x = 1.0;

    const double a = 10.0 * x;
    const double b = std::round (a);
    if (b >= 1.0 && std::abs (a - b) < 1e-12)
        return { false, false, x, anchor (static_cast<int> (b)) };

    if (x < 0.1)
        return { false, true, x, 40.0 * std::log10 (x / 0.1) - 32.0 };

    int k = static_cast<int> (std::floor (a));
    if (k < 1)
        k = 1;
    if (k > 9)
        return { false, false, x, 12.0 };

    return { false, false, x, anchor (k) + (a - k) * (anchor (k + 1) - anchor (k)) };
}

} // namespace

double clamp01 (double x) noexcept
{
    if (x >= 0.0 && x <= 1.0)
        return x;
    return x > 1.0 ? 1.0 : 0.0; // NaN fails both comparisons and lands on 0
}

double dbToLinear (double db) noexcept
{
    return std::pow (10.0, db / 20.0);
}

double inputGainNormToDb (double x) noexcept
{
    return inputGainPoint (x).db;
}

double inputGainNormToLinear (double x) noexcept
{
    const auto pt = inputGainPoint (x);
    if (pt.silent)
        return 0.0;
    if (pt.inTail)
    {
        // Square law straight from the position: no log/pow round trip near silence.
        const double r = pt.xClamped / 0.1;
        // At 0.05 this gives about 0.0063, the same gain as the tail's -44 dB.
        return kMinus32DbLinear * r * r;
    }
    return dbToLinear (pt.db);
}

double inputGainDbToNorm (double db) noexcept
{
    if (std::isnan (db))
        return kInputGainDefault;
    if (db == -std::numeric_limits<double>::infinity())
        return 0.0;
    // The tail inverted: -44 dB gives back about 0.05, and -32 dB gives 0.1.
    if (db <= -32.0)
        return std::min (0.1, 0.1 * std::pow (10.0, (db + 32.0) / 40.0));
    if (db >= 12.0)
        return 1.0;

    // k ends at the anchor just below db. For 0 dB it stops at k = 6 (-4 dB), giving (6 + 4 / 4) /
    // 10 = 0.7.
    int k = 1;
    while (k < 9 && anchor (k + 1) < db)
        ++k;

    return (k + (db - anchor (k)) / (anchor (k + 1) - anchor (k))) / 10.0;
}

double outputGainNormToDb (double x) noexcept
{
    return 40.0 * clamp01 (x) - 20.0;
}

double outputGainDbToNorm (double db) noexcept
{
    if (std::isnan (db))
        return 0.5;
    return (std::min (std::max (db, -20.0), 20.0) + 20.0) / 40.0;
}

double amountNormToDisplayed (double x) noexcept { return 10.0 * clamp01 (x); }
double wetDryNormToDisplayed (double x) noexcept { return 10.0 * clamp01 (x); }

double wetFractionFromNorm (double x) noexcept
{
    // Reversed: stored 0, the default, is fully wet, and 1 is fully dry.
    return 1.0 - (10.0 * clamp01 (x)) / 10.0;
}

double wetFractionFromDisplayed (double d) noexcept
{
    if (std::isnan (d) || d < 0.0)
        d = 0.0;
    return 1.0 - std::min (d, 10.0) / 10.0;
}

double kneeNormToDb (double x) noexcept { return 24.0 * clamp01 (x); }

double headroomNormToDb (double x) noexcept
{
    if (! std::isfinite (x))
        return 16.0;
    // Stored 0 gives 28 dB and 1 gives 4 dB; the centre, 0.5, is 16 dB.
    const double h = 28.0 - 24.0 * clamp01 (x);
    // Snap to the nominal level so a knob left near centre is exactly unity gain.
    return std::abs (h - 16.0) < 0.05 ? 16.0 : h;
}

double headroomDbToNorm (double db) noexcept
{
    if (! std::isfinite (db))
        return 0.5;
    return clamp01 ((28.0 - db) / 24.0);
}

double headroomNormToGain (double x) noexcept
{
    // Gain relative to the 16 dB nominal: 1 at the centre, about 0.25 at stored 0 and about 4 at
    // stored 1.
    return dbToLinear (16.0 - headroomNormToDb (x));
}

double trimFromNorm (double x) noexcept
{
    if (! std::isfinite (x))
        return 0.0;
    const double t = 2.0 * clamp01 (x) - 1.0;
    // The dead zone of ±0.005 covers stored values within 0.0025 of centre.
    return std::abs (t) < 0.005 ? 0.0 : t;
}

double normFromTrim (double t) noexcept
{
    if (! std::isfinite (t))
        return 0.5;
    return clamp01 (0.5 * t + 0.5);
}

int clampTimeConstantIndex (double x) noexcept
{
    if (std::isnan (x))
        return 0;
    // Clamp before converting so huge values and infinities never reach the int cast.
    const double r = std::round (x);
    // Rounds to the nearest index and limits it to 0..5, so 2.4 gives 2 and 7 gives 5.
    if (r <= 0.0)
        return 0;
    if (r >= 5.0)
        return 5;
    return static_cast<int> (r);
}

// Index 0..4 shows as 1..5, anything from 5 up shows as 6, and negatives show as 1.
int timeConstantDisplayed (int i) noexcept
{
    if (i < 0)
        return 1;
    if (i <= 4)
        return i + 1;
    return 6;
}

double timeConstantPointerAngleDeg (int i) noexcept
{
    const int j = i < 1 ? 0 : i;
    // 24 degrees per position, from -60 at index 0 to +60 at index 5 and above.
    return std::min (j, 5) * 24.0 - 60.0;
}

bool freqControlIsOff (double x) noexcept
{
    if (std::isnan (x) || x < 0.0)
        return true;
    return std::min (x, 1.0) <= kFreqOffLimit;
}

double freqControlNormToHz (double x) noexcept
{
    const double u = clamp01 (x);
    if (u <= kFreqOffLimit)
        return 0.0;
    // Exponential from 20 Hz just above the off zone to 500 Hz at 1; for example, 0.51 gives 100
    // Hz.
    return 20.0 * std::pow (25.0, (u - kFreqOffLimit) / 0.98);
}

double freqControlHzToNorm (double hz) noexcept
{
    if (std::isnan (hz) || hz <= 0.0)
        return 0.0;
    const double h = std::min (std::max (hz, 20.0), 500.0);
    const double n = kFreqOffLimit + 0.98 * std::log (h / 20.0) / kLn25;
    // 20 Hz would land exactly on the off threshold; keep it audibly on.
    return std::max (n, std::nextafter (kFreqOffLimit, 1.0));
}

double toneShiftNormToTiltDb (double x) noexcept
{
    if (! (x >= 0.0))
        return -6.0;
    // NaN and negatives fail the test and get the bottom, -6 dB; 0.5 is flat and 1 gives +6 dB.
    return (std::min (x, 1.0) - 0.5) * 12.0;
}

double widthNormToSideGain (double x) noexcept
{
    const double u = clamp01 (x);
    // Below centre the side gain falls linearly to 0. Above centre it rises in dB, up to +6 dB
    // (about 1.995) at 1.
    if (u <= 0.5)
        return 2.0 * u;
    return std::pow (10.0, (u - 0.5) * 12.0 / 20.0);
}

double airNormToMidShelfDb (double x) noexcept { return 1.5 * clamp01 (x); }
double airNormToSideShelfDb (double x) noexcept { return 3.0 * clamp01 (x); }

double transformerNormToDrive (double x) noexcept
{
    const double u = clamp01 (x);
    return 12.0 * u * u;
}

double tubeNormToDrive (double x) noexcept
{
    const double u = clamp01 (x);
    return 6.0 * u * u;
}

double toneNormToTubeBias (double x) noexcept { return 0.8 * clamp01 (x); }
double toneNormToResidualShelfDb (double x) noexcept { return -6.0 * clamp01 (x); }

} // namespace orlo::map
