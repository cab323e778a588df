#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Keeps the keyboard in a modal dialog while it is the dialog the user has to answer: when it
    is shown, when its window is mapped or brought to the front (the user activates it, or a new
    main window took it in), and when anything else in the program takes the keyboard meanwhile
    (a panel rebuilt behind it). Does nothing while another modal component (a file chooser
    opened over it) is in front. Owned by the dialog's task and destroyed before the dialog.
    Message thread only. */
class DialogKeyboardFocus : private juce::ComponentListener, private juce::FocusChangeListener
{
public:
    explicit DialogKeyboardFocus (juce::Component& dialog);
    ~DialogKeyboardFocus() override;

    /** Gives the dialog the keyboard when it is the modal component in front and does not have
        it yet. */
    void take();

private:
    void componentBroughtToFront (juce::Component& component) override;
    void componentParentHierarchyChanged (juce::Component& component) override;
    void globalFocusChanged (juce::Component* focusedComponent) override;
    void watchTopLevel();

    juce::Component::SafePointer<juce::Component> dialog;
    juce::Component::SafePointer<juce::Component> topLevel; // the window the dialog shows in

    JUCE_DECLARE_NON_COPYABLE (DialogKeyboardFocus)
};
