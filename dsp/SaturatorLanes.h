#pragma once

#include <cstdint>
#include <vector>

namespace orlo
{

// The pure curves of the transformer and tube stages for the four oversampled phases of one host
// sample, both channels at once: eight values in vector registers. The stages keep their filters,
// ramps and level followers serial around these and fill the rows phase by phase, channel 1 in
// slots 0..3 and channel 2 in slots 4..7. The rows are left uninitialised: they are filled for
// every block.
struct SaturatorLanes
{
    static constexpr int kCount = 8;
    using Row = double[kCount];

    // Transformer: the added signal from the sanitised input s, its low-passed bass b, the drive k
    // of each slot and the gains that follow from it: h = 1 + 0.14 k, 1 / k (0 where k is 0),
    // m = 1 + k / 6, 1 / m and the full-band weight k / 12. Exactly 0 where k is 0.
    struct Transformer
    {
        alignas (64) Row s;
        alignas (64) Row b;
        alignas (64) Row k;
        alignas (64) Row h;
        alignas (64) Row invK;
        alignas (64) Row m;
        alignas (64) Row invM;
        alignas (64) Row fullBandWeight;
        alignas (64) Row added;
    };

    // Tube: the added signal a from the sanitised input t at a drive, bias and curve that hold
    // for all eight slots; drive must not be 0 (the stage adds nothing then).
    struct Tube
    {
        alignas (64) Row t;
        alignas (64) Row added;
        double drive = 0.0;
        double bias = 0.0;
        double biasTanh = 0.0;
        double biasSlope = 1.0;
    };

    static void transformerAdded (Transformer& rows) noexcept;
    static void tubeAdded (Tube& rows) noexcept;

    // For tests: the instruction sets compiled in that this machine runs, and switching every
    // later call to one of them, or with 0 back to the best; not while audio runs.
    static std::vector<std::int64_t> availableTargets();
    static void useTarget (std::int64_t target);
};

} // namespace orlo
