#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <QELXUInterface.h>

#include <functional>

class QELXUInterfaces;
class Task;
class TaskQueue;

/** Keeps the unit the window shows from changing under the user. The unit chosen, plugged back
    while another stands in for it, is selected again only once the user is done with what they
    are working on (a value being typed, a drag, an open list or menu, a question or a file
    chooser not about the chosen unit); a page's refresh asked for while a value is being changed
    waits until it is entered. When the unit shown changes without the user choosing it (it went,
    or the chosen unit came back), the notice says which unit shows now. The questions, notices
    and progress dialogs about a unit name it whenever more than one unit is listed or the window
    shows another (see UnitNamedDialogs). Message thread only. */
class UnitOnScreen : private juce::ChangeListener,
                     private juce::Timer
{
public:
    UnitOnScreen (QELXUInterfaces& units, TaskQueue& queue);
    ~UnitOnScreen() override;

    /** What the window says of the last change of the unit it shows that the user did not choose
        ("Showing Bench B: Bench A was disconnected", "Showing Bench A: it is connected again");
        empty after a choice of the user's. */
    juce::Value& getNotice() noexcept { return notice; }

    /** Runs `refresh` at once, or, while the user is changing a value, once it is entered;
        refreshes asked for meanwhile run as one, the last one asked. */
    void refreshWhenNoValueIsBeingChanged (std::function<void()> refresh);

    /** The queue's task is about to show its dialog: a question or notice about a unit, or a
        firmware task's progress, names the unit when it must. */
    void dialogShowing (Task& task);

    /** How often the user's work is looked at while something waits for its end. */
    static constexpr int checkMilliseconds = 100;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;
    /** Brings the chosen unit back unless the user is working; false while it waits. */
    bool bringChosenUnitBack();
    void noteUnitShown();

    QELXUInterfaces& units;
    TaskQueue& queue;
    juce::Value notice;
    std::function<void()> waitingRefresh;
    // The unit shown last, kept until another shows: its name (read by the session meanwhile) is
    // what says it went.
    QELXUInterface::Ptr shownUnit;
    bool returning = false; // the chosen unit is being selected again

    JUCE_DECLARE_NON_COPYABLE (UnitOnScreen)
};
