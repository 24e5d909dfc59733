#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace orlo
{

struct CompressorLanes;
namespace curve
{
    class StaticCurve;
}

// The static curve written out ahead, for curves that hold still: the gain reduction for the
// detector's magnitude, as a polynomial of the magnitude over each 1/64 of an octave. On a
// Classic lane the detector hears the output, so the reduction is the one the inverse search
// would find; on a Modern lane it hears the input, and the reduction is the curve's at that
// level. A lane then reads its reduction from its magnitude's bits, with neither a logarithm nor
// a search (nor, on Modern lanes, the curve's exponential) in its way.
//
// The reduction has corners where the curve does: at the knee's two edges (one for a hard knee)
// and where it reaches its 36 dB limit. Magnitudes at those corners are breaks: a segment holding
// one is cut there into two pieces, each with its own polynomial, so every polynomial fits a
// smooth stretch. Each piece is fitted at Chebyshev nodes to the reduction worked out to the last
// bit, and kept only if it matches that at points between the nodes to within kTolerance dB,
// tighter than the search's own answers are certified; the others read as unknown (NaN), and
// lanes that meet one work their reduction out as before.
//
// Tables are built a few pieces at a time (grow), so that settling a knob costs no audible
// stall, and a lane whose table is not there yet works its reduction out. The four lanes share a
// table wherever their curves and modes are the same.
class ReductionTable
{
public:
    static constexpr int kLanes = 4;
    static constexpr int kSegmentBits = 6; // 64 segments an octave, 0.094 dB each
    static constexpr int kCoefficients = 8;
    static constexpr int kBreaks = 3;
    // Magnitudes from the segment holding the curve's lower edge up to 2^kTopOctave (+24 dBFS)
    // are tabulated; above, the reduction is 36 dB where the curve has reached its limit there,
    // and unknown otherwise.
    static constexpr int kTopOctave = 4;
    // The polynomials' variable: the magnitude's mantissa with the segment's bits cleared, less
    // the middle of the range that leaves, so |u| <= 1/128.
    static constexpr double kCentre = 1.0 + 1.0 / (2 << kSegmentBits);
    static constexpr double kTolerance = 2.5e-13;

    struct alignas (64) Row
    {
        std::array<double, kCoefficients> c; // of u^0 ... u^7
    };

    // What the lane kernel reads. For a lane with magnitude m > 0: segment s = the top bits of m
    // (exponent and kSegmentBits of mantissa), row j = s - first + (breaks below m), clamped to
    // [0, limit], and the reduction is rows[offset + j] at u. A lane without a table reads the
    // unknown row.
    struct View
    {
        const Row* rows = nullptr;
        alignas (32) std::array<std::int64_t, kLanes> first {};
        alignas (32) std::array<std::int64_t, kLanes> limit {};
        alignas (32) std::array<std::int64_t, kLanes> offset {};
        alignas (32) std::array<std::array<double, kLanes>, kBreaks> breaks {};
    };

    ReductionTable();

    // Forgets every table.
    void clear() noexcept;

    // Moves the tables towards the curves of the lanes' open channels, fitting at most
    // `budget` pieces (each some microseconds); a curve met for the first time takes a table no
    // lane still needs.
    void grow (const CompressorLanes& lanes, int budget) noexcept;

    // The tables for the curves the lanes hold now.
    View view (const CompressorLanes& lanes) const noexcept;

    // For tests: whether lane i has all the table it needs (a closed lane needs none), and its
    // reduction at a magnitude as the kernel computes it (NaN where unknown).
    bool complete (const CompressorLanes& lanes, int lane) const noexcept;
    static double reductionAt (const View& v, int lane, double magnitude) noexcept;

private:
    // The curve settings a table is for, as the lanes hold them.
    struct Key
    {
        double gate = 0.0, threshold = 0.0, knee = 0.0, slope = 0.0, curve = 0.0, curveSlope = 0.0;
        bool inverted = false; // Classic: the detector hears the output
        bool operator== (const Key& o) const noexcept
        {
            return gate == o.gate && threshold == o.threshold && knee == o.knee && slope == o.slope && curve == o.curve
                   && curveSlope == o.curveSlope && inverted == o.inverted;
        }
    };

    struct Slot
    {
        bool used = false;
        bool usable = false; // the curve's range fits the table
        Key key;
        std::int64_t firstSegment = 0; // the segment holding the lower edge
        std::int64_t limit = 0;        // the row above the top
        std::array<double, kBreaks> breaks {};
        double limitMagnitude = 0.0; // where the reduction reaches its limit, infinite above the top
        // The next row to build, and the segment and piece it belongs to.
        int next = 0;
        std::int64_t segment = 0;
        int piece = 0;
    };

    static Key keyOf (const CompressorLanes& lanes, int lane) noexcept;
    static curve::StaticCurve curveOf (const Key& k) noexcept;
    static bool wanted (const CompressorLanes& lanes, int lane) noexcept;
    int slotFor (const Key& k) const noexcept;
    void restart (int slot, const Key& k) noexcept;
    // Builds the slot's next row; whether that took fitting.
    bool buildNext (int slot) noexcept;
    Row* rowsOf (int slot) noexcept;

    // Enough for the lowest edge a curve can have, -70 dBFS, up to the top.
    static constexpr int kMaxRows = 1040;
    // Row 0 is the unknown row; then kMaxRows for each slot.
    std::vector<Row> storage;
    std::array<Slot, kLanes> slots {};
};

} // namespace orlo
