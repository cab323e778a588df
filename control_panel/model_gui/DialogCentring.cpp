/*
 * Keeps a dialog centred in whichever component currently holds it, by listening both to the
 * dialog and to that parent. When the dialog is reparented, componentParentHierarchyChanged moves
 * the listener to the new parent. When the parent moves or resizes, componentMovedOrResized
 * centres the dialog again or, if it no longer fits, turns it into a desktop window of its own and
 * reports that through onMovedToOwnWindow. The destructor reaches both components through safe
 * pointers, so either may already be gone.
 */
#include "DialogCentring.h"

DialogCentring::DialogCentring (juce::Component& dialogToCentre) : dialog (&dialogToCentre)
{
    dialogToCentre.addComponentListener (this);
}

DialogCentring::~DialogCentring()
{
    if (auto* p = parent.getComponent())
        p->removeComponentListener (this);
    if (auto* d = dialog.getComponent())
        d->removeComponentListener (this);
}

void DialogCentring::componentMovedOrResized (juce::Component& component, bool, bool)
{
    auto* d = dialog.getComponent();
    // The dialog's own moves, including the setCentrePosition below, also arrive here and are
    // ignored, so only the parent's size drives the centring.
    if (d == nullptr || &component != d->getParentComponent())
        return;

    // Halves rounded toward zero.
    const juce::Point<int> centre (component.getWidth() / 2, component.getHeight() / 2);
    // For example, a 300 by 200 parent gives a centre of (150, 100); a dialog 320 wide would span
    // -10 to 310 and so does not fit.
    if (fits (*d, component, centre))
    {
        d->setCentrePosition (centre);
        return;
    }

    showAsOwnWindow (*d, component);
    if (onMovedToOwnWindow)
        onMovedToOwnWindow();
}

bool DialogCentring::fits (const juce::Component& d, const juce::Component& p, juce::Point<int> centre)
{
    return p.getLocalBounds().contains (d.getLocalBounds().withCentre (centre));
}

void DialogCentring::showAsOwnWindow (juce::Component& d, juce::Component& over)
{
    auto* top = over.getTopLevelComponent();
    const auto window = top->getScreenBounds();
    if (auto* p = d.getParentComponent())
        p->removeChildComponent (&d);

    auto bounds = d.getLocalBounds().withCentre (window.getCentre());
    // Keeps the window on the usable area of the display found for the main window, shrinking it
    // if it is larger than that area.
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (window))
        bounds = bounds.constrainedWithin (display->userArea);
    d.setBounds (bounds);
    // As the framework shows an alert window of its own: no title bar, in the task bar.
    d.addToDesktop (d.getLookAndFeel().getAlertBoxWindowFlags());
    d.setVisible (true);
    d.toFront (true);
}

void DialogCentring::componentParentHierarchyChanged (juce::Component&)
{
    auto* d = dialog.getComponent();
    if (d == nullptr)
        return;

    auto* newParent = d->getParentComponent();
    // An unchanged parent returns here, so the listener is never added twice.
    if (newParent == parent.getComponent())
        return;

    if (auto* old = parent.getComponent())
        old->removeComponentListener (this);
    parent = newParent;
    if (newParent != nullptr)
        newParent->addComponentListener (this);
}
