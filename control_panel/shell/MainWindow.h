#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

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
    void focusGained (FocusChangeType cause) override;
    void closeButtonPressed() override;

private:
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void applyRenderingEngine();
    void invokeLater (int commandId);

    Controller& controller;
    juce::ComponentBoundsConstrainer constrainer;
    juce::ValueTree settings;

    JUCE_DECLARE_NON_COPYABLE (MainWindow)
};
