#pragma once

#include <vector>

namespace orlo::render
{

// The highest level a signal reaches between its samples, as ITU-R BS.1770-4 (Annex 2)
// measures it: every channel interpolated by four (by two from 96 kHz, not at all from
// 192 kHz) through a windowed-sinc polyphase filter. Stretches whose samples are too low
// for the filter to make anything above the highest level found so far are skipped: its
// gain bounds what it can make of them, so the figure is the same as without skipping.
class TruePeakMeter
{
public:
    static constexpr int kTaps = 13; // per phase: six input samples either side of the point

    void prepare (double sampleRate, int channels);

    // Interleaved frames.
    void add (const double* frames, int n);

    // The points around the last samples, as if silence followed: the filter's centre lags the
    // newest sample by half its taps, so without this a file that ends on its loudest sample
    // would read below its sample peak. Once; frames added after it are not measured.
    void finish();

    // Linear; 0 for silence.
    double peak() const noexcept { return highest; }

    int oversampling() const noexcept { return factor; }

private:
    static constexpr int kStretch = 16; // interpolated points per step; at least kTaps - 1
    static_assert (kStretch >= kTaps - 1);

    static double loudestOf (const double* x, int n) noexcept;
    void interpolate (const double* oldest, int length);

    int factor = 4;
    int numChannels = 2;
    std::vector<std::vector<double>> phases; // [phase][tap]: tap k weighs the sample k steps back
    double bound = 1.0;                      // the largest sum of a phase's magnitudes
    std::vector<std::vector<double>> lines;  // per channel: the last kTaps - 1 samples, then the new ones
    std::vector<double> loudest;             // of the carried samples, then of each stretch's new ones
    double highest = 0.0;
    bool finished = false;
};

} // namespace orlo::render
