#pragma once

#include <algorithm>
#include "dsp/FastMath.h"

#include <array>
#include <cmath>
#include <limits>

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

    inline constexpr double kMaxReductionDb = 36.0;

    // D.C. Threshold trim t (-1..+1) bends the curve: clockwise gentler and lower, anticlockwise harder and higher.
    inline Shape shapeFor (double dcThreshold) noexcept
    {
        if (dcThreshold == 0.0 || ! std::isfinite (dcThreshold))
            return kStandardShape;

        const double t = std::clamp (dcThreshold, -1.0, 1.0);
        Shape s {};
        if (t > 0.0)
        {
            s.slope = 0.9 - 0.15 * t;
            s.curveSlope = 0.4 + 0.016666666666666663 * t;
        }
        else
        {
            s.slope = 0.9 - 0.05 * t;
            s.curveSlope = 0.4 + 0.2 * t;
        }
        s.curve = 12.0 * s.curveSlope;
        s.thresholdOffsetDb = 4.0 * t;
        return s;
    }

    // A clockwise D.C. Threshold widens the knee by up to 12 dB, an anticlockwise one narrows it.
    inline double kneeWidthDb (double dcThreshold, double kneeDb) noexcept
    {
        const double t = std::isfinite (dcThreshold) ? std::clamp (dcThreshold, -1.0, 1.0) : 0.0;
        const double k = std::isfinite (kneeDb) ? kneeDb : 0.0;
        return std::clamp (12.0 * t + k, 0.0, 36.0);
    }

    // dBFS: +6 at amount 0 down to -48 at amount 10.
    inline double thresholdDb (double amount, const Shape& shape) noexcept
    {
        return 6.0 - 5.4 * amount - shape.thresholdOffsetDb;
    }

    // The curve fades in between amount 0 and 0.5; exactly 0 at or below 0.
    inline double gate (double amount) noexcept
    {
        if (! (amount > 0.0))
            return 0.0;
        const double u = std::min (2.0 * amount, 1.0);
        return u * u * (3.0 - 2.0 * u);
    }

    // Gain reduction in dB and its slope against the input level, at one level.
    struct CurvePoint
    {
        double reductionDb;
        double slope;
    };

    // One channel's curve with its per-sample settings resolved once.
    class StaticCurve
    {
    public:
        // A closed curve: no reduction at any level.
        StaticCurve() noexcept : StaticCurve (0.0, 0.0, kStandardShape) {}

        StaticCurve (double amount, double kneeWidth, const Shape& s) noexcept
            : shape (s),
              gateValue (gate (amount)),
              threshold (thresholdDb (amount, s)),
              knee (kneeWidth),
              halfKnee (0.5 * kneeWidth),
              inverseKnee (kneeWidth > 0.0 ? 1.0 / kneeWidth : 0.0)
        {
        }

        // The curve whose resolved settings these are, as a lane holds them.
        static StaticCurve fromResolved (const Shape& s, double gateFactor, double thresholdLevel, double kneeWidth) noexcept
        {
            StaticCurve c (0.0, kneeWidth, s);
            c.gateValue = gateFactor;
            c.threshold = thresholdLevel;
            return c;
        }

        bool isOpen() const noexcept { return gateValue > 0.0; }

        // The resolved settings, for the lane kernel that evaluates many curves at once.
        const Shape& shapeUsed() const noexcept { return shape; }
        double gateFactor() const noexcept { return gateValue; }
        double thresholdLevelDb() const noexcept { return threshold; }
        double kneeWidth() const noexcept { return knee; }
        double halfKneeWidth() const noexcept { return halfKnee; }
        double inverseKneeWidth() const noexcept { return inverseKnee; }

        // An upper bound of |d²GR/dx²| wherever the reduction is below its limit; infinite for a
        // hard knee, whose slope jumps.
        double curvatureBound() const noexcept
        {
            if (knee <= 0.0)
                return std::numeric_limits<double>::infinity();
            return gateValue * (shape.curveSlope / 12.0 + shape.slope / knee);
        }

        // Whether a level reaches the curve at all: below this the reduction is exactly zero.
        bool reducesAt (double levelDb) const noexcept
        {
            const double d = levelDb - threshold;
            return gateValue > 0.0 && (knee <= 0.0 ? d > 0.0 : d > -halfKnee);
        }

        double reduction (double levelDb) const noexcept { return evaluate (levelDb).reductionDb; }

        CurvePoint evaluate (double levelDb) const noexcept
        {
            if (gateValue <= 0.0)
                return { 0.0, 0.0 };

            const double d = levelDb - threshold;
            double k = 0.0;
            double kSlope = 0.0;
            if (knee <= 0.0)
            {
                if (d > 0.0)
                {
                    k = d;
                    kSlope = 1.0;
                }
            }
            else if (d >= halfKnee)
            {
                k = d;
                kSlope = 1.0;
            }
            else if (d > -halfKnee)
            {
                // Multiplying by the inverse keeps divisions off the inversion's critical path.
                kSlope = (d + halfKnee) * inverseKnee;
                k = 0.5 * (d + halfKnee) * kSlope;
            }

            if (kSlope == 0.0)
                return { 0.0, 0.0 };

            // Just above the threshold exp - 1 loses relative accuracy, but the reduction is
            // used in absolute terms, where its error stays below 1e-15 dB.
            const double em1 = fastmath::expMinusOne (k * (-1.0 / 12.0));
            const double gr = gateValue * (shape.slope * k + shape.curve * em1);
            if (gr >= kMaxReductionDb)
                return { kMaxReductionDb, 0.0 };
            return { gr, gateValue * (shape.slope - shape.curveSlope * (1.0 + em1)) * kSlope };
        }

    private:
        Shape shape;
        double gateValue;
        double threshold;
        double knee;
        double halfKnee;
        double inverseKnee;
    };

    // Static gain reduction in dB of a detector level in dB; kneeWidth is already widened by the trim.
    inline double staticGainReduction (double levelDb, double amount, double kneeWidth, const Shape& shape) noexcept
    {
        return StaticCurve (amount, kneeWidth, shape).reduction (levelDb);
    }

    // The input level in dB whose compressed output level is outputDb; kneeDb is the knee width.
    double invertStaticCurve (double outputDb, double amount, double kneeDb, const Shape& shape) noexcept;

    // One channel's last inversion, from which the next one predicts its answer.
    struct InversionMemory
    {
        double outputDb = 0.0;
        double inputDb = 0.0;
        double slope = 0.0;
        // The curve's second derivative there, for the lane search's second-order prediction;
        // the scalar search predicts along the tangent only and leaves it alone.
        double bend = 0.0;
    };

    // The same root, searched from the tangent at the previous sample's answer, which is
    // usually within a Newton step of this one's. Updates the memory.
    double invertStaticCurveFrom (double outputDb, InversionMemory& memory, const StaticCurve& c) noexcept;
} // namespace curve

} // namespace orlo
