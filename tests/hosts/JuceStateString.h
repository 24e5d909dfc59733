#pragma once

// The text JUCE's LV2 wrapper stores a plug-in's state as: the byte count, a dot, then
// the bytes as a little-endian stream of bits, six to a character of its own alphabet.

#include <cstddef>
#include <optional>
#include <string>

namespace orlo::testing
{

inline const std::string& juceStateAlphabet()
{
    static const std::string alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    return alphabet;
}

inline std::string encodeJuceState (const std::string& bytes)
{
    std::string text = std::to_string (bytes.size()) + ".";
    const std::size_t bits = bytes.size() * 8;
    for (std::size_t start = 0; start < bits; start += 6)
    {
        unsigned value = 0;
        for (std::size_t b = 0; b < 6 && start + b < bits; ++b)
            value |= ((static_cast<unsigned char> (bytes[(start + b) / 8]) >> ((start + b) % 8)) & 1u) << b;
        text += juceStateAlphabet()[value];
    }
    return text;
}

inline std::optional<std::string> decodeJuceState (const std::string& text)
{
    const auto dot = text.find ('.');
    if (dot == std::string::npos || dot == 0)
        return std::nullopt;
    const std::size_t size = std::stoul (text.substr (0, dot));
    std::string bytes (size, '\0');
    std::size_t bit = 0;
    for (std::size_t i = dot + 1; i < text.size(); ++i)
    {
        const auto value = juceStateAlphabet().find (text[i]);
        if (value == std::string::npos)
            return std::nullopt;
        for (std::size_t b = 0; b < 6 && bit < size * 8; ++b, ++bit)
            if (((value >> b) & 1u) != 0)
                bytes[bit / 8] = static_cast<char> (bytes[bit / 8] | (1 << (bit % 8)));
    }
    if (bit != size * 8)
        return std::nullopt;
    return bytes;
}

} // namespace orlo::testing
