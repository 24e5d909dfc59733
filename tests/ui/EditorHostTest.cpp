// What hosts do to the editor: several plug-in instances with editors open at once
// sharing one image store, window sizes of any shape (zero included), and an editor
// closed while its file dialog is open or a menu's answer is still on its way.

#include "PanelHarness.h"

#include "model/FactoryPresets.h"
#include "model/StateDocument.h"
#include "ui/Layout.h"
#include "ui/PluginEditor.h"
#include "ui/UiAssets.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

using orlo::ParameterSet;
using namespace orlo::ui;

// Who holds the process's image store right now, seen through a short-lived extra holder
// (which creates a fresh, empty store when nobody holds one).
struct StoreSeen
{
    int holders;
    const UiAssets* address;
    size_t cached;
};

StoreSeen storeSeen()
{
    juce::SharedResourcePointer<UiAssets> probe;
    return { probe.getReferenceCount() - 1, &probe.getObject(), probe->cachedCount() };
}

juce::Image snapshot (KorvaneEditor& editor)
{
    return editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
}

bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (da.getPixelColour (x, y) != db.getPixelColour (x, y))
                return false;
    return true;
}

TEST (EditorSharing, TwoInstancesShareOneImageStoreFreedWithTheLastEditor)
{
    ASSERT_EQ (storeSeen().holders, 0) << "another editor is still open in this process";

    KorvaneProcessor first, second;
    auto a = std::make_unique<KorvaneEditor> (first);
    snapshot (*a); // draws, which fills the store's cache of reduced images
    const auto withA = storeSeen();
    EXPECT_EQ (withA.holders, 1);
    EXPECT_GT (withA.cached, 0u);

    auto b = std::make_unique<KorvaneEditor> (second);
    const auto withBoth = storeSeen();
    EXPECT_EQ (withBoth.holders, 2);
    EXPECT_EQ (withBoth.address, withA.address);
    EXPECT_EQ (withBoth.cached, withA.cached) << "the second editor made a store of its own";

    // Closing one leaves the other drawing exactly as before.
    const auto bBefore = snapshot (*b);
    a.reset();
    const auto withB = storeSeen();
    EXPECT_EQ (withB.holders, 1);
    EXPECT_EQ (withB.address, withA.address);
    EXPECT_TRUE (samePixels (snapshot (*b), bBefore));

    // The last editor frees it: what a holder finds afterwards is a new, empty store.
    b.reset();
    EXPECT_EQ (storeSeen().cached, 0u);

    // And the next editor builds one again, drawn from as usual.
    KorvaneEditor c (first);
    EXPECT_EQ (storeSeen().holders, 1);
    EXPECT_EQ (storeSeen().cached, 0u);
    snapshot (c);
    EXPECT_GT (storeSeen().cached, 0u);
}

//==============================================================================
TEST (EditorHostSizes, AnyShapeFillsTheWindowAndNoneIsStored)
{
    struct Case
    {
        const char* name;
        int width, height;
    };
    const Case cases[] = {
        { "square", 1000, 1000 },
        { "a strip", 3000, 90 },
        { "a column", 150, 2400 },
        { "no width", 0, 640 },
        { "no height", 960, 0 },
        { "nothing", 0, 0 },
        { "negative", -20, -20 },
    };
    for (const bool drawer : { false, true })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + (drawer ? ", drawer open" : ""));
            KorvaneProcessor processor;
            orlo::test::setChosenScale (processor, 0.75, drawer);
            KorvaneEditor editor (processor);
            const double designHeight = drawer ? 1780.0 : 1280.0;

            editor.setSize (c.width, c.height);
            editor.tick();
            snapshot (editor); // paints at this size without trouble

            if (c.width >= 1 && c.height >= 1)
            {
                EXPECT_DOUBLE_EQ (editor.currentScale(), scaleForWindow (c.width, c.height, drawer));
                // Stretched if need be, the canvas covers the window exactly.
                const auto covered = editor.getContent().getBoundsInParent().toFloat();
                EXPECT_NEAR (covered.getWidth(), c.width, 0.01);
                EXPECT_NEAR (covered.getHeight(), c.height, 0.01);
                EXPECT_NEAR (editor.getContent().getTransform().mat00, c.width / 1920.0, 1e-6);
                EXPECT_NEAR (editor.getContent().getTransform().mat11, c.height / designHeight, 1e-6);
            }
            else
            {
                // A window without area (a host hiding it): the canvas stays as it was.
                EXPECT_EQ (editor.currentScale(), 0.75);
                EXPECT_FALSE (editor.getContent().getTransform().isSingularity());
            }

            // Back to a proper size, everything follows again.
            const auto size = windowSizeForScale (1.0, drawer);
            editor.setSize (size.width, size.height);
            EXPECT_DOUBLE_EQ (editor.currentScale(), 1.0);
            // None of it was the user's choice.
            EXPECT_EQ (processor.stateMeta().uiScale, 0.75);
            EXPECT_EQ (editor.getGrip()->getBounds(), juce::Rectangle<int> (size.width - 24, size.height - 24, 24, 24));
        }
    }
}

//==============================================================================
// The preset dialog (the framework's own file browser, whatever else is installed),
// driven as a user would: pick a file in the chosen folder and press Open.
juce::FileChooserDialogBox* openDialog()
{
    return orlo::test::findOnDesktop<juce::FileChooserDialogBox>();
}

void choose (juce::FileChooserDialogBox& box, const juce::File& file)
{
    auto* browser = orlo::test::findChild<juce::FileBrowserComponent> (box);
    ASSERT_NE (browser, nullptr);
    browser->setRoot (file.getParentDirectory());
    browser->setFileName (file.getFileName());
    auto* open = orlo::test::findChild<juce::TextButton> (box, [] (juce::TextButton& b) { return b.getButtonText() == "Open"; });
    ASSERT_NE (open, nullptr);
    open->triggerClick();
}

class EditorFileDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (folder.createDirectory());
        auto meta = orlo::StateMeta {};
        ASSERT_TRUE (preset.replaceWithText (orlo::serialiseState (orlo::factoryPresets()[3].values, meta)));
    }
    void TearDown() override { folder.deleteRecursively(); }

    orlo::test::DisplayTurn turn;
    juce::File folder { juce::File::createTempFile ("korvane-dialog") };
    juce::File preset { folder.getChildFile ("Warm.korvane") };
    KorvaneProcessor processor;
};

TEST_F (EditorFileDialog, AnAnswerLoadsWhileTheEditorIsOpen)
{
    orlo::test::setChosenScale (processor, 1.25);
    KorvaneEditor editor (processor);
    editor.getHeader().chooseLoad();
    ASSERT_TRUE (orlo::test::pumpUntil ([] { return openDialog() != nullptr; }));
    // In the panel's look and at its scale.
    EXPECT_EQ (&openDialog()->getLookAndFeel(), &editor.getPanelLook());
    EXPECT_NEAR (openDialog()->getDesktopScaleFactor(), 1.25 * juce::Desktop::getInstance().getGlobalScaleFactor(), 1e-4);
    choose (*openDialog(), preset);
    ASSERT_TRUE (orlo::test::pumpUntil ([this] { return processor.stateMeta().presetName == "Warm"; }));
    EXPECT_EQ (processor.currentValues(), orlo::factoryPresets()[3].values);
}

TEST_F (EditorFileDialog, ClosingTheEditorTakesItsDialogAlongAndLoadsNothing)
{
    const auto nameBefore = processor.stateMeta().presetName;
    auto editor = std::make_unique<KorvaneEditor> (processor);
    editor->getHeader().chooseLoad();
    ASSERT_TRUE (orlo::test::pumpUntil ([] { return openDialog() != nullptr; }));
    auto* browser = orlo::test::findChild<juce::FileBrowserComponent> (*openDialog());
    ASSERT_NE (browser, nullptr);
    browser->setRoot (folder);
    browser->setFileName (preset.getFileName());

    editor.reset();
    orlo::test::pumpUntil ([] { return false; }, 300);
    EXPECT_EQ (openDialog(), nullptr);
    EXPECT_EQ (processor.currentValues(), ParameterSet::defaults());
    EXPECT_EQ (processor.stateMeta().presetName, nameBefore);
    EXPECT_FALSE (processor.canUndo());
}

//==============================================================================
// A choice made in a menu reaches the header through a posted message; a host may close
// the editor before that message is delivered.
TEST (EditorMenus, AChoiceDeliveredAfterTheEditorClosedDoesNothing)
{
    const auto& first = orlo::factoryPresets().front();
    for (const bool closeFirst : { false, true })
    {
        SCOPED_TRACE (closeFirst ? "editor closed before the choice arrives" : "editor open");
        orlo::test::DisplayTurn turn;
        KorvaneProcessor processor;
        auto editor = std::make_unique<KorvaneEditor> (processor);
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);
        ASSERT_TRUE (orlo::test::pumpUntil ([&editor] { return editor->getPeer() != nullptr; }));

        editor->getHeader().showPresetMenu();
        ASSERT_TRUE (orlo::test::pumpUntil ([] { return orlo::test::openMenu() != nullptr; }));
        EXPECT_EQ (&orlo::test::openMenu()->getLookAndFeel(), &editor->getPanelLook());
        // The first factory preset, chosen from the keyboard.
        orlo::test::openMenu()->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
        orlo::test::openMenu()->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        if (closeFirst)
            editor.reset();
        orlo::test::pumpUntil ([] { return false; }, 200);

        if (closeFirst)
        {
            EXPECT_EQ (processor.currentValues(), ParameterSet::defaults());
            EXPECT_FALSE (processor.canUndo());
        }
        else
        {
            EXPECT_EQ (processor.stateMeta().presetName, first.name);
            EXPECT_EQ (processor.currentValues(), first.values);
            editor->removeFromDesktop();
        }

        // The menu's window goes away asynchronously; while this test holds the display, so
        // that no other test's window query meets a window in the middle of going.
        juce::PopupMenu::dismissAllActiveMenus();
        orlo::test::pumpUntil ([] { return orlo::test::openMenu() == nullptr; });
        orlo::test::settle();
    }
}

//==============================================================================
// A preset that cannot be loaded says so in a box of the panel's look and scale, and the
// panel is left as it was (what each failure says is in PresetFilesTest).
TEST (EditorMessages, AFailedLoadSaysWhyInThePanelsLook)
{
    orlo::test::DisplayTurn turn;
    KorvaneProcessor processor;
    orlo::test::setChosenScale (processor, 1.5);
    KorvaneEditor editor (processor);
    editor.setTopLeftPosition (0, 0);
    editor.addToDesktop (0);
    editor.setVisible (true);
    ASSERT_TRUE (orlo::test::pumpUntil ([&editor] { return editor.getPeer() != nullptr; }));

    editor.getHeader().loadChosen (juce::File::createTempFile ("korvane-missing.korvane"));
    const auto alert = [] { return orlo::test::findOnDesktop<juce::AlertWindow>(); };
    ASSERT_TRUE (orlo::test::pumpUntil ([&alert] { return alert() != nullptr; }));
    EXPECT_EQ (alert()->getName(), "Could not load the preset");
    EXPECT_EQ (alert()->getAlertType(), juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (&alert()->getLookAndFeel(), &editor.getPanelLook());
    EXPECT_NEAR (static_cast<juce::Component*> (alert())->getDesktopScaleFactor(), 1.5 * juce::Desktop::getInstance().getGlobalScaleFactor(), 0.01);
    EXPECT_EQ (processor.currentValues(), ParameterSet::defaults());
    EXPECT_FALSE (processor.canUndo());

    alert()->triggerButtonClick ("OK");
    EXPECT_TRUE (orlo::test::pumpUntil ([&alert] { return alert() == nullptr; }));
    editor.removeFromDesktop();
}

} // namespace
