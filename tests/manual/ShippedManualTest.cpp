// The manual that ships inside the plug-in: its outline is what the manual panel lists,
// it stays inside the Markdown subset the parser understands, and every value it tells
// people to type is one the controls really accept.

#include "manual/ManualDocument.h"
#include "model/Registry.h"
#include "model/ValueText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace orlo::manual
{
namespace
{

using Kind = Block::Kind;

// Reads the file once into a function-local static. Binary mode keeps any \r bytes for the parser.
// If the file cannot be opened, the iterators meet at once and the text is empty, which the first
// test reports.
const std::string& shippedText()
{
    static const std::string text = [] {
        std::ifstream in (KORVANE_MANUAL_PATH, std::ios::binary);
        return std::string (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>());
    }();
    return text;
}

// Parsed once and shared by every test below.
const std::vector<Block>& shippedBlocks()
{
    static const std::vector<Block> blocks = parse (shippedText());
    return blocks;
}

// One ## heading and its ### subheadings, in document order.
struct Section
{
    std::string heading;
    std::vector<std::string> subheadings;
};

// Both the expected contents order and, under each heading, the subheadings the manual must
// contain.
const std::vector<Section>& expectedOutline()
{
    static const std::vector<Section> outline {
        { "Welcome", {} },
        { "Quick start", {} },
        { "The window", {} },
        { "The signal path", {} },
        { "Using the controls", { "With the mouse", "With the keyboard", "Typing values", "Dimmed controls" } },
        { "The meters and lamps", {} },
        { "The compressor", { "Input Gain", "Compression Amount", "Time Constant", "Output Gain", "Knee",
                              "Calibration", "Compressor Mode (Classic / Modern)", "Link Controls",
                              "Mid/Side Processing", "Compressor Engage" } },
        { "The service screws", { "Headroom", "Balance", "D.C. Threshold" } },
        { "The sidechain", { "Compressor Wet/Dry", "S/C Stereo Link", "S/C Low Cut", "S/C Tone Shift",
                             "External Sidechain" } },
        { "The saturator", { "Saturator Wet/Dry", "Transformer", "Tone", "Tube Stages", "Saturator Engage" } },
        { "The spatializer", { "Air", "Width", "Mono Bass", "Spatializer Engage" } },
        { "The Harmonics drawer", { "Live spectrum", "Added harmonics", "What the figures do not cover" } },
        { "Presets, A/B and Undo", {} },
        { "Window size", {} },
        { "In your host", {} },
        { "Starting points", {} },
        { "If something sounds wrong", {} },
        { "About", {} },
    };
    return outline;
}

// The sections whose subheadings are one control each.
const std::set<std::string> kControlSections { "The compressor", "The service screws", "The sidechain",
                                               "The saturator", "The spatializer" };

// A control's subheading is its display name without the channel suffix, optionally
// followed by a bracketed note: "Input Gain" covers both Input Gain parameters,
// "Compressor Mode (Classic / Modern)" the one named "Compressor Mode".
std::vector<P> parametersOf (const std::string& subheading)
{
    std::vector<P> found;
    for (int i = 0; i < kNumParams; ++i)
    {
        // Takes the display name from the registry; the suffix below is removed only when it ends
        // the name.
        std::string name = registry()[static_cast<std::size_t> (i)].name;
        for (const char* suffix : { " (Left/Mid)", " (Right/Side)" })
            if (const auto at = name.rfind (suffix); at != std::string::npos && at + std::string (suffix).size() == name.size())
                name.erase (at);

        // Matches the whole subheading, or a subheading that starts with the name plus ' (' (rfind
        // at position 0 tests the prefix). After the suffix is removed, 'Input Gain' matches both
        // channel parameters.
        if (subheading == name || subheading.rfind (name + " (", 0) == 0)
            found.push_back (static_cast<P> (i));
    }
    return found;
}

// A code run somewhere in the document, with the heading and subheading above it.
struct CodeRun
{
    std::string heading;
    std::string subheading;
    std::string text;
};

// Walks the blocks in order, keeping the latest heading and subheading. A new heading clears the
// subheading, so code between a heading and its first subheading is recorded with an empty
// subheading.
std::vector<CodeRun> codeRuns()
{
    std::vector<CodeRun> runs;
    std::string heading, subheading;
    for (const auto& block : shippedBlocks())
    {
        if (block.kind == Kind::heading)
        {
            heading = plainText (block);
            subheading.clear();
        }
        else if (block.kind == Kind::subheading)
            subheading = plainText (block);

        for (const auto& run : block.runs)
            if (run.code)
                runs.push_back ({ heading, subheading, run.text });
    }
    return runs;
}

std::string asciiLower (std::string s)
{
    // Only A to Z change, so bytes of UTF-8 sequences pass through untouched.
    std::transform (s.begin(), s.end(), s.begin(), [] (char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char> (c - 'A' + 'a') : c; });
    return s;
}

// What a reader would take for a value to type: a number, or one of the words the
// controls accept. A sign counts only in front of a number, so command-line options
// such as "--set" are not values.
bool looksLikeValue (const std::string& s)
{
    // Words are compared after ASCII lowercasing, so "Off" or "CAL" count as values.
    static const std::set<std::string> kWords { "cal", "null", "on", "off", "none", "yes", "no", "true", "false",
                                                "classic", "modern", "mute", "-inf", "-infinity" };
    if (s.empty())
        return false;
    if (kWords.count (asciiLower (s)) != 0)
        return true;

    const auto isDigit = [] (char c) { return c >= '0' && c <= '9'; };
    std::size_t i = 0;
    // The three-byte UTF-8 minus counts as a sign like + or -. For "−3.5", i is 3 and s[3] is a
    // digit, so it counts; "--set" fails on its second '-', while "-.5" passes on the '.' followed
    // by a digit.
    if (s.rfind ("\xE2\x88\x92", 0) == 0)
        i = 3;
    else if (s[0] == '+' || s[0] == '-')
        i = 1;
    return i < s.size() && (isDigit (s[i]) || (s[i] == '.' && i + 1 < s.size() && isDigit (s[i + 1])));
}

bool acceptedBy (P p, const std::string& text)
{
    double x = -1.0;
    // The result is whatever parseValue returns for this parameter's definition; x is only the
    // output slot.
    return parseValue (def (p), text, x);
}

// ---- Outline -------------------------------------------------------------------------

TEST (ShippedManual, OpensWithTheTitleAndListsTheSectionsInOrder)
{
    const auto& blocks = shippedBlocks();
    // An unreadable file leaves the block list empty, and the message names the path.
    ASSERT_FALSE (blocks.empty()) << "could not read " << KORVANE_MANUAL_PATH;
    EXPECT_EQ (blocks.front().kind, Kind::title);
    EXPECT_EQ (plainText (blocks.front()), "Ildra's Korvane: User Manual");
    // Exactly one title in the whole manual.
    EXPECT_EQ (std::count_if (blocks.begin(), blocks.end(), [] (const Block& b) { return b.kind == Kind::title; }), 1);

    std::vector<std::string> titles;
    for (const auto& entry : contents (blocks))
        titles.push_back (entry.title);

    std::vector<std::string> expected;
    for (const auto& section : expectedOutline())
        expected.push_back (section.heading);

    // The contents titles must match the outline's headings in order and in number.
    EXPECT_EQ (titles, expected);
}

TEST (ShippedManual, SubheadingsSitUnderTheirSectionsInOrder)
{
    // Each subheading is filed under the most recent heading; one that comes before any heading
    // fails at once.
    std::vector<Section> found;
    for (const auto& block : shippedBlocks())
    {
        if (block.kind == Kind::heading)
            found.push_back ({ plainText (block), {} });
        else if (block.kind == Kind::subheading)
        {
            ASSERT_FALSE (found.empty()) << "subheading before the first heading: " << plainText (block);
            found.back().subheadings.push_back (plainText (block));
        }
    }

    // The sizes are checked first so the loop below can index both lists in step.
    ASSERT_EQ (found.size(), expectedOutline().size());
    for (std::size_t i = 0; i < found.size(); ++i)
        EXPECT_EQ (found[i].subheadings, expectedOutline()[i].subheadings) << "under " << found[i].heading;
}

// ---- Markdown subset -----------------------------------------------------------------

TEST (ShippedManual, UsesOnlyTheMarkdownSubset)
{
    // Fenced code, link targets and autolinks are searched for in the raw text, since the parser
    // would leave them as literal text.
    const std::string& text = shippedText();
    for (const char* banned : { "```", "](", "<http" })
        EXPECT_EQ (text.find (banned), std::string::npos) << "contains " << banned;

    std::istringstream lines (text);
    for (std::string line; std::getline (lines, line);)
    {
        // std::getline splits on \n only, so \r is in the skip set to let CRLF lines count as
        // blank.
        const auto first = line.find_first_not_of (" \t\r");
        if (first == std::string::npos)
            continue;
        EXPECT_NE (line[first], '>') << "block quote: " << line;
        EXPECT_NE (line[first], '|') << "table row: " << line;
    }

    for (const auto& block : shippedBlocks())
    {
        // "#### x" or "#x" would be shown as text, not as a heading.
        if (block.kind == Kind::paragraph)
        {
            // A paragraph starting with '#' is a line that failed the heading rules.
            EXPECT_NE (plainText (block).front(), '#') << "not a heading of the subset: " << plainText (block);
        }

        for (const auto& run : block.runs)
        {
            // A marker left in the text is a single asterisk, an unpaired "**" or backquote,
            // or an underscore meant as emphasis; code runs may hold them literally.
            if (run.code)
                continue;
            for (const char marker : { '*', '`', '_' })
                EXPECT_EQ (run.text.find (marker), std::string::npos)
                    << "stray '" << marker << "' in: " << run.text;
        }
    }
}

// ---- Typed examples ------------------------------------------------------------------

TEST (ShippedManual, EveryControlHasItsSubheadingAndItsExamplesAreAccepted)
{
    // Every subheading in a control section must name at least one parameter. The set's size
    // reaches kNumParams only if every parameter is named somewhere.
    std::set<P> described;
    std::set<std::string> withExamples;
    for (const auto& section : expectedOutline())
    {
        if (kControlSections.count (section.heading) == 0)
            continue;
        for (const auto& subheading : section.subheadings)
        {
            const auto params = parametersOf (subheading);
            EXPECT_FALSE (params.empty()) << subheading << " names no parameter";
            described.insert (params.begin(), params.end());
        }
    }
    EXPECT_EQ (described.size(), static_cast<std::size_t> (kNumParams)) << "a parameter has no subheading";

    // Each code run under a control subheading must be accepted by every parameter that subheading
    // names, and it marks the subheading as having an example.
    for (const auto& run : codeRuns())
    {
        if (kControlSections.count (run.heading) == 0 || run.subheading.empty())
            continue;
        withExamples.insert (run.subheading);
        for (const P p : parametersOf (run.subheading))
            EXPECT_TRUE (acceptedBy (p, run.text)) << def (p).id << " refuses `" << run.text << "`";
    }

    // Each control subheading needs at least one code run below it.
    for (const auto& section : expectedOutline())
    {
        if (kControlSections.count (section.heading) == 0)
            continue;
        for (const auto& subheading : section.subheadings)
            EXPECT_EQ (withExamples.count (subheading), 1u) << subheading << " shows nothing to type";
    }
}

TEST (ShippedManual, OtherValueExamplesAreAcceptedBySomeControl)
{
    int checked = 0;
    for (const auto& run : codeRuns())
    {
        // Skips runs already checked against their own control, and code that is not a value, such
        // as option names.
        if ((kControlSections.count (run.heading) != 0 && ! run.subheading.empty()) || ! looksLikeValue (run.text))
            continue;
        ++checked;
        bool accepted = false;
        // Stops at the first parameter that accepts the text.
        for (int i = 0; i < kNumParams && ! accepted; ++i)
            accepted = acceptedBy (static_cast<P> (i), run.text);
        EXPECT_TRUE (accepted) << "no control accepts `" << run.text << "` (under " << run.heading << ")";
    }
    // Guards against the filter skipping every run, which would pass with nothing checked.
    EXPECT_GT (checked, 0) << "the general examples were not found";
}

} // namespace
} // namespace orlo::manual
