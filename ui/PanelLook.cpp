/*
 * Sets the framework's colours for the panel's navy and amber style and draws popup menus,
 * tooltips, alert windows and text editors to match. The constructor installs a base colour scheme
 * and then a table of individual colour IDs. The one member the class adds is scale, set through
 * setScale. getTooltipBounds sizes tooltips with it and drawTooltip draws them with it. Both build
 * the same layout through tooltipLayout, so the drawn text fits the window sized for it. Sizes are
 * in design units and fonts come from look::sans.
 */
#include "ui/PanelLook.h"

#include "ui/Look.h"
#include "ui/Palette.h"

#include <algorithm>

namespace orlo::ui
{

namespace
{

constexpr juce::uint32 kNavy = 0xff08122a;
constexpr juce::uint32 kNavyLight = 0xff2d364a;  // top of the sheets' gradient
constexpr juce::uint32 kSheetOutline = 0xb28f9bb2;
// Used for text on highlighted fills: the scheme's highlighted text, highlighted menu rows, "on"
// text buttons and highlighted file rows.
constexpr juce::uint32 kDarkText = 0xff1b1105;   // on amber

// Tooltip sizes in design units. Text wraps within kTooltipWidth, and the padding surrounds the
// layout on each side.
constexpr float kTooltipWidth = 420.0f;
constexpr float kTooltipPadX = 10.0f;
constexpr float kTooltipPadY = 7.0f;
constexpr float kTooltipCorner = 6.0f;

juce::Colour colour (juce::uint32 argb)
{
    return juce::Colour (argb);
}

// A sheet of the panel: navy, lighter at the top, with a thin light edge.
void fillSheet (juce::Graphics& g, juce::Rectangle<float> r, float corner)
{
    // The gradient runs vertically from the rectangle's top to its bottom. The outline is inset by
    // half its 1-unit stroke so it stays inside r.
    g.setGradientFill (juce::ColourGradient (colour (kNavyLight), 0.0f, r.getY(), colour (kNavy), 0.0f, r.getBottom(), false));
    g.fillRoundedRectangle (r, corner);
    g.setColour (colour (kSheetOutline));
    g.drawRoundedRectangle (r.reduced (0.5f), corner, 1.0f);
}

} // namespace

PanelLook::PanelLook()
{
    // The nine colours fill the scheme's slots in its fixed order, as labelled.
    setColourScheme ({ 0xff0b1424,            // window background
                       kNavy,                 // widget background
                       0xff101a30,            // menu background
                       palette::legend,       // outline
                       palette::caption,      // default text
                       kNavyLight,            // default fill
                       kDarkText,             // highlighted text
                       palette::amber,        // highlighted fill
                       palette::caption });   // menu text

    // This table is applied after the scheme, because setting a scheme resets the colours derived
    // from it and would overwrite these entries.
    const std::pair<int, juce::uint32> scheme[] = {
        { juce::PopupMenu::headerTextColourId, palette::amber },
        { juce::PopupMenu::highlightedBackgroundColourId, 0xe0e0861f },
        { juce::PopupMenu::highlightedTextColourId, kDarkText },
        { juce::TooltipWindow::backgroundColourId, kNavy },
        { juce::TooltipWindow::textColourId, palette::caption },
        { juce::TooltipWindow::outlineColourId, palette::readoutOutline },
        { juce::AlertWindow::backgroundColourId, kNavy },
        { juce::AlertWindow::textColourId, palette::caption },
        { juce::AlertWindow::outlineColourId, kSheetOutline },
        { juce::TextEditor::backgroundColourId, kNavy },
        { juce::TextEditor::textColourId, palette::warmWhite },
        { juce::TextEditor::highlightColourId, 0x7339cfe8 },
        { juce::TextEditor::highlightedTextColourId, palette::warmWhite },
        { juce::TextEditor::outlineColourId, palette::readoutOutline },
        { juce::TextEditor::focusedOutlineColourId, palette::cyan },
        { juce::CaretComponent::caretColourId, palette::cyan },
        { juce::TextButton::buttonColourId, 0xc708122a },
        { juce::TextButton::buttonOnColourId, 0xe0e0861f },
        { juce::TextButton::textColourOffId, palette::warmWhite },
        { juce::TextButton::textColourOnId, kDarkText },
        { juce::ComboBox::backgroundColourId, kNavy },
        { juce::ComboBox::outlineColourId, palette::readoutOutline },
        { juce::ComboBox::arrowColourId, palette::amber },
        { juce::ComboBox::focusedOutlineColourId, palette::cyan },
        { juce::ListBox::backgroundColourId, 0xff0b1424 },
        { juce::ListBox::outlineColourId, palette::readoutOutline },
        { juce::DirectoryContentsDisplayComponent::highlightColourId, 0xe0e0861f },
        { juce::DirectoryContentsDisplayComponent::highlightedTextColourId, kDarkText },
        { juce::DirectoryContentsDisplayComponent::textColourId, palette::caption },
        { juce::FileBrowserComponent::currentPathBoxBackgroundColourId, kNavy },
        { juce::FileBrowserComponent::currentPathBoxTextColourId, palette::caption },
        { juce::FileBrowserComponent::currentPathBoxArrowColourId, palette::amber },
        { juce::FileBrowserComponent::filenameBoxBackgroundColourId, kNavy },
        { juce::FileBrowserComponent::filenameBoxTextColourId, palette::warmWhite },
        { juce::FileChooserDialogBox::titleTextColourId, palette::amber },
        { juce::ResizableWindow::backgroundColourId, 0xff0b1424 },
        { juce::DocumentWindow::textColourId, palette::caption },
        { juce::Label::textColourId, palette::caption },
        { juce::ScrollBar::thumbColourId, 0x998f9bb2 },
        { juce::TreeView::backgroundColourId, 0xff0b1424 },
    };
    for (const auto& [id, argb] : scheme)
        setColour (id, colour (argb));
}

void PanelLook::setScale (double newScale) noexcept
{
    // The scale is clamped to 0.1 to 3.0. A request of 5 gives 3, and zero or a negative value
    // gives 0.1, which also keeps the divisions in drawTooltip away from zero.
    scale = static_cast<float> (std::clamp (newScale, 0.1, 3.0));
}

//==============================================================================
juce::Font PanelLook::getPopupMenuFont()
{
    return look::sans (16.0f, false, 0.0f);
}

void PanelLook::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    const juce::Rectangle<float> r (0.0f, 0.0f, static_cast<float> (width), static_cast<float> (height));
    // The plain fill covers the corners first, then the sheet with corner 0 is drawn over it.
    g.fillAll (colour (kNavy));
    fillSheet (g, r, 0.0f);
}

void PanelLook::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area, const juce::String& name)
{
    // The header text sits 14 units in from the left, 10 from the right and 6 down from the top,
    // in upper case.
    const auto r = area.toFloat().withTrimmedLeft (14.0f).withTrimmedRight (10.0f);
    const auto font = look::sans (12.0f, true, 0.18f);
    g.setColour (findColour (juce::PopupMenu::headerTextColourId));
    g.setFont (font);
    g.drawText (name.toUpperCase(), r.withTrimmedTop (6.0f), juce::Justification::centredLeft, false);
}

void PanelLook::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                           int& idealWidth, int& idealHeight)
{
    // Separators get a fixed 50 by 10.
    if (isSeparator)
    {
        idealWidth = 50;
        idealHeight = 10;
        return;
    }
    const auto font = getPopupMenuFont();
    // A positive standard height from the menu wins. Otherwise the height is 1.9 times the font
    // height, rounded.
    idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight : juce::roundToInt (font.getHeight() * 1.9f);
    // The width adds twice the height to the text's width, so text 100 wide at height 30 gives
    // 160.
    idealWidth = juce::roundToInt (look::textWidth (font, text)) + idealHeight * 2;
}

//==============================================================================
juce::TextLayout tooltipLayout (const juce::String& text)
{
    juce::AttributedString s;
    s.setJustification (juce::Justification::topLeft);
    s.setWordWrap (juce::AttributedString::byWord);
    s.setLineSpacing (2.0f);

    const auto plain = look::sans (14.0f, false, 0.0f);
    // The special formatting needs a newline after the first character and ": " after the start of
    // the first line. Single-line tips, where indexOfChar gives -1, and first lines that begin
    // with ": " stay plain.
    const int lineEnd = text.indexOfChar ('\n');
    const int nameEnd = lineEnd > 0 ? text.substring (0, lineEnd).indexOf (": ") : -1;
    // Example: "Ratio: 4:1\nMore" gives lineEnd 10 and nameEnd 5. "Ratio" is bold warm white, ": "
    // is caption, "4:1" is bold amber, and "\nMore" is plain caption, newline included.
    if (nameEnd > 0)
    {
        s.append (text.substring (0, nameEnd), look::sans (14.5f, true, 0.0f), colour (palette::warmWhite));
        s.append (": ", plain, colour (palette::caption));
        s.append (text.substring (nameEnd + 2, lineEnd), look::sans (14.5f, true, 0.0f), colour (palette::amber));
        s.append (text.substring (lineEnd), plain, colour (palette::caption));
    }
    else
    {
        s.append (text, plain, colour (palette::caption));
    }

    juce::TextLayout layout;
    // Lines wrap by word within 420 units and are balanced in length.
    layout.createLayoutWithBalancedLineLengths (s, kTooltipWidth);
    return layout;
}

juce::Rectangle<int> PanelLook::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                  juce::Rectangle<int> parentArea)
{
    // Built from the same text that drawTooltip uses, so the two layouts agree.
    const auto layout = tooltipLayout (tipText);
    // The size is the layout plus padding, times scale, rounded, plus one pixel. At scale 2 a 200
    // by 40 layout gives 441 by 109.
    const int w = juce::roundToInt ((layout.getWidth() + 2.0f * kTooltipPadX) * scale) + 1;
    const int h = juce::roundToInt ((layout.getHeight() + 2.0f * kTooltipPadY) * scale) + 1;
    const int gapX = juce::roundToInt (18.0f * scale), gapY = juce::roundToInt (8.0f * scale);

    // The tip goes on the side of the pointer away from the parent's centre: right of centre it
    // sits to the left, and below centre it sits above. The gaps are 18 and 8 units, scaled.
    // constrainedWithin then moves the tip fully inside parentArea.
    return juce::Rectangle<int> (screenPos.x > parentArea.getCentreX() ? screenPos.x - (w + gapX) : screenPos.x + gapX,
                                 screenPos.y > parentArea.getCentreY() ? screenPos.y - (h + gapY) : screenPos.y + gapY,
                                 w, h)
        .constrainedWithin (parentArea);
}

void PanelLook::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    // Scaling the context lets the sheet and text be drawn in design units. The window's pixel
    // size is divided by scale to get the sheet's size in those units.
    g.addTransform (juce::AffineTransform::scale (scale));
    const juce::Rectangle<float> r (0.0f, 0.0f, static_cast<float> (width) / scale, static_cast<float> (height) / scale);
    fillSheet (g, r, kTooltipCorner);

    const auto layout = tooltipLayout (text);
    // Offset by the padding, matching the room getTooltipBounds left around the layout.
    layout.draw (g, { kTooltipPadX, kTooltipPadY, layout.getWidth(), layout.getHeight() });
}

//==============================================================================
juce::AlertWindow* PanelLook::createAlertWindow (const juce::String& title, const juce::String& message,
                                                 const juce::String& button1, const juce::String& button2,
                                                 const juce::String& button3, juce::MessageBoxIconType iconType,
                                                 int numButtons, juce::Component* associatedComponent)
{
    auto* window = new juce::AlertWindow (title, message, iconType, associatedComponent);
    // Gives the window this look, so drawAlertBox and these fonts draw it. This object keeps no
    // pointer to the window it returns.
    window->setLookAndFeel (this);

    // The buttons and their keys as the framework's own boxes have them.
    if (numButtons == 1)
    {
        window->addButton (button1, 0, juce::KeyPress (juce::KeyPress::escapeKey), juce::KeyPress (juce::KeyPress::returnKey));
    }
    else if (numButtons == 2)
    {
        window->addButton (button1, 1, juce::KeyPress (juce::KeyPress::returnKey));
        window->addButton (button2, 0, juce::KeyPress (juce::KeyPress::escapeKey));
    }
    else
    {
        window->addButton (button1, 1);
        window->addButton (button2, 2);
        window->addButton (button3, 0, juce::KeyPress (juce::KeyPress::escapeKey));
    }
    return window;
}

void PanelLook::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                              juce::TextLayout& textLayout)
{
    // The whole window is one sheet with 10-unit corners.
    fillSheet (g, alert.getLocalBounds().toFloat(), 10.0f);

    if (alert.getAlertType() != juce::MessageBoxIconType::NoIcon)
    {
        // An amber sign in the margin the window keeps left of its text.
        const float size = 40.0f;
        // A 40-unit square, top-aligned with the text and ending 22 units to its left.
        const juce::Rectangle<float> icon (static_cast<float> (textArea.getX()) - size - 22.0f,
                                           static_cast<float> (textArea.getY()), size, size);
        juce::Path sign;
        // Warnings get a triangle with its apex at the top centre; other icons get a circle. Both
        // are filled faintly and stroked in full amber.
        if (alert.getAlertType() == juce::MessageBoxIconType::WarningIcon)
            sign.addTriangle (icon.getCentreX(), icon.getY(), icon.getRight(), icon.getBottom(), icon.getX(), icon.getBottom());
        else
            sign.addEllipse (icon);
        g.setColour (colour (palette::amber).withAlpha (0.22f));
        g.fillPath (sign);
        g.setColour (colour (palette::amber));
        g.strokePath (sign, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        g.setFont (look::sans (22.0f, true, 0.0f));
        const auto mark = alert.getAlertType() == juce::MessageBoxIconType::WarningIcon ? "!"
                        : alert.getAlertType() == juce::MessageBoxIconType::InfoIcon    ? "i"
                                                                                        : "?";
        // The mark is drawn in the lower 70 % of the square, starting 12 units below its top.
        g.drawText (mark, icon.withTrimmedTop (size * 0.3f), juce::Justification::centred, false);
    }

    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    textLayout.draw (g, textArea.toFloat());
}

juce::Font PanelLook::getAlertWindowTitleFont()
{
    return look::sans (18.0f, true, 0.02f);
}

juce::Font PanelLook::getAlertWindowMessageFont()
{
    return look::sans (15.0f, false, 0.0f);
}

juce::Font PanelLook::getAlertWindowFont()
{
    return look::sans (14.0f, false, 0.0f);
}

juce::Font PanelLook::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // The font size is 55 % of the button height, capped at 15: a 24-unit button gives 13.2 and a
    // 30-unit button gives 15.
    return look::sans (std::min (15.0f, static_cast<float> (buttonHeight) * 0.55f), true, 0.04f);
}

//==============================================================================
void PanelLook::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
    // 4-unit corners, matching the outline drawTextEditorOutline draws.
    g.fillRoundedRectangle (juce::Rectangle<float> (0.0f, 0.0f, static_cast<float> (width), static_cast<float> (height)), 4.0f);
}

void PanelLook::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // Disabled editors get no outline.
    if (! editor.isEnabled())
        return;
    // The focused colour needs focus on the editor or a child and an editor that can be edited.
    // Read-only editors keep the plain outline even when focused.
    const bool focused = editor.hasKeyboardFocus (true) && ! editor.isReadOnly();
    g.setColour (editor.findColour (focused ? juce::TextEditor::focusedOutlineColourId : juce::TextEditor::outlineColourId));
    // Inset by half the 1.2 stroke so the line stays inside the editor.
    g.drawRoundedRectangle (juce::Rectangle<float> (0.0f, 0.0f, static_cast<float> (width), static_cast<float> (height)).reduced (0.6f),
                            4.0f, 1.2f);
}

} // namespace orlo::ui
