#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Keeps a task's dialog centred in the component it is placed in, following that component's
    moves and resizes. A dialog that no longer fits there (the window was made smaller than the
    dialog) becomes a window of its own in front of it, so that it always shows whole. Owned by
    the dialog's task and destroyed before the dialog. Message thread. */
class DialogCentring : private juce::ComponentListener
{
public:
    explicit DialogCentring (juce::Component& dialog);
    ~DialogCentring() override;

    /** Called after the dialog left its parent for a window of its own. */
    std::function<void()> onMovedToOwnWindow;

    /** Whether the dialog, with its centre at `centre` in the parent's coordinates, lies wholly
        inside the parent. */
    static bool fits (const juce::Component& dialog, const juce::Component& parent, juce::Point<int> centre);

    /** Shows the dialog as a window of its own (taken out of any parent), centred over the window
        that `over` is in and kept on that window's screen, in front. */
    static void showAsOwnWindow (juce::Component& dialog, juce::Component& over);

private:
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    void componentParentHierarchyChanged (juce::Component& component) override;

    juce::Component::SafePointer<juce::Component> dialog;
    juce::Component::SafePointer<juce::Component> parent;

    JUCE_DECLARE_NON_COPYABLE (DialogCentring)
};
