#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>
#include <optional>

class Controller;
class MainWindowContent;

/** The control panel's document window: the unit and the session file in its title, the File and
    Help menus, the window state kept in the settings, and the close button as "Close main window"
    (with a tray icon) or "Exit". A new one is made each time it is shown. Message thread only. */
class MainWindow : public juce::DocumentWindow,
                   private juce::ChangeListener,
                   private juce::ValueTree::Listener
{
public:
    static constexpr int minimumWidth = 400;
    static constexpr int minimumHeight = 150;
    static constexpr int defaultWidth = 960;
    static constexpr int defaultHeight = 620;

    explicit MainWindow (Controller& controller);
    ~MainWindow() override;

    /** A window state as the framework writes it: "[fs ]x y width height" (the window's inside
        on the screen), on X11 followed by " frame top left bottom right" (the window manager's
        frame it had). */
    struct SavedState
    {
        bool fullScreen = false;
        juce::Rectangle<int> bounds;
        juce::BorderSize<int> frame;
    };
    static std::optional<SavedState> parseWindowState (const juce::String& text);

    MainWindowContent* getContent() const;

    /** The title: the file's name, "*" when changed, " - " and the unit's name; or just the unit's
        name while the document has no file. The unit's name is its custom name, else "Zelk " and
        its product name. */
    static juce::String composeTitle (const juce::String& customName,
                                      const juce::String& productName,
                                      const juce::String& documentTitle,
                                      bool documentChanged);

    /** Sets the title from the selected unit and the session document (left as it is without). */
    void updateTitle();

    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;
    void paint (juce::Graphics& g) override;
    void focusGained (FocusChangeType cause) override;
    void closeButtonPressed() override;

private:
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void applyRenderingEngine();
    void invokeLater (int commandId);
    bool restoreWindowState (const juce::String& text);
    void checkPlace();
    juce::BorderSize<int> frameSize() const;

    /** The minimum size holds for the whole window, the window manager's frame included, as the
        size hints tell the window manager: the inside may be smaller by the frame. The framework
        adds the frame before the check once the window manager has told it; before that, the
        frame the window had when it was saved is taken (`unseenFrame`). */
    struct MinimumSizeConstrainer : juce::ComponentBoundsConstrainer
    {
        std::function<juce::BorderSize<int>()> unseenFrame;
        void checkBounds (juce::Rectangle<int>& bounds,
                          const juce::Rectangle<int>& previousBounds,
                          const juce::Rectangle<int>& limits,
                          bool isStretchingTop,
                          bool isStretchingLeft,
                          bool isStretchingBottom,
                          bool isStretchingRight) override;
    };

    Controller& controller;
    MinimumSizeConstrainer constrainer;
    juce::BorderSize<int> expectedFrame;                 // the saved frame, until the window manager tells its own
    std::optional<juce::Rectangle<int>> placeOnceFramed; // where the restored window belongs
    int placeAttempts = 0;
    juce::uint32 placeCheckCreated = 0, placeCheckStarted = 0, placeHeldSince = 0;
    bool painted = false;
    struct PlaceCheck : juce::Timer
    {
        std::function<void()> callback;
        void timerCallback() override { callback(); }
    } placeCheck;
    juce::ValueTree settings;

    JUCE_DECLARE_NON_COPYABLE (MainWindow)
};
