#include "dsp/BlockEngine.h"
#include "model/Registry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{

using namespace orlo;

constexpr double kPi = 3.14159265358979323846;
constexpr double kRate = 48000.0;

struct Levels
{
    double inRms = 0.0;
    double outRms = 0.0;
};

// Runs a 1 kHz sine of amplitude 0.5 on both channels and measures the last 0.2 s.
Levels runSine (BlockEngine& e, double seconds, long& n)
{
    const long total = std::lround (seconds * kRate), measureFrom = total - std::lround (0.2 * kRate);
    double in2 = 0.0, out2 = 0.0;
    for (long i = 0; i < total; ++i, ++n)
    {
        const double x = 0.5 * std::sin (2.0 * kPi * 1000.0 * static_cast<double> (n) / kRate);
        const StereoFrame y = e.process ({ x, x }, KeyInput {});
        if (i >= measureFrom)
        {
            // The output is 64 samples late; over whole periods the delay does not change the level.
            in2 += x * x;
            out2 += 0.5 * (y.ch1 * y.ch1 + y.ch2 * y.ch2);
        }
    }
    return { std::sqrt (in2), std::sqrt (out2) };
}

TEST (EngineCompression, RaisedAmountReducesALoudSineAndTheMetersShowIt)
{
    auto e = std::make_unique<BlockEngine>();
    e->prepare (kRate, false);
    auto set = ParameterSet::defaults();
    long n = 0;

    // Defaults: compressor engaged, fully wet, amount 0: nothing is reduced.
    e->setParameters (set, false);
    const Levels before = runSine (*e, 0.5, n);
    EXPECT_NEAR (20.0 * std::log10 (before.outRms / before.inRms), 0.0, 0.01);
    EXPECT_EQ (e->meter (Meter::readout1), 0.0);
    EXPECT_EQ (e->meter (Meter::readout2), 0.0);

    // Amount 5 puts the threshold at -21 dBFS, 15 dB under the sine's peaks.
    set[P::compAmount_L] = 0.5;
    e->setParameters (set, false);
    const Levels after = runSine (*e, 1.5, n);
    const double reduction = -20.0 * std::log10 (after.outRms / after.inRms);
    EXPECT_GT (reduction, 6.0);
    EXPECT_LT (reduction, 15.0);
    for (Meter m : { Meter::readout1, Meter::readout2 })
        EXPECT_NEAR (e->meter (m), reduction, 1.0) << static_cast<int> (m);
    EXPECT_NEAR (e->meter (Meter::needle1), -e->meter (Meter::readout1), 0.05);
}

} // namespace
