#include "manual/ManualDocument.h"

#include <new>
#include <utility>

namespace orlo::manual
{
namespace
{

bool isAsciiSpace (char c) noexcept
{
    // Bytes of 0x80 and above are never white space, so UTF-8 (and anything that
    // merely looks like Latin-1 NBSP or NEL) survives trimming untouched.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isAsciiDigit (char c) noexcept
{
    return c >= '0' && c <= '9';
}

std::string_view trim (std::string_view s) noexcept
{
    while (! s.empty() && isAsciiSpace (s.front()))
        s.remove_prefix (1);
    while (! s.empty() && isAsciiSpace (s.back()))
        s.remove_suffix (1);
    return s;
}

std::vector<Run> inlineRuns (std::string_view s)
{
    std::vector<Run> runs;
    std::string pending;

    const auto flushPending = [&runs, &pending]
    {
        if (! pending.empty())
        {
            runs.push_back ({ std::move (pending), false, false });
            pending.clear();
        }
    };

    // A closing search that runs to the end of s means no closer follows at all, which
    // can be true of only the last marker or two; a long line full of stray markers
    // therefore stays linear instead of rescanning itself at every byte.
    std::size_t p = 0;
    while (p < s.size())
    {
        if (s.compare (p, 2, "**") == 0)
        {
            const auto q = s.find ("**", p + 2);
            if (q != std::string_view::npos && q > p + 2)
            {
                flushPending();
                runs.push_back ({ std::string (s.substr (p + 2, q - p - 2)), true, false });
                p = q + 2;
                continue;
            }
        }
        if (s[p] == '`')
        {
            const auto q = s.find ('`', p + 1);
            if (q != std::string_view::npos && q > p + 1)
            {
                flushPending();
                runs.push_back ({ std::string (s.substr (p + 1, q - p - 1)), false, true });
                p = q + 1;
                continue;
            }
        }
        pending.push_back (s[p]);
        ++p;
    }
    flushPending();
    return runs;
}

// Recognises "1. " to "999999. "; more digits, a missing space or a missing dot make
// the line ordinary text. Six digits always fit the 32-bit item number.
bool numberedItem (std::string_view t, std::int32_t& number, std::string_view& rest) noexcept
{
    std::size_t digits = 0;
    std::int32_t value = 0;
    while (digits < t.size() && digits < 6 && isAsciiDigit (t[digits]))
    {
        value = value * 10 + (t[digits] - '0');
        ++digits;
    }
    if (digits == 0 || digits + 1 >= t.size() || t[digits] != '.' || t[digits + 1] != ' ')
        return false;
    number = value;
    rest = t.substr (digits + 2);
    return true;
}

bool startsWith (std::string_view s, std::string_view prefix) noexcept
{
    return s.substr (0, prefix.size()) == prefix;
}

class Parser
{
public:
    void line (std::string_view raw)
    {
        const auto t = trim (raw);
        if (t.empty())
        {
            flushParagraph();
            return;
        }

        Block block;
        std::string_view text;
        if (startsWith (t, "### "))
        {
            block.kind = Block::Kind::subheading;
            text = t.substr (4);
        }
        else if (startsWith (t, "## "))
        {
            block.kind = Block::Kind::heading;
            text = t.substr (3);
        }
        else if (startsWith (t, "# "))
        {
            block.kind = Block::Kind::title;
            text = t.substr (2);
        }
        else if (startsWith (t, "- "))
        {
            block.kind = Block::Kind::bullet;
            text = t.substr (2);
        }
        else if (numberedItem (t, block.number, text))
        {
            block.kind = Block::Kind::numbered;
        }
        else
        {
            if (! paragraph.empty())
                paragraph.push_back (' ');
            paragraph.append (t);
            return;
        }

        // The interrupted paragraph goes first, so it ends just before this block.
        block.runs = inlineRuns (text);
        flushParagraph();
        blocks.push_back (std::move (block));
    }

    std::vector<Block> finish()
    {
        flushParagraph();
        return std::move (blocks);
    }

private:
    void flushParagraph()
    {
        if (paragraph.empty())
            return;
        Block block;
        block.kind = Block::Kind::paragraph;
        block.runs = inlineRuns (paragraph);
        paragraph.clear();
        blocks.push_back (std::move (block));
    }

    std::vector<Block> blocks;
    std::string paragraph;
};

} // namespace

std::vector<Block> parse (std::string_view text) noexcept
{
    try
    {
        Parser parser;
        // Carriage returns are dropped wherever they stand, so CRLF files read like LF ones.
        std::string current;
        for (const char c : text)
        {
            if (c == '\r')
                continue;
            if (c == '\n')
            {
                parser.line (current);
                current.clear();
                continue;
            }
            current.push_back (c);
        }
        parser.line (current);
        return parser.finish();
    }
    catch (const std::bad_alloc&)
    {
        return {};
    }
}

namespace
{

// The byte length of the closing mark at the start of text, or 0.
std::size_t closingMarkAt (std::string_view text) noexcept
{
    static constexpr std::string_view marks[] = { ",", ".", ";", ":", "!", "?", ")", "]",
                                                  "\xE2\x80\x9D", "\xC2\xBB", "\xE2\x80\xA6" };
    for (const auto mark : marks)
        if (text.substr (0, mark.size()) == mark)
            return mark.size();
    return 0;
}

bool isBreakingSpace (char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n';
}

bool hasWord (const std::string& text) noexcept
{
    for (const char c : text)
        if (! isBreakingSpace (c))
            return true;
    return false;
}

// The byte length of the run of closing marks, each after any spaces, that opens text:
// the part of it that must not start a line.
std::size_t gluedPrefix (std::string_view text) noexcept
{
    std::size_t glued = 0;
    for (;;)
    {
        auto p = glued;
        while (p < text.size() && isBreakingSpace (text[p]))
            ++p;
        const auto n = closingMarkAt (text.substr (p));
        if (n == 0)
            return glued;
        glued = p + n;
    }
}

// The text with every space that a closing mark follows made a no-break space, so the
// line cannot end there and leave the mark to open the next one.
std::string withNoBreakBeforeMarks (std::string_view text)
{
    static constexpr std::string_view noBreakSpace = "\xC2\xA0";
    std::string out;
    out.reserve (text.size());
    for (std::size_t p = 0; p < text.size();)
    {
        auto q = p;
        while (q < text.size() && isBreakingSpace (text[q]))
            ++q;
        if (q == p)
        {
            out += text[p++];
            continue;
        }
        const bool beforeMark = closingMarkAt (text.substr (q)) > 0;
        for (; p < q; ++p)
            beforeMark ? out.append (noBreakSpace) : out.append (1, text[p]);
    }
    return out;
}

} // namespace

std::vector<Run> keepClosingMarksWithWords (const std::vector<Run>& runs) noexcept
{
    try
    {
        std::vector<Run> out;
        out.reserve (runs.size());
        for (const auto& run : runs)
        {
            const std::string_view text (run.text);
            const auto glued = gluedPrefix (text);

            // The last run with a word in it; runs of spaces after it join the marks.
            auto word = out.size();
            while (word > 0 && ! hasWord (out[word - 1].text))
                --word;

            // A code literal after a space, such as `.korvane`, starts with its own text,
            // not with punctuation, and keeps it in its own face.
            const bool spaceBefore = (! text.empty() && isBreakingSpace (text.front()))
                                     || (! out.empty() && ! out.back().text.empty() && isBreakingSpace (out.back().text.back()));
            const bool literal = run.code && spaceBefore;

            std::size_t moved = 0;
            if (glued > 0 && word > 0 && ! literal)
            {
                auto& target = out[word - 1].text;
                auto keep = target.size();
                while (keep > 0 && isBreakingSpace (target[keep - 1]))
                    --keep;
                std::string tail = target.substr (keep);
                for (auto i = word; i < out.size(); ++i)
                    tail += out[i].text;
                tail += text.substr (0, glued);
                target.resize (keep);
                target += withNoBreakBeforeMarks (tail);
                out.resize (word);
                moved = glued;
            }

            if (moved < text.size())
            {
                out.push_back (run);
                out.back().text = withNoBreakBeforeMarks (text.substr (moved));
            }
        }
        return out;
    }
    catch (const std::bad_alloc&)
    {
        return {};
    }
}

std::string plainText (const Block& block) noexcept
{
    try
    {
        std::string out;
        for (const auto& run : block.runs)
            out += run.text;
        return out;
    }
    catch (const std::bad_alloc&)
    {
        return {};
    }
}

std::vector<Entry> contents (const std::vector<Block>& blocks) noexcept
{
    try
    {
        std::vector<Entry> entries;
        for (std::size_t i = 0; i < blocks.size(); ++i)
            if (blocks[i].kind == Block::Kind::heading)
                entries.push_back ({ plainText (blocks[i]), static_cast<std::uint64_t> (i) });
        return entries;
    }
    catch (const std::bad_alloc&)
    {
        return {};
    }
}

} // namespace orlo::manual
