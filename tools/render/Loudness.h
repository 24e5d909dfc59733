#pragma once

#include "tools/render/TruePeak.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace orlo::render
{

// Why a figure has no value.
enum class Absence
{
    none,
    tooShort,  // shorter than the figure's window
    silent,    // every sample is zero
    belowGate  // the absolute gate at -70 LUFS leaves nothing
};

// A figure left unmeasured (no library state) has neither a value nor a reason.
struct LoudnessFigure
{
    double value = std::numeric_limits<double>::quiet_NaN();
    Absence why = Absence::none;

    bool has() const noexcept { return why == Absence::none && std::isfinite (value); }
};

// What ITU-R BS.1770-4 and EBU R128 say about one file.
struct LoudnessFigures
{
    LoudnessFigure integrated;   // LUFS
    LoudnessFigure range;        // LU
    LoudnessFigure maxMomentary; // LUFS, loudest 400 ms window
    LoudnessFigure maxShortTerm; // LUFS, loudest 3 s window
    LoudnessFigure truePeak;     // dBTP
};

// One constant gain that brings an output's integrated loudness to its input's, or why
// there is none.
struct LoudnessMatch
{
    bool asked = false;
    bool applied = false;
    double gainDb = 0.0;
    std::string reason; // when not applied: which file has no integrated loudness, and why

    double gain() const noexcept { return applied ? std::pow (10.0, gainDb / 20.0) : 1.0; }
};

LoudnessMatch matchLoudness (const LoudnessFigures& in, const LoudnessFigures& out);

// Loudness and true peak of a stream of frames: the loudness by libebur128, the true peak
// by TruePeakMeter (libebur128's own costs several times its loudness measurement). A mono
// stream is measured as one channel, which the standard weighs as one of a stereo pair.
class LoudnessMeter
{
public:
    static constexpr double kShortTermSeconds = 3.0;

    LoudnessMeter();
    ~LoudnessMeter();
    LoudnessMeter (LoudnessMeter&&) noexcept;
    LoudnessMeter& operator= (LoudnessMeter&&) noexcept;

    void prepare (double sampleRate, int channels);

    // ch2 is ignored for a mono stream.
    void add (double ch1, double ch2) noexcept
    {
        if (pending.empty())
            return;
        pending[filled++] = finite (ch1);
        if (channels > 1)
            pending[filled++] = finite (ch2);
        if (filled == pending.size())
            flush();
    }

    // n frames as pairs of samples, the second ignored for a mono stream.
    void addPairs (const double* pairs, std::size_t n) noexcept;

    // After the last frame.
    void finish();

    LoudnessFigures figures() const;

    // Short-term loudness in LUFS every kHopSeconds, from the first complete 3 s window
    // on (the first value ends at kShortTermSeconds); minus infinity for silence.
    const std::vector<float>& shortTerm() const noexcept { return shortTermTrace; }
    static constexpr double kHopSeconds = 0.1;

private:
    struct Library;

    // The momentary and short-term windows are whole numbers of hops.
    static constexpr int kMomentaryHops = 4;
    static constexpr int kShortTermHops = 30;
    static constexpr unsigned long kHopMilliseconds = 100;
    static constexpr double kOffsetLu = -0.691; // BS.1770's loudness of a mean square of 1

    // Non-finite samples count as silence, as they do everywhere in the report.
    static double finite (double x) noexcept { return std::isfinite (x) ? x : 0.0; }
    void flush() noexcept;
    double meanOfLastHops (int count) const noexcept;

    std::unique_ptr<Library> library;
    TruePeakMeter truePeakMeter;
    int channels = 2;
    std::vector<double> pending; // one hop of interleaved frames
    std::size_t filled = 0;
    std::int64_t hop = 0, frames = 0, hops = 0;
    // The mean square (K-weighted, channels summed) of each of the last hops, newest at
    // hops % kShortTermHops: the windows are means of these, not sums over their samples.
    std::array<double, kShortTermHops> hopEnergy {};
    double loudestMomentary = -std::numeric_limits<double>::infinity();
    double loudestShortTerm = -std::numeric_limits<double>::infinity();
    std::vector<float> shortTermTrace;
};

} // namespace orlo::render
