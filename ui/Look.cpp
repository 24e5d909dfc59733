/*
 * Chooses the panel's three text faces from the installed family names and builds fonts from them.
 * It also provides helpers to measure a line of text and to draw text line by line. Each face is
 * chosen once and kept in a function-local static. All three share one kept scan of the installed
 * families, so only the first font request pays for the scan.
 */
#include "ui/Look.h"

namespace orlo::ui::look
{

namespace
{

const juce::StringArray& installedFamilies()
{
    // Scanning the font folders is slow; the set does not change while the plug-in runs.
    static const juce::StringArray families = juce::Font::findAllTypefaceNames();
    return families;
}

const juce::String& sansFamily()
{
    // Chosen once, so a family installed while the plug-in runs is not picked up until it is
    // loaded again.
    static const juce::String family = chooseFamily (installedFamilies(), "Helvetica Neue", { "Nimbus Sans" },
                                                     juce::Font::getDefaultSansSerifFontName());
    return family;
}

const juce::String& serifFamily()
{
    static const juce::String family = chooseFamily (installedFamilies(), "Didot", { "Old Standard TT" },
                                                     juce::Font::getDefaultSerifFontName());
    return family;
}

const juce::String& monoFamily()
{
    static const juce::String family = chooseFamily (installedFamilies(), "Menlo", { "DejaVu Sans Mono" },
                                                     juce::Font::getDefaultMonospacedFontName());
    return family;
}

juce::Font withKerning (juce::Font font, float kerning)
{
    // Kerning is set only when non-zero; zero leaves the font's own spacing untouched.
    if (kerning != 0.0f)
        font.setExtraKerningFactor (kerning);
    return font;
}

} // namespace

juce::String chooseFamily (const juce::StringArray& installed, const juce::String& wanted,
                           const juce::StringArray& standIns, const juce::String& fallback)
{
    juce::StringArray candidates (wanted);
    candidates.addArray (standIns);

    for (const auto& candidate : candidates)
        if (const int index = installed.indexOf (candidate, true); index >= 0)
            return installed[index];

    return fallback;
}

juce::Font sans (float height, bool bold, float kerning)
{
    return withKerning (juce::Font (sansFamily(), height, bold ? juce::Font::bold : juce::Font::plain), kerning);
}

juce::Font serif (float height, bool italic, float kerning)
{
    return withKerning (juce::Font (serifFamily(), height, italic ? juce::Font::italic : juce::Font::plain), kerning);
}

juce::Font mono (float height)
{
    return juce::Font (monoFamily(), height, juce::Font::plain);
}

float textWidth (const juce::Font& font, const juce::String& text)
{
    if (text.isEmpty())
        return 0.0f;

    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    // includeWhitespace true counts trailing spaces in the width, so "ab " measures wider than
    // "ab".
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}

void drawLines (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> rect,
                const juce::Font& font, juce::Justification justification, float lineHeight)
{
    g.setFont (font);
    const auto lines = juce::StringArray::fromLines (text);
    // Any vertical flags of the caller's justification are dropped and vertical centring is added.
    // Each line is therefore centred in its own lineHeight row: the second line's row starts at
    // rect.y + lineHeight.
    const auto horizontal = juce::Justification (justification.getOnlyHorizontalFlags() | juce::Justification::verticallyCentred);

    for (int i = 0; i < lines.size(); ++i)
        g.drawText (lines[i], juce::Rectangle<float> (rect.getX(), rect.getY() + static_cast<float> (i) * lineHeight, rect.getWidth(), lineHeight),
                    horizontal, false);
}

} // namespace orlo::ui::look
