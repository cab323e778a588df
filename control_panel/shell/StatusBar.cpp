/*
 * Builds the bottom strip from a snapshot of the selected unit and keeps its texts current by
 * listening. The task queue tree's SaveWaiting property drives the first part's notice, and a
 * followed Value drives its unit notice. The constructor creates the interface part and, only for
 * a connected unit, exactly two module parts, each wrapping a progress bar bound to the queue
 * tree's child of that slot. resized lays them out through computePartBounds, so the number of
 * parts and of rectangles stay in step, and every part draws its text through paintPartText.
 */
#include "StatusBar.h"

#include "Identifiers.h"
#include "QELXUInterfaces.h"

StatusBar::UnitDescription StatusBar::describeSelectedUnit (const QELXUInterfaces& units)
{
    // The unit's product and modules are known since it was opened: no request, and no wait for
    // one of another thread.
    UnitDescription description;
    const auto unit = units.getSelected();
    // With no unit selected the description stays not connected, which makes the constructor build
    // only the interface part.
    if (unit == nullptr)
        return description;

    description.connected = true;
    description.productName = unit->getProductName();
    for (const auto* module : unit->getModules())
        description.moduleKindNames.add (module->getName());
    return description;
}

juce::String StatusBar::moduleText (const juce::String& kindName)
{
    // Example: "Audio" becomes "Audio module", while "Input module" and "No module" stay as they
    // are; the test is case-sensitive.
    return kindName.endsWith ("module") ? kindName : kindName + " module";
}

juce::Array<juce::Rectangle<int>> StatusBar::computePartBounds (int width, int height, int numModuleParts)
{
    using Bounds = juce::Rectangle<int>;
    juce::Array<Bounds> parts;
    // Zero or a negative count gives one full-size rectangle, which resized puts on the interface
    // part.
    if (numModuleParts <= 0)
    {
        parts.add (Bounds (0, 0, width, height));
        return parts;
    }

    // Integer thirds: for width 100 the parts start at 0, 33 and 66, and the last one is 34 wide
    // to take the remainder. With a single module part only the first two rectangles are made.
    const int third = width / 3;
    parts.add (Bounds (0, 0, third, height));
    parts.add (Bounds (third, 0, third, height));
    if (numModuleParts > 1)
        parts.add (Bounds (2 * third, 0, width - 2 * third, height));
    return parts;
}

void StatusBar::paintPartText (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.setColour (juce::Colour (textColour));
    g.drawText (text, textIndent, 0, width - textIndent, height, juce::Justification::centredLeft, true);
}

StatusBar::InterfaceModuleComponent::InterfaceModuleComponent (const juce::String& textToShow) : text (textToShow) {}

void StatusBar::InterfaceModuleComponent::paint (juce::Graphics& g)
{
    // Order of precedence: a waiting save's notice, then the unit notice, then the product name;
    // with no unit the product name is empty and nothing is drawn.
    paintPartText (g, notice.isNotEmpty() ? notice : unitNotice.isNotEmpty() ? unitNotice
                                                                             : text,
                   getWidth(), getHeight());
}

void StatusBar::InterfaceModuleComponent::setUnitNotice (const juce::String& newNotice)
{
    // Equal texts return early, so repeated listener calls cause no repaint.
    if (unitNotice == newNotice)
        return;
    unitNotice = newNotice;
    repaint();
}

void StatusBar::InterfaceModuleComponent::setNotice (const juce::String& newNotice)
{
    if (notice == newNotice)
        return;
    notice = newNotice;
    repaint();
}

StatusBar::AudioModuleComponent::AudioModuleComponent (const juce::String& textToShow, juce::ValueTree slotProgress)
    : text (textToShow), progressBar (slotProgress)
{
    // Added but not made visible; paint checks the bar's visibility to decide whether the slot's
    // name is drawn.
    addChildComponent (progressBar);
}

void StatusBar::AudioModuleComponent::paint (juce::Graphics& g)
{
    if (! progressBar.isVisible())
        paintPartText (g, text, getWidth(), getHeight());
}

// The bar is inset 10 pixels on the left and right and 4 pixels at the top and bottom.
void StatusBar::AudioModuleComponent::resized() { progressBar.setBounds (10, 4, getWidth() - 20, getHeight() - 8); }

StatusBar::StatusBar (const UnitDescription& unit, juce::ValueTree taskQueueTree)
    : taskTree (taskQueueTree),
      interfacePart (unit.connected ? unit.productName : juce::String())
{
    addAndMakeVisible (interfacePart);
    // Read once here, because the listener added next reports only later changes.
    interfacePart.setNotice (taskTree[Identifiers::get().SaveWaiting].toString());
    taskTree.addListener (this);
    // Without a connected unit there are no module parts, so computePartBounds gets 0 and the
    // interface part fills the bar.
    if (! unit.connected)
        return;

    for (int slot = 0; slot < 2; ++slot)
    {
        const auto kindName = slot < unit.moduleKindNames.size() ? unit.moduleKindNames[slot] : juce::String ("No module");
        // The slot number is also the index of the child in the queue tree, so child 0 feeds slot
        // 0's progress bar.
        auto* part = moduleParts.add (new AudioModuleComponent (moduleText (kindName), taskQueueTree.getChild (slot)));
        addAndMakeVisible (part);
    }
}

StatusBar::~StatusBar()
{
    unitNotice.removeListener (this);
    // Both listeners are removed before the members are destroyed, so no callback reaches a bar
    // being torn down.
    taskTree.removeListener (this);
}

void StatusBar::followUnitNotice (const juce::Value& source)
{
    // referTo makes this Value share the source's underlying value, so its changes reach
    // valueChanged; the current text is pushed at once because the listener reports only later
    // changes.
    unitNotice.referTo (source);
    unitNotice.addListener (this);
    interfacePart.setUnitNotice (unitNotice.toString());
}

void StatusBar::valueChanged (juce::Value&)
{
    interfacePart.setUnitNotice (unitNotice.toString());
}

void StatusBar::valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& property)
{
    // Changes of other properties, and those of child trees (which also reach a listener on the
    // parent), are ignored.
    if (changed == taskTree && property == Identifiers::get().SaveWaiting)
        interfacePart.setNotice (taskTree[property].toString());
}

void StatusBar::resized()
{
    const auto parts = computePartBounds (getWidth(), getHeight(), moduleParts.size());
    interfacePart.setBounds (parts[0]);
    // For 0 to 2 module parts computePartBounds returns one rectangle more than there are parts,
    // so parts[slot + 1] is in range.
    for (int slot = 0; slot < moduleParts.size(); ++slot)
        moduleParts[slot]->setBounds (parts[slot + 1]);
}
