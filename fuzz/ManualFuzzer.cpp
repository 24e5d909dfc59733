// Feeds arbitrary bytes to the manual's parser. Beyond the sanitizers' checks:
//  - parsing is deterministic and plainText is the runs joined;
//  - no run carries both styles, and only numbered blocks carry a number, within the
//    one to six digits the syntax allows;
//  - the contents list exactly the headings, in order, each with its own plain text.

#include "manual/ManualDocument.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace
{

using namespace orlo::manual;

[[noreturn]] void fail (const char* what, std::string_view text)
{
    std::fprintf (stderr, "\nManualFuzzer: %s (input of %zu bytes)\n", what, text.size());
    if (text.size() <= 4096)
        std::fprintf (stderr, "input: %.*s\n", static_cast<int> (text.size()), text.data());
    std::abort();
}

bool sameBlocks (const std::vector<Block>& a, const std::vector<Block>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        if (a[i].kind != b[i].kind || a[i].number != b[i].number || a[i].runs.size() != b[i].runs.size())
            return false;
        for (std::size_t r = 0; r < a[i].runs.size(); ++r)
            if (a[i].runs[r].text != b[i].runs[r].text || a[i].runs[r].bold != b[i].runs[r].bold
                || a[i].runs[r].code != b[i].runs[r].code)
                return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const std::string_view text (reinterpret_cast<const char*> (data), size);

    const auto blocks = parse (text);
    if (! sameBlocks (blocks, parse (text)))
        fail ("two parses of the same text differ", text);
    if (size == 0 && ! blocks.empty())
        fail ("an empty text gave blocks", text);

    std::vector<std::size_t> headings;
    for (std::size_t i = 0; i < blocks.size(); ++i)
    {
        const auto& b = blocks[i];
        if (static_cast<std::int32_t> (b.kind) < 0 || static_cast<std::int32_t> (b.kind) > 5)
            fail ("a block kind outside the six known ones", text);
        if (b.kind == Block::Kind::numbered ? (b.number < 0 || b.number > 999999) : b.number != 0)
            fail ("a block number that the syntax cannot write", text);

        std::string joined;
        for (const auto& run : b.runs)
        {
            if (run.bold && run.code)
                fail ("a run both bold and code", text);
            joined += run.text;
        }
        if (plainText (b) != joined)
            fail ("plainText is not the runs joined", text);

        if (b.kind == Block::Kind::heading)
            headings.push_back (i);
    }

    const auto entries = contents (blocks);
    if (entries.size() != headings.size())
        fail ("the contents do not list every heading once", text);
    for (std::size_t e = 0; e < entries.size(); ++e)
        if (entries[e].block != headings[e] || entries[e].title != plainText (blocks[headings[e]]))
            fail ("a contents entry does not point at its heading", text);

    return 0;
}
