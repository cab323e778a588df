#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Keeps a task's dialog centred in the component it is placed in, following that component's
    moves and resizes. Owned by the dialog's task and destroyed before the dialog. Message thread. */
class DialogCentring : private juce::ComponentListener
{
public:
    explicit DialogCentring (juce::Component& dialog);
    ~DialogCentring() override;

private:
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    void componentParentHierarchyChanged (juce::Component& component) override;

    juce::Component::SafePointer<juce::Component> dialog;
    juce::Component::SafePointer<juce::Component> parent;

    JUCE_DECLARE_NON_COPYABLE (DialogCentring)
};
