/*
 * Shows the embedded manual as a sheet over the panel. The text is parsed into blocks, which Body
 * lays out once as styled paragraphs at fixed tops and View scrolls. Section rows on the left jump
 * to headings and highlight the section being read. View reports every scroll to updateCurrent,
 * which reads the Body's item tops to choose the highlighted row. A click outside the sheet,
 * Escape and the close button all call the owner's close callback. The destructor detaches the
 * body from the view before destroying them.
 */
#include "ui/ManualPanel.h"

#include "BinaryData.h"
#include "ui/Look.h"
#include "ui/Palette.h"

#include <algorithm>
#include <cmath>

namespace orlo::ui
{

namespace
{

using Kind = manual::Block::Kind;

// The sheet keeps its place and size whatever the height of the canvas it covers.
const juce::Rectangle<int> kSheet (220, 100, 1480, 1090);

// Also subtracted from the body's layout width, so text never runs under the scroll bar.
constexpr int kScrollBarThickness = 14;
// Rows are stacked from 76 below the sheet's top, one per section, each this tall.
constexpr int kRowHeight = 40;
constexpr std::uint32_t kRule = 0x738f9bb2;

struct BlockStyle
{
    float size;
    std::uint32_t colour;
    bool bold;
    float spaceBefore;
    float spaceAfter;
    float indent;
    float lineSpacing;
};

// spaceBefore is skipped for the first block in layOut. The 36-unit indent of bullets and numbered
// items leaves a gutter where Body::paint draws the marker.
BlockStyle styleFor (Kind kind) noexcept
{
    switch (kind)
    {
        case Kind::title: return { 40.0f, palette::amber, false, 0.0f, 18.0f, 0.0f, 0.0f };
        case Kind::heading: return { 28.0f, palette::caption, true, 46.0f, 14.0f, 0.0f, 0.0f };
        case Kind::subheading: return { 20.5f, palette::warmWhite, true, 28.0f, 8.0f, 0.0f, 0.0f };
        case Kind::bullet:
        case Kind::numbered: return { 17.0f, palette::caption, false, 0.0f, 8.0f, 36.0f, 0.32f };
        case Kind::paragraph:
        default: return { 17.0f, palette::caption, false, 0.0f, 14.0f, 0.0f, 0.32f };
    }
}

juce::String fromUtf8 (const std::string& s)
{
    return juce::String::fromUTF8 (s.data(), static_cast<int> (s.size()));
}

std::string_view embeddedManual()
{
    // Returns an empty view when the resource is missing, which leaves the manual with no blocks,
    // no sections and no rows.
    int size = 0;
    const char* data = BinaryData::getNamedResource ("MANUAL_md", size);
    if (data == nullptr || size <= 0)
        return {};
    return { data, static_cast<std::size_t> (size) };
}

class RowButton : public juce::Button
{
public:
    explicit RowButton (const juce::String& title) : juce::Button (title) {}

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override
    {
        const auto r = getLocalBounds().toFloat().reduced (2.0f, 1.0f);
        if (highlighted || down || selected)
        {
            // Fill alpha: 0x80 while pressed, else 0x52 when selected, else 0x33 on hover.
            // Selected rows use a different colour from the others.
            const juce::uint8 alpha = down ? 0x80 : (selected ? 0x52 : 0x33);
            g.setColour (juce::Colour (selected ? 0xffe0861fu : 0xff8f9bb2u).withAlpha (alpha));
            g.fillRoundedRectangle (r, 7.0f);
        }
        if (hasKeyboardFocus (false))
        {
            g.setColour (juce::Colour (palette::cyan));
            g.drawRoundedRectangle (r, 7.0f, 2.0f);
        }
        g.setColour (juce::Colour (selected ? palette::warmWhite : palette::caption));
        g.setFont (look::sans (16.0f, selected, 0.0f));
        // The text box starts 14 in and is 24 narrower than r, clamped at 0. The final true lets
        // long titles end in an ellipsis.
        g.drawText (getButtonText(), juce::Rectangle<float> (14.0f, 1.0f, std::max (r.getWidth() - 24.0f, 0.0f), r.getHeight()),
                    juce::Justification::centredLeft, true);
    }

    bool selected = false;
};

// Each channel a sixth of the way closer to white, alpha kept.
juce::Colour brightened (juce::Colour c) noexcept
{
    // Each channel moves to 255 − (255 − x)/1.2, truncated: 0 becomes 42 and 255 stays 255.
    const auto up = [] (juce::uint8 x) { return static_cast<juce::uint8> (255.0 - (255.0 - x) / 1.2); };
    return juce::Colour (up (c.getRed()), up (c.getGreen()), up (c.getBlue()), c.getAlpha());
}

class CloseButton : public juce::Button
{
public:
    CloseButton() : juce::Button ("Close manual") {}

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override
    {
        const auto r = getLocalBounds().toFloat().reduced (2.0f);
        auto fill = juce::Colour (0xd908122au);
        // Hover and press each brighten once, so a pressed button under the pointer is brightened
        // twice.
        if (highlighted)
            fill = brightened (fill);
        if (down)
            fill = brightened (fill);
        g.setColour (fill);
        g.fillRoundedRectangle (r, 8.0f);

        const bool focused = hasKeyboardFocus (false);
        g.setColour (juce::Colour (focused ? palette::cyan : palette::legend));
        g.drawRoundedRectangle (r, 8.0f, focused ? 2.2f : 1.1f);

        const auto c = r.getCentre();
        g.setColour (juce::Colour (palette::warmWhite));
        g.drawLine (c.x - 9.0f, c.y - 9.0f, c.x + 9.0f, c.y + 9.0f, 2.2f);
        g.drawLine (c.x - 9.0f, c.y + 9.0f, c.x + 9.0f, c.y - 9.0f, 2.2f);
    }
};

} // namespace

//==============================================================================
ManualPanel::Body::Body (const std::vector<manual::Block>* b) : blocks (b)
{
}

ManualPanel::Body::~Body() = default;

// Rebuilds every item for a width. Each block's runs become one attributed string, laid out at the
// width minus the block's indent. Tops accumulate spaceBefore, then height, then spaceAfter.
// Example: a heading after a paragraph that left y at 300 gets top 346, and with height 34 it
// leaves y at 394. The body ends up the rounded-up total plus 60 high.
void ManualPanel::Body::layOut (int newWidth)
{
    width = newWidth;
    items.clear();
    float y = 0.0f;

    for (const auto& block : *blocks)
    {
        const auto style = styleFor (block.kind);

        juce::AttributedString text;
        text.setJustification (juce::Justification::topLeft);
        text.setWordWrap (juce::AttributedString::byWord);
        text.setReadingDirection (juce::AttributedString::natural);
        text.setLineSpacing (style.lineSpacing);

        for (const auto& run : manual::keepClosingMarksWithWords (block.runs))
        {
            juce::Font font = block.kind == Kind::title ? look::serif (style.size, false, 0.0f)
                                                        : look::sans (style.size, style.bold || run.bold, 0.0f);
            auto colour = juce::Colour (style.colour);
            // Code runs switch to the monospace font 1.5 smaller and turn amber. Bold runs inside
            // non-bold styles are marked by colour as well as weight.
            if (run.code)
            {
                font = look::mono (style.size - 1.5f);
                colour = juce::Colour (palette::amber);
            }
            else if (run.bold && ! style.bold)
            {
                colour = juce::Colour (palette::warmWhite);
            }
            text.append (fromUtf8 (run.text), font, colour);
        }

        Item item;
        item.kind = static_cast<std::int32_t> (block.kind);
        item.number = block.number;
        item.indent = style.indent;
        item.layout.createLayout (text, static_cast<float> (width) - style.indent);
        item.height = item.layout.getHeight();
        // The first block ignores spaceBefore, so the text starts at the very top of the body.
        item.top = y + (items.empty() ? 0.0f : style.spaceBefore);
        y = item.top + item.height + style.spaceAfter;
        items.push_back (std::move (item));
    }

    setSize (width, static_cast<int> (std::ceil (y)) + 60);
}

void ManualPanel::Body::paint (juce::Graphics& g)
{
    const auto clip = g.getClipBounds();
    // Only items overlapping the clip, widened by 4 each way, are drawn. Tops ascend, so the loop
    // stops at the first item below the clip.
    const float lo = static_cast<float> (clip.getY() - 4);
    const float hi = static_cast<float> (clip.getBottom() + 4);
    const float w = static_cast<float> (width);

    for (const auto& item : items)
    {
        if (lo > item.top + item.height)
            continue;
        if (item.top > hi)
            break;

        item.layout.draw (g, { item.indent, item.top, w - item.indent, item.height });

        switch (static_cast<Kind> (item.kind))
        {
            case Kind::heading:
            {
                // The heading's rule runs the full width, 6 below its text.
                const float y = item.top + item.height + 6.0f;
                g.setColour (juce::Colour (kRule));
                g.drawLine (0.0f, y, w, y, 1.0f);
                break;
            }
            case Kind::numbered:
                g.setColour (juce::Colour (palette::amber));
                g.setFont (look::sans (17.0f, true, 0.0f));
                // The number is right-aligned in a 30-wide box, inside the 36-unit indent left of
                // the item's text.
                g.drawText (juce::String (item.number) + ".", juce::Rectangle<float> (0.0f, item.top, 30.0f, 24.0f),
                            juce::Justification::topRight, false);
                break;
            case Kind::bullet:
                g.setColour (juce::Colour (palette::amber));
                g.fillEllipse (12.0f, item.top + 9.0f, 7.0f, 7.0f);
                break;
            case Kind::title:
            case Kind::subheading:
            case Kind::paragraph:
            default: break;
        }
    }
}

//==============================================================================
ManualPanel::View::View() = default;

ManualPanel::View::~View() = default;

void ManualPanel::View::visibleAreaChanged (const juce::Rectangle<int>&)
{
    if (onVisibleAreaChanged)
        onVisibleAreaChanged();
}

//==============================================================================
ManualPanel::ManualPanel (juce::Rectangle<int> bounds, std::function<void()> close)
    : ManualPanel (bounds, std::move (close), embeddedManual())
{
}

ManualPanel::ManualPanel (juce::Rectangle<int> bounds, std::function<void()> close, std::string_view manualText)
    : onClose (std::move (close)), sheet (kSheet)
{
    setBounds (bounds);
    setTitle ("Manual");
    setWantsKeyboardFocus (true);
    setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);

    // An empty text leaves blocks empty, so there are no sections and no rows.
    if (! manualText.empty())
        blocks = manual::parse (manualText);
    for (const auto& entry : manual::contents (blocks))
        sections.push_back ({ entry.title, entry.block });

    // Body keeps a pointer to blocks, so blocks must stay in place while the body exists.
    body = std::make_unique<Body> (&blocks);
    body->setOpaque (false);
    body->setInterceptsMouseClicks (false, false);
    body->setTitle ("Ildra's Korvane manual");
    std::string description;
    // The whole plain text becomes the body's accessibility description, because the body itself
    // takes no mouse input.
    for (const auto& block : blocks)
        description += manual::plainText (block) + " ";
    body->setDescription (fromUtf8 (description));

    view = std::make_unique<View>();
    view->setScrollBarsShown (true, false);
    view->setScrollBarThickness (kScrollBarThickness);
    // false: the view does not own the body; the panel's unique_ptr does, which is why the
    // destructor detaches it by hand.
    view->setViewedComponent (body.get(), false);
    // The view starts 356 into the sheet, right of the divider drawn at 338, and ends 26 before
    // the sheet's right edge.
    view->setBounds (sheet.getX() + 356, sheet.getY() + 76, sheet.getWidth() - 382, sheet.getHeight() - 98);

    // The body's width leaves room for the scroll bar and an 18-unit right margin.
    body->layOut (view->getWidth() - kScrollBarThickness - 18);

    // Each scroll re-picks the highlighted row. The call at the end of construction sets the first
    // highlight.
    view->onVisibleAreaChanged = [this] { updateCurrent(); };
    addAndMakeVisible (*view);

    for (std::size_t i = 0; i < sections.size(); ++i)
    {
        auto row = std::make_unique<RowButton> (fromUtf8 (sections[i].title));
        row->setWantsKeyboardFocus (true);
        row->setTooltip ("Go to this section.");
        row->setBounds (sheet.getX() + 14, sheet.getY() + 76 + kRowHeight * static_cast<int> (i), 316, kRowHeight);
        // i is captured by value, so each row jumps to its own section.
        row->onClick = [this, i] { goToSection (i); };
        addAndMakeVisible (*row);
        rows.push_back (std::move (row));
    }

    closeButton = std::make_unique<CloseButton>();
    closeButton->setWantsKeyboardFocus (true);
    closeButton->setTooltip ("Close the manual (Escape).");
    closeButton->setBounds (sheet.getRight() - 64, sheet.getY() + 14, 48, 48);
    closeButton->onClick = [this] {
        if (onClose)
            onClose();
    };
    addAndMakeVisible (*closeButton);

    updateCurrent();
}

ManualPanel::~ManualPanel()
{
    // The view must not show (or report on) a body that is about to go.
    view->onVisibleAreaChanged = nullptr;
    view->setViewedComponent (nullptr, false);
    // The children go first and the body last, after the view that showed it.
    closeButton.reset();
    rows.clear();
    view.reset();
    body.reset();
}

bool ManualPanel::isRowSelected (std::size_t index) const noexcept
{
    // Unchecked index: callers must pass an index below the number of rows.
    const auto* r = dynamic_cast<const RowButton*> (rows[index].get());
    return r != nullptr && r->selected;
}

void ManualPanel::updateCurrent()
{
    // A section counts as reached once its heading top is no more than 40 below the view's top,
    // and the last section reached wins. Example: headings at 0, 500 and 1200 with the view at 480
    // select section 1, since 500 ≤ 520.
    const int t = view->getViewPositionY();
    const int v = view->getViewHeight();

    const auto headingTop = [this] (std::uint64_t block) {
        // A block index beyond the laid-out items counts as top 0.
        return block < body->items.size() ? static_cast<int> (body->items[static_cast<std::size_t> (block)].top) : 0;
    };

    int k = 0;
    for (std::size_t i = 0; i < sections.size(); ++i)
        if (headingTop (sections[i].block) <= t + 40)
            k = static_cast<int> (i);

    // Within 2 units of the bottom, the last section is selected even if its heading never reached
    // the top of the view.
    if (! sections.empty() && t + v >= body->getHeight() - 2)
        k = static_cast<int> (sections.size()) - 1;

    current = k;
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        auto* r = static_cast<RowButton*> (rows[i].get());
        const bool selected = static_cast<int> (i) == k;
        if (r->selected != selected)
        {
            r->selected = selected;
            r->repaint();
        }
    }
}

void ManualPanel::goToSection (std::size_t index)
{
    if (index >= sections.size())
        return;

    const auto block = sections[index].block;
    // Places the heading 12 below the view's top, never scrolling above 0. Example: top 500
    // scrolls to 488, and updateCurrent's 40-unit allowance still picks this section.
    const int y = (block < body->items.size() ? static_cast<int> (body->items[static_cast<std::size_t> (block)].top) : 0) - 12;
    view->setViewPosition (0, std::max (y, 0));
    updateCurrent();
}

void ManualPanel::mouseDown (const juce::MouseEvent& e)
{
    // A click on the sheet outside any child does nothing; a click on the dimmed backdrop closes
    // the manual.
    if (sheet.contains (e.getPosition()))
        return;
    if (onClose)
        onClose();
}

void ManualPanel::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // The text takes no mouse input, so the wheel over the sheet lands here; it scrolls
    // the text rather than reaching the controls' panel underneath.
    if (sheet.contains (e.getPosition()))
        view->useMouseWheelMoveIfNeeded (e.getEventRelativeTo (view.get()), wheel);
}

bool ManualPanel::keyPressed (const juce::KeyPress& key)
{
    // Escape closes only when no modifier is held. It is reported handled even with no callback,
    // so it goes no further.
    if (key.getKeyCode() == juce::KeyPress::escapeKey && ! key.getModifiers().isAnyModifierKeyDown())
    {
        if (onClose)
            onClose();
        return true;
    }
    return false;
}

void ManualPanel::parentHierarchyChanged()
{
    // Once the panel is added to a parent, the view takes the focus so the keys scroll the text at
    // once.
    if (getParentComponent() != nullptr)
        view->grabKeyboardFocus();
}

void ManualPanel::focusGained (FocusChangeType)
{
    // Whoever hands the panel the focus (its owner bringing it to the front, a click on
    // the backdrop) means the reader: the view takes it, so the keys scroll the text,
    // and Escape still reaches the panel from there.
    if (view != nullptr && view->isShowing())
        view->grabKeyboardFocus();
}

void ManualPanel::paint (juce::Graphics& g)
{
    const auto s = sheet.toFloat();

    // Dims the whole canvas, then draws the sheet's shadow 4 lower, the gradient sheet, its
    // border, the headings and two rules.
    g.fillAll (juce::Colour (0xbd000000u));

    g.setColour (juce::Colour (0x80000000u));
    g.fillRoundedRectangle (s.getX() - 4.0f, s.getY() + 4.0f, s.getWidth() + 8.0f, s.getHeight() + 8.0f, 18.0f);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff2d364au), 0.0f, s.getY(), juce::Colour (0xff08122au), 0.0f,
                                             s.getBottom(), false));
    g.fillRoundedRectangle (s, 16.0f);
    g.setColour (juce::Colour (0xb28f9bb2u));
    g.drawRoundedRectangle (s, 16.0f, 1.6f);

    g.setColour (juce::Colour (palette::amber));
    g.setFont (look::serif (30.0f, true, 0.0f));
    g.drawText ("Pellorin", juce::Rectangle<float> (s.getX() + 28.0f, s.getY() + 12.0f, 260.0f, 36.0f),
                juce::Justification::centredLeft, false);

    g.setColour (juce::Colour (palette::caption));
    g.setFont (look::sans (14.0f, true, 0.4f));
    g.drawText ("MANUAL", juce::Rectangle<float> (s.getX() + 30.0f, s.getY() + 46.0f, 260.0f, 20.0f),
                juce::Justification::centredLeft, false);

    g.setColour (juce::Colour (kRule));
    g.drawLine (s.getX() + 18.0f, s.getY() + 72.0f, s.getRight() - 18.0f, s.getY() + 72.0f, 1.0f);
    // The vertical rule separates the section rows, which end 330 into the sheet, from the text,
    // which starts at 356.
    g.drawLine (s.getX() + 338.0f, s.getY() + 80.0f, s.getX() + 338.0f, s.getBottom() - 18.0f, 1.0f);
}

} // namespace orlo::ui
