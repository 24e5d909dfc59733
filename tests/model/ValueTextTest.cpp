/*
 * Exercises the text conversion of every registered control. formatValue turns a stored value into
 * the panel's text, and parseValue reads typed text back into a stored value; on rejection it
 * returns false and leaves the target untouched. Tables of cases pin each curve with exact
 * numbers. The sweep test ties the two directions together by requiring that shown text reads back
 * to a value showing the same text. A fixture under a comma-decimal C locale checks that neither
 * direction follows the process locale.
 */
#include "model/Registry.h"
#include "model/ValueCurves.h"
#include "model/ValueText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace orlo
{
namespace
{

// Used to check that a NaN stored value still yields ordinary text for each kind of control,
// rather than a NaN rendering.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Stored value of a frequency control for f Hz, written out from the curve's definition.
double storedForHz (double hz)
{
    // At 20 Hz the log term is 0, so the result is 0.02; at 500 Hz (20 × 25) it is 1.0. 100 Hz,
    // the geometric middle, gives 0.02 + 0.98 × 0.5 = 0.51, which matches the scLowCut rows below.
    return 0.02 + 0.98 * std::log (hz / 20.0) / std::log (25.0);
}

const std::string kMinus = "\xE2\x88\x92"; // U+2212
const std::string kInfinity = "\xE2\x88\x9E"; // U+221E

TEST (ValueText, DefaultsShowAsPublished)
{
    // One entry per registry slot, in registry order, so adding, removing or reordering a control
    // means editing this table to match.
    const char* shown[kNumParams] = {
        "0.0 dB", "0.0 dB", "0.0", "0.0", "2", "2", "0.0 dB", "0.0 dB", "12.0 dB", "0.50", "Classic", "On", "Off",
        "0.0", "1.00", "Off", "0.0 dB", "Off", "0.0", "0.50", "0.50", "0.50", "0.00", "100.0%", "Off", "On",
        "Off", "Off", "16.0 dB", "Null", "Null", "CAL", "CAL",
    };
    for (int i = 0; i < kNumParams; ++i)
    {
        const auto& d = registry()[static_cast<std::size_t> (i)];
        // d.id is streamed so that a failure names the control.
        EXPECT_EQ (formatValue (d, d.defaultValue), shown[i]) << d.id;
    }
}

TEST (ValueText, FormatExamples)
{
    // Each case is one stored value and the exact text it must show. For inGain: 0.7 shows as 0.0
    // dB and 0.775 as +3.0 dB, which is 0.025 per dB. The value 2 clamps to +12.0 dB, and 0 or
    // below shows as -inf dB.
    struct Case { P param; double x; const char* text; };
    // More curves traced from these rows. outGain is 0.5 plus 0.025 per dB, from -20 to +20 dB.
    // knee is 24 dB times the value. headroom runs from 28 dB at 0 to 4 dB at 1. width is linear
    // up to 100% at 0.5, and 1 reaches 199.5%. balance and dcThresh show 0.5 as their centre word;
    // 0.502 still rounds to that word, while 0.51 gives +2%.
    const std::vector<Case> cases = {
        { P::inGain_L, 0, "-inf dB" },
        { P::inGain_L, -1, "-inf dB" },
        { P::inGain_L, 0.7, "0.0 dB" },
        { P::inGain_L, kNaN, "0.0 dB" },
        { P::inGain_L, 0.775, "+3.0 dB" },
        { P::inGain_L, 0.05, "-44.0 dB" },
        { P::inGain_L, 0.6999, "0.0 dB" }, // -0.0016 dB rounds to zero, shown unsigned
        { P::inGain_L, 2, "+12.0 dB" },
        { P::compAmount_L, 0.62, "6.2" },
        { P::compAmount_L, 5, "10.0" },
        { P::compAmount_L, -0.0, "0.0" }, // a stored -0 must not show a minus sign
        { P::timeConst_L, 0, "1" },
        { P::timeConst_L, 2.5, "4" },
        { P::timeConst_L, 17, "6" },
        { P::timeConst_L, kNaN, "1" },
        { P::outGain_L, 0.49999, "0.0 dB" },
        { P::outGain_L, 0.35, "-6.0 dB" },
        { P::outGain_L, 1, "+20.0 dB" },
        { P::outGain_L, 0.5025, "+0.1 dB" },
        { P::knee, 1, "24.0 dB" },
        { P::calibration, 0.125, "0.12" }, // printf rounding of an exact binary tie
        { P::calibration, 3, "1.00" },
        { P::compWetDry, 0.37, "3.7" },
        { P::scLowCut, 0.51, "100 Hz" },
        { P::scLowCut, storedForHz (50), "50.0 Hz" },
        { P::scLowCut, 1, "500 Hz" },
        { P::scLowCut, 0.02, "Off" },
        { P::monoBass, std::nextafter (0.02, 1.0), "20.0 Hz" },
        { P::scToneShift, 0.75, "+3.0 dB" },
        { P::scToneShift, 0, "-6.0 dB" },
        { P::width, 1, "199.5%" },
        { P::width, 0, "0.0%" },
        { P::width, 0.25, "50.0%" },
        { P::linkControls, 0.5, "On" },
        { P::linkControls, 0.49, "Off" },
        { P::linkControls, kNaN, "Off" },
        { P::compMode, 1, "Modern" },
        { P::compMode, kNaN, "Classic" },
        { P::headroom, 1, "4.0 dB" },
        { P::headroom, 0, "28.0 dB" },
        { P::headroom, 0.499, "16.0 dB" },
        { P::balance_L, 0.51, "+2%" },
        { P::balance_L, 0.502, "Null" },
        { P::balance_L, 0, "-100%" },
        { P::balance_R, 0.25, "-50%" },
        { P::dcThresh_L, 0.5, "CAL" },
        { P::dcThresh_R, 1, "+100%" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (formatValue (def (c.param), c.x), c.text) << def (c.param).id << " " << c.x;
}

TEST (ValueText, FormatOutsideTheFormatsIsEmpty)
{
    // Copies a real definition so that only the format tag is out of range. formatValue must then
    // give an empty string, and parseValue must refuse and keep x at 0.3.
    ParamDef bogus = def (P::knee);
    bogus.format = static_cast<ValueFormat> (15);
    EXPECT_EQ (formatValue (bogus, 0.5), "");
    double x = 0.3;
    EXPECT_FALSE (parseValue (bogus, "0.5", x));
    EXPECT_EQ (x, 0.3);
}

// Text typed for a control, and the stored value it must read as, within 1e-12.
struct ParseCase
{
    P param;
    std::string text;
    double expected;
};

// Choice controls take the typed number minus one, rounded and clamped: 3 gives index 2, 2.5 gives
// 2, 1.4 gives 0 and 9 gives 5.
TEST (ValueText, ParseExamples)
{
    // The tolerated input: the U+2212 sign, any case of dB or Hz, surrounding spaces and line
    // ends, a comma decimal outside the input gain, and words such as MUTE, Off, none, Null or
    // CAL. Out-of-range numbers clamp rather than fail, so outGain +25 gives 1 and width -20%
    // gives 0. Below -32 dB the input gain follows 0.1 × 10^((dB + 32) / 40), so -100 dB gives the
    // exponent -68/40.
    const std::vector<ParseCase> cases = {
        { P::outGain_L, "-6 dB", 0.35 },
        { P::outGain_L, kMinus + "6 dB", 0.35 },
        { P::outGain_L, "-6db", 0.35 },
        { P::outGain_L, " -6 ", 0.35 },
        { P::outGain_L, "-6,0 dB", 0.35 },
        { P::outGain_L, "-6 DB\r\n", 0.35 },
        { P::outGain_L, "+25", 1 },
        { P::inGain_L, "0", 0.7 },
        { P::inGain_L, "-6 dB", 0.55 },
        { P::inGain_L, "MUTE", 0 },
        { P::inGain_L, kMinus + kInfinity, 0 },
        { P::inGain_L, "-" + kInfinity, 0 },
        { P::inGain_L, "-inf dB", 0 },
        { P::inGain_L, "-Infinity", 0 },
        { P::inGain_L, "-1.2e1", 0.4 },
        { P::inGain_L, "+20", 1 },
        { P::inGain_L, "\t+3.0dB\n", 0.775 },
        { P::inGain_L, kMinus + "100", 0.1 * std::pow (10.0, -68.0 / 40.0) },
        { P::compAmount_L, "6.2", 0.62 },
        { P::compAmount_L, "12", 1 },
        { P::compAmount_L, "-3", 0 },
        { P::compAmount_L, ".5", 0.05 },
        { P::compAmount_L, "5.", 0.5 },
        { P::compWetDry, "2,5", 0.25 },
        { P::timeConst_L, "3", 2 },
        { P::timeConst_L, "0", 0 },
        { P::timeConst_L, "9", 5 },
        { P::timeConst_L, "2.5", 2 },
        { P::timeConst_L, "1.4", 0 },
        { P::calibration, "0.35", 0.35 },
        { P::calibration, "7", 1 },
        { P::knee, "6 dB", 0.25 },
        { P::knee, "30", 1 },
        { P::scLowCut, "Off", 0 },
        { P::scLowCut, "0", 0 },
        { P::scLowCut, "none", 0 },
        { P::scLowCut, "-5 Hz", 0 },
        { P::scLowCut, "250 Hz", storedForHz (250) },
        { P::scLowCut, "250hz", storedForHz (250) },
        { P::scLowCut, "5 Hz", map::freqControlHzToNorm (20) },
        { P::monoBass, "2000", 1 },
        { P::scToneShift, "+3 dB", 0.75 },
        { P::scToneShift, "-9", 0 },
        { P::width, "100%", 0.5 },
        { P::width, "0", 0 },
        { P::width, "-20%", 0 },
        { P::width, "50 %", 0.25 },
        { P::width, "300%", 1 },
        { P::width, "150", 20 * std::log10 (1.5) / 12 + 0.5 }, // about 0.7935
        { P::linkControls, "On", 1 },
        { P::linkControls, "YES", 1 },
        { P::linkControls, "false", 0 },
        { P::compMode, "modern", 1 },
        { P::compMode, "1", 1 },
        { P::compMode, "Classic", 0 },
        { P::headroom, "4 dB", 1 },
        { P::headroom, "16", 0.5 },
        { P::headroom, "40", 0 },
        { P::balance_L, "null", 0.5 },
        { P::balance_L, "Null", 0.5 },
        { P::balance_L, "-50%", 0.25 },
        { P::balance_L, "+200", 1 },
        { P::dcThresh_L, "cal", 0.5 },
        { P::dcThresh_L, "CAL", 0.5 },
        { P::dcThresh_L, "25 %", 0.625 },
    };
    for (const auto& c : cases)
    {
        // -1 is a value no case expects, so a parse that returns true without writing fails the
        // NEAR check.
        double x = -1;
        EXPECT_TRUE (parseValue (def (c.param), c.text, x)) << def (c.param).id << " \"" << c.text << '"';
        EXPECT_NEAR (x, c.expected, 1e-12) << def (c.param).id << " \"" << c.text << '"';
    }
}

TEST (ValueText, RejectedTextLeavesTheValueAlone)
{
    // Each text must be refused. The set covers doubled units, a unit that belongs to another
    // control, hex, repeated signs or separators, a leading line feed, and a 33-byte number. For
    // the input gain it also covers a bare or plus-signed inf, a comma decimal, and exponents that
    // overflow or underflow a double.
    const std::vector<std::pair<P, std::string>> cases = {
        { P::outGain_L, "6 dB db" },
        { P::outGain_L, "" },
        { P::outGain_L, " \t " },
        { P::outGain_L, "dB" },
        { P::outGain_L, "-" },
        { P::outGain_L, "." },
        { P::outGain_L, "1e3" },
        { P::outGain_L, "5 5" },
        { P::outGain_L, "6db6" },
        { P::outGain_L, "--6" },
        { P::outGain_L, "1.2.3" },
        { P::outGain_L, "1,2,3" },
        { P::outGain_L, "6 Hz" },
        { P::compAmount_L, "6db" },
        { P::compAmount_L, "0x10" },
        { P::compAmount_L, "123456789012345678901234567890123" }, // 33 bytes
        { P::compAmount_L, "\n5" },
        { P::inGain_L, "-6,5" },
        { P::inGain_L, "" },
        { P::inGain_L, "dB" },
        { P::inGain_L, "inf" },
        { P::inGain_L, "+inf" },
        { P::inGain_L, "1e" },
        { P::inGain_L, "e5" },
        { P::inGain_L, "1e400" },
        { P::inGain_L, "-1e-400" },
        { P::inGain_L, "--3" },
        { P::inGain_L, "3 dB dB" },
        { P::inGain_L, "0x10" },
        { P::scLowCut, "1 kHz" },
        { P::scLowCut, "off hz" },
        { P::linkControls, "enabled" },
        { P::compMode, "maybe" },
        { P::linkControls, "modern" },
        { P::balance_L, "cal" },
        { P::balance_R, "50%%" },
    };
    for (const auto& c : cases)
    {
        // 0.123 is a sentinel; the exact comparison proves a refused parse never writes the
        // target.
        double x = 0.123;
        EXPECT_FALSE (parseValue (def (c.first), c.second, x)) << def (c.first).id << " \"" << c.second << '"';
        EXPECT_EQ (x, 0.123) << def (c.first).id << " \"" << c.second << '"';
    }
}

TEST (ValueText, InputGainPairDirectly)
{
    // The input-gain pair is called without a ParamDef. -32 dB lands exactly on 0.1 and 0 dB on
    // 0.7, and the exponent form 1e-5 dB lands within 1e-6 of 0.7.
    double x = 0.5;
    EXPECT_TRUE (map::parseInputGain (" 0.0 dB ", x));
    EXPECT_EQ (x, 0.7);
    EXPECT_TRUE (map::parseInputGain ("-32", x));
    EXPECT_EQ (x, 0.1);
    EXPECT_TRUE (map::parseInputGain ("1e-5", x));
    EXPECT_NEAR (x, 0.7, 1e-6);
    EXPECT_FALSE (map::parseInputGain ("1e-310", x)); // underflow is a range error
    EXPECT_NEAR (x, 0.7, 1e-6);

    EXPECT_EQ (map::formatInputGain (0), "-inf dB");
    EXPECT_EQ (map::formatInputGain (0.55), "-6.0 dB");
}

// What is shown must read back to a value that shows the same text.
TEST (ValueText, FormattedTextReadsBackToTheSameText)
{
    // Samples 101 points per control. Continuous controls use i/100 across 0..1, choices cycle
    // through their indices, and toggles alternate 0 and 1. Comparing text rather than values
    // allows a read-back value that differs slightly, as long as it shows the same text.
    for (const auto& d : registry())
        for (int i = 0; i <= 100; ++i)
        {
            const double x = d.kind == Kind::Choice ? i % d.choiceCount : (d.kind == Kind::Toggle ? i % 2 : i / 100.0);
            const std::string shown = formatValue (d, x);
            double back = kNaN;
            ASSERT_TRUE (parseValue (d, shown, back)) << d.id << " \"" << shown << '"';
            EXPECT_EQ (formatValue (d, back), shown) << d.id << " " << x;
        }
}

// Switches the whole C locale to one whose decimal separator is a comma for each test, and
// restores the previous locale afterwards. If none of the listed locales is installed, the test is
// skipped rather than failed.
class CommaLocale : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* current = std::setlocale (LC_ALL, nullptr);
        // setlocale with nullptr only queries. The name is copied into a std::string because the
        // next setlocale call may overwrite the buffer it points to.
        saved = current != nullptr ? current : "C";
        for (const char* name : { "de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8" })
            if (std::setlocale (LC_ALL, name) != nullptr)
                return;
        GTEST_SKIP() << "no comma-decimal locale installed";
    }

    void TearDown() override { std::setlocale (LC_ALL, saved.c_str()); }

    std::string saved;
};

TEST_F (CommaLocale, NumbersStillUseAPoint)
{
    // The probe proves that snprintf now writes a comma, so the expectations below really show
    // that formatting and parsing ignore the locale.
    char probe[16];
    std::snprintf (probe, sizeof (probe), "%.1f", 1.5);
    ASSERT_STREQ (probe, "1,5") << "locale did not take effect";

    EXPECT_EQ (formatValue (def (P::knee), 0.5), "12.0 dB");
    EXPECT_EQ (formatValue (def (P::inGain_L), 0.775), "+3.0 dB");
    EXPECT_EQ (formatValue (def (P::scLowCut), storedForHz (50)), "50.0 Hz");

    double x = 0;
    EXPECT_TRUE (parseValue (def (P::inGain_L), "-1.2e1", x));
    EXPECT_NEAR (x, 0.4, 1e-12);
    EXPECT_TRUE (parseValue (def (P::outGain_L), "-6.0 dB", x));
    EXPECT_NEAR (x, 0.35, 1e-12);
    // Even with the comma locale active, a comma decimal is still refused on the input gain.
    EXPECT_FALSE (parseValue (def (P::inGain_L), "-6,5", x));
}

} // namespace
} // namespace orlo
