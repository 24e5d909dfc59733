/*
 * Turns stored values into the text a host or the interface shows, and parses typed text back into
 * stored values, choosing the conversion by each definition's ValueFormat. Text is folded first:
 * the Unicode minus becomes a hyphen, ASCII letters become lower-case and, in parseValue, a comma
 * becomes a point. Units are then stripped and the number is read by a strict decimal reader.
 * Results go through the ValueCurves inverses and clamping, so a successful parse yields a value
 * within its kind's range.
 */
#include "model/ValueText.h"
#include "model/ValueCurves.h"

#include <cmath>
#include <iomanip>
#include <limits>
#include <locale>
#include <sstream>

namespace orlo
{

namespace
{

constexpr double kMaxSideGain = 1.9952623149688795; // 10^0.3, the Width knob's top

// Printed through a classic-locale stream: a host that switched the process
// locale to a comma-decimal language must still see "3.0 dB", not "3,0 dB".
std::string fixed (double v, int decimals, bool showSign = false)
{
    std::ostringstream os;
    os.imbue (std::locale::classic());
    os << std::fixed << std::setprecision (decimals);
    if (showSign)
        os << std::showpos;
    else if (v == 0.0)
        v = 0.0; // a stored -0 would otherwise print as "-0.0"
    os << v;
    return os.str();
}

// Shared by the dB readouts that are centred on zero: anything that rounds to
// zero reads as a plain "0.0 dB" instead of "+0.0 dB" or "-0.0 dB".
std::string signedDbText (double v)
{
    // Rounded to one decimal before the zero test, so -0.04 reads 0.0 dB and 0.06 reads +0.1 dB.
    const double r = std::round (10.0 * v) / 10.0;
    if (std::abs (r) < 0.05)
        return "0.0 dB";
    return fixed (r, 1, true) + " dB";
}

// Shows the centre word inside the dead zone, otherwise a signed percent of the -1..1 trim, so
// stored 0.75 reads +50%.
std::string trimText (double x, const char* centre)
{
    const double t = map::trimFromNorm (x);
    if (t == 0.0)
        return centre;
    return fixed (100.0 * t, 0, true) + "%";
}

bool isAsciiDigit (char c) noexcept { return c >= '0' && c <= '9'; }

char asciiLower (char c) noexcept
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char> (c - 'A' + 'a') : c;
}

bool endsWith (const std::string& s, const char* suffix)
{
    const std::string suf (suffix);
    return s.size() >= suf.size() && s.compare (s.size() - suf.size(), suf.size(), suf) == 0;
}

// Every true minus sign (U+2212) becomes an ASCII hyphen, ASCII letters are
// lower-cased; bytes of other multi-byte characters pass through untouched.
std::string foldMinusAndCase (const std::string& text, bool commaToPoint)
{
    std::string s;
    s.reserve (text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        // Only the full three-byte sequence is replaced; a truncated one at the end is copied byte
        // by byte.
        if (c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x88' && text[i + 2] == '\x92')
        {
            s += '-';
            i += 2;
        }
        else if (commaToPoint && c == ',')
            s += '.';
        else
            s += asciiLower (c);
    }
    return s;
}

// Uses separate leading and trailing character sets; an all-blank string gives an empty one.
std::string trim (const std::string& s, const char* leading, const char* trailing)
{
    const auto first = s.find_first_not_of (leading);
    if (first == std::string::npos)
        return {};
    const auto last = s.find_last_not_of (trailing);
    if (last == std::string::npos || last < first)
        return {};
    return s.substr (first, last - first + 1);
}

// Strips one exact trailing unit, which the caller has already lower-cased, and the spaces before
// it, so "3.5 db" gives "3.5".
std::string stripUnit (const std::string& s, const char* unit)
{
    if (! endsWith (s, unit))
        return s;
    std::string r = s.substr (0, s.size() - std::string (unit).size());
    while (! r.empty() && r.back() == ' ')
        r.pop_back();
    return r;
}

// Plain decimal numbers only: sign, digits, optional fraction. No exponent, so
// a stray "e" in a typed value is an error rather than a surprise power of ten.
bool number (const std::string& s, double& v)
{
    const std::size_t n = s.size();
    // Empty input, or input longer than 32 characters, is refused outright.
    if (n < 1 || n > 32)
        return false;

    std::size_t i = 0;
    bool negative = false;
    if (s[i] == '+' || s[i] == '-')
    {
        negative = s[i] == '-';
        ++i;
    }

    int digits = 0;
    double integerPart = 0.0;
    while (i < n && isAsciiDigit (s[i]))
    {
        integerPart = integerPart * 10.0 + (s[i] - '0');
        ++digits;
        ++i;
    }

    double fraction = 0.0;
    double scale = 1.0;
    if (i < n && s[i] == '.')
    {
        ++i;
        while (i < n && isAsciiDigit (s[i]))
        {
            fraction = fraction * 10.0 + (s[i] - '0');
            scale *= 10.0;
            ++digits;
            ++i;
        }
    }

    if (i != n || digits == 0)
        return false;

    // For example, "12.50" builds 12 and a fraction of 50 over a scale of 100, giving 12.5. ".5"
    // and "-3." are accepted, but "." and "-" are not, having no digits.
    double value = integerPart + fraction / scale;
    if (negative)
        value = -value;
    if (! std::isfinite (value))
        return false;

    v = value;
    return true;
}

// Takes already-folded words; the Mode format adds "modern" and "classic" to the shared on/off
// words.
bool onOffWord (const std::string& s, bool allowModeWords, double& x)
{
    if (s == "1" || s == "on" || s == "yes" || s == "true" || (allowModeWords && s == "modern"))
    {
        x = 1.0;
        return true;
    }
    if (s == "0" || s == "off" || s == "no" || s == "false" || (allowModeWords && s == "classic"))
    {
        x = 0.0;
        return true;
    }
    return false;
}

// The centre word or "null" sets the exact centre. Otherwise a percent, with or without the sign,
// goes back through normFromTrim, so "-50%" gives 0.25 and anything past ±100% is clamped to the
// ends.
bool parseTrim (const std::string& s, const char* centreWord, double& x)
{
    if (s == centreWord || s == "null")
    {
        x = 0.5;
        return true;
    }
    double v = 0.0;
    if (! number (stripUnit (s, "%"), v))
        return false;
    x = map::normFromTrim (v / 100.0);
    return true;
}

// What strtod would consume entirely from text drawn from "0123456789+-.e":
// sign, mantissa with at least one digit, optional exponent with digits.
bool isWholeDecimalWithExponent (const std::string& s) noexcept
{
    std::size_t i = 0;
    const std::size_t n = s.size();
    if (i < n && (s[i] == '+' || s[i] == '-'))
        ++i;

    int mantissaDigits = 0;
    while (i < n && isAsciiDigit (s[i]))
    {
        ++i;
        ++mantissaDigits;
    }
    if (i < n && s[i] == '.')
    {
        ++i;
        while (i < n && isAsciiDigit (s[i]))
        {
            ++i;
            ++mantissaDigits;
        }
    }
    if (mantissaDigits == 0)
        return false;

    if (i < n && s[i] == 'e')
    {
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-'))
            ++i;
        int exponentDigits = 0;
        while (i < n && isAsciiDigit (s[i]))
        {
            ++i;
            ++exponentDigits;
        }
        if (exponentDigits == 0)
            return false;
    }
    return i == n;
}

// Looks for a non-zero digit before the exponent, so "0e-400" counts as zero and "1e-400" does
// not.
bool mantissaIsNonZero (const std::string& s) noexcept
{
    for (const char c : s)
    {
        if (c == 'e')
            break;
        if (c >= '1' && c <= '9')
            return true;
    }
    return false;
}

} // namespace

namespace map
{

// NaN shows the default's text, and anything at or below 0 shows as -inf dB; 0.7 reads 0.0 dB and
// 1 reads +12.0 dB.
std::string formatInputGain (double x)
{
    if (std::isnan (x))
        x = 0.7;
    if (x <= 0.0)
        return "-inf dB";
    if (x > 1.0)
        x = 1.0;
    return signedDbText (inputGainNormToDb (x));
}

bool parseInputGain (const std::string& text, double& x)
{
    static constexpr const char* kBlank = " \t\r\n";

    // Unlike parseValue, this does not turn commas into points, so a comma fails the character
    // check below. Blanks at either end and a dB suffix are removed.
    std::string s = foldMinusAndCase (trim (text, kBlank, kBlank), false);
    if (endsWith (s, "db"))
        s = trim (s.substr (0, s.size() - 2), kBlank, kBlank);

    // The words for silence are checked before the character filter, which would refuse them.
    if (s == "mute" || s == "-inf" || s == "-infinity" || s == "-\xE2\x88\x9E")
    {
        x = 0.0;
        return true;
    }

    // Only digits, signs, points and e get past the filter; the grammar check then refuses forms
    // it lets through, such as "1e", "1-2" or ".".
    if (s.empty() || s.find_first_not_of ("0123456789+-.e") != std::string::npos)
        return false;
    if (! isWholeDecimalWithExponent (s))
        return false;

    // The text is now plain C-locale notation; a classic-locale stream reads it
    // the same way whatever locale the host has set for the process.
    std::istringstream in (s);
    in.imbue (std::locale::classic());
    double value = 0.0;
    in >> value;
    if (in.fail() || ! std::isfinite (value))
        return false;

    // Underflow counts as a range error, as it would for strtod.
    if (std::abs (value) < std::numeric_limits<double>::min() && mantissaIsNonZero (s))
        return false;

    // 0 dB gives 0.7, +12 dB and above give 1, and -32 dB gives 0.1.
    x = inputGainDbToNorm (value);
    return true;
}

} // namespace map

std::string formatValue (const ParamDef& d, double x)
{
    switch (d.format)
    {
        case ValueFormat::InputGain:
            return map::formatInputGain (x);
        case ValueFormat::Amount:
            return fixed (map::amountNormToDisplayed (x), 1);
        case ValueFormat::TimeConstant:
            // Index to lever position, so stored 1 shows as 2.
            return std::to_string (map::timeConstantDisplayed (map::clampTimeConstantIndex (x)));
        case ValueFormat::OutputGain:
            return signedDbText (map::outputGainNormToDb (x));
        case ValueFormat::WetDry:
            return fixed (map::wetDryNormToDisplayed (x), 1);
        case ValueFormat::Unit:
            return fixed (map::clamp01 (x), 2);
        case ValueFormat::Knee:
            return fixed (map::kneeNormToDb (x), 1) + " dB";
        case ValueFormat::Frequency:
        {
            const double f = map::freqControlNormToHz (x);
            if (f <= 0.0)
                return "Off";
            // Whole hertz from 100 Hz up, one decimal below that.
            return fixed (f, f >= 100.0 ? 0 : 1) + " Hz";
        }
        case ValueFormat::ToneShift:
            return signedDbText (map::toneShiftNormToTiltDb (x));
        case ValueFormat::Width:
            // Side gain as a percent: 100.0% at the centre and about 199.5% at the top.
            return fixed (100.0 * map::widthNormToSideGain (x), 1) + "%";
        case ValueFormat::OnOff:
            // Uses the same 0.5 threshold as resolve(), so NaN reads Off.
            return x >= 0.5 ? "On" : "Off";
        case ValueFormat::Mode:
            return x >= 0.5 ? "Modern" : "Classic";
        case ValueFormat::Headroom:
            return fixed (map::headroomNormToDb (x), 1) + " dB";
        case ValueFormat::Balance:
            return trimText (x, "Null");
        case ValueFormat::DcThreshold:
            return trimText (x, "CAL");
    }
    return {};
}

bool parseValue (const ParamDef& d, const std::string& text, double& x)
{
    // Commas become points here, so "2,5" reads as 2.5 for every format except Input Gain.
    const std::string s = trim (foldMinusAndCase (text, true), " \t", " \t\r\n");
    if (s.empty())
        return false;

    double v = 0.0;
    switch (d.format)
    {
        case ValueFormat::InputGain:
        {
            double g = 0.0;
            // Passes the raw text, since parseInputGain does its own folding and trimming.
            if (! map::parseInputGain (text, g))
                return false;
            x = map::clamp01 (g);
            return true;
        }
        case ValueFormat::Amount:
        case ValueFormat::WetDry:
            if (! number (s, v))
                return false;
            // The readout is ten times the stored value, so "5" stores 0.5 and "12" clamps to 1.
            x = map::clamp01 (v / 10.0);
            return true;

        case ValueFormat::TimeConstant:
        {
            if (! number (s, v))
                return false;
            // The text is the lever position 1..n, the stored value its index.
            const double p = std::round (v);
            const double n = static_cast<double> (d.choiceCount);
            // With six positions, "3" stores 2, "0" stores 0 and "9" stores 5.
            x = p < 1.0 ? 0.0 : (p > n ? n - 1.0 : p - 1.0);
            return true;
        }
        case ValueFormat::OutputGain:
            if (! number (stripUnit (s, "db"), v))
                return false;
            x = map::clamp01 (map::outputGainDbToNorm (v));
            return true;

        case ValueFormat::Unit:
            if (! number (s, v))
                return false;
            x = map::clamp01 (v);
            return true;

        case ValueFormat::Knee:
            if (! number (stripUnit (s, "db"), v))
                return false;
            x = map::clamp01 (v / 24.0);
            return true;

        case ValueFormat::Frequency:
            if (s == "off" || s == "0" || s == "none")
            {
                x = 0.0;
                return true;
            }
            if (! number (stripUnit (s, "hz"), v))
                return false;
            // Typed values clamp to 20..500 Hz before the inverse; 0 or less is off, and 100 Hz
            // stores 0.51.
            x = v <= 0.0 ? 0.0 : map::clamp01 (map::freqControlHzToNorm (std::min (std::max (v, 20.0), 500.0)));
            return true;

        case ValueFormat::ToneShift:
            if (! number (stripUnit (s, "db"), v))
                return false;
            // The inverse of the ±6 dB tilt, so "+3 dB" stores 0.75.
            x = map::clamp01 (v / 12.0 + 0.5);
            return true;

        case ValueFormat::Width:
        {
            if (! number (stripUnit (s, "%"), v))
                return false;
            // The typed percent is the side gain. At or below 100% it maps linearly to the lower
            // half, and above that it maps through dB to the upper half, so "150%" stores about
            // 0.79.
            const double o = std::min (std::max (v / 100.0, 0.0), kMaxSideGain);
            if (o >= kMaxSideGain)
                x = 1.0;
            else if (o <= 1.0)
                x = map::clamp01 (o / 2.0);
            else
                x = map::clamp01 (20.0 * std::log10 (o) / 12.0 + 0.5);
            return true;
        }
        case ValueFormat::OnOff:
            return onOffWord (s, false, x);

        case ValueFormat::Mode:
            return onOffWord (s, true, x);

        case ValueFormat::Headroom:
            if (! number (stripUnit (s, "db"), v))
                return false;
            // headroomDbToNorm clamps, so "16 dB" stores 0.5 and "30" stores 0, which is 28 dB.
            x = map::headroomDbToNorm (v);
            return true;

        case ValueFormat::Balance:
            // parseTrim accepts "null" for both trims, as well as each one's own centre word.
            return parseTrim (s, "null", x);

        case ValueFormat::DcThreshold:
            return parseTrim (s, "cal", x);
    }
    return false;
}

} // namespace orlo
