#include "tools/render/TerminalText.h"

namespace orlo::render
{

std::string terminalSafe (const std::string& text)
{
    static const char* const hex = "0123456789abcdef";
    std::string out;
    out.reserve (text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const auto c = static_cast<unsigned char> (text[i]);
        const auto next = i + 1 < text.size() ? static_cast<unsigned char> (text[i + 1]) : 0u;
        if (c < 0x20 || c == 0x7F)
        {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
        else if (c == 0xC2 && next >= 0x80 && next <= 0x9F)
        {
            out += "\\u00";
            out += hex[next >> 4];
            out += hex[next & 15];
            ++i;
        }
        else
        {
            out += text[i];
        }
    }
    return out;
}

} // namespace orlo::render
