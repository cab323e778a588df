#pragma once

#include "SVGButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** One row of the TEDS viewer: a node of the decoded TEDS tree with its description and, for a
    field value, a readout of the value with its units and a copy button. Every row is a child
    component of the viewer's content; a row owns the rows of its child nodes. Message thread only. */
class TEDSTreeItem : public juce::Component
{
public:
    /** The value and units of a field, in the inverse form while the viewer shows inverse values
        and the field has one; a right click opens the row's menu. */
    class Readout : public juce::Component
    {
    public:
        Readout (juce::String text, juce::String inverseText, juce::Value* showInverse);

        /** The text drawn now: the inverse form when it is wanted and exists, else the plain one. */
        juce::String getDisplayedText() const;
        /** The font of the value. */
        static juce::Font getFont();
        /** The width of the wider of the plain and inverse texts of `node`'s value. */
        static int measure (const juce::ValueTree& node);

        void mouseUp (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;

    private:
        const juce::String text;
        const juce::String inverseText;
        juce::Value* showInverse;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Readout)
    };

    /** A row for `node`; the widths are those of the description and value columns of the
        node's siblings. `showInverse` outlives the row. */
    TEDSTreeItem (juce::ValueTree node, int descriptionWidth, int valueWidth, juce::Value* showInverse);
    ~TEDSTreeItem() override;

    /** Whether the row could be opened and closed; every row of the viewer is always open. */
    virtual bool mightContainSubItems() const { return false; }

    /** Puts the row's value ("FriendlyValue" alone, never the inverse form) on the system
        clipboard; a row without a value leaves the clipboard as it is. */
    void copyValueToClipboard() const;

    /** The menu of a right click: one item "Copy". */
    static juce::PopupMenu createCopyMenu();

    /** What a choice of that menu does (0: dismissed). */
    void copyMenuItemChosen (int result) const;

    const juce::ValueTree& getNode() const noexcept { return node; }
    juce::OwnedArray<TEDSTreeItem>& getChildren() noexcept { return children; }
    const juce::OwnedArray<TEDSTreeItem>& getChildren() const noexcept { return children; }
    int getRowIndex() const noexcept { return rowIndex; }
    void setRowIndex (int index) noexcept { rowIndex = index; }
    int getDescriptionWidth() const noexcept { return descriptionWidth; }
    int getValueWidth() const noexcept { return valueWidth; }
    Readout* getReadout() const noexcept { return readout.get(); }
    SVGButton* getCopyButton() const noexcept { return copyButton.get(); }

    /** The text drawn in the description column: the description of a field, the name of a
        transducer, else the node's type. */
    juce::String getLabelText() const;

    /** The width of the value box: the widest value of the row's siblings with room round it. */
    int getReadoutWidth() const noexcept;
    /** The width the row needs to show its description and value whole, at that row height. */
    int getNeededWidth (int rowHeight) const;
    /** Space kept free right of the copy button. */
    static constexpr int endMargin = 5;

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    juce::ValueTree node;
    juce::OwnedArray<TEDSTreeItem> children;
    int rowIndex = 0;
    const int descriptionWidth;
    const int valueWidth;
    std::unique_ptr<Readout> readout;
    std::unique_ptr<SVGButton> copyButton;

    JUCE_DECLARE_WEAK_REFERENCEABLE (TEDSTreeItem)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TEDSTreeItem)
};
