/*
 * Wraps a TreeViewport of the TEDS rows in the panel background and shares the inverse-values
 * setting with it. It draws a focus ring over the list while the list's content holds the
 * keyboard, and it repaints whenever that setting changes.
 */
#include "TEDSTreeComponent.h"

#include "Identifiers.h"
#include "Skin.h"
#include "TEDSIdentifiers.h"

TEDSTreeComponent::TEDSTreeComponent (const juce::ValueTree& teds, const juce::Value& inverseSetting)
{
    // referTo makes showInverse share the caller's underlying value, so the pointer passed to the
    // viewport and every readout sees the same setting.
    showInverse.referTo (inverseSetting);
    showInverse.addListener (this);
    viewport = std::make_unique<TreeViewport> (teds, &showInverse);
    addAndMakeVisible (*viewport);
}

TEDSTreeComponent::~TEDSTreeComponent()
{
    // Unregisters so the shared value stops calling back into this component once it is gone.
    showInverse.removeListener (this);
}

void TEDSTreeComponent::paint (juce::Graphics& g)
{
    g.fillAll (Skin::getInstance().getColour (TEDSIdentifiers::get().TEDS, Identifiers::get().GroupBackgroundColor));
}

void TEDSTreeComponent::paintOverChildren (juce::Graphics& g)
{
    auto* content = viewport->getViewedComponent();
    // hasKeyboardFocus (false) counts only the content itself, not a child such as a copy button.
    if (content == nullptr || ! content->hasKeyboardFocus (false))
        return;
    const auto& ids = Identifiers::get();
    g.setColour (Skin::getInstance().getColour (ids.MainWindow, ids.ButtonOnColor));
    // Reduced by 1 px so the 2 px stroke, which is centred on the path, stays inside the bounds.
    g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (1.0f), 3.0f, 2.0f);
}

void TEDSTreeComponent::resized()
{
    viewport->setBounds (getLocalBounds());
}

void TEDSTreeComponent::valueChanged (juce::Value&)
{
    // A full repaint also redraws the child rows, whose readouts choose plain or inverse text at
    // paint time.
    repaint();
}
