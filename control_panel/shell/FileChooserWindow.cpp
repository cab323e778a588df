/*
 * Owns a wildcard filter, a file browser and a framed dialog, and shows them as one modal window
 * over a chosen window. The members are built in declaration order, so the filter exists before
 * the browser takes its address, and the browser exists before the dialog wraps it. launchAsync
 * places the dialog and enters the modal state with a callback that reads the selection through a
 * safe pointer. Destruction ends a modal state still running.
 */
#include "FileChooserWindow.h"

#include "MainWindow.h"

namespace
{
bool selects (int flags, int which) { return (flags & which) != 0; }
} // namespace

// File patterns apply only when files may be chosen, and "*" for folders only when folders may be
// chosen; otherwise each is empty.
FileChooserWindow::FileChooserWindow (const juce::String& title, const juce::File& start, const juce::String& patterns, int flags)
    : filter (selects (flags, juce::FileBrowserComponent::canSelectFiles) ? patterns : juce::String(),
              selects (flags, juce::FileBrowserComponent::canSelectDirectories) ? "*" : juce::String(),
              {}),
      // Never the program's working folder, which the framework takes for no file.
      browser (flags, start != juce::File() ? start : juce::File::getSpecialLocation (juce::File::userHomeDirectory), &filter, nullptr),
      dialog (title, {}, browser, false, browser.findColour (juce::AlertWindow::backgroundColourId), nullptr)
{
    dialog.setUsingNativeTitleBar (true);
}

FileChooserWindow::~FileChooserWindow()
{
    dialog.exitModalState (0);
}

juce::Component* FileChooserWindow::findMainWindow()
{
    // Walks the top-level windows from the last index down and returns the first showing
    // MainWindow.
    for (int i = juce::TopLevelWindow::getNumTopLevelWindows(); --i >= 0;)
        if (auto* window = dynamic_cast<MainWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)); window != nullptr && window->isShowing())
            return window;
    return nullptr;
}

juce::Rectangle<int> FileChooserWindow::placeOver (juce::Rectangle<int> window, juce::Rectangle<int> screenArea, juce::Point<int> size)
{
    // A 600x500 chooser over a window at (100,100) of 800x600 is centred on (500,400), giving
    // (200,150); it is then shifted to stay on the screen area.
    return juce::Rectangle<int> (size.x, size.y).withCentre (window.getCentre()).constrainedWithin (screenArea);
}

void FileChooserWindow::launchAsync (juce::Component* over, std::function<void (const juce::File&)> answered)
{
    auto* window = over != nullptr ? over->getTopLevelComponent() : findMainWindow();
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    if (window != nullptr && window->isShowing())
    {
        const auto area = window->getScreenBounds();
        const auto* display = displays.getDisplayForRect (area);
        // With no display found, the window's own area bounds the chooser.
        const auto screen = display != nullptr ? display->userArea : area;
        dialog.setBounds (placeOver (area, screen, { defaultWidth, defaultHeight }));
    }
    else
    {
        dialog.centreWithSize (defaultWidth, defaultHeight);
    }

    // The answer comes after the modal state ended, possibly once the chooser has gone.
    juce::Component::SafePointer<juce::FileBrowserComponent> chooser (&browser);
    auto* done = juce::ModalCallbackFunction::create ([chooser, answered = std::move (answered)] (int result) {
        auto* b = chooser.getComponent();
        // A result of 0 (closed), or a browser already gone, gives a null file.
        const auto file = result != 0 && b != nullptr && b->getNumSelectedFiles() > 0 ? b->getSelectedFile (0) : juce::File();
        if (answered)
            answered (file);
    });
    dialog.setVisible (true);
    dialog.enterModalState (true, done, false);
}
