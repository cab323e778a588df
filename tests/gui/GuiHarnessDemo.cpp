// A small program for the GUI harness's own test: a window "Zelk harness demo" with a text
// field and a "Save" button that writes the field's text to $HOME/saved.txt; its close button
// ends it.

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
class DemoContent : public juce::Component
{
public:
    DemoContent()
    {
        addAndMakeVisible (editor);
        addAndMakeVisible (save);
        save.onClick = [this] {
            juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("saved.txt").replaceWithText (editor.getText());
        };
        setSize (300, 100);
    }

    void resized() override
    {
        editor.setBounds (10, 10, 280, 30);
        save.setBounds (10, 55, 100, 30);
    }

private:
    juce::TextEditor editor;
    juce::TextButton save { "Save" };
};

class DemoWindow : public juce::DocumentWindow
{
public:
    DemoWindow() : juce::DocumentWindow ("Zelk harness demo", juce::Colours::darkgrey, juce::DocumentWindow::closeButton) {}
    void closeButtonPressed() override { juce::JUCEApplication::quit(); }
};

class DemoApplication : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "Zelk harness demo"; }
    const juce::String getApplicationVersion() override { return "1"; }

    void initialise (const juce::String&) override
    {
        window = std::make_unique<DemoWindow>();
        window->setUsingNativeTitleBar (true);
        window->setContentOwned (new DemoContent(), true);
        window->setTopLeftPosition (50, 50);
        window->setVisible (true);
    }

    void shutdown() override { window.reset(); }

private:
    std::unique_ptr<DemoWindow> window;
};
} // namespace

START_JUCE_APPLICATION (DemoApplication)
