#include "DialogKeyboardFocus.h"

DialogKeyboardFocus::DialogKeyboardFocus (juce::Component& dialogToWatch) : dialog (&dialogToWatch)
{
    dialogToWatch.addComponentListener (this);
    juce::Desktop::getInstance().addFocusChangeListener (this);
    watchTopLevel();
}

DialogKeyboardFocus::~DialogKeyboardFocus()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    if (auto* top = topLevel.getComponent(); top != nullptr && top != dialog.getComponent())
        top->removeComponentListener (this);
    if (auto* d = dialog.getComponent())
        d->removeComponentListener (this);
}

void DialogKeyboardFocus::take()
{
    auto* d = dialog.getComponent();
    if (d == nullptr || ! d->isShowing() || juce::Component::getCurrentlyModalComponent() != d || d->hasKeyboardFocus (true))
        return;

    // The framework gives the component the keyboard only while its window has the system's
    // focus; a window that gets it later is brought to the front, which calls this again.
    d->grabKeyboardFocus();
}

void DialogKeyboardFocus::componentBroughtToFront (juce::Component& component)
{
    // The window was mapped or brought to the front: the user is back at it.
    if (&component == topLevel.getComponent())
        take();
}

void DialogKeyboardFocus::componentParentHierarchyChanged (juce::Component& component)
{
    if (&component == dialog.getComponent())
        watchTopLevel();
}

void DialogKeyboardFocus::globalFocusChanged (juce::Component* focusedComponent)
{
    // Only when something else took the keyboard, never when the window lost the system's focus.
    if (auto* d = dialog.getComponent(); focusedComponent != nullptr && d != nullptr && ! d->isParentOf (focusedComponent)
                                         && focusedComponent != d)
        take();
}

void DialogKeyboardFocus::watchTopLevel()
{
    auto* d = dialog.getComponent();
    auto* newTop = d != nullptr ? d->getTopLevelComponent() : nullptr;
    if (newTop == topLevel.getComponent())
        return;

    if (auto* old = topLevel.getComponent(); old != nullptr && old != d)
        old->removeComponentListener (this);
    topLevel = newTop;
    if (newTop != nullptr && newTop != d)
        newTop->addComponentListener (this);
}
