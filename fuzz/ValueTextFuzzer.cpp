// Feeds arbitrary text to the value readers behind the host's text fields and the
// panel's typed entry. The first byte picks the parameter, the rest is the text.
//  - parseValue: an accepted text writes a valid stored value; a refused one leaves the
//    caller's value alone, bit for bit.
//  - Whatever was accepted must show as text that reads back, and after at most one
//    such round the text must be stable: what the panel displays, a user can type back in.
//  - parseInputGain on the same text: accepted means a finite value in 0..1, refused
//    means untouched, and it agrees with parseValue for the Input Gain parameters.

#include "model/Registry.h"
#include "model/ValueCurves.h"
#include "model/ValueText.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

using namespace orlo;

[[noreturn]] void fail (const char* what, const ParamDef& d, const std::string& text)
{
    std::fprintf (stderr, "\nValueTextFuzzer: %s (parameter %s, text of %zu bytes)\ntext: %s\n", what, d.id, text.size(),
                  text.c_str());
    std::abort();
}

bool sameBits (double a, double b) noexcept { return std::memcmp (&a, &b, sizeof (double)) == 0; }

// Not a value any reader can produce, so any write shows.
constexpr double kSentinel = -7777.25;

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;

    const ParamDef& d = registry()[static_cast<std::size_t> (data[0] % kNumParams)];
    const std::string text (reinterpret_cast<const char*> (data + 1), size - 1);

    double x = kSentinel;
    const bool accepted = parseValue (d, text, x);
    if (! accepted && ! sameBits (x, kSentinel))
        fail ("a refused text changed the value", d, text);
    if (accepted && ! isValidStored (d, x))
        fail ("an accepted text gave an invalid stored value", d, text);

    if (accepted)
    {
        // A value just under a format boundary may show rounded up ("100.0 Hz" for
        // 99.9999 Hz) and read back as the boundary itself, which shows in the other
        // form ("100 Hz"); from there on the text must be stable.
        const std::string shown = formatValue (d, x);
        double again = kSentinel;
        if (! parseValue (d, shown, again))
            fail (("the displayed text \"" + shown + "\" does not read back").c_str(), d, text);
        const std::string settled = formatValue (d, again);
        double third = kSentinel;
        if (! parseValue (d, settled, third))
            fail (("the displayed text \"" + settled + "\" does not read back").c_str(), d, text);
        if (formatValue (d, third) != settled)
            fail (("the displayed text \"" + settled + "\" reads back as \"" + formatValue (d, third) + "\"").c_str(), d, text);
    }

    double g = kSentinel;
    const bool gainAccepted = map::parseInputGain (text, g);
    if (! gainAccepted && ! sameBits (g, kSentinel))
        fail ("a refused Input Gain text changed the value", d, text);
    if (gainAccepted && ! (std::isfinite (g) && g >= 0.0 && g <= 1.0))
        fail ("an accepted Input Gain text gave a value outside 0..1", d, text);

    if (d.format == ValueFormat::InputGain && (accepted != gainAccepted || (accepted && ! sameBits (x, g))))
        fail ("parseValue and parseInputGain disagree on an Input Gain text", d, text);

    return 0;
}
