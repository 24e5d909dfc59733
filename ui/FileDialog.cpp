/*
 * Opens the preset Load and Save dialogs. existingStart turns a wanted folder or file into one
 * inside a folder that exists, and the constructor opens either the system chooser on macOS or a
 * Window elsewhere. A Window is a FileChooserDialogBox built around a filter and a browser that it
 * inherits privately from BrowserParts. Either path answers asynchronously through done, and only
 * with a non-empty path. The FileDialog owns the chooser or the window, so destroying it ends the
 * dialog.
 */
#include "ui/FileDialog.h"

namespace orlo::ui
{

namespace
{

// The size of the framework window, which is centred over the owner's top-level component.
constexpr int kWidth = 820;   // design units, as the panel's
constexpr int kHeight = 560;

// Made before the dialog box, which only refers to them.
struct BrowserParts
{
    BrowserParts (int flags, const juce::File& start, const juce::String& pattern)
        : filter (pattern, {}, "Presets"),
          browser (flags, start, &filter, nullptr)
    {
    }

    juce::WildcardFileFilter filter;
    juce::FileBrowserComponent browser;
};

} // namespace

// Walks up from the folder until it reaches one that is a directory or reaches the root, which is
// its own parent. Example: wanting the file /a/gone/deeper/x, with only /a existing, gives /a/x.
// When no ancestor exists, the user's home folder is used instead.
juce::File existingStart (const juce::File& wanted, bool isFolder)
{
    auto folder = isFolder ? wanted : wanted.getParentDirectory();
    while (! folder.isDirectory() && folder.getParentDirectory() != folder)
        folder = folder.getParentDirectory();
    if (! folder.isDirectory())
        folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    return isFolder ? folder : folder.getChildFile (wanted.getFileName());
}

// Bases are built in the order listed and destroyed in reverse, so the dialog box is destroyed
// before the browser it refers to.
class FileDialog::Window : private BrowserParts,
                           public juce::FileChooserDialogBox
{
public:
    Window (const juce::String& title, const juce::File& start, const juce::String& pattern, int browserFlags, float windowScale)
        : BrowserParts (browserFlags, start, pattern),
          juce::FileChooserDialogBox (title, {}, browser, (browserFlags & juce::FileBrowserComponent::warnAboutOverwriting) != 0,
                                      juce::Colour (0xff0b1424), nullptr),
          scale (windowScale)
    {
    }

    // Clears the look-and-feel taken from the owner, so the window keeps no pointer to it while it
    // is torn down.
    ~Window() override { setLookAndFeel (nullptr); }

    // The panel's scale on top of the desktop's, as the framework's menus and alert
    // windows take theirs from the component they open from.
    float getDesktopScaleFactor() const override { return scale * juce::Desktop::getInstance().getGlobalScaleFactor(); }

    juce::File chosen() const { return browser.getSelectedFile (0); }

private:
    float scale;
};

FileDialog::FileDialog (juce::Component& owner, const juce::String& title, const juce::File& start,
                        const juce::String& pattern, int browserFlags, Done done)
{
    // Not saving means opening. An open starts at a folder, while a save keeps the suggested file
    // name inside the folder found.
    const bool toFolder = (browserFlags & juce::FileBrowserComponent::saveMode) == 0;

#if JUCE_MAC
    native = std::make_unique<juce::FileChooser> (title, existingStart (start, toFolder), pattern, true, false, nullptr);
    native->launchAsync (browserFlags, [done = std::move (done)] (const juce::FileChooser& fc) {
        const auto file = fc.getResult();
        // A cancelled chooser yields an empty path, which is not reported.
        if (file.getFullPathName().isNotEmpty())
            done (file);
    });
#else
    const float scale = juce::Component::getApproximateScaleFactorForComponent (&owner);
    window = std::make_unique<Window> (title, existingStart (start, toFolder), pattern, browserFlags, scale);
    window->setLookAndFeel (&owner.getLookAndFeel());
    window->centreAroundComponent (owner.getTopLevelComponent(), kWidth, kHeight);

    // The answer is delivered after the window has left its modal state, which a window
    // deleted first also does, with nothing chosen.
    juce::Component::SafePointer<Window> answering (window.get());
    // The final false leaves deletion to the window unique_ptr, which owns the window.
    window->enterModalState (true, juce::ModalCallbackFunction::create ([answering, done = std::move (done)] (int result) {
                                 if (answering == nullptr)
                                     return;
                                 answering->setVisible (false);
                                 // A result of zero means the box was dismissed without a choice.
                                 if (result == 0)
                                     return;
                                 const auto file = answering->chosen();
                                 if (file.getFullPathName().isNotEmpty())
                                     done (file);
                             }),
                             false);
#endif
}

FileDialog::~FileDialog() = default;

juce::Component* FileDialog::getWindow() const noexcept
{
    return window.get();
}

} // namespace orlo::ui
