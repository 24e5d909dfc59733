/*
 * Minimal stages whose fixed arithmetic makes each one's effect recognisable in the output: the
 * core halves and quarters the channels, the transformer offsets them, the tube triples them, and
 * the spatializer passes them through. Their prepare and parameter calls do nothing. Work and mode
 * readings come from public fields that a test can set directly.
 */
#pragma once

// Stand-ins with simple, distinct transfer functions, so that routing shows in the output.

#include "dsp/DynamicsCore.h"
#include "dsp/EngineTypes.h"

#include <array>

namespace orlo::test
{

struct FakeCore
{
    // Scales the channels differently; remembers the key it was given.
    StereoFrame run (StereoFrame in, const StereoFrame* key) noexcept
    {
        // Set again on every call, so it tells only whether the most recent run received a key.
        sawKey = key != nullptr;
        if (key != nullptr)
            lastKey = *key;
        return { 0.5 * in.ch1, 0.25 * in.ch2 };
    }

    void prepare (double) noexcept {}
    void snapParams (const CoreParams&) noexcept {}
    void setParams (const CoreParams&) noexcept {}

    const CoreCommon& classicCore() const noexcept { return classic; }
    const CoreCommon& modernCore() const noexcept { return modern; }
    double modeMix() const noexcept { return mix; }

    CoreCommon classic;
    CoreCommon modern;
    double mix = 0.0;
    bool sawKey = false;
    StereoFrame lastKey;
};

struct FakeTransformer
{
    StereoFrame process (StereoFrame in) noexcept { return { in.ch1 + 0.1, in.ch2 - 0.2 }; }
    void prepare (double) noexcept {}
    void snapDrive (double) noexcept {}
    void setDrive (double) noexcept {}
    // Reports whatever the test stored in workLevel for channel 0 or 1.
    double work (int ch) const noexcept { return workLevel[static_cast<std::size_t> (ch)]; }

    std::array<double, 2> workLevel {};
};

struct FakeTube
{
    StereoFrame process (StereoFrame in) noexcept { return { 3.0 * in.ch1, 3.0 * in.ch2 }; }
    void prepare (double) noexcept {}
    void snapParams (const SaturatorParams&) noexcept {}
    void setParams (const SaturatorParams&) noexcept {}
    double work (int ch) const noexcept { return workLevel[static_cast<std::size_t> (ch)]; }

    std::array<double, 2> workLevel {};
};

struct FakeSpatial
{
    StereoFrame process (StereoFrame in) noexcept { return in; }
    void prepare (double) noexcept {}
    void snapParams (const SpatialParams&) noexcept {}
    void setParams (const SpatialParams&) noexcept {}
};

} // namespace orlo::test
