#include "tools/render/Loudness.h"

#include <ebur128.h>

#include <algorithm>

namespace orlo::render
{

struct LoudnessMeter::Library
{
    ebur128_state* state = nullptr;

    ~Library() { ebur128_destroy (&state); }
};

namespace
{

constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

LoudnessFigure present (double value) { return { value, Absence::none }; }
LoudnessFigure absent (Absence why) { return { kNoValue, why }; }

// A loudness the library gives as minus infinity has no value: the window held silence.
LoudnessFigure loudnessOrSilent (double lufs) { return std::isfinite (lufs) ? present (lufs) : absent (Absence::silent); }

std::string withoutIntegrated (const char* which, Absence why)
{
    const std::string file = std::string ("the ") + which;
    switch (why)
    {
        case Absence::tooShort: return file + " is shorter than 400 ms";
        case Absence::silent: return file + " is silent";
        case Absence::belowGate: return file + " stays below the -70 LUFS gate";
        case Absence::none: break;
    }
    return {};
}

} // namespace

LoudnessMatch matchLoudness (const LoudnessFigures& in, const LoudnessFigures& out)
{
    LoudnessMatch m;
    m.asked = true;
    if (! in.integrated.has())
        m.reason = withoutIntegrated ("input", in.integrated.why);
    else if (! out.integrated.has())
        m.reason = withoutIntegrated ("output", out.integrated.why);
    else
    {
        m.applied = true;
        m.gainDb = in.integrated.value - out.integrated.value;
    }
    return m;
}

LoudnessMeter::LoudnessMeter() = default;
LoudnessMeter::~LoudnessMeter() = default;
LoudnessMeter::LoudnessMeter (LoudnessMeter&&) noexcept = default;
LoudnessMeter& LoudnessMeter::operator= (LoudnessMeter&&) noexcept = default;

void LoudnessMeter::prepare (double rate, int numChannels)
{
    *this = {};
    channels = numChannels > 1 ? 2 : 1;
    truePeakMeter.prepare (rate, channels);

    const auto wholeRate = static_cast<unsigned long> (std::lround (rate));
    library = std::make_unique<Library>();
    library->state = ebur128_init (static_cast<unsigned int> (channels), wholeRate, EBUR128_MODE_I | EBUR128_MODE_LRA);
    if (library->state == nullptr)
        return; // no memory: every figure reads as absent

    // BS.1770 weighs each front channel by 1: a mono file is one such channel, not a pair.
    if (channels == 1)
        ebur128_set_channel (library->state, 0, EBUR128_CENTER);

    // As many frames as the library puts in the 100 ms window it is asked for.
    hop = static_cast<std::int64_t> (wholeRate * kHopMilliseconds / 1000);
    pending.assign (static_cast<std::size_t> (hop * channels), 0.0);
}

void LoudnessMeter::addPairs (const double* pairs, std::size_t n) noexcept
{
    if (pending.empty())
        return;
    const auto perFrame = static_cast<std::size_t> (channels);
    while (n > 0)
    {
        const std::size_t take = std::min (n, (pending.size() - filled) / perFrame);
        double* to = pending.data() + filled;
        if (perFrame > 1)
            for (std::size_t i = 0; i < 2 * take; ++i)
                to[i] = finite (pairs[i]);
        else
            for (std::size_t i = 0; i < take; ++i)
                to[i] = finite (pairs[2 * i]);
        pairs += 2 * take;
        n -= take;
        filled += take * perFrame;
        if (filled == pending.size())
            flush();
    }
}

double LoudnessMeter::meanOfLastHops (int count) const noexcept
{
    double sum = 0.0;
    for (int i = 0; i < count; ++i)
        sum += hopEnergy[static_cast<std::size_t> ((hops - i) % kShortTermHops)];
    return sum / count;
}

void LoudnessMeter::flush() noexcept
{
    const auto n = filled / static_cast<std::size_t> (channels);
    if (n == 0)
        return;
    ebur128_add_frames_double (library->state, pending.data(), n);
    truePeakMeter.add (pending.data(), static_cast<int> (n));
    frames += static_cast<std::int64_t> (n);
    filled = 0;
    if (static_cast<std::int64_t> (n) < hop)
        return; // the last, partial hop: its windows are off the 100 ms grid

    // Summing 3 s of samples every 100 ms would cost more than all the rest: the
    // momentary and short-term windows are read as means of the last 4 and 30 hops.
    double lufs = 0.0;
    if (ebur128_loudness_window (library->state, kHopMilliseconds, &lufs) != EBUR128_SUCCESS)
        return;
    ++hops;
    hopEnergy[static_cast<std::size_t> (hops % kShortTermHops)] = std::isfinite (lufs) ? std::pow (10.0, (lufs - kOffsetLu) / 10.0) : 0.0;

    auto loudness = [] (double energy) { return energy > 0.0 ? kOffsetLu + 10.0 * std::log10 (energy) : -std::numeric_limits<double>::infinity(); };
    if (hops >= kMomentaryHops)
        loudestMomentary = std::max (loudestMomentary, loudness (meanOfLastHops (kMomentaryHops)));
    if (hops >= kShortTermHops)
    {
        const double shortTerm = loudness (meanOfLastHops (kShortTermHops));
        loudestShortTerm = std::max (loudestShortTerm, shortTerm);
        shortTermTrace.push_back (static_cast<float> (shortTerm));
    }
}

void LoudnessMeter::finish()
{
    if (library != nullptr && library->state != nullptr)
    {
        flush();
        truePeakMeter.finish();
    }
}

LoudnessFigures LoudnessMeter::figures() const
{
    LoudnessFigures f;
    if (library == nullptr || library->state == nullptr)
        return f;

    ebur128_state* st = library->state;
    const bool silent = ! (truePeakMeter.peak() > 0.0);
    const Absence quiet = silent ? Absence::silent : Absence::belowGate;

    f.truePeak = silent ? absent (Absence::silent) : present (20.0 * std::log10 (truePeakMeter.peak()));

    if (frames < kMomentaryHops * hop)
    {
        f.integrated = f.maxMomentary = absent (Absence::tooShort);
    }
    else
    {
        double lufs = 0.0;
        const bool gated = ebur128_loudness_global (st, &lufs) == EBUR128_SUCCESS && std::isfinite (lufs);
        f.integrated = gated ? present (lufs) : absent (quiet);
        f.maxMomentary = loudnessOrSilent (loudestMomentary);
    }

    if (frames < kShortTermHops * hop)
    {
        f.range = f.maxShortTerm = absent (Absence::tooShort);
    }
    else
    {
        // The range is read from the short-term windows that pass the same gate as the
        // integrated loudness; where that gate passes nothing, neither has a value.
        double lu = 0.0;
        f.range = f.integrated.has() && ebur128_loudness_range (st, &lu) == EBUR128_SUCCESS && std::isfinite (lu)
                      ? present (lu)
                      : absent (f.integrated.has() ? quiet : f.integrated.why);
        f.maxShortTerm = loudnessOrSilent (loudestShortTerm);
    }
    return f;
}

} // namespace orlo::render
