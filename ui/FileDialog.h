#pragma once

// The preset dialogs. On Linux a plug-in cannot rely on any system dialog, so they are
// the framework's own file browser in a window of the panel's look and scale; on macOS
// they are the system's. Either way the dialog runs while the caller returns, and its
// answer comes later through `done`, only when a file was chosen.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace orlo::ui
{

class FileDialog
{
public:
    using Done = std::function<void (const juce::File&)>;

    // Opens the dialog over `owner`'s window, in its look and at its scale. `browserFlags`
    // are juce::FileBrowserComponent flags; `start` is the folder (or, to save, the file)
    // the dialog opens at.
    FileDialog (juce::Component& owner, const juce::String& title, const juce::File& start,
                const juce::String& pattern, int browserFlags, Done done);

    // Closes a dialog still open; its answer never arrives.
    ~FileDialog();

    // The framework's dialog window while it is open (never on macOS).
    juce::Component* getWindow() const noexcept;

private:
    class Window;
    std::unique_ptr<Window> window;
    std::unique_ptr<juce::FileChooser> native;

    JUCE_DECLARE_NON_COPYABLE (FileDialog)
};

// Where a dialog can open for `wanted`: the nearest folder that exists, so that a missing
// folder is never typed into the file name box. A folder comes back as the folder found;
// a file as a file of the same name in the folder found.
juce::File existingStart (const juce::File& wanted, bool isFolder);

} // namespace orlo::ui
