/*
 * Tests the round trip between parameter values and the JSON state document. serialiseState writes
 * a ParameterSet and StateMeta as text. parseState reads text into a LoadResult holding a status,
 * values, meta fields and counts of missing, rejected and unknown parameters. loadState applies a
 * parse to caller-owned values and meta only when the parse is not Rejected. The helpers wrap a
 * minimal valid root so each case changes one thing: params body, extra root members, schema text,
 * nesting depth, member or element counts, string length or total size. Value comparisons use the
 * bit pattern, and a fixture swaps the global locale to prove a decimal point is kept.
 */
#include "model/Registry.h"
#include "model/StateDocument.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <locale>
#include <random>
#include <string>
#include <vector>

namespace orlo
{
namespace
{

// Non-finite inputs for the writer and the sanitisers, which have to turn them into finite values.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// This is the exact text written for the default values and an empty StateMeta. Member order,
// number spelling and every default are fixed here, so changing any of them breaks both the
// byte-for-byte test and the comma-locale test. A default of 0.7 appears as 0.69999999999999996
// because it has no exact binary form and is written with 17 significant digits.
const std::string kDefaultDocument =
    R"({"format":"pellorin.korvane.state","schema":1,"params":{)"
    R"("inGain_L":0.69999999999999996,"inGain_R":0.69999999999999996,"compAmount_L":0,"compAmount_R":0,)"
    R"("timeConst_L":1,"timeConst_R":1,"outGain_L":0.5,"outGain_R":0.5,"knee":0.5,"calibration":0.5,)"
    R"("compMode":0,"linkControls":1,"msMode":0,"compWetDry":0,"scStereoLink":1,"scLowCut":0,)"
    R"("scToneShift":0.5,"scExternal":0,"satWetDry":0,"transformer":0.5,"tone":0.5,"tubeStages":0.5,)"
    R"("air":0,"width":0.5,"monoBass":0,"compressorOn":1,"saturatorOn":0,"spatializerOn":0,)"
    R"("headroom":0.5,"balance_L":0.5,"balance_R":0.5,"dcThresh_L":0.5,"dcThresh_R":0.5},)"
    R"("meta":{"preset":"","uiScale":0.5,"harmonics":false,"uiScaleChosen":false}})";

// A minimal document with the given "params" body, extra root members (each
// starting with a comma) and schema text.
std::string doc (const std::string& params = "", const std::string& extra = "", const std::string& schema = "1")
{
    // The extra text goes between the closing brace of params and the closing brace of the root.
    // It must begin with a comma to keep the document valid. For example, doc ("", ",\"meta\":{}",
    // "2") gives a schema-2 document with empty params and an empty meta.
    return R"({"format":"pellorin.korvane.state","schema":)" + schema + R"(,"params":{)" + params + "}" + extra + "}";
}

LoadResult parse (const std::string& text)
{
    // Passes an explicit length, so bytes after the end, such as a trailing NUL, count as part of
    // the input.
    return parseState (text.data(), text.size());
}

bool sameBits (double a, double b)
{
    // Compares object representations instead of using ==, so 0.0 and -0.0 differ and a NaN would
    // match only its own bit pattern.
    return std::memcmp (&a, &b, sizeof (double)) == 0;
}

std::string repeat (const std::string& s, std::size_t n)
{
    std::string out;
    for (std::size_t i = 0; i < n; ++i)
        out += s;
    return out;
}

// n nested arrays as the value of a root member, which sits at depth 1: the
// innermost array is at depth n.
std::string nested (std::size_t n, const std::string& inner = "")
{
    // For example, nested (16) is the deepest nesting the reader accepts. nested (16, "0") adds a
    // number inside the innermost array, and that number sits at depth 17.
    return ",\"x\":" + repeat ("[", n) + inner + repeat ("]", n);
}

std::string objectWithMembers (std::size_t n)
{
    std::string s = ",\"x\":{";
    for (std::size_t i = 0; i < n; ++i)
        s += (i > 0 ? ",\"k" : "\"k") + std::to_string (i) + "\":0";
    return s + "}";
}

std::string arrayWithElements (std::size_t n)
{
    std::string s = ",\"x\":[";
    // The elements are all integer zeros, so only the element count can make the reader reject the
    // array.
    for (std::size_t i = 0; i < n; ++i)
        s += i > 0 ? ",0" : "0";
    return s + "]";
}

std::string stringMember (const std::string& body)
{
    // The body is inserted unescaped, so any backslash sequences in it reach the reader's decoder
    // as written.
    return ",\"x\":\"" + body + "\"";
}

// A valid document padded with trailing whitespace to exactly `size` bytes.
std::string documentOfSize (std::size_t size)
{
    std::string s = doc();
    // The size must be at least doc().size(). Otherwise the unsigned subtraction wraps around.
    s.append (size - s.size(), ' ');
    return s;
}

TEST (StateWriter, DefaultsAreWrittenByteForByte)
{
    // An empty StateMeta is written as the empty preset, uiScale 0.5 and two false flags, matching
    // the tail of kDefaultDocument.
    EXPECT_EQ (serialiseState (ParameterSet::defaults(), StateMeta {}), kDefaultDocument);
}

TEST (StateWriter, NumbersUseSeventeenSignificantDigits)
{
    struct Case { double x; const char* text; };
    // Values that have a short exact decimal keep it, such as 0.5 and 0.0001. Others need 17
    // digits, for example 0.1 becomes 0.10000000000000001. Small magnitudes switch to an exponent,
    // as in 1e-05, and -0 keeps its sign.
    const Case cases[] = {
        { 0.0, "0" }, { 1.0, "1" }, { 0.5, "0.5" }, { 0.7, "0.69999999999999996" },
        { 0.0001, "0.0001" }, { 1e-05, "1.0000000000000001e-05" }, { 0.1, "0.10000000000000001" },
        { -0.0, "-0" },
    };
    for (const auto& c : cases)
    {
        auto values = ParameterSet::defaults();
        values[P::calibration] = c.x;
        const auto text = serialiseState (values, {});
        // The match includes the trailing comma, so a number that only starts with the expected
        // text fails. This works because calibration is never the last parameter.
        EXPECT_NE (text.find (std::string ("\"calibration\":") + c.text + ","), std::string::npos) << c.text << "\n" << text;
    }
}

TEST (StateWriter, MetaIsSanitisedAndEscaped)
{
    // The preset holds a quote, a tab, a backslash, a two-byte character and DEL, and uiScale is
    // 7. In the expected tail the tab and DEL are gone, the quote and backslash are escaped, the
    // multibyte character stays raw, and the scale is clamped to 3.
    const StateMeta meta { "Say \"hi\"\t\\ \xC3\xA9\x7F", 7.0, true, true };
    const auto text = serialiseState (ParameterSet::defaults(), meta);
    const std::string tail = R"("meta":{"preset":"Say \"hi\"\\ )" "\xC3\xA9" R"(","uiScale":3,"harmonics":true,"uiScaleChosen":true}})";
    ASSERT_GE (text.size(), tail.size());
    EXPECT_EQ (text.substr (text.size() - tail.size()), tail);
}

// A NaN has no JSON spelling: written as such it would make the whole saved
// project unreadable, so the writer falls back to the parameter's default.
TEST (StateWriter, NonFiniteValuesDoNotBreakTheDocument)
{
    auto values = ParameterSet::defaults();
    values[P::knee] = kNaN;
    values[P::width] = kInf;
    values[P::tone] = -kInf;
    // A finite value set next to the non-finite ones shows that the fallback applies per
    // parameter, not to the whole set.
    values[P::air] = 0.25;

    LoadResult r = parse (serialiseState (values, {}));
    ASSERT_EQ (r.status, LoadStatus::Loaded);
    EXPECT_EQ (r.values[P::knee], 0.5);
    EXPECT_EQ (r.values[P::width], 0.5);
    EXPECT_EQ (r.values[P::tone], 0.5);
    EXPECT_EQ (r.values[P::air], 0.25);
    // No rejections means the defaults were written as numbers. Writing null and having the reader
    // reject it would not give this result.
    EXPECT_EQ (r.rejectedCount, 0);
}

TEST (StateDocument, DefaultsRoundTripThroughLoadState)
{
    const auto text = serialiseState (ParameterSet::defaults(), StateMeta {});

    // Every value and meta field starts away from its default, so a passing load proves each one
    // was overwritten.
    ParameterSet values {};
    values.values.fill (0.25);
    StateMeta meta { "old", 2.0, true };
    LoadResult report;
    ASSERT_EQ (loadState (text.data(), text.size(), values, meta, &report), LoadStatus::Loaded);

    const auto defaults = ParameterSet::defaults();
    for (int i = 0; i < kNumParams; ++i)
        EXPECT_TRUE (sameBits (values[i], defaults[i])) << registry()[static_cast<std::size_t> (i)].id;
    EXPECT_EQ (meta.presetName, "");
    EXPECT_EQ (meta.uiScale, 0.5);
    EXPECT_FALSE (meta.harmonicsOpen);
    EXPECT_EQ (report.schema, 1);
    // Zero counts mean all parameters were written, each with a valid value, and no extra keys
    // were added.
    EXPECT_EQ (report.missingCount, 0);
    EXPECT_EQ (report.rejectedCount, 0);
    EXPECT_EQ (report.unknownCount, 0);
}

TEST (StateDocument, EveryValueComesBackBitForBit)
{
    // Edge values include the smallest subnormal, the smallest normal, the largest double below 1,
    // and fractions with no short decimal form. All must survive formatting and parsing unchanged.
    const double awkward[] = {
        0.0, -0.0, 1.0, std::nextafter (0.0, 1.0), std::numeric_limits<double>::min(), std::nextafter (1.0, 0.0),
        1e-05, 0.1, 1.0 / 3.0, 0.7, std::nextafter (0.02, 1.0), 2.0 / 3.0, 0.123456789012345678,
    };

    // A fixed seed makes a failing round repeatable.
    std::mt19937_64 rng (20240611);
    std::uniform_real_distribution<double> unit (0.0, 1.0);

    for (int round = 0; round < 200; ++round)
    {
        ParameterSet values = ParameterSet::defaults();
        for (int i = 0; i < kNumParams; ++i)
        {
            const auto& d = registry()[static_cast<std::size_t> (i)];
            switch (d.kind)
            {
                case Kind::Continuous:
                    // In the first 20 rounds the awkward values rotate, offset by parameter index,
                    // so each continuous parameter meets several of them. Later rounds draw
                    // uniform values in [0, 1).
                    values[i] = round < 20 ? awkward[static_cast<std::size_t> (round + i) % std::size (awkward)] : unit (rng);
                    break;
                // Choices and toggles get only whole numbers in their range. The reader rejects a
                // fractional value for a discrete parameter, so the round trip could not be exact
                // otherwise.
                case Kind::Choice: values[i] = static_cast<double> (rng() % static_cast<unsigned> (d.choiceCount)); break;
                case Kind::Toggle: values[i] = static_cast<double> (rng() % 2); break;
            }
        }
        // Since unit returns values in [0, 1), the scale falls within 0.1 to 3 and sanitiseUiScale
        // leaves it bit-for-bit. The preset mixes a quote, a backslash and a three-byte character
        // to exercise escaping.
        const StateMeta meta { "Round " + std::to_string (round) + " \"q\" \\ \xE2\x82\xAC", 0.1 + 2.9 * unit (rng), round % 2 == 0,
                               round % 3 == 0 };

        const auto r = parse (serialiseState (values, meta));
        ASSERT_EQ (r.status, LoadStatus::Loaded);
        for (int i = 0; i < kNumParams; ++i)
            ASSERT_TRUE (sameBits (r.values[i], values[i]))
                << "round " << round << " " << registry()[static_cast<std::size_t> (i)].id << " " << values[i];
        EXPECT_EQ (r.presetName, meta.presetName);
        EXPECT_TRUE (sameBits (r.uiScale, meta.uiScale));
        EXPECT_EQ (r.harmonicsOpen, meta.harmonicsOpen);
        EXPECT_EQ (r.uiScaleChosen, meta.uiScaleChosen);
        EXPECT_EQ (r.rejectedCount + r.missingCount + r.unknownCount, 0);
    }
}

struct AcceptCase
{
    const char* label;
    std::string text;
    LoadStatus expected;
};

TEST (StateReader, AcceptsAndRejectsDocuments)
{
    using S = LoadStatus;
    const std::string valid = doc();

    // The cases run in groups: strict JSON syntax, required root members, schema rules, structural
    // limits, strings and escapes, number grammar, and total size. Among the rules pinned here:
    // the last duplicate root key wins, the schema must be an integral number from 1 to 1000000
    // (so 1.0 and 1e0 pass) with values above 1 reported as NewerSchema, and a meta of the wrong
    // type is ignored rather than rejected.
    const std::vector<AcceptCase> cases = {
        { "minimal document", valid, S::Loaded },
        { "whitespace everywhere", " \t\r\n{ \"format\" : \"pellorin.korvane.state\" ,\n\"schema\"\t:1, \"params\" : { } }\r\n ", S::Loaded },
        { "written defaults", kDefaultDocument, S::Loaded },
        { "empty input", "", S::Rejected },
        { "only whitespace", "   ", S::Rejected },
        { "trailing text", valid + "x", S::Rejected },
        { "second root value", valid + valid, S::Rejected },
        { "trailing NUL byte", valid + std::string (1, '\0'), S::Rejected },
        { "block comment", doc ("/* c */"), S::Rejected },
        { "line comment", valid + "// c", S::Rejected },
        { "single-quoted string", R"({'format':"pellorin.korvane.state","schema":1,"params":{}})", S::Rejected },
        { "trailing comma in object", doc (R"("knee":0.5,)"), S::Rejected },
        { "trailing comma in array", doc ("", R"(,"x":[1,])"), S::Rejected },
        { "missing comma", doc (R"("knee":0.5 "tone":0.5)"), S::Rejected },
        { "missing colon", doc (R"("knee" 0.5)"), S::Rejected },
        { "unquoted key", doc ("knee:0.5"), S::Rejected },
        { "root is an array", "[" + valid + "]", S::Rejected },
        { "root is a string", "\"pellorin.korvane.state\"", S::Rejected },
        { "unclosed root", valid.substr (0, valid.size() - 1), S::Rejected },

        { "format missing", R"({"schema":1,"params":{}})", S::Rejected },
        { "format differs", R"({"format":"pellorin.korvane.State","schema":1,"params":{}})", S::Rejected },
        { "format not a string", R"({"format":1,"schema":1,"params":{}})", S::Rejected },
        { "last format wins (good)", R"({"format":"x","format":"pellorin.korvane.state","schema":1,"params":{}})", S::Loaded },
        { "last format wins (bad)", doc ("", R"(,"format":"x")"), S::Rejected },
        { "params missing", R"({"format":"pellorin.korvane.state","schema":1})", S::Rejected },
        { "params an array", R"({"format":"pellorin.korvane.state","schema":1,"params":[]})", S::Rejected },
        { "meta not an object", doc ("", R"(,"meta":[1])"), S::Loaded },

        { "schema 0", doc ("", "", "0"), S::Rejected },
        { "schema 1", doc ("", "", "1"), S::Loaded },
        { "schema 1.0", doc ("", "", "1.0"), S::Loaded },
        { "schema 1e0", doc ("", "", "1e0"), S::Loaded },
        { "schema 1.5", doc ("", "", "1.5"), S::Rejected },
        { "schema 2", doc ("", "", "2"), S::NewerSchema },
        { "schema 1,000,000", doc ("", "", "1000000"), S::NewerSchema },
        { "schema 1,000,001", doc ("", "", "1000001"), S::Rejected },
        { "schema -1", doc ("", "", "-1"), S::Rejected },
        { "schema overflowing", doc ("", "", "1e400"), S::Rejected },
        { "schema as a string", doc ("", "", "\"1\""), S::Rejected },
        { "schema missing", R"({"format":"pellorin.korvane.state","params":{}})", S::Rejected },

        { "depth 16", doc ("", nested (16)), S::Loaded },
        { "depth 17", doc ("", nested (17)), S::Rejected },
        { "number at depth 17", doc ("", nested (16, "0")), S::Rejected },
        { "objects to depth 17", doc ("", ",\"x\":" + repeat ("{\"a\":", 16) + "{}" + repeat ("}", 16)), S::Rejected },
        { "a mebibyte of brackets", std::string (1048576, '['), S::Rejected },
        { "256 members", doc ("", objectWithMembers (256)), S::Loaded },
        { "257 members", doc ("", objectWithMembers (257)), S::Rejected },
        { "4097 array elements", doc ("", arrayWithElements (4097)), S::Loaded },
        { "4098 array elements", doc ("", arrayWithElements (4098)), S::Rejected },
        { "empty array and object", doc ("", R"(,"x":[],"y":{},"z":[{},[]])"), S::Loaded },

        { "4096-byte string", doc ("", stringMember (std::string (4096, 'a'))), S::Loaded },
        { "4097-byte string", doc ("", stringMember (std::string (4097, 'a'))), S::Rejected },
        { "4097-byte key", doc ("", ",\"" + std::string (4097, 'a') + "\":0"), S::Rejected },
        { "4096 bytes after decoding", doc ("", stringMember (repeat ("\\u00e9", 2048))), S::Loaded },
        { "4098 bytes after decoding", doc ("", stringMember (repeat ("\\u00e9", 2049))), S::Rejected },
        { "surrogate pair", doc ("", stringMember ("\\ud83d\\ude00")), S::Loaded },
        { "surrogate pair, upper case", doc ("", stringMember ("\\uD83D\\uDE00")), S::Loaded },
        { "lone high surrogate", doc ("", stringMember ("\\ud83d")), S::Rejected },
        { "high surrogate then text", doc ("", stringMember ("\\ud83dx")), S::Rejected },
        { "high surrogate then non-surrogate", doc ("", stringMember ("\\ud83d\\u0041")), S::Rejected },
        { "two high surrogates", doc ("", stringMember ("\\ud83d\\ud83d")), S::Rejected },
        { "lone low surrogate", doc ("", stringMember ("\\ude00")), S::Rejected },
        { "every simple escape", doc ("", stringMember ("\\\"\\\\\\/\\b\\f\\n\\r\\t")), S::Loaded },
        { "unknown escape", doc ("", stringMember ("\\x41")), S::Rejected },
        { "short \\u escape", doc ("", stringMember ("\\u12")), S::Rejected },
        { "non-hex \\u escape", doc ("", stringMember ("\\u12g4")), S::Rejected },
        { "raw tab in a string", doc ("", stringMember ("a\tb")), S::Rejected },
        { "raw DEL and high bytes", doc ("", stringMember ("\x7F\xFF\xC3")), S::Loaded },
        { "unterminated string", R"({"format":"pellorin.korvane.state)", S::Rejected },

        { "number with 64 characters", doc ("", ",\"x\":0." + std::string (62, '1')), S::Loaded },
        { "number with 65 characters", doc ("", ",\"x\":0." + std::string (63, '1')), S::Rejected },
        { "leading zero", doc (R"("knee":01)"), S::Rejected },
        { "leading plus", doc (R"("knee":+1)"), S::Rejected },
        { "bare point", doc (R"("knee":.5)"), S::Rejected },
        { "point without digits", doc (R"("knee":1.)"), S::Rejected },
        { "exponent without digits", doc (R"("knee":1e+)"), S::Rejected },
        { "lone minus", doc (R"("knee":-)"), S::Rejected },
        { "NaN", doc (R"("knee":NaN)"), S::Rejected },
        { "Infinity", doc (R"("knee":Infinity)"), S::Rejected },
        { "hex number", doc (R"("knee":0x1)"), S::Rejected },
        { "capitalised literal", doc (R"("knee":True)"), S::Rejected },
        { "truncated literal", doc (R"("knee":nul)"), S::Rejected },
        { "literals", doc (R"("knee":null,"tone":true,"air":false)"), S::Loaded },

        { "1,048,576 bytes", documentOfSize (1048576), S::Loaded },
        { "1,048,577 bytes", documentOfSize (1048577), S::Rejected },
    };

    // The limits the cases pin are nesting depth 16, 256 members per object, 4097 array elements,
    // 4096 decoded bytes per string or key, 64 characters per number and 1048576 bytes per
    // document. For example, 2049 escapes of a two-byte character decode to 4098 bytes.
    for (const auto& c : cases)
        EXPECT_EQ (parse (c.text).status, c.expected) << c.label;

    // A null pointer with a nonzero length is rejected, not read.
    EXPECT_EQ (parseState (nullptr, 10).status, LoadStatus::Rejected);
}

TEST (StateReader, ARejectedDocumentYieldsDefaults)
{
    // The extra text leaves a stray comma before the root's closing brace, so the document fails
    // after a valid knee and meta have been read. None of those values may leak into the result.
    const auto r = parse (doc (R"("knee":0.25)", R"(,"meta":{"preset":"x","uiScale":2,"harmonics":true},)"));
    EXPECT_EQ (r.status, LoadStatus::Rejected);
    EXPECT_EQ (r.schema, 0);
    EXPECT_EQ (r.values, ParameterSet::defaults());
    EXPECT_EQ (r.presetName, "");
    EXPECT_EQ (r.uiScale, 0.5);
    EXPECT_FALSE (r.harmonicsOpen);
    EXPECT_EQ (r.missingCount + r.rejectedCount + r.unknownCount, 0);
}

TEST (StateReader, ValueToleranceRules)
{
    struct Case
    {
        const char* params;
        P param;
        double expected;
        int rejected;
        int unknown;
        int missing;
    };
    // Each case gives one parameter, so 32 of the 33 are missing; an empty body or only unknown
    // keys leaves all 33 missing. A continuous value a little outside [0, 1] is clamped, so
    // 1.0000005 becomes 1, while 1.1 or an overflow is rejected and takes its default. Discrete
    // values must be whole numbers within range. The last duplicate wins even when it is invalid,
    // and unknown keys are matched case-sensitively, each occurrence counted.
    const Case cases[] = {
        { R"("knee":0.25)", P::knee, 0.25, 0, 0, 32 },
        { R"("knee":1.0000005)", P::knee, 1.0, 0, 0, 32 },
        { R"("knee":-0.0000005)", P::knee, 0.0, 0, 0, 32 },
        { R"("knee":1.1)", P::knee, 0.5, 1, 0, 32 },
        { R"("knee":-0.01)", P::knee, 0.5, 1, 0, 32 },
        { R"("knee":1e400)", P::knee, 0.5, 1, 0, 32 },
        { R"("knee":1e-400)", P::knee, 0.0, 0, 0, 32 },
        { R"("knee":"0.3")", P::knee, 0.5, 1, 0, 32 },
        { R"("knee":null)", P::knee, 0.5, 1, 0, 32 },
        { R"("knee":{})", P::knee, 0.5, 1, 0, 32 },
        { R"("knee":[0.3])", P::knee, 0.5, 1, 0, 32 },
        { R"("compMode":true)", P::compMode, 0.0, 1, 0, 32 },
        { R"("compMode":1)", P::compMode, 1.0, 0, 0, 32 },
        { R"("compMode":0.5)", P::compMode, 0.0, 1, 0, 32 },
        { R"("compMode":1.0000005)", P::compMode, 0.0, 1, 0, 32 },
        { R"("timeConst_L":2.0)", P::timeConst_L, 2.0, 0, 0, 32 },
        { R"("timeConst_L":2.5)", P::timeConst_L, 1.0, 1, 0, 32 },
        { R"("timeConst_L":6)", P::timeConst_L, 1.0, 1, 0, 32 },
        { R"("timeConst_L":5)", P::timeConst_L, 5.0, 0, 0, 32 },
        { R"("inGain_L":0.1,"inGain_L":0.2)", P::inGain_L, 0.2, 0, 0, 32 },
        { R"("inGain_L":0.1,"inGain_L":"x")", P::inGain_L, 0.7, 1, 0, 32 },
        { R"("foo":1)", P::knee, 0.5, 0, 1, 33 },
        { R"("foo":1,"foo":2,"InGain_L":0.1)", P::inGain_L, 0.7, 0, 3, 33 },
        { R"("knee\u0000":0.1)", P::knee, 0.5, 0, 1, 33 },
        { "", P::knee, 0.5, 0, 0, 33 },
    };

    for (const auto& c : cases)
    {
        const auto r = parse (doc (c.params));
        ASSERT_EQ (r.status, LoadStatus::Loaded) << c.params;
        EXPECT_EQ (r.values[c.param], c.expected) << c.params;
        EXPECT_EQ (r.rejectedCount, c.rejected) << c.params;
        EXPECT_EQ (r.unknownCount, c.unknown) << c.params;
        EXPECT_EQ (r.missingCount, c.missing) << c.params;
    }
}

TEST (StateReader, MetaFieldsAreReadWhenTheyHaveTheirType)
{
    // A document without "uiScaleChosen" predates it: its scale counts as the user's.
    struct Case { const char* meta; const char* name; double scale; bool open; bool chosen = true; };
    const Case cases[] = {
        { "", "", 0.5, false },
        { R"(,"meta":{})", "", 0.5, false },
        { R"(,"meta":{"preset":"Drums","uiScale":1.25,"harmonics":true})", "Drums", 1.25, true },
        { R"(,"meta":{"uiScale":7})", "", 3.0, false },
        { R"(,"meta":{"uiScale":0.01})", "", 0.1, false },
        { R"(,"meta":{"uiScale":1e400})", "", 0.5, false },
        { R"(,"meta":{"uiScale":"2"})", "", 0.5, false },
        { R"(,"meta":{"preset":7,"harmonics":1})", "", 0.5, false },
        { R"(,"meta":{"preset":"a\tb\u0001c"})", "abc", 0.5, false },
        { R"(,"meta":{"preset":"\ud83d\ude00"})", "\xF0\x9F\x98\x80", 0.5, false },
        { R"(,"meta":{"harmonics":true,"harmonics":false})", "", 0.5, false },
        { R"(,"meta":{"uiScale":0.75,"uiScaleChosen":false})", "", 0.75, false, false },
        { R"(,"meta":{"uiScaleChosen":true})", "", 0.5, false, true },
        { R"(,"meta":{"uiScaleChosen":0})", "", 0.5, false, true },
    };

    for (const auto& c : cases)
    {
        const auto r = parse (doc ("", c.meta));
        ASSERT_EQ (r.status, LoadStatus::Loaded) << c.meta;
        EXPECT_EQ (r.presetName, c.name) << c.meta;
        EXPECT_EQ (r.uiScale, c.scale) << c.meta;
        EXPECT_EQ (r.harmonicsOpen, c.open) << c.meta;
        EXPECT_EQ (r.uiScaleChosen, c.chosen) << c.meta;
    }
}

class StateLoad : public ::testing::Test
{
protected:
    // All values start at 0.25, with timeConst_L at 4, and meta is not the default. This lets a
    // test see whether loadState overwrote them.
    StateLoad()
    {
        values.values.fill (0.25);
        values[P::timeConst_L] = 4;
    }

    LoadStatus load (const std::string& text)
    {
        // Passes the report pointer, so each test can inspect the counts and status as well as the
        // return value.
        return loadState (text.data(), text.size(), values, meta, &report);
    }

    ParameterSet values {};
    StateMeta meta { "Kept", 2.0, true };
    LoadResult report;
};

TEST_F (StateLoad, RejectedLeavesValuesAndMetaUntouched)
{
    const ParameterSet before = values;
    // The four inputs are an unclosed root, schema 0, a stray token after params, and whitespace
    // one byte over the size limit.
    for (const std::string& bad : { std::string ("{"), doc ("", "", "0"), doc ("", "x"), std::string (1048577, ' ') })
    {
        // The report's status is preset to Loaded so the next check proves loadState wrote
        // Rejected into it.
        report.status = LoadStatus::Loaded;
        EXPECT_EQ (load (bad), LoadStatus::Rejected);
        EXPECT_EQ (report.status, LoadStatus::Rejected);
        EXPECT_EQ (values, before);
        EXPECT_EQ (meta.presetName, "Kept");
        EXPECT_EQ (meta.uiScale, 2.0);
        EXPECT_TRUE (meta.harmonicsOpen);
    }

    // The report pointer is omitted here, and a null document with length zero is still rejected
    // without touching the values.
    EXPECT_EQ (loadState (nullptr, 0, values, meta), LoadStatus::Rejected);
    EXPECT_EQ (values, before);
}

TEST_F (StateLoad, AcceptedReplacesTheWholeSetAndMeta)
{
    // Schema 3 gives NewerSchema, but the values are still applied. The out-of-range width is
    // rejected and takes its default.
    ASSERT_EQ (load (doc (R"("knee":0.75,"width":7)", "", "3")), LoadStatus::NewerSchema);

    auto expected = ParameterSet::defaults();
    expected[P::knee] = 0.75;
    EXPECT_EQ (values, expected); // missing and rejected ones take defaults, not the old values
    EXPECT_EQ (meta.presetName, "");
    EXPECT_EQ (meta.uiScale, 0.5);
    EXPECT_FALSE (meta.harmonicsOpen);
    EXPECT_EQ (report.schema, 3);
    // The count is 33 minus knee and width: a present but rejected key is not counted as missing.
    EXPECT_EQ (report.missingCount, 31);
    EXPECT_EQ (report.rejectedCount, 1);
}

TEST (StateSanitisers, PresetName)
{
    const std::string e = "\xC3\xA9";         // two bytes
    const std::string euro = "\xE2\x82\xAC";  // three bytes
    const std::string face = "\xF0\x9F\x98\x80"; // four bytes
    const std::string a127 (127, 'a');

    struct Case { const char* label; std::string in; std::string out; };
    // Control bytes and DEL are dropped first, then the name is cut to at most 128 bytes without
    // splitting a UTF-8 sequence. For example, 127 a's plus a three-byte character make 130 bytes,
    // and the straddling character goes. With 124 a's, a four-byte character ends exactly at 128
    // and stays.
    const Case cases[] = {
        { "empty", "", "" },
        { "plain", "Gentle Glue", "Gentle Glue" },
        { "tab", "Tab\tName", "TabName" },
        { "controls and DEL", std::string ("\n\r\x01x\x7F", 5) + std::string (1, '\0') + "y", "xy" },
        { "UTF-8 kept", "Caf" + e + " " + face, "Caf" + e + " " + face },
        { "128 bytes kept", std::string (128, 'a'), std::string (128, 'a') },
        { "129 bytes cut", std::string (129, 'a'), std::string (128, 'a') },
        { "200 two-byte characters", repeat (e, 200), repeat (e, 64) },
        { "three-byte across the limit", a127 + euro, a127 },
        { "four-byte across the limit", std::string (125, 'a') + face + "b", std::string (125, 'a') },
        { "four-byte ending at the limit", std::string (124, 'a') + face + "b", std::string (124, 'a') + face },
        { "controls dropped before cutting", std::string (64, 'a') + "\t\t" + std::string (64, 'b'),
          std::string (64, 'a') + std::string (64, 'b') },
        // Not UTF-8 at all: no character start to step back to, and nothing read
        // before the string.
        { "only continuation bytes", std::string (300, '\x80'), "" },
    };

    for (const auto& c : cases)
    {
        const auto out = sanitisePresetName (c.in);
        EXPECT_EQ (out, c.out) << c.label;
        // Running the sanitiser on its own output must change nothing, so a saved name reloads
        // unchanged.
        EXPECT_EQ (sanitisePresetName (out), out) << c.label << " (twice)";
    }
}

TEST (StateSanitisers, UiScale)
{
    struct Case { double in; double out; };
    // Non-finite scales fall back to 0.5, and everything else is clamped to 0.1…3, including
    // negative values.
    const Case cases[] = {
        { kNaN, 0.5 }, { kInf, 0.5 }, { -kInf, 0.5 }, { 7.0, 3.0 }, { 0.01, 0.1 }, { -1.0, 0.1 },
        { 0.1, 0.1 }, { 3.0, 3.0 }, { 1.25, 1.25 }, { 0.5, 0.5 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (sanitiseUiScale (c.in), c.out) << c.in;
}

// Hosts often run with the user's locale; a German one writes 0,5 for one half.
class StateCommaLocale : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Locale names vary between systems, so each candidate is tried in turn. The std::locale
        // constructor throws on a name the system lacks, and the first one that works is kept.
        for (const char* name : { "de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8" })
        {
            try
            {
                std::locale::global (std::locale (name));
                changed = true;
                return;
            }
            catch (const std::exception&)
            {
            }
        }
        // Without a comma-decimal locale the premise cannot be set up, so the test is skipped
        // instead of passing vacuously.
        GTEST_SKIP() << "no comma-decimal locale installed";
    }

    void TearDown() override
    {
        // saved was default-constructed, which copies the global locale in effect when the fixture
        // was built. It is restored only if SetUp replaced it.
        if (changed)
            std::locale::global (saved);
    }

    std::locale saved;
    bool changed = false;
};

TEST_F (StateCommaLocale, DocumentsAreWrittenAndReadWithAPoint)
{
    char probe[16];
    // Setting a named global locale also sets the C locale. This probe confirms that printf-style
    // formatting now writes a comma, so the checks below really run under it.
    std::snprintf (probe, sizeof (probe), "%.1f", 1.5);
    ASSERT_STREQ (probe, "1,5") << "locale did not take effect";

    // The written bytes must be identical to those written under the default locale.
    EXPECT_EQ (serialiseState (ParameterSet::defaults(), StateMeta {}), kDefaultDocument);

    auto values = ParameterSet::defaults();
    values[P::knee] = 0.123456789;
    const auto text = serialiseState (values, StateMeta { "x", 1.25, true });
    EXPECT_NE (text.find (R"("knee":0.123456789,)"), std::string::npos) << text;
    EXPECT_NE (text.find (R"("uiScale":1.25,)"), std::string::npos) << text;

    // Parsing under the same locale must read the points back to the same values.
    const auto r = parse (text);
    ASSERT_EQ (r.status, LoadStatus::Loaded);
    EXPECT_EQ (r.values, values);
    EXPECT_EQ (r.uiScale, 1.25);
}

} // namespace
} // namespace orlo
