/*
 * Builds and draws one row of the TEDS viewer. A FieldValue node gets a Readout of its value, with
 * plain or inverse text picked at each paint from the shared setting, plus a copy button. Any
 * other node shows only a label. A right click on the row or its readout opens a one-item Copy
 * menu whose result arrives asynchronously through a weak reference, so a row deleted in the
 * meantime is skipped. Column widths come from the sibling widths passed in: resized places the
 * readout and button, and getNeededWidth reports the width that keeps both whole.
 */
#include "TEDSTreeItem.h"

#include "Identifiers.h"
#include "Skin.h"
#include "TEDSFieldText.h"
#include "TEDSIdentifiers.h"
#include "TreeViewportContent.h"

#include <cmath>

namespace
{
juce::Colour tedsColour (const juce::Identifier& name)
{
    return Skin::getInstance().getColour (TEDSIdentifiers::get().TEDS, name);
}

// copyMenuItemChosen treats any non-zero result as Copy, so the exact id only has to be non-zero.
constexpr int copyMenuItemId = 1;
} // namespace

//==============================================================================
TEDSTreeItem::Readout::Readout (juce::String plainText, juce::String inverse, juce::Value* inverseWanted)
    : text (std::move (plainText)), inverseText (std::move (inverse)), showInverse (inverseWanted)
{
}

juce::String TEDSTreeItem::Readout::getDisplayedText() const
{
    // A null setting pointer means the plain text is always shown.
    const bool wantInverse = showInverse != nullptr && (bool) showInverse->getValue();
    // Falls back to the plain text when the node has no inverse form, that is, when the inverse
    // string is empty.
    return wantInverse && inverseText.isNotEmpty() ? inverseText : text;
}

void TEDSTreeItem::Readout::mouseUp (const juce::MouseEvent& e)
{
    // A right click on the value opens the same menu as one on its row.
    if (auto* row = getParentComponent())
        row->mouseUp (e.getEventRelativeTo (row));
}

void TEDSTreeItem::Readout::paint (juce::Graphics& g)
{
    const auto& ids = Identifiers::get();
    if (isMouseOver())
    {
        g.setColour (tedsColour (ids.EditorBackgroundColor));
        g.fillRoundedRectangle (getLocalBounds().toFloat(), (float) getHeight() * 0.4f);
    }

    g.setColour (tedsColour (ids.EditorTextColor));
    g.setFont (getFont());
    // Inset 3 px on each side; the final true lets drawText shorten the text with an ellipsis.
    g.drawText (getDisplayedText(), juce::Rectangle<int> (3, 0, getWidth() - 6, getHeight()),
                juce::Justification::centredLeft, true);
}

//==============================================================================
TEDSTreeItem::TEDSTreeItem (juce::ValueTree treeNode, int descriptionColumnWidth, int valueColumnWidth,
                            juce::Value* showInverse)
    : node (std::move (treeNode)), descriptionWidth (descriptionColumnWidth), valueWidth (valueColumnWidth)
{
    const auto& ids = TEDSIdentifiers::get();

    if (node.hasType (ids.FieldValue))
    {
        // Only field values get a readout and copy button, and resized and paint rely on the two
        // being both present or both null.
        readout = std::make_unique<Readout> (TEDSFieldText::value (node), TEDSFieldText::inverseValue (node), showInverse);
        readout->setRepaintsOnMouseActivity (true);
        addAndMakeVisible (*readout);

        copyButton = std::make_unique<SVGButton> ("Copy", SVGIcon::getCopyIcon());
        copyButton->onClick = [this] { copyValueToClipboard(); };
        copyButton->setHasFocusOutline (true);
        addAndMakeVisible (*copyButton);
    }

    // Lets the hover highlight in paint follow the mouse.
    setRepaintsOnMouseActivity (true);
}

TEDSTreeItem::~TEDSTreeItem()
{
    // Clears weak references so a menu callback still pending finds null instead of a destroyed
    // row.
    masterReference.clear();
}

void TEDSTreeItem::copyValueToClipboard() const
{
    const auto& id = TEDSIdentifiers::get().FriendlyValue;
    if (node.hasProperty (id))
        juce::SystemClipboard::copyTextToClipboard (node[id].toString());
}

juce::PopupMenu TEDSTreeItem::createCopyMenu()
{
    juce::PopupMenu menu;
    menu.addItem (copyMenuItemId, "Copy", true);
    return menu;
}

void TEDSTreeItem::copyMenuItemChosen (int result) const
{
    if (result != 0)
        copyValueToClipboard();
}

juce::String TEDSTreeItem::getLabelText() const
{
    const auto& ids = TEDSIdentifiers::get();
    if (node.hasType (ids.FieldValue) && readout != nullptr)
        return TEDSFieldText::description (node);
    if (node.hasType (ids.Transducer))
        return node[ids.TransducerName].toString();
    return node.getType().toString();
}

void TEDSTreeItem::mouseUp (const juce::MouseEvent& e)
{
    // Only right clicks open the menu; other clicks do nothing here.
    if (! e.mods.isRightButtonDown())
        return;

    // The menu is shown asynchronously, so the row may be deleted before a choice arrives.
    juce::WeakReference<TEDSTreeItem> row (this);
    createCopyMenu().showMenuAsync (juce::PopupMenu::Options(), [row] (int result) {
        if (auto* item = row.get())
            item->copyMenuItemChosen (result);
    });
}

void TEDSTreeItem::paint (juce::Graphics& g)
{
    const auto& ids = Identifiers::get();
    const int h = getHeight();

    // isMouseOver (true) also counts hovering over the readout or copy button; only rows with a
    // copyable value are highlighted.
    if (isMouseOver (true) && node.hasProperty (TEDSIdentifiers::get().FriendlyValue))
    {
        // The highlight reaches 5 px past the copy button, or past the description column on a row
        // without one.
        const int right = copyButton != nullptr ? copyButton->getRight() : descriptionWidth;
        g.setColour (tedsColour (ids.HighlightColor));
        g.fillRect (0, 0, right + 5, h);
    }

    g.setColour (tedsColour (ids.TextColor));
    // The label stops 10 px left of the readout; rows without a readout use the full width.
    const int textWidth = readout != nullptr ? readout->getX() - 10 : getWidth();
    g.drawText (getLabelText(), juce::Rectangle<int> (5, 0, textWidth, h), juce::Justification::centredLeft, true);
}

void TEDSTreeItem::resized()
{
    if (readout == nullptr)
        return;

    // The value stays whole: in a row narrower than its columns (the viewer is made wide enough
    // for them where the screen allows) the description gives way, ending in an ellipsis.
    const int h = getHeight();
    const int width = getReadoutWidth();
    // Example: descriptionWidth 100, readout 68, h 20, row 300 wide: min (110, 300-68-3-18-5 =
    // 206) gives x 110. At 150 wide the second term is 56, so the readout moves left, never below
    // 0.
    const int x = juce::jmax (0, juce::jmin (descriptionWidth + 10, getWidth() - width - 3 - (h - 2) - endMargin));
    readout->setBounds (x, 1, width, h - 2);
    // The button is a square of h-2 px, placed 3 px right of the readout.
    copyButton->setBounds (readout->getRight() + 3, 1, h - 2, h - 2);
}

int TEDSTreeItem::getReadoutWidth() const noexcept
{
    // Adds 12 px of padding, then 10 %; e.g. valueWidth 50 gives roundToInt (62 * 1.1) = 68.
    return juce::roundToInt ((valueWidth + 12) * 1.1);
}

int TEDSTreeItem::getNeededWidth (int rowHeight) const
{
    if (readout == nullptr)
        return 10 + (int) std::ceil (TreeViewportContent::getMeasuringFont().getStringWidthFloat (getLabelText()));
    // Mirrors resized: description plus 10 px, readout, 3 px gap, square button, end margin.
    return descriptionWidth + 10 + getReadoutWidth() + 3 + (rowHeight - 2) + endMargin;
}

juce::Font TEDSTreeItem::Readout::getFont()
{
    return TreeViewportContent::getMeasuringFont().boldened();
}

int TEDSTreeItem::Readout::measure (const juce::ValueTree& node)
{
    const auto font = getFont();
    int width = 0;
    // The wider of the plain and inverse texts, so switching the setting never clips the value.
    for (const auto& text : { TEDSFieldText::value (node), TEDSFieldText::inverseValue (node) })
        width = juce::jmax (width, (int) std::ceil (font.getStringWidthFloat (text)));
    return width;
}
