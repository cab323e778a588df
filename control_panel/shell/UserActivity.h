#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** What the user is in the middle of in the program's windows, which a change of the unit shown
    or a rebuild of its page would take away: a value being typed, a drag, an open list or menu, a
    question or a file chooser. Message thread only. */
class UserActivity
{
public:
    /** Whether the user is changing a value: typing into a box of the page that has the
        keyboard, holding a mouse button (a drag), or choosing from an open list or menu. */
    static bool isChangingAValue();

    /** Whether the user is working on something: changing a value, or answering a question or a
        file chooser, unless it is about the unit with this device instance id (a progress dialog,
        which asks nothing, does not count). */
    static bool isWorking (const juce::String& exceptAboutUnit = {});

    /** The editor of a value box in the page (a label, a slider's value) that holds a value typed
        and not yet entered, else null. */
    static juce::TextEditor* findValueBeingTyped (const juce::Component& page);

private:
    static bool isTyping();
    static bool isTypingIntoThePage();
    static bool isMouseButtonHeld();
    static bool isMenuOpen();
    static bool isAsking (const juce::String& exceptAboutUnit);
};
