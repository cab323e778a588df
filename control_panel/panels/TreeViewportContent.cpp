/*
 * Builds the rows of a TEDS viewer from its own copy of a tree and keeps the plain arrow, Home and
 * End keys from going any further. addItems walks the tree depth first. Each row gets its
 * siblings' shared column widths and the showInverse pointer. Every row, at any depth, becomes a
 * direct child of this content. Gaining or losing the keyboard repaints the enclosing
 * TEDSTreeComponent so it can draw its ring.
 */
#include "TreeViewportContent.h"

#include "TEDSFieldText.h"
#include "TEDSIdentifiers.h"
#include "TEDSTreeComponent.h"

#include <cmath>

// createCopy is deep, so later edits to the caller's tree do not reach these rows.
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
    // Widths are measured in a first pass because every row takes them when it is built; only
    // FieldValue children count, e.g. descriptions of 37.2 and 51.6 px give ceil values 38 and 52,
    // so 52.
    for (const auto& child : parentNode)
    {
        // The texts as the rows draw them: the value in its own font, in the wider of its forms.
        if (child.hasType (ids.FieldValue))
        {
            descriptionWidth = juce::jmax (descriptionWidth, (int) std::ceil (font.getStringWidthFloat (TEDSFieldText::description (child))));
            valueWidth = juce::jmax (valueWidth, TEDSTreeItem::Readout::measure (child));
        }
    }

    for (const auto& child : parentNode)
    {
        auto* item = new TEDSTreeItem (child, descriptionWidth, valueWidth, showInverse);
        addAndMakeVisible (item);
        // A row's own children are built before the row joins its parent's list.
        addItems (*item, depth + 1);
        parent.getChildren().add (item);
    }
}

bool TreeViewportContent::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Modified keys return false so they go on to other handlers.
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
    // Nothing is repainted when the content is not inside a TEDSTreeComponent.
    if (auto* list = findParentComponentOfClass<TEDSTreeComponent>())
        list->repaint();
}
