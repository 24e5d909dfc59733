#pragma once

#include <array>

namespace orlo
{

struct TimeConstant
{
    double attack;   // seconds
    double release;  // seconds
    bool programmeDependent;
};

// Indexed by the Time Constant lever position minus one.
inline constexpr std::array<TimeConstant, 6> kTimeConstants { {
    { 0.0002, 0.3, false },
    { 0.0002, 0.8, false },
    { 0.0004, 2.0, false },
    { 0.0004, 5.0, false },
    { 0.0004, 2.0, true },
    { 0.0002, 0.3, true },
} };

namespace curve
{
    // The static curve after D.C. Threshold reshaping.
    struct Shape
    {
        double slope;
        double curve;      // dB
        double curveSlope; // curve / 12
        double thresholdOffsetDb;
    };

    inline constexpr Shape kStandardShape { 0.9, 4.8, 0.4, 0.0 };

    // The input level in dB whose compressed output level is outputDb.
    double invertStaticCurve (double outputDb, double amount, double kneeDb, const Shape& shape) noexcept;
} // namespace curve

} // namespace orlo
