#pragma once

#include "KeyboardAccess.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <optional>

class Controller;
class MainWindowContent;

/** The control panel's document window: the unit and the session file in its title, the File and
    Help menus, the window state kept in the settings, and the close button as "Close main window"
    (with a tray icon) or "Exit". A new one is made each time it is shown. Message thread only. */
class MainWindow : public juce::DocumentWindow,
                   private juce::ChangeListener,
                   private juce::ValueTree::Listener,
                   private juce::Timer,
                   private juce::FocusChangeListener
{
public:
    static constexpr int minimumWidth = 400;
    static constexpr int minimumHeight = 150;
    static constexpr int defaultWidth = 960;
    static constexpr int defaultHeight = 620;
    /** The title of a new window, and of one whose unit is away. */
    static constexpr const char* untitledName = "Zelk QEL";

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

    /** Where a window goes so that it shows whole in `area`, the work area of its screen:
        `inside` is the window's inside, `frame` the window manager's frame around it, and
        `minimumSize` the smallest size of the whole window, frame included. The whole window is
        made smaller to fit, never below the minimum, then moved so that its frame lies in the
        area (with its top-left corner, where the title bar is, in the area when even the minimum
        is larger). A window that lies in the area stays as it is. Returns the inside. */
    static juce::Rectangle<int> fitIntoArea (juce::Rectangle<int> inside,
                                             juce::BorderSize<int> frame,
                                             juce::Point<int> minimumSize,
                                             juce::Rectangle<int> area);

    MainWindowContent* getContent() const;

    /** Stores the window's place and size as the setting "MainWindowState" (its destructor does
        too): a window that replaces this one comes back there. A restored window that has not
        settled yet keeps the place it was restored to. */
    void storeWindowState();
    /** The window state to keep, as the framework writes it. */
    juce::String getStateToKeep();

    /** The title: the file's name, "*" when changed, " - " and the unit's name; or just the unit's
        name while the document has no file. The unit's name is its custom name, else "Zelk " and
        its product name. */
    static juce::String composeTitle (const juce::String& customName,
                                      const juce::String& productName,
                                      const juce::String& documentTitle,
                                      bool documentChanged);

    /** Sets the title from the selected unit and the session document (left as it is without). */
    void updateTitle();

    /** Ctrl+W closes the window; F10 opens the menu bar's first menu (arrows then go through
        the menus). */
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;
    void paint (juce::Graphics& g) override;
    /** Starts the heartbeat. The window itself takes no keys: when it gets the keyboard (as it
        opens, or when the system gives it back with no control to return to) it hands it on to
        the control that last held it, else to the page shown. */
    void focusGained (FocusChangeType cause) override;
    /** Minimised, the program reads nothing and wakes as seldom as in the tray; back on the
        screen, it reads at once. The framework does not tell of a minimise on every platform
        (on X11 it does not): the window on the screen looks every second whether it has been
        minimised, and one brought back to the front says so at once. */
    void minimisationStateChanged (bool isNowMinimised) override;
    void broughtToFront() override;
    void closeButtonPressed() override;
    /** A question or message that holds the program (the save question, say) stays in front:
        when the window manager brings this window forward (its close button, a click on its
        frame, a key sent to it), the question comes back over it and takes the keyboard. */
    void activeWindowStatusChanged() override;

private:
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void applyRenderingEngine();
    void invokeLater (int commandId);
    bool restoreWindowState (const juce::String& text, bool windowManager);
    /** The work area of the screen that `bounds` lies on most: the screen less what the window
        manager keeps for its panels and docks. */
    static juce::Rectangle<int> workAreaFor (juce::Rectangle<int> bounds);
    juce::Rectangle<int> fitIntoWorkArea (juce::Rectangle<int> inside, juce::BorderSize<int> frame) const;
    void settle();
    void timerCallback() override { settle(); } // while a restored window settles
    /** Remembers the control of the content that holds the keyboard, and gives it the keyboard
        back once a dialog, question or pop-up window that took it has closed. */
    void globalFocusChanged (juce::Component* focused) override;
    /** Gives the keyboard to the control of the content that last held it, or to the page. */
    void giveKeysToContent();

    Controller& controller;
    /** The minimum size holds for the whole window, the window manager's frame included: the
        framework adds the frame to the size it checks and takes it off the size hints it gives
        the window manager, once the window manager has told it the frame. Until then a restored
        window's minimum here is smaller by the frame it had when it was saved, so that neither
        the check nor the size hints hold its inside at the whole window's minimum. */
    juce::ComponentBoundsConstrainer constrainer;
    // While a restored window settles: where it belongs, and until when (ms, the high-resolution
    // counter) it is watched from its first paint on.
    std::optional<juce::Rectangle<int>> restoredPlace;
    juce::BorderSize<int> restoredFrame;
    double settleUntil = 0;
    // Under a window manager the frame is known only once the window is framed: until then the
    // window is fitted into the work area again when its frame becomes known.
    bool fitWhenFramed = false;
    bool frameSeen = false; // the frame's first sight is logged once
    juce::ValueTree settings;
    // The control (or page) of the content that last held the keyboard, and whether a modal
    // dialog or window has held it since.
    juce::Component::SafePointer<juce::Component> lastKeyHolder;
    bool dialogHeldKeys = false;
    KeyboardAccess::ControlKeys controlKeys;

    /** Tells the controller whether the window is on the screen, and while it is, looks again
        every second. */
    void watchMinimised();
    struct MinimiseWatch : juce::Timer
    {
        explicit MinimiseWatch (MainWindow& w) : window (w) {}
        void timerCallback() override;
        MainWindow& window;
    };
    MinimiseWatch minimiseWatch { *this };

    JUCE_DECLARE_NON_COPYABLE (MainWindow)
};
