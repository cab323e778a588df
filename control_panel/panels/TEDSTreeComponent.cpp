#include "TEDSTreeComponent.h"

#include "Identifiers.h"
#include "Skin.h"
#include "TEDSIdentifiers.h"

TEDSTreeComponent::TEDSTreeComponent (const juce::ValueTree& teds, const juce::Value& inverseSetting)
{
    showInverse.referTo (inverseSetting);
    showInverse.addListener (this);
    viewport = std::make_unique<TreeViewport> (teds, &showInverse);
    addAndMakeVisible (*viewport);
}

TEDSTreeComponent::~TEDSTreeComponent()
{
    showInverse.removeListener (this);
}

void TEDSTreeComponent::paint (juce::Graphics& g)
{
    g.fillAll (Skin::getInstance().getColour (TEDSIdentifiers::get().TEDS, Identifiers::get().GroupBackgroundColor));
}

void TEDSTreeComponent::resized()
{
    viewport->setBounds (getLocalBounds());
}

void TEDSTreeComponent::valueChanged (juce::Value&)
{
    repaint();
}
