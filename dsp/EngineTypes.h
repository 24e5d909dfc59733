#pragma once

#include <cmath>

namespace orlo
{

// Left and right at the engine's edge; mid and side inside a compressor in mid/side mode.
struct StereoFrame
{
    double ch1 = 0.0;
    double ch2 = 0.0;
};

// One sidechain sample. With a mono key, key2 is 0 and must be ignored.
struct KeyInput
{
    double key1 = 0.0;
    double key2 = 0.0;
    bool present = false;
    bool mono = false;
};

struct CoreParams
{
    double amountL = 0.0;
    double amountR = 0.0;
    int timeConstantL = 1;
    int timeConstantR = 1;
    double kneeDb = 12.0;
    double stereoLink = 1.0;
    double lowCutHz = 0.0;
    double tiltDb = 0.0;
    bool modern = false;
    double calibration = 0.5;
    double dcThresholdL = 0.0;
    double dcThresholdR = 0.0;
    double balanceL = 0.0;
    double balanceR = 0.0;
};

struct SaturatorParams
{
    double transformerDrive = 0.0;
    double tubeDrive = 0.0;
    double tubeBias = 0.0;
    double residualShelfDb = 0.0;
};

struct SpatialParams
{
    double airMidDb = 0.0;
    double airSideDb = 0.0;
    double sideGain = 1.0;
    double monoBassHz = 0.0;
};

struct GraphSettings
{
    double inputGainL = 1.0;
    double inputGainR = 1.0;
    double outputGainL = 1.0;
    double outputGainR = 1.0;
    bool midSide = false;
    double compWet = 1.0;
    bool compressorOn = false;
    double satWet = 1.0;
    bool saturatorOn = false;
    bool spatializerOn = false;
    bool externalKey = false;
    double headroomGain = 1.0;
    CoreParams core;
    SaturatorParams saturator;
    SpatialParams spatial;
};

// A linear glide over a whole number of samples that lands exactly on its target.
class LinearRamp
{
public:
    void snap (double v) noexcept
    {
        current_ = v;
        target_ = v;
        step_ = 0.0;
        remaining_ = 0;
    }

    // A NaN target never compares equal, so it always restarts the glide.
    void glide (double v, int samples) noexcept
    {
        if (v == target_)
            return;

        if (samples < 1)
        {
            snap (v);
            return;
        }

        target_ = v;
        remaining_ = samples;
        step_ = (v - current_) / samples;
    }

    double next() noexcept
    {
        if (remaining_ > 0)
        {
            --remaining_;
            if (remaining_ == 0)
                current_ = target_;
            else
                current_ += step_;
        }
        return current_;
    }

    double current() const noexcept { return current_; }
    double target() const noexcept { return target_; }
    int remaining() const noexcept { return remaining_; }
    bool isGliding() const noexcept { return remaining_ > 0; }
    // Stands exactly as other: the same steps give the same values.
    bool standsAs (const LinearRamp& other) const noexcept
    {
        return current_ == other.current_ && target_ == other.target_ && step_ == other.step_ && remaining_ == other.remaining_;
    }

private:
    double current_ = 0.0;
    double target_ = 0.0;
    double step_ = 0.0;
    int remaining_ = 0;
};

// Exact at both ends, so a settled path costs no rounding.
inline double blendExact (double a, double b, double g) noexcept
{
    if (g <= 0.0)
        return a;
    if (g >= 1.0)
        return b;
    return (1.0 - g) * a + g * b;
}

inline StereoFrame blendExact (StereoFrame a, StereoFrame b, double g) noexcept
{
    if (g <= 0.0)
        return a;
    if (g >= 1.0)
        return b;
    return { (1.0 - g) * a.ch1 + g * b.ch1, (1.0 - g) * a.ch2 + g * b.ch2 };
}

inline double sanitiseSample (double x) noexcept
{
    if (! std::isfinite (x))
        return 0.0;
    if (x > 1.0e6)
        return 1.0e6;
    if (x < -1.0e6)
        return -1.0e6;
    return x;
}

// Linear gain of a gain reduction in dB; no reduction below zero.
inline double gainFromReductionDb (double grDb) noexcept
{
    return grDb > 0.0 ? std::pow (10.0, -grDb / 20.0) : 1.0;
}

// Every ramp length is a whole number of samples of the rate that steps it.
inline int rampSamples (double seconds, double rate) noexcept
{
    return static_cast<int> (std::lround (seconds * rate));
}

} // namespace orlo
