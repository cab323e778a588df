#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** What makes every control of the program usable from the keyboard where the framework's own
    widgets fall short. Message thread only. */
namespace KeyboardAccess
{
/** Puts the rows of a property panel in the Tab order of the page around it: the framework
    makes the panel's list a stop of its own that shows nothing and that Tab never enters. (The
    page scrolls the rows; the panel's own list never needs the keys.) */
void letTabReachRows (juce::PropertyPanel& panel);

/** Tab goes through these children of one component (and the controls in each) in the order
    given, before the component's other children: a page in columns lists each column from the
    top before the next column. (The framework goes by place alone: row by row across columns.) */
void setTabOrder (std::initializer_list<juce::Component*> children);

/** In every window of the program while this object lives: Space presses a focused button or
    opens a focused drop-down box, as Return does; and a box edited in place that holds the
    keyboard with its editor closed (as after Return wrote its value) takes typing again: a
    character typed starts a new edit with that character in place of the box's text, and
    Return, Space or F2 open the editor on the text. */
class ControlKeys : private juce::FocusChangeListener
{
public:
    ControlKeys();
    ~ControlKeys() override;

    /** What Space does to a control that holds the keyboard: true when it pressed it. */
    static bool press (juce::Component& control);

    /** What a key does to a box edited in place that holds the keyboard with its editor closed:
        true when it opened the editor (and, for a character, typed it there). */
    static bool edit (juce::Label& box, const juce::KeyPress& key);

private:
    void globalFocusChanged (juce::Component* focused) override;

    JUCE_DECLARE_NON_COPYABLE (ControlKeys)
};
} // namespace KeyboardAccess
