#include "TreeViewportContent.h"

#include "TEDSIdentifiers.h"
#include "TEDSTreeComponent.h"

#include <cmath>

TreeViewportContent::TreeViewportContent (const juce::ValueTree& tree, juce::Value* inverseWanted)
    : teds (tree.createCopy()), showInverse (inverseWanted)
{
}

void TreeViewportContent::addItems (TEDSTreeItem& parent, int depth)
{
    const auto& ids = TEDSIdentifiers::get();
    const auto font = getMeasuringFont();
    const auto& parentNode = parent.getNode();

    int descriptionWidth = 0;
    int valueWidth = 0;
    for (const auto& child : parentNode)
    {
        const auto value = child[ids.FriendlyValue].toString() + " " + child[ids.Units].toString();
        descriptionWidth = juce::jmax (descriptionWidth, (int) std::ceil (font.getStringWidthFloat (child[ids.Description].toString())));
        valueWidth = juce::jmax (valueWidth, (int) std::ceil (font.getStringWidthFloat (value)));
    }

    for (const auto& child : parentNode)
    {
        auto* item = new TEDSTreeItem (child, descriptionWidth, valueWidth, showInverse);
        addAndMakeVisible (item);
        addItems (*item, depth + 1);
        parent.getChildren().add (item);
    }
}

bool TreeViewportContent::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown())
        return false;

    for (int code : { juce::KeyPress::upKey, juce::KeyPress::downKey, juce::KeyPress::homeKey, juce::KeyPress::endKey,
                      juce::KeyPress::leftKey, juce::KeyPress::rightKey })
        if (key.getKeyCode() == code)
            return true;

    return false;
}

void TreeViewportContent::repaintList()
{
    if (auto* list = findParentComponentOfClass<TEDSTreeComponent>())
        list->repaint();
}
