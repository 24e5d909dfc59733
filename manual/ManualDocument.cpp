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

bool endsInSpace (const std::string& text) noexcept
{
    return ! text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n');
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
            std::size_t marks = 0;
            if (! out.empty() && ! out.back().text.empty() && ! endsInSpace (out.back().text))
                while (const auto n = closingMarkAt (std::string_view (run.text).substr (marks)))
                    marks += n;

            if (marks > 0)
                out.back().text += run.text.substr (0, marks);
            if (marks < run.text.size())
            {
                out.push_back (run);
                out.back().text.erase (0, marks);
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
