// Idling: the engine skips what cannot be heard and stops its per-sample work in silence. Its
// output is held bit for bit against the same engine with idling switched off.

#include "dsp/BlockEngine.h"
#include "dsp/reference/Programme.h"
#include "tests/support/EngineSets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{

using namespace orlo;

struct Signal
{
    std::vector<StereoFrame> in;
    std::vector<KeyInput> key;

    void append (StereoFrame f, double k = 0.0, bool keyPresent = false)
    {
        in.push_back (f);
        key.push_back (KeyInput { k, k, keyPresent, false });
    }

    void appendProgramme (double seconds, double rate, bool keyPresent = false, double gain = 1.0)
    {
        for (const auto& f : reference::programme (seconds, rate))
            append ({ gain * f.in.ch1, gain * f.in.ch2 }, gain * f.key, keyPresent);
    }

    void appendSilence (double seconds, double rate, bool keyPresent = false)
    {
        const auto n = static_cast<std::size_t> (seconds * rate);
        for (std::size_t i = 0; i < n; ++i)
            append ({}, 0.0, keyPresent);
    }
};

// Two engines on the same settings, one idling and one computing everything, fed the same blocks.
class Pair
{
public:
    Pair (double rate, const ParameterSet& set, bool bypassed = false)
    {
        for (auto* e : { &idle, &full })
        {
            *e = std::make_unique<BlockEngine>();
            (*e)->prepare (rate, false);
            (*e)->setParameters (set, bypassed);
        }
        full->setIdling (false);
    }

    void setParameters (const ParameterSet& set, bool bypassed = false)
    {
        idle->setParameters (set, bypassed);
        full->setParameters (set, bypassed);
    }

    // Blocks of varied sizes, so that idling is seen to hold across any cut. Returns false at the
    // first sample whose bits differ, or that differs by more than `rounding` where it is allowed
    // to round differently, after reporting it.
    bool run (const Signal& s, std::size_t from, std::size_t to, unsigned seed = 7, double rounding = 0.0)
    {
        std::mt19937 rng (seed);
        std::uniform_int_distribution<int> size (1, 700);
        std::vector<StereoFrame> a (700), b (700);
        for (std::size_t n = from; n < to;)
        {
            const auto count = std::min<std::size_t> (static_cast<std::size_t> (size (rng)), to - n);
            const int c = static_cast<int> (count);
            idle->process (s.in.data() + n, s.key.data() + n, a.data(), c);
            full->process (s.in.data() + n, s.key.data() + n, b.data(), c);
            hushedSeen = hushedSeen || idle->bus().isHushed();
            const auto differs = [rounding] (const StereoFrame& x, const StereoFrame& y) {
                return rounding == 0.0 ? std::memcmp (&x, &y, sizeof (StereoFrame)) != 0
                                       : ! (std::fabs (x.ch1 - y.ch1) <= rounding && std::fabs (x.ch2 - y.ch2) <= rounding);
            };
            bool any = false;
            for (std::size_t i = 0; i < count; ++i)
                if (differs (a[i], b[i]))
                {
                    ADD_FAILURE() << "sample " << n + i << ": " << a[i].ch1 << ", " << a[i].ch2 << " against " << b[i].ch1 << ", " << b[i].ch2;
                    any = true;
                }
            if (any)
                return false;
            const MeterSnapshot ma = idle->meters(), mb = full->meters();
            if (std::memcmp (&ma, &mb, sizeof (MeterSnapshot)) != 0)
            {
                ADD_FAILURE() << "meters differ after sample " << n + count;
                return false;
            }
            n += count;
        }
        return true;
    }

    std::unique_ptr<BlockEngine> idle, full;
    bool hushedSeen = false;
};

// What one filter at the host rate may differ by from interpolation and decimation in a row.
constexpr double kRounding = 1.0e-14;

ParameterSet compressing (double balance, int timeConstant)
{
    auto set = ParameterSet::defaults();
    set[P::compAmount_L] = 0.6;
    set[P::compAmount_R] = 0.6;
    set[P::balance_L] = balance;
    set[P::balance_R] = balance;
    set[P::timeConst_L] = timeConstant;
    set[P::timeConst_R] = timeConstant;
    return set;
}

// Silence long enough for every stage, the reductions and the thump to come to rest, then sound.
// The rate is low to keep the slow releases quick to compute; the logic is the same at any rate.
TEST (Idling, SilenceIsBitForBitAtEveryBalanceAndTimeConstant)
{
    constexpr double rate = 11025.0;
    for (const double balance : { 0.0, 0.5, 1.0 })
    {
        for (int tc = 0; tc < 6; ++tc)
        {
            SCOPED_TRACE ("balance " + std::to_string (balance) + ", time constant position " + std::to_string (tc + 1));
            Pair pair (rate, compressing (balance, tc));
            Signal s;
            s.appendProgramme (0.4, rate);
            const std::size_t loud = s.in.size();
            s.appendSilence (150.0, rate);
            ASSERT_TRUE (pair.run (s, 0, loud));

            // Through the silence until the engine has stopped its work, and a second more.
            std::size_t n = loud;
            const auto second = static_cast<std::size_t> (rate);
            while (n < s.in.size() && ! pair.hushedSeen)
            {
                ASSERT_TRUE (pair.run (s, n, n + second, static_cast<unsigned> (n)));
                n += second;
            }
            ASSERT_TRUE (pair.hushedSeen) << "never stopped for silence";
            ASSERT_TRUE (pair.run (s, n, n + second));

            Signal back;
            back.appendProgramme (0.3, rate);
            EXPECT_TRUE (pair.run (back, 0, back.in.size()));
        }
    }
}

// Each way a silence can end: it wakes exactly what the engine with idling off would compute.
TEST (Idling, SilenceEndsBitForBit)
{
    constexpr double rate = 48000.0;
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char* name;
        StereoFrame sample;
        double key;
        bool external;
    };
    const Case cases[] {
        { "a single full-scale sample", { 1.0, -1.0 }, 0.0, false },
        { "a sample below the vanishing level", { 1.0e-31, 0.0 }, 0.0, false },
        { "a NaN", { nan, nan }, 0.0, false },
        { "an impulse in the sidechain alone", {}, 1.0, true },
        { "an impulse in an unused sidechain", {}, 1.0, false },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto set = ParameterSet::defaults();
        set[P::compAmount_L] = 0.4;
        set[P::compAmount_R] = 0.4;
        set[P::timeConst_L] = 0.0;
        set[P::timeConst_R] = 0.0;
        set[P::scExternal] = c.external ? 1.0 : 0.0;
        Pair pair (rate, set);

        Signal s;
        s.appendProgramme (0.2, rate, true, 0.3);
        s.appendSilence (12.0, rate, true);
        ASSERT_TRUE (pair.run (s, 0, s.in.size()));
        ASSERT_TRUE (pair.idle->bus().isHushed());

        Signal end;
        end.appendSilence (0.01, rate, true);
        end.append (c.sample, c.key, true);
        end.appendSilence (0.5, rate, true);
        EXPECT_TRUE (pair.run (end, 0, end.in.size()));
    }
}

// A silence below the vanishing level still reaches the output through the bypass, which passes
// the input as it is: the delay line must hold it while the engine rests.
TEST (Idling, TheBypassOverAHushedSilencePassesWhatItHeld)
{
    constexpr double rate = 48000.0;
    const auto set = compressing (0.0, 0);
    Pair pair (rate, set);

    Signal s;
    s.appendProgramme (0.2, rate, false, 0.3);
    for (int i = 0; i < static_cast<int> (12.0 * rate); ++i)
        s.append ({ 1.0e-35 * (i % 7 - 3), -2.0e-36 * (i % 5) });
    ASSERT_TRUE (pair.run (s, 0, s.in.size()));
    ASSERT_TRUE (pair.idle->bus().isHushed());

    pair.setParameters (set, true);
    Signal after;
    for (int i = 0; i < static_cast<int> (0.1 * rate); ++i)
        after.append ({ 3.0e-35 * (i % 11 - 5), 1.0e-36 * (i % 3) });
    EXPECT_TRUE (pair.run (after, 0, after.in.size()));
    EXPECT_NE (pair.idle->bus().bypassMixRamp().current(), 0.0);
}

// While a path sleeps its ramp holds it exactly out of the output, so the sound and the meters
// are the same bits as with every path running, and the path really does sleep.
TEST (Idling, SleepingPathsChangeNothingHeard)
{
    constexpr double rate = 44100.0;
    const auto classic = reference::configurations()[0].set;
    auto compressorOff = classic;
    compressorOff[P::compressorOn] = 0.0;
    compressorOff[P::saturatorOn] = 1.0;
    compressorOff[P::transformer] = 0.8;
    auto saturatorDry = classic;
    saturatorDry[P::saturatorOn] = 1.0;
    saturatorDry[P::satWetDry] = 1.0;

    struct Case
    {
        const char* name;
        ParameterSet set;
        bool bypassed;
        bool compressorsAsleep, colourAsleep, spatializerAsleep, bypassAsleep;
        // With every section off, interpolation and decimation run as one filter at the host
        // rate, which rounds differently.
        double rounding;
    };
    const Case cases[] {
        { "defaults: colour and spatializer", classic, false, false, true, true, false, 0.0 },
        { "compressor off, saturator on", compressorOff, false, true, false, true, false, 0.0 },
        { "every section off", orlo::testing::sectionsOff(), false, true, true, true, false, kRounding },
        { "saturator on at full dry", saturatorDry, false, false, true, true, false, 0.0 },
        { "host bypass", reference::configurations()[3].set, true, false, false, false, true, 0.0 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        Pair pair (rate, c.set, c.bypassed);
        Signal s;
        s.appendProgramme (0.6, rate, true);
        ASSERT_TRUE (pair.run (s, 0, s.in.size(), 7, c.rounding));
        const auto& bus = pair.idle->bus();
        EXPECT_EQ (bus.busGraph().areCompressorsAsleep(), c.compressorsAsleep);
        EXPECT_EQ (bus.busGraph().isColourAsleep(), c.colourAsleep);
        EXPECT_EQ (bus.isSpatializerAsleep(), c.spatializerAsleep);
        EXPECT_EQ (bus.isBypassAsleep(), c.bypassAsleep);
    }
}

// Every section off: the host-rate filter stands in for interpolation, graph and decimation, also
// through silence; and once the graph has more to do than pass its input through, the resamplers
// it stood in for are back exactly as if they had run all along.
TEST (Idling, EverythingOffFiltersAtTheHostRateAndHandsBackExactly)
{
    constexpr double rate = 44100.0;
    Pair pair (rate, orlo::testing::sectionsOff());
    Signal s;
    s.appendProgramme (0.4, rate, true);
    s.appendSilence (0.2, rate, true);
    s.appendProgramme (0.3, rate, true);
    const auto handOver = s.in.size();
    s.appendProgramme (0.3, rate, true);

    ASSERT_TRUE (pair.run (s, 0, handOver, 7, kRounding));
    EXPECT_TRUE (pair.hushedSeen);
    EXPECT_TRUE (pair.idle->bus().isFilteringAtHostRate());

    // The headroom glides for 20 ms, while the graph has its drive to apply; then the host-rate
    // filter takes over again.
    auto louder = orlo::testing::sectionsOff();
    louder[P::headroom] = 0.8;
    pair.setParameters (louder);
    // The decimator is put back over as many samples as its taps reach; the through filter goes
    // on until then.
    const auto handedBack = handOver + 65;
    const auto glided = handOver + static_cast<std::size_t> (0.02 * rate);
    EXPECT_TRUE (pair.run (s, handOver, handedBack, 7, kRounding));
    EXPECT_TRUE (pair.run (s, handedBack, glided));
    EXPECT_FALSE (pair.idle->bus().isFilteringAtHostRate());
    EXPECT_TRUE (pair.run (s, glided, s.in.size(), 7, kRounding));
    EXPECT_TRUE (pair.idle->bus().isFilteringAtHostRate());
}

// Woken from the host-rate filter by a compressor that changes the sound at once, the decimator
// is put back over the samples its taps reach, and the output meanwhile carries what the woken
// graph adds. Both engines' compressors have heard only silence before, so they agree exactly;
// a key that nobody listens to keeps the engine from hushing, so the through filter runs.
TEST (Idling, HandingBackToTheResamplersKeepsWhatTheWokenGraphAdds)
{
    constexpr double rate = 48000.0;
    Pair pair (rate, orlo::testing::sectionsOff());
    Signal s;
    for (int n = 0; n < static_cast<int> (0.1 * rate); ++n)
        s.append ({}, 0.5 * std::sin (0.01 * n), true);
    const auto engage = s.in.size();
    s.appendProgramme (0.1, rate, true, 2.0);

    ASSERT_TRUE (pair.run (s, 0, engage, 7, kRounding));
    ASSERT_TRUE (pair.idle->bus().isFilteringAtHostRate());

    auto compressing = orlo::testing::sectionsOff();
    compressing[P::compressorOn] = 1.0;
    compressing[P::compAmount_L] = 1.0;
    compressing[P::compAmount_R] = 1.0;
    compressing[P::timeConst_L] = 0.0;
    compressing[P::timeConst_R] = 0.0;
    pair.setParameters (compressing);
    const auto handedBack = engage + 65;
    EXPECT_TRUE (pair.run (s, engage, handedBack, 7, kRounding));
    EXPECT_FALSE (pair.idle->bus().isFilteringAtHostRate());
    EXPECT_TRUE (pair.run (s, handedBack, s.in.size()));
}

} // namespace
