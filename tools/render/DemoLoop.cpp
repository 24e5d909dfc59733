/*
 * Synthesises the demo loop sample by sample into two buffers of doubles. Each instrument function
 * adds one decaying note from a start time in seconds, through a Stereo view that pans it at
 * constant power and drops samples past the end. synthesiseDemoLoop lays out five bars of chords,
 * drums and bass on a sixteenth-note grid, then scales both channels by one gain so the louder one
 * peaks at kPeak. One Noise is shared by every snare and hat, so the order of the calls fixes the
 * samples.
 */
#include "tools/render/DemoLoop.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace orlo::render
{

namespace
{

constexpr double kPi = 3.14159265358979323846;
constexpr double kRate = DemoLoop::kSampleRate;
// A beat at 120 BPM lasts 0.5 s; sixteen steps make a 2 s bar, and five bars fill the 10 s.
constexpr double kStep = 0.125; // a sixteenth note at 120 BPM
constexpr int kStepsPerBar = 16;

// Equal temperament with note 69 at 440 Hz: note 57 gives 220 Hz and note 33 gives 55 Hz.
double midiHz (int note) { return 440.0 * std::pow (2.0, (note - 69) / 12.0); }

// A fixed-seed generator: the same noise on every platform.
class Noise
{
public:
    double next() noexcept
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // state / 2^31 lies in [0, 2), so the result lies in [-1, 1).
        return static_cast<double> (state) / 2147483648.0 - 1.0;
    }

private:
    std::uint32_t state = 0x2545F491u;
};

struct Stereo
{
    std::vector<double>& l;
    std::vector<double>& r;

    void add (std::size_t i, double v, double pan) // pan -1 (left) .. +1 (right)
    {
        // Notes running past the buffer end are cut off, not wrapped.
        if (i >= l.size())
            return;
        // pan -1 gives angle 0 (all left), 0 gives π/4 (0.707 each side) and +1 gives π/2; since
        // cos² + sin² = 1, the power is the same at every pan.
        const double angle = (pan + 1.0) * 0.25 * kPi;
        l[i] += v * std::cos (angle);
        r[i] += v * std::sin (angle);
    }
};

std::size_t at (double seconds) { return static_cast<std::size_t> (std::lround (seconds * kRate)); }

void kick (Stereo& out, double start)
{
    double phase = 0.0;
    const std::size_t n = at (0.35);
    for (std::size_t k = 0; k < n; ++k)
    {
        const double t = static_cast<double> (k) / kRate;
        // Pitch falls from 150 Hz towards 45 Hz with a 30 ms time constant; phase is summed sample
        // by sample because the frequency changes each sample.
        const double freq = 45.0 + 105.0 * std::exp (-t / 0.03);
        phase += 2.0 * kPi * freq / kRate;
        // A linear click from 0.3 down to 0 over the first 4 ms.
        const double click = t < 0.004 ? 0.3 * (1.0 - t / 0.004) : 0.0;
        out.add (at (start) + k, 0.95 * std::sin (phase) * std::exp (-t / 0.12) + click, 0.0);
    }
}

void snare (Stereo& out, double start, Noise& noise)
{
    const std::size_t n = at (0.25);
    double previous = 0.0, high = 0.0;
    for (std::size_t k = 0; k < n; ++k)
    {
        const double t = static_cast<double> (k) / kRate;
        const double x = noise.next();
        high = 0.85 * (high + x - previous); // a one-pole high pass takes the rumble out
        previous = x;
        const double body = std::sin (2.0 * kPi * 185.0 * t) * std::exp (-t / 0.05);
        out.add (at (start) + k, 0.45 * high * std::exp (-t / 0.07) + 0.35 * body, -0.1);
    }
}

void hat (Stereo& out, double start, Noise& noise, double decay, double level)
{
    // Six decay times long, by which the envelope is down to e^-6, about 0.25%.
    const std::size_t n = at (decay * 6.0);
    double previous = 0.0, high = 0.0;
    for (std::size_t k = 0; k < n; ++k)
    {
        const double t = static_cast<double> (k) / kRate;
        const double x = noise.next();
        high = 0.3 * (high + x - previous);
        previous = x;
        out.add (at (start) + k, level * high * std::exp (-t / decay), 0.45);
    }
}

// Band-limited sawtooth from its first harmonics, so nothing aliases at any rate.
double saw (double phase, int harmonics)
{
    // sin (h p) by the Chebyshev recurrence: two library calls a sample instead of one a harmonic.
    const double twoCos = 2.0 * std::cos (phase);
    // current holds sin(h·p) and previous sin((h−1)·p), starting from sin(0) = 0 and sin(p).
    double previous = 0.0, current = std::sin (phase), sum = 0.0;
    for (int h = 1; h <= harmonics; ++h)
    {
        sum += current / h;
        const double next = twoCos * current - previous;
        previous = current;
        current = next;
    }
    // The full series Σ sin(h·p)/h equals (π − p)/2 on (0, 2π), so 2/π scales it to a ramp from +1
    // to −1.
    return sum * (2.0 / kPi);
}

void bassNote (Stereo& out, double start, double length, int note)
{
    const double freq = midiHz (note);
    const std::size_t n = at (length);
    for (std::size_t k = 0; k < n; ++k)
    {
        const double t = static_cast<double> (k) / kRate;
        // A 4 ms attack, a decay with a 0.25 s time constant, and a 10 ms ramp to zero at the
        // note's end so the cut makes no click.
        const double env = std::min (1.0, t / 0.004) * std::exp (-t / 0.25) * std::min (1.0, (length - t) / 0.01);
        const double phase = 2.0 * kPi * freq * t;
        out.add (at (start) + k, 0.32 * env * (0.6 * saw (phase, 6) + 0.5 * std::sin (phase)), 0.0);
    }
}

void chord (Stereo& out, double start, double length, const std::array<int, 3>& notes)
{
    const std::size_t n = at (length);
    for (std::size_t k = 0; k < n; ++k)
    {
        const double t = static_cast<double> (k) / kRate;
        const double env = std::min (1.0, t / 0.03) * (0.6 + 0.4 * std::exp (-t / 0.4)) * std::min (1.0, (length - t) / 0.05);
        double l = 0.0, r = 0.0;
        for (const int note : notes)
        {
            // Two voices a few cents apart, one each side, give the pad its width.
            const double f = midiHz (note);
            // The factors 0.9985 and 1.0015 are about 2.6 cents below and above the note.
            l += saw (2.0 * kPi * f * 0.9985 * t, 8);
            r += saw (2.0 * kPi * f * 1.0015 * t, 8);
        }
        const std::size_t i = at (start) + k;
        out.add (i, 0.075 * env * l, -0.7);
        out.add (i, 0.075 * env * r, 0.7);
    }
}

} // namespace

DemoLoop synthesiseDemoLoop()
{
    DemoLoop demo;
    // 10 s at 48 kHz gives 480000 frames per channel.
    const std::size_t frames = at (DemoLoop::kSeconds);
    demo.left.assign (frames, 0.0);
    demo.right.assign (frames, 0.0);
    Stereo out { demo.left, demo.right };
    Noise noise;

    // A minor, F, C, G, A minor: one chord a bar, five bars of 4/4 at 120 BPM.
    const std::array<std::array<int, 3>, 5> chords { { { 57, 60, 64 }, { 57, 60, 65 }, { 55, 60, 64 }, { 55, 59, 62 }, { 57, 60, 64 } } };
    const std::array<int, 5> roots { 33, 29, 36, 31, 33 };
    // Bass on eighths: root, root, octave, root, a fifth, root, octave, root.
    const std::array<int, 8> bassSteps { 0, 0, 12, 0, 7, 0, 12, 0 };

    const int bars = static_cast<int> (chords.size());
    for (int bar = 0; bar < bars; ++bar)
    {
        // Bar 3, for example, starts at 3 · 16 · 0.125 = 6 s.
        const double barStart = bar * kStepsPerBar * kStep;
        chord (out, barStart, kStepsPerBar * kStep, chords[static_cast<std::size_t> (bar)]);

        for (int s = 0; s < kStepsPerBar; ++s)
        {
            const double t = barStart + s * kStep;
            if (s == 0 || s == 8 || s == 10)
                kick (out, t);
            if (s == 4 || s == 12)
                snare (out, t, noise);
            if (s % 2 == 0)
                hat (out, t, noise, s == 14 ? 0.09 : 0.025, s % 4 == 2 ? 0.22 : 0.14);
            if (s % 2 == 0)
                bassNote (out, t, 2.0 * kStep * 0.9, roots[static_cast<std::size_t> (bar)] + 12 + bassSteps[static_cast<std::size_t> (s / 2)]);
        }
    }

    double peak = 0.0;
    for (std::size_t i = 0; i < frames; ++i)
        peak = std::max ({ peak, std::abs (demo.left[i]), std::abs (demo.right[i]) });
    // A silent buffer would leave peak at 0, so the gain falls back to 1.
    const double gain = peak > 0.0 ? DemoLoop::kPeak / peak : 1.0;
    for (std::size_t i = 0; i < frames; ++i)
    {
        demo.left[i] *= gain;
        demo.right[i] *= gain;
    }
    return demo;
}

} // namespace orlo::render
