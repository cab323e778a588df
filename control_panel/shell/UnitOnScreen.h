#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class QELXUInterfaces;
class Task;
class TaskQueue;

/** Follows which units are listed and which one the window shows: the questions, notices and
    progress dialogs about a unit name it whenever more than one unit is listed or the window
    shows another (see UnitNamedDialogs). Message thread only. */
class UnitOnScreen : private juce::ChangeListener
{
public:
    UnitOnScreen (QELXUInterfaces& units, TaskQueue& queue);
    ~UnitOnScreen() override;

    /** The queue's task is about to show its dialog: a question or notice about a unit, or a
        firmware task's progress, names the unit when it must. */
    void dialogShowing (Task& task);

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    QELXUInterfaces& units;
    TaskQueue& queue;

    JUCE_DECLARE_NON_COPYABLE (UnitOnScreen)
};
