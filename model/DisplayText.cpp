/*
 * Cleans text from outside for display, byte by byte. decodeOne checks one UTF-8 sequence and
 * gives its code point; displayText copies each sequence that decodes to a non-control character
 * and writes U+FFFD in place of anything else.
 */
#include "model/DisplayText.h"

#include <cstdint>

namespace orlo
{

namespace
{

constexpr const char* kReplacement = "\xEF\xBF\xBD";

// The length of the valid UTF-8 sequence starting at s[i] and its code point; 0 when
// the bytes there are not one (overlong forms and surrogates included).
std::size_t decodeOne (std::string_view s, std::size_t i, std::uint32_t& cp) noexcept
{
    const auto b0 = static_cast<unsigned char> (s[i]);
    std::size_t n;
    std::uint32_t min;
    if (b0 < 0x80) { cp = b0; return 1; }
    if ((b0 & 0xE0) == 0xC0) { n = 2; cp = b0 & 0x1Fu; min = 0x80; }
    else if ((b0 & 0xF0) == 0xE0) { n = 3; cp = b0 & 0x0Fu; min = 0x800; }
    else if ((b0 & 0xF8) == 0xF0) { n = 4; cp = b0 & 0x07u; min = 0x10000; }
    else return 0;

    if (i + n > s.size())
        return 0;
    for (std::size_t k = 1; k < n; ++k)
    {
        const auto b = static_cast<unsigned char> (s[i + k]);
        if ((b & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (b & 0x3Fu);
    }
    // Catches overlong forms such as C0 80, which builds 0, below its minimum of 0x80. It also
    // catches values past U+10FFFF and UTF-16 surrogates.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

bool isControl (std::uint32_t cp) noexcept { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

} // namespace

std::string displayText (std::string_view raw)
{
    std::string out;
    out.reserve (raw.size());
    for (std::size_t i = 0; i < raw.size();)
    {
        std::uint32_t cp = 0;
        const std::size_t n = decodeOne (raw, i, cp);
        if (n == 0 || isControl (cp))
        {
            out += kReplacement;
            // An undecodable position uses up only one byte, so each stray byte of a broken
            // sequence gets its own U+FFFD. A decoded control such as C2 85 (U+0085) is replaced
            // once as a whole.
            i += n == 0 ? 1 : n;
        }
        else
        {
            out.append (raw.substr (i, n));
            i += n;
        }
    }
    return out;
}

} // namespace orlo
