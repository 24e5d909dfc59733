#pragma once

// The panel's text faces and text helpers. The faces are asked for by name; where a face
// is not installed (no Linux system has them) a close stand-in is used: the same kind of
// letter, so the panel keeps its character. Sizes, weights and kerning never change.

#include <juce_graphics/juce_graphics.h>

namespace orlo::ui::look
{

// A neo-grotesque sans: "Helvetica Neue", else "Nimbus Sans" (a Helvetica design), else
// the system's sans.
juce::Font sans (float height, bool bold, float kerning);

// A high-contrast serif: "Didot", else "Old Standard TT" (a modern face of the same
// Didone kind, with a true italic), else the system's serif.
juce::Font serif (float height, bool italic, float kerning);

// A monospace: "Menlo", else "DejaVu Sans Mono" (the design Menlo was drawn from), else
// the system's monospace.
juce::Font mono (float height);

// The first of wanted and then the stand-ins that is among the installed family names
// (compared without regard to case, answered in the installed spelling); fallback when
// none is.
juce::String chooseFamily (const juce::StringArray& installed, const juce::String& wanted,
                           const juce::StringArray& standIns, const juce::String& fallback);

// Width of the text laid out on one unlimited line; 0 for an empty text.
float textWidth (const juce::Font& font, const juce::String& text);

// Draws the text's lines (split at line breaks) in rows lineHeight high from the top of
// rect, each with the horizontal part of the justification and centred in its row.
void drawLines (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> rect,
                const juce::Font& font, juce::Justification justification, float lineHeight);

} // namespace orlo::ui::look
