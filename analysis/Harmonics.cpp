#include "analysis/Harmonics.h"

#include "dsp/BlockEngine.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <new>
#include <vector>

namespace orlo::harmonics
{

namespace
{
    constexpr double kPi = 3.14159265358979323846;
    constexpr int kRate = 48000;
    constexpr double kMinimumAmplitude = 1.0e-6;
    constexpr double kRatioFloor = 1.0e-7; // -140 dB

    // A multiple of 10 Hz puts a whole number of cycles into the 4800-sample window, so
    // the tone and its harmonics fall on bins. The window's main lobe reaches three bins
    // to either side: below 40 Hz the fundamental would leak into H2 (a clean path read
    // as -14 dB of H2 at 20 Hz), so 40 Hz is the lowest tone that measures true.
    constexpr double kLowestToneHz = 40.0;
    constexpr double kHighestToneHz = 5000.0;

    int toneFor (double toneHz) noexcept
    {
        if (! std::isfinite (toneHz))
            return 500;
        const double rounded = 10.0 * std::round (toneHz / 10.0);
        return static_cast<int> (std::clamp (rounded, kLowestToneHz, kHighestToneHz));
    }

    double amplitudeFor (double levelDbfs) noexcept
    {
        if (! std::isfinite (levelDbfs))
            levelDbfs = kLowestDbfs;
        if (levelDbfs < -120.0)
            return kMinimumAmplitude;
        return std::pow (10.0, std::min (levelDbfs, 24.0) / 20.0);
    }

    int settleSamplesFor (double settleSeconds) noexcept
    {
        // A NaN is no usable time either; it gets the shortest settling.
        if (std::isnan (settleSeconds) || settleSeconds < 0.05)
            return 2400;
        return static_cast<int> (std::min (settleSeconds, 5.0) * kRate);
    }

    double windowAt (int j) noexcept
    {
        const double x = 2.0 * kPi * j / kAnalysisLength;
        return 0.35875 - 0.48829 * std::cos (x) + 0.14128 * std::cos (2.0 * x) - 0.01168 * std::cos (3.0 * x);
    }

    // The windowed capture's amplitude at one frequency. The tone and its harmonics are
    // whole multiples of 10 Hz, so the phase index g j mod 48000 is exact in integers and
    // the sum does not drift over the window.
    double amplitudeAt (const std::vector<double>& windowed, double windowSum, int hz) noexcept
    {
        std::complex<double> sum {};
        long long phase = 0;
        for (int j = 0; j < kAnalysisLength; ++j)
        {
            const double angle = 2.0 * kPi * static_cast<double> (phase) / kRate;
            sum += windowed[static_cast<std::size_t> (j)] * std::complex<double> (std::cos (angle), -std::sin (angle));
            phase = (phase + hz) % kRate;
        }
        return 2.0 * std::abs (sum) / windowSum;
    }

    double toDb (double ratio) noexcept { return ratio > kRatioFloor ? std::max (kFloorDb, 20.0 * std::log10 (ratio)) : kFloorDb; }

    Reading measureWith (BlockEngine& engine, std::vector<double>& capture, const ParameterSet& set, int tone, double amplitude,
                         int settle, bool monoInput)
    {
        engine.prepare (kMeasureRate, monoInput);
        engine.setParameters (set, false);

        const KeyInput noKey {};
        const int total = settle + kAnalysisLength;
        // The tone's phase index wraps like the analysis's, so a long settle loses no
        // precision in the argument of sin.
        long long phase = 0;
        constexpr int kChunk = 256;
        StereoFrame in[kChunk];
        StereoFrame out[kChunk];
        KeyInput keys[kChunk];
        std::fill (std::begin (keys), std::end (keys), noKey);
        for (int start = 0; start < total; start += kChunk)
        {
            const int length = std::min (kChunk, total - start);
            for (int j = 0; j < length; ++j)
            {
                const double x = amplitude * std::sin (2.0 * kPi * static_cast<double> (phase) / kRate);
                phase = (phase + tone) % kRate;
                in[j] = { x, x };
            }
            engine.process (in, keys, out, length);
            for (int j = 0; j < length; ++j)
                if (start + j >= settle)
                    capture[static_cast<std::size_t> (start + j - settle)] = out[j].ch1;
        }

        double windowSum = 0.0;
        for (int j = 0; j < kAnalysisLength; ++j)
        {
            const double w = windowAt (j);
            windowSum += w;
            capture[static_cast<std::size_t> (j)] *= w;
        }

        Reading r;
        const double a1 = amplitudeAt (capture, windowSum, tone);
        // A muted output leaves nothing to relate the harmonics to.
        if (! std::isfinite (a1) || a1 <= kMinimumAmplitude)
            return r;

        r.fundamentalDb = 20.0 * std::log10 (a1);
        double sumSquares = 0.0;
        for (int k = 2; k <= kNumHarmonics + 1; ++k)
        {
            if (k * tone > kHighestHarmonicHz)
                break;
            const double ratio = amplitudeAt (capture, windowSum, k * tone) / a1;
            if (! std::isfinite (ratio))
                continue;
            r.harmonicDb[static_cast<std::size_t> (k - 2)] = toDb (ratio);
            sumSquares += ratio * ratio;
        }
        r.thd = std::sqrt (sumSquares);
        return r;
    }
} // namespace

Reading measure (const ParameterSet& set, double toneHz, double levelDbfs, double settleSeconds, bool monoInput)
{
    const int tone = toneFor (toneHz);
    const double amplitude = amplitudeFor (levelDbfs);
    const int settle = settleSamplesFor (settleSeconds);

    // Without memory the level simply stays unmeasured; nothing may escape to the worker.
    std::unique_ptr<BlockEngine> engine (new (std::nothrow) BlockEngine());
    if (engine == nullptr)
        return {};

    try
    {
        std::vector<double> capture (static_cast<std::size_t> (kAnalysisLength));
        return measureWith (*engine, capture, set, tone, amplitude, settle, monoInput);
    }
    catch (const std::bad_alloc&)
    {
        return {};
    }
}

Reading mix (const Reading& a, const Reading& b, double t)
{
    if (! std::isfinite (t) || t <= 0.0)
        return a;
    if (t >= 1.0)
        return b;

    const auto lerp = [t] (double x, double y) { return x + (y - x) * t; };
    const auto thdDb = [] (double thd) { return thd > kRatioFloor ? 20.0 * std::log10 (thd) : kFloorDb; };

    Reading r;
    r.fundamentalDb = lerp (a.fundamentalDb, b.fundamentalDb);
    for (std::size_t k = 0; k < r.harmonicDb.size(); ++k)
        r.harmonicDb[k] = lerp (a.harmonicDb[k], b.harmonicDb[k]);

    const double db = lerp (thdDb (a.thd), thdDb (b.thd));
    r.thd = db > kFloorDb ? std::pow (10.0, db / 20.0) : 0.0;
    return r;
}

bool readingAt (const Curve& curve, double levelDbfs, Reading& out)
{
    const double p = std::isfinite (levelDbfs) ? std::clamp ((levelDbfs - kLowestDbfs) / kLevelStepDb, 0.0, double (kNumLevels - 1)) : 0.0;
    const int i = static_cast<int> (std::floor (p));
    const int j = std::min (i, kNumLevels - 2) + 1;
    const auto iu = static_cast<std::size_t> (i);
    const auto ju = static_cast<std::size_t> (j);

    if (curve.valid[iu] && curve.valid[ju])
        out = mix (curve.readings[iu], curve.readings[ju], p - i);
    else if (curve.valid[iu])
        out = curve.readings[iu];
    else if (curve.valid[ju])
        out = curve.readings[ju];
    else
        return false;
    return true;
}

} // namespace orlo::harmonics
