/*
 * Lays out the fully expanded TEDS tree as fixed-height rows inside a scrolling content component.
 * The root node gets no row: its children sit at the left edge below topMargin, and each deeper
 * level is indented further. resized recomputes every row's bounds and its depth-first index, and
 * getNeededWidth walks the same shape to find a width that shows every row whole.
 */
#include "TreeViewport.h"

TreeViewport::TreeViewport (const juce::ValueTree& teds, juce::Value* showInverse)
    : content (teds, showInverse), root (std::make_unique<TEDSTreeItem> (teds, 0, 0, showInverse))
{
    // Builds the rows for the root's descendants into the content, so it must follow the root's
    // creation.
    content.addItems (*root, 0);
    content.setWantsKeyboardFocus (true);
    // The content takes the keys (and shows that it has them); the view itself is no stop.
    setWantsKeyboardFocus (false);
    // false: the content is a member, so the viewport must not delete it.
    setViewedComponent (&content, false);
    setScrollBarsShown (true, false, false, false);
}

TreeViewport::~TreeViewport()
{
    // Detaches the content before the members are destroyed.
    setViewedComponent (nullptr, false);
}

void TreeViewport::resized()
{
    juce::Viewport::resized();

    // Room for the vertical scroll bar is always kept free, whether or not it shows.
    const int w = getWidth() - getScrollBarThickness();
    int y = topMargin;
    int rowIndex = 0;

    for (auto* row : root->getChildren())
    {
        row->setBounds (0, y, w, rowHeight);
        row->setRowIndex (rowIndex++);
        row->setVisible (true);
        y += rowHeight;

        for (auto* child : row->getChildren())
            y = layoutRows (*child, indent, y, w, rowIndex);
    }

    // The viewport follows its content's new size itself.
    content.setBounds (content.getX(), content.getY(), w, juce::jmax (y, getHeight()));
}

int TreeViewport::layoutRows (TEDSTreeItem& row, int x, int y, int w, int& rowIndex)
{
    row.setBounds (x, y, w - x, rowHeight);
    row.setRowIndex (rowIndex++);
    row.setVisible (true);
    y += rowHeight;

    for (auto* child : row.getChildren())
        y = layoutRows (*child, x + indent, y, w, rowIndex);

    return y;
}

int TreeViewport::getNeededWidth() const
{
    int width = 0;
    for (auto* row : root->getChildren())
    {
        width = juce::jmax (width, row->getNeededWidth (rowHeight));
        for (auto* child : row->getChildren())
            width = juce::jmax (width, neededWidth (*child, indent));
    }
    return width + getScrollBarThickness();
}

int TreeViewport::neededWidth (const TEDSTreeItem& row, int x)
{
    int width = x + row.getNeededWidth (rowHeight);
    for (auto* child : row.getChildren())
        width = juce::jmax (width, neededWidth (*child, x + indent));
    return width;
}
