#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The application's look and feel: a dark style for the framework's own widgets, partly fixed
    and partly from the skin's MainWindow child, with its own menu separators, tree-view
    triangles, combo-box menu rows and property-row layout. Message thread only. */
class CustomLookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** Reads the skin colours once. */
    CustomLookAndFeel();

    /** The framework's nine scheme colours, in the framework's order. */
    static juce::LookAndFeel_V4::ColourScheme getCustomColourScheme();

    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;

    void drawTreeviewPlusMinusBox (juce::Graphics&, const juce::Rectangle<float>& area, juce::Colour backgroundColour,
                                   bool isOpen, bool isMouseOver) override;

    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;

    juce::Rectangle<int> getPropertyComponentContentPosition (juce::PropertyComponent&) override;

    /** A row of the framework's file chooser: the file's icon and name, and for a file in a wide
        list its size and date, all in colours that read on the dark list. */
    void drawFileBrowserRow (juce::Graphics&, int width, int height, const juce::File&, const juce::String& filename,
                             juce::Image* icon, const juce::String& fileSizeDescription,
                             const juce::String& fileTimeDescription, bool isDirectory, bool isItemSelected,
                             int itemIndex, juce::DirectoryContentsDisplayComponent&) override;

    /** A control whose ring goes round only the part of it that it draws, so that the ring
        hides nothing of its neighbours. */
    struct FocusRingArea
    {
        virtual ~FocusRingArea() = default;
        /** The part of the control that its ring goes round, in the control's coordinates. */
        virtual juce::Rectangle<int> getFocusRingArea() const = 0;
    };

    /** The ring round a control that holds the keyboard: the skin's "on" colour, a little
        outside the control (see getFocusRingBounds). */
    std::unique_ptr<juce::FocusOutline> createFocusOutlineForComponent (juce::Component&) override;

    /** Where the ring of `control` goes, on the screen: round the control (or its FocusRingArea)
        a little outside it, but never beyond what the components it shows in leave visible,
        so that it shows all round; where there is no room outside the control it runs along
        the control's own edge. */
    static juce::Rectangle<int> getFocusRingBounds (juce::Component& control);

    /** The framework's question or notice as it draws it, but with its icon inside the dialog
        (the framework's reached out over the dialog's top-left corner and border). */
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea, juce::TextLayout&) override;

    /** Where a question's or notice's icon goes in a dialog of that size: inside its border, in
        the column left of its text. */
    static juce::Rectangle<int> getAlertIconBounds (juce::Rectangle<int> dialogBounds);

    static constexpr int alertIconColumn = 80; // the framework's column left of the text
    static constexpr int alertIconMargin = 14;

    /** The framework's question or notice, whose buttons show the ring while they hold the
        keyboard and pass it round among themselves with Tab and Shift+Tab. */
    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message, const juce::String& button1,
                                          const juce::String& button2, const juce::String& button3, juce::MessageBoxIconType iconType,
                                          int numButtons, juce::Component* associatedComponent) override;

    /** The framework's text box of a drop-down box; in a chooser's folder path box, Escape
        while a path is typed cancels the chooser, as it does in the file-name box. */
    juce::Label* createComboBoxTextBox (juce::ComboBox&) override;

    /** The framework's bar, with its percentage in black or white, whichever reads better on
        the part of the bar under it: on the fill and beside it alike. */
    void drawProgressBar (juce::Graphics&, juce::ProgressBar&, int width, int height, double progress,
                          const juce::String& textToShow) override;

    /** Black or white: the one that stands out more from `background`. */
    static juce::Colour readableOn (juce::Colour background);

    /** The framework's layout of a file or folder chooser, whose file-name box takes the keys
        when the dialog opens (see takeTypedNames). */
    void layoutFileBrowserComponent (juce::FileBrowserComponent&, juce::DirectoryContentsDisplayComponent*,
                                     juce::FilePreviewComponent*, juce::ComboBox* currentPathBox, juce::TextEditor* filenameBox,
                                     juce::Button* goUpButton) override;

    /** Makes a chooser take a name typed without a click: its file-name box is the first of the
        dialog to take the keyboard (its text then all selected, so typing replaces the suggested
        name); Return there on the name of a folder that the chooser may choose, or on the path of
        a file, ends the choice; on another folder, or on any name ending in "/" (or a
        backslash), it enters that folder and empties the box, for the name of a file in it; a
        name through a folder that is not there shows "No such folder" and chooses nothing, by
        Return or by the dialog's button; Escape there cancels it. Keys act in the order typed,
        also when typed ahead of a busy program. Done once per chooser; every file and folder
        chooser of the program is laid out through this look and feel. */
    static void takeTypedNames (juce::FileBrowserComponent& browser, juce::TextEditor& filenameBox);

    /** What a name typed into a chooser asks for when it goes through a folder that is not
        there: a name ending in "/" (or a backslash) is a folder's; another with a "/" in it is a file's
        path, whose folders must all be there. The first of those folders that is missing, or
        none (also for a plain name). */
    static juce::File findMissingFolder (const juce::File& root, const juce::String& typed);

    /** Whether a typed name stands for a folder: it ends in "/" or a backslash. */
    static bool isFolderName (const juce::String& typed);

    /** What a chooser shows, choosing nothing, for a name that goes through a folder that is
        not there. */
    static constexpr const char* noSuchFolderTitle = "No such folder";
    static juce::String noSuchFolderMessage (const juce::File& folder);

    /** The one-pixel line that a separator row of `area` shows. */
    static juce::Rectangle<int> getSeparatorLineBounds (juce::Rectangle<int> area);

    /** The filled triangle of a tree item in `area`: pointing down when open, right when closed. */
    static juce::Path getTreeviewTriangle (juce::Rectangle<float> area, bool isOpen);

    /** The content area of a property row of that size; the name column is left of it. */
    static juce::Rectangle<int> getPropertyContentBounds (int width, int height);

    static constexpr juce::uint32 separatorColour = 0xff999999;
    static constexpr juce::uint32 treeviewTriangleColour = 0xffcccccc;
    static constexpr int comboBoxItemHeight = 22;
    static constexpr int maximumPropertyNameWidth = 280;
    static constexpr juce::uint32 fileDetailTextColour = 0xffaaaaaa; // a file's size and date in the chooser
    static constexpr int focusRingGap = 2;                           // pixels between a control and its focus ring
    static constexpr int focusRingThickness = 2;
    static constexpr int focusRingOutside = focusRingGap + focusRingThickness; // how far the ring reaches out

private:
    void setFileChooserColours();
    /** Keeps the chooser's name in the box from being chosen while it names a folder (see
        takeTypedFolder), also when the dialog's default button is clicked. */
    static void guardDialogButton (juce::FileBrowserComponent& browser, juce::TextEditor& filenameBox);
    /** For a name typed that names a folder or goes through a missing one: enters the folder
        named that is there (emptying the box), or shows the message about the missing folder;
        true then, as the name is not to be chosen. */
    static bool takeTypedFolder (juce::FileBrowserComponent& browser, juce::TextEditor& filenameBox);
    /** The folder a typed name names (ending in a separator) or goes through (a file's path). */
    static juce::File folderOf (const juce::File& root, const juce::String& typed);
    /** Clicks the button of the chooser's dialog that the key clicks (Return: its default
        button; Escape: "Cancel"), if the chooser and its dialog are still there. */
    static void clickDialogButton (juce::Component::SafePointer<juce::FileBrowserComponent> chooser, int keyCode);
    /** Added to a chooser's file-name box and its path box's editor: Return and Escape there carry
        out the box's action (where it has one) at once, in turn with the keys typed before and
        after them. */
    static juce::KeyListener& keysInTurn();
    /** Added to every question and notice: its keys act only as they are pressed. */
    static juce::KeyListener& keyStatesEndInDialog();
    /** The button among `parent`'s descendants that the key clicks, or none. */
    static juce::Button* findButtonFor (juce::Component& parent, const juce::KeyPress& key);

    juce::Colour focusRingColour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel)
};
