#pragma once

// Drawing pieces shared by the control paint routines: polar placement around a
// centre, text in a rectangle, the pointer, the value readout and the focus ring.
// Everything is in the component's design units.

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

namespace orlo::ui::paint
{

inline juce::Colour colour (std::uint32_t argb) noexcept { return juce::Colour (argb); }

inline juce::Rectangle<float> rect (double x, double y, double w, double h) noexcept
{
    return { static_cast<float> (x), static_cast<float> (y), static_cast<float> (w), static_cast<float> (h) };
}

// The point at `radius` from `centre` in the direction `angleDeg` (0 up, clockwise).
juce::Point<float> polar (juce::Point<float> centre, double radius, double angleDeg) noexcept;

// A rectangle of the given size centred on a point.
juce::Rectangle<float> centredOn (juce::Point<float> p, float w, float h) noexcept;

// Number of lines of a caption or legend ("\n" separates them); 0 for none.
int lineCount (const char* text) noexcept;

juce::String text (const char* utf8);

// One line of text, never shortened.
void drawText (juce::Graphics& g, const juce::String& s, juce::Rectangle<float> r,
               const juce::Font& font, juce::Colour c, juce::Justification j = juce::Justification::centred);

void fillDisc (juce::Graphics& g, juce::Point<float> centre, float diameter, juce::Colour c);

void strokeCircle (juce::Graphics& g, juce::Point<float> centre, float radius, float thickness, juce::Colour c);

void strokeSegment (juce::Graphics& g, juce::Point<float> a, juce::Point<float> b, float thickness, juce::Colour c);

// The cyan ring that shows keyboard focus.
void focusCircle (juce::Graphics& g, juce::Point<float> centre, float radius);
void focusRoundedSquare (juce::Graphics& g, juce::Point<float> centre, float side, float corner);

// The knob pointer from 0.12 r to 0.9 r along the angle, over its shadow.
void pointer (juce::Graphics& g, juce::Point<float> centre, float r, double angleDeg);

// The value box under knobs and screws; the text is left out while it is being typed.
void readout (juce::Graphics& g, juce::Rectangle<float> box, bool highlighted, const juce::String* value);

// A radial glow: `inner` at the centre fading to transparent at `fadeRadius`, filling
// a disc of `discRadius`.
void glow (juce::Graphics& g, juce::Point<float> centre, float discRadius, float fadeRadius, juce::Colour inner);

} // namespace orlo::ui::paint
