#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A file or folder chooser as a window of its own with the window manager's frame (title bar,
    close button), centred over the main window whichever chooser of the run it is. The
    framework's own chooser window had no frame and was placed over whichever window the
    framework took for the active one, on a first use the screen's corner. Message thread only. */
class FileChooserWindow
{
public:
    /** `flags` are the framework's file browser flags; `patterns` the file patterns shown. */
    FileChooserWindow (const juce::String& title, const juce::File& start, const juce::String& patterns, int flags);
    ~FileChooserWindow();

    /** Shows the chooser over the window that `over` is in (the main window when null) and
        takes the keyboard; `answered` gets the file chosen, or no file when the chooser was
        closed without one. */
    void launchAsync (juce::Component* over, std::function<void (const juce::File&)> answered);

    juce::FileChooserDialogBox& getDialog() noexcept { return dialog; }
    juce::FileBrowserComponent& getBrowser() noexcept { return browser; }

    /** The main window of the program, or null when none shows. */
    static juce::Component* findMainWindow();

    /** Where a chooser of `size` goes: centred over `window`, inside `screenArea`. */
    static juce::Rectangle<int> placeOver (juce::Rectangle<int> window, juce::Rectangle<int> screenArea, juce::Point<int> size);

    static constexpr int defaultWidth = 600, defaultHeight = 500;

private:
    juce::WildcardFileFilter filter;
    juce::FileBrowserComponent browser;
    juce::FileChooserDialogBox dialog;

    JUCE_DECLARE_NON_COPYABLE (FileChooserWindow)
};
