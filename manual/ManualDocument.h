#pragma once

// The user manual ships as text in a small Markdown subset. This turns that text into
// a flat list of typed blocks of styled runs, and lists the sections a reader can jump
// to. Pure text processing on bytes: nothing here draws, keeps state or fails.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orlo::manual
{

// One stretch of uniformly styled text, markers removed. At most one flag is set.
struct Run
{
    std::string text; // UTF-8, passed through byte for byte
    bool bold = false;
    bool code = false;
};

struct Block
{
    enum class Kind : std::int32_t
    {
        title = 0,      // "# "
        heading = 1,    // "## "
        subheading = 2, // "### "
        paragraph = 3,  // consecutive other lines, joined with single spaces
        bullet = 4,     // "- "
        numbered = 5    // one to six digits, then ". "
    };

    Kind kind = Kind::paragraph;
    std::int32_t number = 0; // the written item number of a numbered block, else 0
    std::vector<Run> runs;   // in reading order; none for an empty text
};

// One line of the table of contents.
struct Entry
{
    std::string title;      // the heading's plain text
    std::uint64_t block = 0; // the heading's index in the block list
};

// The blocks of the whole document in document order. Any bytes are accepted; an
// empty text gives no blocks. Should memory run out, the result is empty.
std::vector<Block> parse (std::string_view text) noexcept;

// The block's run texts run together, without markers.
std::string plainText (const Block& block) noexcept;

// The runs regrouped for line breaking. A line may break at a space or wherever one run
// meets the next; no line may start with a closing mark (, . ; : ! ? ) ] ” » …). So the
// marks that open a run, with any spaces before them, move to the end of the last run
// with a word in it (runs of nothing but spaces in between join them), and every space
// that a closing mark follows becomes a no-break space (U+00A0). A code literal after a
// space keeps its marks: they are part of its text. Should memory run out, the result is
// empty.
std::vector<Run> keepClosingMarksWithWords (const std::vector<Run>& runs) noexcept;

// One entry per heading (not the title, not subheadings), in document order.
std::vector<Entry> contents (const std::vector<Block>& blocks) noexcept;

} // namespace orlo::manual
