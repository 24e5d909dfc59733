#include "dsp/Oversampling.h"

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace
{

using orlo::OversamplerKernel;

constexpr double kPi = 3.14159265358979323846;

double besselI0 (double x)
{
    double sum = 0.0;
    double term = 1.0;
    for (int i = 1; term > 1e-20 * sum || i < 3; ++i)
    {
        sum += term;
        term *= (x * x / 4.0) / (double (i) * double (i));
    }
    return sum;
}

// Kaiser-windowed sinc at a quarter band, beta 10.06, each polyphase branch scaled to unit DC gain.
std::array<double, 257> referenceKernel()
{
    std::array<double, 257> h {};
    for (int j = 0; j < 257; ++j)
    {
        const double n = j - 128;
        const double t = n / 4.0;
        const double sinc = n == 0 ? 1.0 : std::sin (kPi * t) / (kPi * t);
        const double w = besselI0 (10.06 * std::sqrt (1.0 - (n / 128.0) * (n / 128.0))) / besselI0 (10.06);
        h[j] = 0.25 * w * sinc;
    }
    std::array<double, 4> sums {};
    for (int j = 0; j < 257; ++j)
        sums[j % 4] += h[j];
    for (int j = 0; j < 257; ++j)
        h[j] /= sums[j % 4];
    return h;
}

TEST (OversamplerKernel, IsThePhaseNormalisedKaiserSinc)
{
    const auto& k = OversamplerKernel::get();
    const auto ref = referenceKernel();
    for (int j = 0; j < 257; ++j)
        EXPECT_NEAR (k.up[j], ref[j], 1e-14) << j;
}

TEST (OversamplerKernel, StructuralPropertiesHoldExactly)
{
    const auto& k = OversamplerKernel::get();
    EXPECT_EQ (&k, &OversamplerKernel::get());
    EXPECT_EQ (k.up[128], 1.0); // phase 0 is a pure delay of 32 host samples

    for (int j = 0; j < 257; ++j)
    {
        EXPECT_EQ (k.up[j], k.up[256 - j]) << j;
        EXPECT_EQ (k.down[j], 0.25 * k.up[j]) << j;
    }

    for (int p = 0; p < 4; ++p)
    {
        double dc = 0.0;
        for (int s = 0; s < 65; ++s)
        {
            const int j = 4 * s + p;
            EXPECT_EQ (k.phases[p][s], j < 257 ? k.up[j] : 0.0);
            dc += k.phases[p][s];
        }
        EXPECT_NEAR (dc, 1.0, 1e-14) << "phase " << p;
    }
}

// The vector filters leave out every fourth tap but the centre: those sit on zeros of the sinc,
// so each is rounding residue, and all 64 together stay below the chain's tolerance.
TEST (OversamplerKernel, EveryFourthTapButTheCentreIsRoundingResidue)
{
    const auto& k = OversamplerKernel::get();
    for (int j = 0; j < 257; j += 4)
        if (j != 128)
        {
            EXPECT_LT (std::abs (k.up[j]), 1e-16) << j;
        }
}

TEST (OversamplerKernel, RejectsEverythingAboveTheHostNyquistBand)
{
    // Frequencies as a fraction of the oversampled rate; the host Nyquist frequency is 0.125.
    const auto& k = OversamplerKernel::get();
    auto gain = [&k] (double f) {
        std::complex<double> sum;
        for (int j = 0; j < 257; ++j)
            sum += k.down[j] * std::polar (1.0, -2.0 * kPi * f * j);
        return std::abs (sum);
    };
    EXPECT_NEAR (gain (0.0), 1.0, 1e-14);
    EXPECT_NEAR (gain (0.125), 0.5, 0.01); // the -6 dB point of each filter
    for (double f = 0.14; f <= 0.5; f += 0.0005)
        EXPECT_LT (gain (f), 1e-4) << f;
}

// Silence skipping must not leave stale history behind: after a long silence the chain
// answers an impulse exactly as a fresh one does.
TEST (OversamplingChain, SilenceSkippingIsInvisible)
{
    const auto& k = OversamplerKernel::get();
    auto run = [&k] (const std::vector<double>& in) {
        orlo::Upsampler4 up;
        orlo::Decimator4 down;
        up.bind (k);
        down.bind (k);
        std::vector<double> out;
        for (double x : in)
        {
            double v[4];
            up.process (x, v);
            out.push_back (down.process (v));
        }
        return out;
    };

    std::mt19937 rng (7);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);
    std::vector<double> used;
    for (int i = 0; i < 500; ++i)
        used.push_back (noise (rng));
    used.resize (2000, 0.0);
    const std::size_t start = used.size();
    std::vector<double> tail { 0.75, -0.5, 0.25 };
    tail.resize (300, 0.0);
    used.insert (used.end(), tail.begin(), tail.end());

    const auto a = run (used);
    const auto b = run (tail);
    for (std::size_t i = 0; i < tail.size(); ++i)
        ASSERT_EQ (a[start + i], b[i]) << i;
    EXPECT_EQ (a[start - 1], 0.0);
}

// The vector filters against the textbook chain written out here: zero-stuff by four, convolve
// with the interpolation kernel, convolve with the decimation kernel, keep every fourth value.
// Cases where one channel falls silent, or both do for longer than the filters, show that the
// channels are kept apart and that skipping silence leaves nothing stale behind.
TEST (StereoOversampling, BothChannelsMatchTheDirectConvolution)
{
    const auto& k = OversamplerKernel::get();
    constexpr std::size_t kLength = 700;

    const auto direct = [&k] (const std::vector<double>& x) {
        std::vector<double> up (4 * x.size(), 0.0);
        for (std::size_t i = 0; i < up.size(); ++i)
            for (std::size_t j = 0; j < 257 && j <= i; ++j)
                if ((i - j) % 4 == 0)
                    up[i] += k.up[j] * x[(i - j) / 4];
        std::vector<double> out (x.size(), 0.0);
        for (std::size_t n = 0; n < x.size(); ++n)
            for (std::size_t m = 0; m < 257 && m <= 4 * n; ++m)
                out[n] += k.down[m] * up[4 * n - m];
        return std::pair { up, out };
    };

    std::mt19937 rng (11);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);
    const auto signal = [&] (int from, int to) {
        std::vector<double> v (kLength, 0.0);
        for (int i = from; i < to; ++i)
            v[static_cast<std::size_t> (i)] = noise (rng);
        return v;
    };

    struct Case
    {
        const char* name;
        std::vector<double> ch1, ch2;
    };
    const std::vector<Case> cases {
        { "both busy", signal (0, kLength), signal (0, kLength) },
        { "second silent", signal (0, kLength), std::vector<double> (kLength, 0.0) },
        { "first falls silent while the second plays", signal (0, 100), signal (0, kLength) },
        { "both silent for longer than the filters, then busy", signal (0, 50), signal (400, 450) },
    };

    // Every instruction set the filters are built for, not only this machine's best, which is
    // put back at the end however the test ends.
    struct BestTarget
    {
        ~BestTarget()
        {
            hwy::SetSupportedTargetsForTest (0);
            hwy::GetChosenTarget().Update (hwy::SupportedTargets());
        }
    } restore;

    // Runs of one host sample, of a length prime to the rings', and of the bus's longest.
    for (const auto& c : cases)
    {
        const auto [up1, out1] = direct (c.ch1);
        const auto [up2, out2] = direct (c.ch2);
        for (const auto target : hwy::SupportedAndGeneratedTargets())
        {
            hwy::SetSupportedTargetsForTest (target);
            hwy::GetChosenTarget().Update (hwy::SupportedTargets());
            for (const std::size_t runLength : { 1, 7, 32 })
            {
                orlo::StereoUpsampler4 up;
                orlo::StereoDecimator4 down;
                up.bind (k);
                down.bind (k);
                std::vector<double> v1 (4 * kLength), v2 (4 * kLength);
                std::vector<orlo::StereoFrame> y (kLength);
                for (std::size_t n = 0; n < kLength; n += runLength)
                {
                    const int count = static_cast<int> (std::min (runLength, kLength - n));
                    up.process (c.ch1.data() + n, c.ch2.data() + n, count, v1.data() + 4 * n, v2.data() + 4 * n);
                    down.process (v1.data() + 4 * n, v2.data() + 4 * n, count, y.data() + n);
                }
                for (std::size_t n = 0; n < kLength; ++n)
                {
                    const auto where = [&] {
                        return std::string (c.name) + ", " + hwy::TargetName (target) + ", runs of " + std::to_string (runLength)
                               + ", sample " + std::to_string (n);
                    };
                    for (std::size_t p = 0; p < 4; ++p)
                    {
                        ASSERT_NEAR (v1[4 * n + p], up1[4 * n + p], 1e-14) << where() << " phase " << p;
                        ASSERT_NEAR (v2[4 * n + p], up2[4 * n + p], 1e-14) << where() << " phase " << p;
                    }
                    ASSERT_NEAR (y[n].ch1, out1[n], 1e-14) << where();
                    ASSERT_NEAR (y[n].ch2, out2[n], 1e-14) << where();
                }
            }
        }
    }
}

// Binding again, as every prepare does, leaves nothing of the past in the vector filters: they
// then answer exactly as new ones.
TEST (StereoOversampling, BindingAgainForgetsThePast)
{
    const auto& k = OversamplerKernel::get();
    std::mt19937 rng (5);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);

    orlo::StereoUpsampler4 usedUp, freshUp;
    orlo::StereoDecimator4 usedDown, freshDown;
    usedUp.bind (k);
    usedDown.bind (k);
    // An odd count leaves the rings and the centre delay part way round.
    for (int n = 0; n < 301; ++n)
    {
        double v1[4], v2[4];
        usedUp.process (noise (rng), noise (rng), v1, v2);
        usedDown.process (v1, v2);
    }
    usedUp.bind (k);
    usedDown.bind (k);
    freshUp.bind (k);
    freshDown.bind (k);

    for (int n = 0; n < 200; ++n)
    {
        const double x1 = noise (rng), x2 = noise (rng);
        double a1[4], a2[4], b1[4], b2[4];
        usedUp.process (x1, x2, a1, a2);
        freshUp.process (x1, x2, b1, b2);
        for (int p = 0; p < 4; ++p)
        {
            ASSERT_EQ (a1[p], b1[p]) << "sample " << n << " phase " << p;
            ASSERT_EQ (a2[p], b2[p]) << "sample " << n << " phase " << p;
        }
        const orlo::StereoFrame y = usedDown.process (a1, a2);
        const orlo::StereoFrame z = freshDown.process (b1, b2);
        ASSERT_EQ (y.ch1, z.ch1) << "sample " << n;
        ASSERT_EQ (y.ch2, z.ch2) << "sample " << n;
    }
}

} // namespace

// A whole history's worth of inputs written straight into place leaves the interpolator where
// hearing them one by one does, whatever it held before: what follows comes out bit for bit the
// same, and it falls idle at the same moment.
TEST (StereoOversampling, HearingAWholeHistoryAtOnceIsHearingIt)
{
    const auto& k = OversamplerKernel::get();
    constexpr int kWindow = orlo::StereoUpsampler4::History::kRing;
    std::mt19937 rng (23);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);
    const auto run = [&] (int length, int busyFrom, int busyTo) {
        std::vector<double> v (static_cast<std::size_t> (length), 0.0);
        for (int i = busyFrom; i < busyTo; ++i)
            v[static_cast<std::size_t> (i)] = noise (rng);
        return v;
    };

    struct Case
    {
        const char* name;
        int before;               // inputs heard first, moving the rings anywhere
        int busyFrom, busyTo;     // where the window holds values
        int busyAfter;            // values after the window, then zeros
    };
    const std::vector<Case> cases {
        { "fresh, busy throughout", 0, 0, kWindow, 3 },
        { "rings part way round, busy throughout", 37, 0, kWindow, 3 },
        { "zeros after the last value, and after the window", 91, 0, kWindow - 20, 0 },
        { "idle before, zeros before the first value", 200, 30, kWindow, 3 },
        { "nothing but zeros", 13, 0, 0, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto before1 = run (c.before, 0, std::min (c.before, 120));
        const auto before2 = run (c.before, 0, std::min (c.before, 120));
        const auto window1 = run (kWindow, c.busyFrom, c.busyTo);
        const auto window2 = run (kWindow, c.busyFrom, c.busyTo);
        const auto after1 = run (200, 0, c.busyAfter);
        const auto after2 = run (200, 0, c.busyAfter);

        orlo::StereoUpsampler4 heard, placed;
        for (auto* u : { &heard, &placed })
        {
            u->bind (k);
            u->hear (before1.data(), before2.data(), c.before);
        }
        heard.hear (window1.data(), window2.data(), kWindow);
        placed.hearWholeHistory (window1.data(), window2.data());

        for (std::size_t n = 0; n < after1.size(); ++n)
        {
            double a1[4], a2[4], b1[4], b2[4];
            heard.process (&after1[n], &after2[n], 1, a1, a2);
            placed.process (&after1[n], &after2[n], 1, b1, b2);
            for (std::size_t p = 0; p < 4; ++p)
            {
                ASSERT_EQ (a1[p], b1[p]) << "sample " << n << " phase " << p;
                ASSERT_EQ (a2[p], b2[p]) << "sample " << n << " phase " << p;
            }
            ASSERT_EQ (heard.isIdle(), placed.isIdle()) << "sample " << n;
        }
    }
}
