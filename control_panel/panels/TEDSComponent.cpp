/*
 * Shows one input's TEDS: the constructor decodes the bytes once into a "TEDS" tree, builds a tree
 * component over it, and makes it visible only if the decode succeeded. paint draws the title and,
 * when the tree is hidden, the not-found text. The inverse-units setting is one Value shared by
 * the tree component and the toggle, so flipping the toggle changes the setting that value is
 * bound to. Keyboard focus is taken through a helper rebuilt whenever the viewer moves into
 * another window.
 */
#include "TEDSComponent.h"

#include "Identifiers.h"
#include "Skin.h"
#include "TEDSDecoder.h"
#include "TEDSIdentifiers.h"

TEDSComponent::TEDSComponent (const juce::MemoryBlock& bytes, juce::ValueTree settings)
    : teds (TEDSIdentifiers::get().TEDS)
{
    decodeResult = TEDSDecoder (bytes).decode (teds);

    const auto inverseSetting = settings.getPropertyAsValue (Identifiers::get().ShowInverseUnits, nullptr);

    // The tree component is built even when the decode failed, since paint and resized read its
    // bounds.
    tree = std::make_unique<TEDSTreeComponent> (teds, inverseSetting);
    addChildComponent (*tree);
    tree->setVisible (decodeResult.wasOk());

    inverseToggle.getToggleStateValue().referTo (inverseSetting);
    inverseToggle.setHasFocusOutline (true);
    addAndMakeVisible (inverseToggle);

    // Wide enough for every description and value, where the screen has the room.
    setSize (getWidthForRows(), defaultHeight);
}

TEDSComponent::~TEDSComponent()
{
    // The focus helper goes first, before the tree and toggle it may refer to.
    keyboardFocus.reset();
}

void TEDSComponent::parentHierarchyChanged()
{
    auto* window = getTopLevelComponent();
    keyboardFocus.reset();
    // Only once the viewer sits inside another top-level window; the old helper is always dropped
    // first.
    if (window != this)
        keyboardFocus = std::make_unique<DialogKeyboardFocus> (*window);
}

void TEDSComponent::paint (juce::Graphics& g)
{
    const auto& ids = Identifiers::get();
    const auto& skin = Skin::getInstance();

    g.fillAll (skin.getColour (TEDSIdentifiers::get().TEDS, ids.BackgroundColor));

    g.setColour (skin.getColour (ids.Channel, ids.AnalogInLabelColor));
    const auto baseFont = g.getCurrentFont();
    g.setFont (baseFont.boldened().withHeight (20.0f));
    g.drawText (getName(), juce::Rectangle<int> (0, 5, getWidth(), tree->getY() - 5), juce::Justification::centredTop, true);
    g.setFont (baseFont.withHeight (17.0f));
    g.drawText ("TEDS IEEE 1451.4", juce::Rectangle<int> (0, 28, getWidth(), tree->getY() - 28),
                juce::Justification::centredTop, true);

    if (! tree->isVisible())
    {
        g.setColour (juce::Colours::white);
        g.drawText (notFoundText, getLocalBounds(), juce::Justification::centred, true);
    }
}

int TEDSComponent::getWidthForRows() const
{
    // The 4 px matches the 2 px inset on each side in resized.
    int width = tree->getViewport().getNeededWidth() + 4;
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        width = juce::jmin (width, display->userArea.getWidth() - 40);
    // Applied last, so the default width wins even over a narrower screen.
    return juce::jmax (defaultWidth, width);
}

void TEDSComponent::resized()
{
    // The top 50 px hold the two title lines; the bottom 40 px hold the toggle and its gaps.
    tree->setBounds (2, 50, getWidth() - 4, getHeight() - 90);
    inverseToggle.setBounds ((getWidth() - 150) / 2, tree->getBottom() + 5, 150, 30);
}
