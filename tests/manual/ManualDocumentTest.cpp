/*
 * These tests check the Markdown-subset parser by turning its output into one compact line of text
 * and comparing that line with an expected string. describe builds the line, using kindName for
 * each block and quoted for each run, so most tests are tables of Case entries that runTable
 * checks one by one. The tables cover how lines become blocks, how paragraphs join and get
 * interrupted, and how bold and code runs pair up. Other tests call plainText,
 * keepClosingMarksWithWords and contents on the parsed blocks directly. The last group feeds
 * empty, invalid UTF-8 and very large input.
 */
#include "manual/ManualDocument.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace orlo::manual
{
namespace
{

using Kind = Block::Kind;

// Gives the word that describe prints for each kind; every listed kind returns from inside the
// switch.
const char* kindName (Kind k)
{
    switch (k)
    {
        case Kind::title: return "title";
        case Kind::heading: return "heading";
        case Kind::subheading: return "subheading";
        case Kind::paragraph: return "paragraph";
        case Kind::bullet: return "bullet";
        case Kind::numbered: return "numbered";
    }
    // Reached only by a value outside the six named kinds, so a corrupted kind shows as "?"
    // instead of crashing the description.
    return "?";
}

// Bytes outside printable ASCII are shown as \xNN so failures stay readable.
std::string quoted (const std::string& s)
{
    std::string out = "'";
    for (const char c : s)
    {
        const auto b = static_cast<unsigned char> (c);
        // Control bytes below 0x20, DEL and every byte of a multi-byte UTF-8 sequence get escaped;
        // a tab 0x09 becomes \x09, as the tab case in LineClassification expects.
        if (b < 0x20 || b >= 0x7f)
        {
            char hex[8];
            // %02x writes two lowercase hex digits, which is why expected strings spell escapes
            // like \xe2 and \xc2\xa0 in lowercase.
            std::snprintf (hex, sizeof hex, "\\x%02x", b);
            out += hex;
        }
        else
            out += c;
    }
    return out + "'";
}

// A block reads as «kind [number] runs», a run as 'plain', b'bold' or c'code',
// and blocks are separated by " | ".
std::string describe (const std::vector<Block>& blocks)
{
    std::string out;
    for (const auto& block : blocks)
    {
        // The separator goes only between blocks, so an empty block list describes as an empty
        // string.
        if (! out.empty())
            out += " | ";
        out += kindName (block.kind);
        // Every numbered block prints its number, even 0, and any other kind prints one only if it
        // is nonzero, so a number left on a non-item block would show up in the expected text.
        if (block.kind == Kind::numbered || block.number != 0)
            out += " " + std::to_string (block.number);
        // The prefix is b, c or bc when both flags are set, and nothing for plain text; a bold run
        // holding Init prints as b'Init'.
        for (const auto& run : block.runs)
            out += std::string (" ") + (run.bold ? "b" : "") + (run.code ? "c" : "") + quoted (run.text);
    }
    return out;
}

// Parses and describes in one step, so each case compares a single string.
std::string parsed (std::string_view text)
{
    return describe (parse (text));
}

// name is streamed into the failure message, so a failing row can be found in its table.
struct Case
{
    const char* name;
    std::string input;
    const char* expected;
};

// EXPECT rather than ASSERT, so one failing row does not hide the rows after it.
void runTable (const std::vector<Case>& cases)
{
    for (const auto& c : cases)
        EXPECT_EQ (parsed (c.input), c.expected) << c.name;
}

// ---- Lines and blocks ----------------------------------------------------------------

TEST (ManualParse, LineClassification)
{
    // The line is trimmed before it is classified, so indentation is allowed. A marker needs
    // exactly one following space, and a tab does not count. Text after that space is not trimmed
    // again, so '-   x' keeps two spaces. Item numbers take one to six digits, and leading zeros
    // drop out of the value. A marker with nothing after it leaves a paragraph of the trimmed
    // line: '3. ' loses its trailing space first, so no marker space remains.
    runTable ({
        { "title", "# Ildra's Korvane: User Manual", "title 'Ildra's Korvane: User Manual'" },
        { "heading", "## Quick start", "heading 'Quick start'" },
        { "subheading", "### Input Gain", "subheading 'Input Gain'" },
        { "bullet", "- one", "bullet 'one'" },
        { "indented bullet", "  - item", "bullet 'item'" },
        { "bullet without space", "-item", "paragraph '-item'" },
        { "marker text not trimmed again", "-   x", "bullet '  x'" },
        { "numbered", "12. Twelfth", "numbered 12 'Twelfth'" },
        { "numbered without space", "12.Twelfth", "paragraph '12.Twelfth'" },
        { "leading zeros", "007. Seven", "numbered 7 'Seven'" },
        { "six digits", "999999. max", "numbered 999999 'max'" },
        { "seven digits", "1234567. x", "paragraph '1234567. x'" },
        { "digit then dot only", "1.x", "paragraph '1.x'" },
        { "dot space at end is trimmed away", "3. ", "paragraph '3.'" },
        { "title without space", "#Title", "paragraph '#Title'" },
        { "four hashes", "####  x", "paragraph '####  x'" },
        { "lone hash", "#", "paragraph '#'" },
        { "empty heading marker", "## ", "paragraph '##'" },
        { "tab is not a marker space", "#\tTab", "paragraph '#\\x09Tab'" },
        { "indented heading", " \t## Part", "heading 'Part'" },
    });
}

// Text lines join with one space after each is trimmed. A blank line, including one of only \v or
// \f, ends the paragraph. Headings and items interrupt a paragraph, and items never run onto the
// next line. A lone \r is removed rather than breaking the line. Inline pairs are matched after
// joining, so bold can cross a line break.
TEST (ManualParse, ParagraphsAndInterruptions)
{
    runTable ({
        { "CRLF lines join, blank line ends", "Line one\r\nline two\r\n\r\nNext",
          "paragraph 'Line one line two' | paragraph 'Next'" },
        { "heading interrupts a paragraph", "Intro\n## Part\nmore",
          "paragraph 'Intro' | heading 'Part' | paragraph 'more'" },
        { "plain line after an item starts a paragraph", "a\n- b\nc",
          "paragraph 'a' | bullet 'b' | paragraph 'c'" },
        { "items are single-line blocks", "1. one\n2. two\n- x\n- y",
          "numbered 1 'one' | numbered 2 'two' | bullet 'x' | bullet 'y'" },
        { "white-space line ends a paragraph", "a\n \t\v\f\nb", "paragraph 'a' | paragraph 'b'" },
        { "lines are trimmed before joining", "  a  \n\tb\t", "paragraph 'a b'" },
        { "lone carriage return is dropped, not a break", "a\rb", "paragraph 'ab'" },
        { "last line without line feed", "## A\nlast", "heading 'A' | paragraph 'last'" },
        { "emphasis spans joined lines", "**bold\nacross**", "paragraph b'bold across'" },
    });
}

// ---- Inline runs ---------------------------------------------------------------------

TEST (ManualInline, RunsAndLiteralMarkers)
{
    // Pairs are matched from left to right. An opener with no closer, or a pair with nothing
    // inside (**** or ``), stays literal, and matching then continues past it. Inside bold,
    // backquotes are literal, and inside code, asterisks are. In ***a** the first two asterisks
    // open the pair, so the third becomes bold text. Single *, _ and link syntax are not markup
    // here.
    runTable ({
        { "bold in the middle", "Use **Init** now.", "paragraph 'Use ' b'Init' ' now.'" },
        { "code alone", "`off`", "paragraph c'off'" },
        { "mixed", "a**b**c`d`e", "paragraph 'a' b'b' 'c' c'd' 'e'" },
        { "lone pair of asterisks", "a ** b", "paragraph 'a ** b'" },
        { "empty bold", "****", "paragraph '****'" },
        { "empty code", "``", "paragraph '``'" },
        { "unterminated bold", "**a", "paragraph '**a'" },
        { "unterminated code", "say `a", "paragraph 'say `a'" },
        { "stray closer after a pair", "**a** **", "paragraph b'a' ' **'" },
        { "stray backquote after a pair", "`a` `", "paragraph c'a' ' `'" },
        { "bold takes backquotes literally", "**`x`**", "paragraph b'`x`'" },
        { "code takes asterisks literally", "`**x**`", "paragraph c'**x**'" },
        { "third asterisk belongs to the bold text", "***a**", "paragraph b'*a'" },
        { "unterminated code before bold", "`a **b**", "paragraph '`a ' b'b'" },
        { "single asterisk and underscore stay", "*a* _b_ [c](d)", "paragraph '*a* _b_ [c](d)'" },
        { "runs in a heading", "## The `-6.5` **dB** mark", "heading 'The ' c'-6.5' ' ' b'dB' ' mark'" },
        { "runs in an item", "2. Press **Init**", "numbered 2 'Press ' b'Init'" },
    });
}

TEST (ManualInline, PlainTextDropsMarkers)
{
    // The literal is split after \x92 because a C++ hex escape takes every following hex digit and
    // would otherwise swallow the '3'.
    const auto blocks = parse ("### Type `-3,5` or **\xe2\x88\x92" "3.5** dB");
    ASSERT_EQ (blocks.size(), 1u);
    // The markers are dropped, the run texts are joined unchanged and the UTF-8 minus passes
    // through; a default Block gives empty text.
    EXPECT_EQ (plainText (blocks[0]), "Type -3,5 or \xe2\x88\x92" "3.5 dB");
    EXPECT_EQ (plainText (Block {}), "");
}

// ---- Runs for line breaking ----------------------------------------------------------

TEST (ManualLineBreaks, ClosingMarksStayWithTheWordBefore)
{
    // Parses, replaces each block's runs with their regrouped form, then describes them, so the
    // cases read like the other tables.
    const auto regrouped = [] (std::string_view text) {
        auto blocks = parse (text);
        for (auto& block : blocks)
            block.runs = keepClosingMarksWithWords (block.runs);
        return describe (blocks);
    };
    // A closing mark (. ; : ! ? ) ] or the UTF-8 right double quote, right guillemet or ellipsis)
    // that starts the next run moves onto the end of the run before it and takes that run's style.
    // Opening marks stay where they are. A code run keeps its leading marks. If the run before
    // holds only a space, nothing moves.
    const Case cases[] = {
        { "comma after bold", "Choose **Load**, then", "paragraph 'Choose ' b'Load,' ' then'" },
        { "every mark", "**a**. **b**; **c**: **d**! **e**? **f**) **g**] **h**\xE2\x80\x9D **i**\xC2\xBB **j**\xE2\x80\xA6 k",
          "paragraph b'a.' ' ' b'b;' ' ' b'c:' ' ' b'd!' ' ' b'e?' ' ' b'f)' ' ' b'g]' ' ' b'h\\xe2\\x80\\x9d' ' ' "
          "b'i\\xc2\\xbb' ' ' b'j\\xe2\\x80\\xa6' ' k'" },
        { "several marks, then a word", "See `-3`), then", "paragraph 'See ' c'-3),' ' then'" },
        { "a run of marks alone", "**A**.", "paragraph b'A.'" },
        { "marks after a plain run", "a **b** `c`", "paragraph 'a ' b'b' ' ' c'c'" },
        { "opening marks stay", "**a**(b) \xE2\x80\x9C**c**", "paragraph b'a' '(b) \\xe2\\x80\\x9c' b'c'" },
        { "a mark opening the block", "**,** a", "paragraph b',' ' a'" },
        // A space before a mark becomes a no-break space, wherever the two stand.
        { "the mark's run starts after a space", "a **, b**", "paragraph 'a\\xc2\\xa0,' b' b'" },
        { "bold ending in a space", "Press **Save **, then", "paragraph 'Press ' b'Save\\xc2\\xa0,' ' then'" },
        { "the mark's run starts with a space", "**Save** , then", "paragraph b'Save\\xc2\\xa0,' ' then'" },
        { "spaces on both sides of the meeting", "**Save ** , then", "paragraph b'Save\\xc2\\xa0\\xc2\\xa0,' ' then'" },
        { "a run of only a space in between", "**a**** **, b", "paragraph b'a\\xc2\\xa0,' ' b'" },
        { "inside one run", "word ) more", "paragraph 'word\\xc2\\xa0) more'" },
        { "marks apart from each other", "a (b ) . c", "paragraph 'a (b\\xc2\\xa0)\\xc2\\xa0. c'" },
        { "a tab", "word\t; more", "paragraph 'word\\xc2\\xa0; more'" },
        { "a code literal after a space keeps its marks", "files `.korvane` here", "paragraph 'files ' c'.korvane' ' here'" },
        { "no word before the marks", "** **, a", "paragraph b' ' ', a'" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (regrouped (c.input), c.expected) << c.name;

    // An empty run list stays empty.
    EXPECT_TRUE (keepClosingMarksWithWords ({}).empty());
}

// ---- Contents ------------------------------------------------------------------------

TEST (ManualContents, OnlyHeadingsWithTheirIndices)
{
    // The block indices are title 0, paragraph 1, heading 2, two subheadings 3 and 4, paragraph 5,
    // heading 6 and subheading 7.
    const auto blocks = parse ("# Manual\n"
                               "Intro text.\n"
                               "## The **compressor**\n"
                               "### Input Gain\n"
                               "### Knee\n"
                               "Body.\n"
                               "## Presets, `A/B` and Undo\n"
                               "### Init\n");
    // Only ## headings become entries; the title and ### subheadings are skipped.
    const auto entries = contents (blocks);
    ASSERT_EQ (entries.size(), 2u);
    EXPECT_EQ (entries[0].title, "The compressor");
    EXPECT_EQ (entries[1].title, "Presets, A/B and Undo");
    for (const auto& e : entries)
    {
        ASSERT_LT (e.block, blocks.size());
        EXPECT_EQ (blocks[e.block].kind, Kind::heading);
        // An entry's title is the heading's plain text, so the bold and code markers are gone.
        EXPECT_EQ (plainText (blocks[e.block]), e.title);
    }
    // Each entry's block is its heading's index in the parsed vector, so a caller can jump
    // straight to it.
    EXPECT_EQ (entries[0].block, 2u);
    EXPECT_EQ (entries[1].block, 6u);
}

// ---- Bad input -----------------------------------------------------------------------

TEST (ManualBadInput, NothingToShow)
{
    // Empty text, bare line breaks and lines of only white space all produce no blocks, and
    // contents of no blocks is empty too.
    for (const std::string text : { "", "\n", "\r\n\r\n", "   \t\n\v\f  \n" })
    {
        const auto blocks = parse (text);
        EXPECT_TRUE (blocks.empty()) << quoted (text);
        EXPECT_TRUE (contents (blocks).empty()) << quoted (text);
    }
}

TEST (ManualBadInput, TextWithoutHeadingsHasNoContents)
{
    const auto blocks = parse ("# Only a title\nSome text.\n### A subheading\n- a bullet");
    EXPECT_EQ (describe (blocks),
               "title 'Only a title' | paragraph 'Some text.' | subheading 'A subheading' | bullet 'a bullet'");
    // A title and a subheading alone give no contents, since only ## headings count.
    EXPECT_TRUE (contents (blocks).empty());
}

TEST (ManualBadInput, InvalidUtf8PassesThroughByteForByte)
{
    // The input bytes are never checked or replaced as UTF-8. \xa0 and \x85 are not trimmed as
    // white space. The NUL case passes length 7 because building a std::string from a bare pointer
    // would stop at the embedded \0.
    runTable ({
        { "stray bytes around runs", "\xff\xfe **\xc3** `\x80`", "paragraph '\\xff\\xfe ' b'\\xc3' ' ' c'\\x80'" },
        { "truncated sequence at the end of a heading", "## Caf\xc3", "heading 'Caf\\xc3'" },
        { "high bytes are not white space", "\xa0 text \x85", "paragraph '\\xa0 text \\x85'" },
        { "NUL is an ordinary byte", std::string ("a\0b\n- \0", 7), "paragraph 'a\\x00b' | bullet '\\x00'" },
    });
}

TEST (ManualBadInput, VeryLongLines)
{
    // 1 << 20 is 1048576 bytes per filler.
    constexpr std::size_t n = 1 << 20;
    const std::string filler (n, 'x');

    // Openers with no closer must not make the scan go quadratic.
    auto blocks = parse ("**" + filler + "`" + filler);
    ASSERT_EQ (blocks.size(), 1u);
    ASSERT_EQ (blocks[0].runs.size(), 1u);
    // Two fillers plus the three bytes of '**' and '`' give 2n + 3 bytes, all in one plain run.
    EXPECT_EQ (blocks[0].runs[0].text.size(), 2 * n + 3);
    EXPECT_FALSE (blocks[0].runs[0].bold || blocks[0].runs[0].code);

    // Runs of adjacent markers only ever enclose empty text, so all of it stays literal.
    for (const char marker : { '*', '`' })
    {
        blocks = parse ("- " + std::string (n, marker));
        ASSERT_EQ (blocks.size(), 1u);
        EXPECT_EQ (blocks[0].kind, Kind::bullet);
        ASSERT_EQ (blocks[0].runs.size(), 1u);
        EXPECT_EQ (blocks[0].runs[0].text, std::string (n, marker));
    }

    std::string many;
    // 50000 copies of one bold pair and one code pair give 100000 runs in a single heading, and
    // contents still finds exactly one entry.
    for (int i = 0; i < 50000; ++i)
        many += "**b**`c`";
    blocks = parse ("## " + many);
    ASSERT_EQ (blocks.size(), 1u);
    EXPECT_EQ (blocks[0].runs.size(), 100000u);
    EXPECT_EQ (contents (blocks).size(), 1u);

    // A million sevens go past the six-digit limit for item numbers, so the line stays a
    // paragraph. Only the first 13 characters are compared, so a failure does not print the whole
    // megabyte.
    blocks = parse (std::string (n, '7') + ". x");
    EXPECT_EQ (describe (blocks).substr (0, 13), "paragraph '77");
}

} // namespace
} // namespace orlo::manual
