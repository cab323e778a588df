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
    if (d == nullptr || &component != d->getParentComponent())
        return;

    // Halves rounded toward zero.
    d->setCentrePosition (component.getWidth() / 2, component.getHeight() / 2);
}

void DialogCentring::componentParentHierarchyChanged (juce::Component&)
{
    auto* d = dialog.getComponent();
    if (d == nullptr)
        return;

    auto* newParent = d->getParentComponent();
    if (newParent == parent.getComponent())
        return;

    if (auto* old = parent.getComponent())
        old->removeComponentListener (this);
    parent = newParent;
    if (newParent != nullptr)
        newParent->addComponentListener (this);
}
