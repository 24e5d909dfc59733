#pragma once

// The panel's colours, ARGB.

#include <cstdint>

namespace orlo::ui::palette
{

constexpr std::uint32_t caption = 0xffd9dee8;          // captions, unflagged scale numbers
constexpr std::uint32_t legend = 0xff8f9bb2;           // legends, dots, ticks, inactive words, sub-captions
constexpr std::uint32_t amber = 0xffffb447;            // centre legends, flagged numbers, active words, lamps, glow
constexpr std::uint32_t warmWhite = 0xfff6f0df;        // pointer, values, selected lever number
constexpr std::uint32_t cyan = 0xff39cfe8;             // focus rings, hovered or editing readout outline
constexpr std::uint32_t readoutFill = 0xb808122a;
constexpr std::uint32_t readoutOutline = 0x8c8f9bb2;   // also the screw ring
constexpr std::uint32_t subCaptionRule = 0x998f9bb2;
constexpr std::uint32_t leverNumber = 0xbfd9dee8;      // unselected lever numbers
constexpr std::uint32_t meterInk = 0xff3a2410;
constexpr std::uint32_t meterRed = 0xffc4262b;

} // namespace orlo::ui::palette
