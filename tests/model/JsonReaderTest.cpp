/*
 * Tests a JSON reader that parses a whole text buffer into a Value tree. Strings are decoded from
 * escapes to UTF-8, numbers become doubles, and objects keep their members in source order,
 * duplicates included. A size limit is checked before any byte is read. On failure, parseDocument
 * can fill an optional Failure record with a Problem and a byte offset, and the tests check both.
 * find looks up an object member by key and returns the last match, or null.
 */
#include "model/JsonReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace orlo::json
{
namespace
{

// Passes the size explicitly, so a NUL inside the text still counts as part of the document.
bool parse (const std::string& text, Value& out)
{
    return parseDocument (text.data(), text.size(), out);
}

TEST (JsonReader, StringsDecodeEscapesToUtf8)
{
    struct Case { const char* json; std::string decoded; };
    const Case cases[] = {
        { R"("plain")", "plain" },
        { R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t" },
        { R"("\u0041\u00e9\u20AC")", "A\xC3\xA9\xE2\x82\xAC" },
        { R"("\u07FF\u0800\uFFFF")", "\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF" },
        { R"("\uD83D\uDE00")", "\xF0\x9F\x98\x80" },
        { R"("\udbff\udfff")", "\xF4\x8F\xBF\xBF" },
        { R"("a\u0000b")", std::string ("a\0b", 3) },
        { "\"\x7F\xFF\xC3(\"", "\x7F\xFF\xC3(" }, // high bytes pass through unvalidated
    };

    for (const auto& c : cases)
    {
        Value v;
        ASSERT_TRUE (parse (c.json, v)) << c.json;
        EXPECT_EQ (v.type, Type::String);
        EXPECT_EQ (v.text, c.decoded) << c.json;
    }
}

TEST (JsonReader, NumbersConvertExactlyAndSaturateOutOfRange)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case { const char* json; double value; };
    // "0.69999999999999996" must round to the same double as 0.7. Exponents beyond double range
    // give plus or minus infinity, or zero, instead of failing. EXPECT_EQ treats -0.0 as equal to
    // 0.0, so the underflow cases do not check the sign.
    const Case cases[] = {
        { "0", 0.0 },
        { "0.69999999999999996", 0.7 },
        { "1E+2", 100.0 },
        { "25e-1", 2.5 },
        { "-12.5", -12.5 },
        { "4.9406564584124654e-324", std::nextafter (0.0, 1.0) },
        { "1e400", inf },
        { "1E400", inf },
        { "-1e400", -inf },
        { "1e-400", 0.0 },
        { "-1E-400", 0.0 },
    };

    for (const auto& c : cases)
    {
        Value v;
        ASSERT_TRUE (parse (c.json, v)) << c.json;
        EXPECT_EQ (v.type, Type::Number);
        EXPECT_EQ (v.number, c.value) << c.json;
    }

    // Because -0.0 == 0.0 compares true, signbit is the only way to see that the minus sign
    // survived.
    Value negativeZero;
    ASSERT_TRUE (parse ("-0", negativeZero));
    EXPECT_TRUE (std::signbit (negativeZero.number));
}

TEST (JsonReader, ObjectsKeepOrderAndDuplicatesAndFindTakesTheLast)
{
    Value v;
    // Key "a" appears twice, and both entries stay in members, at positions 0 and 2, out of six.
    ASSERT_TRUE (parse (R"({"a":1,"b":[1,{"c":2}],"a":"two","n":null,"t":true,"f":false})", v));
    ASSERT_EQ (v.type, Type::Object);
    ASSERT_EQ (v.members.size(), 6u);
    EXPECT_EQ (v.members[0].first, "a");
    EXPECT_EQ (v.members[2].first, "a");

    // find returns the later "a", so the last value of a duplicate key wins.
    const Value* a = find (v, "a");
    ASSERT_NE (a, nullptr);
    EXPECT_EQ (a->type, Type::String);
    EXPECT_EQ (a->text, "two");

    const Value* b = find (v, "b");
    ASSERT_NE (b, nullptr);
    EXPECT_EQ (b->type, Type::Array); // elements are checked, not kept

    EXPECT_EQ (find (v, "n")->type, Type::Null);
    EXPECT_TRUE (find (v, "t")->boolean);
    EXPECT_FALSE (find (v, "f")->boolean);
    EXPECT_EQ (find (v, "missing"), nullptr);
    // On a value that is not an object, find returns null instead of searching.
    EXPECT_EQ (find (*a, "a"), nullptr); // not an object
}

TEST (JsonReader, DocumentLimitIsEnforcedBeforeReading)
{
    std::string text = "{}";
    Value v;
    EXPECT_TRUE (parseDocument (text.data(), text.size(), v));
    // Null data with a nonzero size fails, and so does a zero size.
    EXPECT_FALSE (parseDocument (nullptr, 2, v));
    EXPECT_FALSE (parseDocument (text.data(), 0, v));

    // Trailing spaces up to exactly kMaxDocumentBytes still parse, so the limit is inclusive. The
    // one byte added next makes it fail.
    text.resize (kMaxDocumentBytes, ' ');
    EXPECT_TRUE (parseDocument (text.data(), text.size(), v));
    text.push_back (' ');
    EXPECT_FALSE (parseDocument (text.data(), text.size(), v));
}

// What failed and where: the limit broken, or the first byte that cannot continue the
// document. Offsets are counted by hand from the texts.
TEST (JsonReader, FailuresNameTheirCauseAndOffset)
{
    auto repeat = [] (const std::string& piece, int n)
    {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += piece;
        return s;
    };

    struct Case
    {
        std::string text;
        Problem problem;
        std::size_t offset;
    };
    // Offsets traced: in {"a":1,} the '}' after the comma is byte 7, and "tru" fails at 3, its
    // end. In the unpaired surrogate case, 'x' is byte 7. Eighteen '[' fail at 17, the eighteenth
    // bracket, while seventeen pass. 1 + 256 * 6 is where the 257th key begins, and 1 + 4097 * 2
    // is where the 4098th element begins. Offset 4098 is the closing quote after 4097 letters, and
    // a 65-digit number fails at its first digit.
    const Case cases[] {
        { "", Problem::empty, 0 },
        { std::string (kMaxDocumentBytes + 1, ' '), Problem::tooLarge, kMaxDocumentBytes },
        { "{\"a\":1,}", Problem::syntax, 7 },
        { "[1 2]", Problem::syntax, 3 },
        { "{} x", Problem::syntax, 3 },
        { "tru", Problem::syntax, 3 },
        { "{\"a\" 1}", Problem::syntax, 5 },
        { "\"\\ud800x\"", Problem::syntax, 7 },
        { repeat ("[", 17) + repeat ("]", 17), Problem::none, 0 },
        { repeat ("[", 18) + repeat ("]", 18), Problem::tooDeep, 17 },
        { "{" + repeat ("\"k\":0,", 256) + "\"k\":0}", Problem::tooManyMembers, 1 + 256 * 6 },
        { "[" + repeat ("0,", 4097) + "0]", Problem::tooManyElements, 1 + 4097 * 2 },
        { "\"" + std::string (4097, 'a') + "\"", Problem::stringTooLong, 4098 },
        { "[" + std::string (65, '1') + "]", Problem::numberTooLong, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text.substr (0, 40));
        Value v;
        // Prefilled with values no case expects, so each check passes only if parseDocument
        // overwrote both fields.
        Failure why { Problem::outOfMemory, 99 };
        EXPECT_EQ (parseDocument (c.text.data(), c.text.size(), v, &why), c.problem == Problem::none);
        if (c.problem != Problem::none)
        {
            EXPECT_EQ (why.problem, c.problem);
            EXPECT_EQ (why.offset, c.offset);
        }
    }
}

} // namespace
} // namespace orlo::json
