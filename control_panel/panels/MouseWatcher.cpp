/*
 * Tracks hover over a component and its children through their mouse events. mouseEnter sets the
 * flag and starts a 100 ms poll that clears it once the pointer has left. Each change repaints the
 * component.
 */
#include "MouseWatcher.h"

MouseWatcher::MouseWatcher (juce::Component& watched) : component (&watched)
{
    // True also delivers the events of every child.
    watched.addMouseListener (this, true);
}

MouseWatcher::~MouseWatcher()
{
    stopTimer();
    if (auto* c = component.getComponent())
        c->removeMouseListener (this);
}

void MouseWatcher::mouseEnter (const juce::MouseEvent&)
{
    // The watched component may be deleted first; the SafePointer then reads null.
    if (component != nullptr)
    {
        setHovering (true);
        startTimer (100);
    }
}

void MouseWatcher::mouseExit (const juce::MouseEvent&)
{
    if (component != nullptr)
    {
        setHovering (false);
        stopTimer();
    }
}

void MouseWatcher::timerCallback()
{
    // isMouseOver (true) counts the children too.
    if (component == nullptr || ! component->isMouseOver (true))
    {
        stopTimer();
        setHovering (false);
    }
}

void MouseWatcher::setHovering (bool shouldHover)
{
    hovering = shouldHover;
    if (auto* c = component.getComponent())
        c->repaint();
}
