#include "CustomLookAndFeel.h"

#include "Identifiers.h"
#include "Skin.h"

#include <cmath>

juce::LookAndFeel_V4::ColourScheme CustomLookAndFeel::getCustomColourScheme()
{
    return { 0xffefefef, 0xffffffff, 0xffffffff, 0xffdddddd, 0xff000000,
             0xffa9a9a9, 0xffffffff, 0xff42a2c8, 0xff000000 };
}

CustomLookAndFeel::CustomLookAndFeel() : juce::LookAndFeel_V4 (getCustomColourScheme())
{
    const auto& id = Identifiers::get();
    const auto& skin = Skin::getInstance();
    const auto mainWindow = [&] (const juce::Identifier& name) { return skin.getColour (id.MainWindow, name); };

    setColour (juce::ResizableWindow::backgroundColourId, juce::Colour (0xff000000));
    setColour (juce::PropertyComponent::labelTextColourId, juce::Colour (0xffffffff));
    setColour (juce::PropertyComponent::backgroundColourId, juce::Colour (0xff000000));
    setColour (juce::BooleanPropertyComponent::outlineColourId, juce::Colour (0x00ffffff));
    setColour (juce::BooleanPropertyComponent::backgroundColourId, juce::Colour (0xff000000));
    setColour (juce::TextPropertyComponent::outlineColourId, juce::Colour (0x00000000));
    setColour (juce::TextPropertyComponent::backgroundColourId, juce::Colour (0xff000000));
    setColour (juce::TextPropertyComponent::textColourId, juce::Colour (0xffffffff));
    setColour (juce::Slider::backgroundColourId, juce::Colour (0xff555555));
    setColour (juce::Slider::thumbColourId, findColour (juce::Slider::trackColourId));
    setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (0xff000000));
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0xffd3d3d3));
    setColour (juce::Slider::textBoxHighlightColourId, juce::Colour (0xff00ffff));
    setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xffffffff));
    setColour (juce::Label::textWhenEditingColourId, juce::Colour (0xffffffff));
    setColour (juce::Label::textColourId, juce::Colour (0xffffffff));
    setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xffe0ffff));
    setColour (juce::TextEditor::outlineColourId, juce::Colour (0xffd3d3d3));
    setColour (juce::TextEditor::highlightColourId, juce::Colour (0xff00ffff));
    setColour (juce::TextEditor::textColourId, juce::Colour (0xffffffff));
    setColour (juce::TextEditor::highlightedTextColourId, juce::Colour (0xff000000));
    setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff000000));
    setColour (juce::PopupMenu::backgroundColourId, mainWindow (id.MenuBackgroundColor));
    setColour (juce::PopupMenu::textColourId, mainWindow (id.MenuTextColor));
    setColour (juce::PopupMenu::headerTextColourId, mainWindow (id.MenuHeaderTextColor));
    setColour (juce::TextButton::buttonColourId, mainWindow (id.ButtonBaseColor));
    setColour (juce::TextButton::buttonOnColourId, mainWindow (id.ButtonOnColor));
    setColour (juce::TextButton::textColourOffId, mainWindow (id.ButtonTextColor));
    setColour (juce::TextButton::textColourOnId, mainWindow (id.ButtonOnTextColor));
    setColour (juce::ToggleButton::textColourId, juce::Colour (0xffffffff));
    setColour (juce::ToggleButton::tickColourId, juce::Colour (0xffffffff));
    setColour (juce::ToggleButton::tickDisabledColourId, juce::Colour (0xff808080));
    setColour (juce::ComboBox::backgroundColourId, mainWindow (id.EditorBackgroundColor));
    setColour (juce::ComboBox::textColourId, mainWindow (id.EditorTextColor));
    setColour (juce::ComboBox::arrowColourId, mainWindow (id.EditorTextColor));
    setColour (juce::ComboBox::outlineColourId, mainWindow (id.OutlineColor));
    setColour (juce::AlertWindow::backgroundColourId, juce::Colour (0xff111111));
    setColour (juce::AlertWindow::textColourId, juce::Colour (0xffffffff));
    setColour (juce::AlertWindow::outlineColourId, juce::Colour (0xffeeeeee));
    setColour (juce::TabbedButtonBar::frontTextColourId, mainWindow (id.TabFrontTextColor));
    setColour (juce::TabbedButtonBar::tabTextColourId, mainWindow (id.TabTextColor));
    setColour (juce::TooltipWindow::backgroundColourId, juce::Colour (0xff555555));
    setColour (juce::HyperlinkButton::textColourId, juce::Colour (0xff6eecfc));
    setFileChooserColours();
    focusRingColour = mainWindow (id.ButtonOnColor);
}

std::unique_ptr<juce::FocusOutline> CustomLookAndFeel::createFocusOutlineForComponent (juce::Component&)
{
    struct Ring : public juce::FocusOutline::OutlineWindowProperties
    {
        explicit Ring (juce::Colour c) : colour (c) {}

        juce::Rectangle<int> getOutlineBounds (juce::Component& control) override { return getFocusRingBounds (control); }

        void drawOutline (juce::Graphics& g, int width, int height) override
        {
            g.setColour (colour);
            const auto area = juce::Rectangle<int> (width, height).toFloat().reduced ((float) focusRingThickness * 0.5f);
            g.drawRoundedRectangle (area, 3.0f, (float) focusRingThickness);
        }

        juce::Colour colour;
    };
    return std::make_unique<juce::FocusOutline> (std::make_unique<Ring> (focusRingColour));
}

juce::Rectangle<int> CustomLookAndFeel::getFocusRingBounds (juce::Component& control)
{
    const auto* shaped = dynamic_cast<const FocusRingArea*> (&control);
    auto ring = control.localAreaToGlobal (shaped != nullptr ? shaped->getFocusRingArea() : control.getLocalBounds())
                    .expanded (focusRingOutside);
    // The ring is a component beside the control, which the control's parent and every
    // component above clip: a box that fills its row showed only the ring's left edge.
    for (auto* above = control.getParentComponent(); above != nullptr; above = above->getParentComponent())
        ring = ring.getIntersection (above->getScreenBounds());
    return ring;
}

juce::AlertWindow* CustomLookAndFeel::createAlertWindow (const juce::String& title, const juce::String& message,
                                                         const juce::String& button1, const juce::String& button2,
                                                         const juce::String& button3, juce::MessageBoxIconType iconType,
                                                         int numButtons, juce::Component* associatedComponent)
{
    auto* window = juce::LookAndFeel_V4::createAlertWindow (title, message, button1, button2, button3, iconType, numButtons,
                                                            associatedComponent);
    // The window gives the keyboard to its first button, the one that Return presses; Tab
    // and Shift+Tab go round its buttons only, never to the window behind the question.
    window->setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);
    for (auto* child : window->getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child))
            button->setHasFocusOutline (true);
    window->addKeyListener (&keyStatesEndInDialog());
    return window;
}

juce::Rectangle<int> CustomLookAndFeel::getAlertIconBounds (juce::Rectangle<int> dialog)
{
    const int size = juce::jmax (0, juce::jmin (alertIconColumn - 2 * alertIconMargin, dialog.getHeight() - 2 * alertIconMargin));
    return { dialog.getX() + alertIconMargin, dialog.getY() + alertIconMargin, size, size };
}

void CustomLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>&,
                                      juce::TextLayout& textLayout)
{
    // As the framework draws it, but for the icon's place: the framework's began a tenth of its
    // size above and left of the dialog, so that it covered the border there.
    constexpr float cornerSize = 4.0f;
    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    g.drawRoundedRectangle (alert.getLocalBounds().toFloat(), cornerSize, 2.0f);

    const auto bounds = alert.getLocalBounds().reduced (1);
    g.reduceClipRegion (bounds);
    g.setColour (alert.findColour (juce::AlertWindow::backgroundColourId));
    g.fillRoundedRectangle (bounds.toFloat(), cornerSize);

    int iconSpaceUsed = 0;
    if (alert.getAlertType() != juce::MessageBoxIconType::NoIcon)
    {
        const auto iconArea = getAlertIconBounds (bounds).toFloat();
        juce::Path icon;
        juce::juce_wchar character = '?';
        juce::Colour colour (juce::Colour (0xff00b0b9).withAlpha (0.4f));
        if (alert.getAlertType() == juce::MessageBoxIconType::WarningIcon)
        {
            character = '!';
            icon.addTriangle (iconArea.getCentreX(), iconArea.getY(), iconArea.getRight(), iconArea.getBottom(), iconArea.getX(),
                              iconArea.getBottom());
            icon = icon.createPathWithRoundedCorners (5.0f);
            colour = juce::Colour (0x66ff2a00);
        }
        else
        {
            character = alert.getAlertType() == juce::MessageBoxIconType::InfoIcon ? 'i' : '?';
            icon.addEllipse (iconArea);
        }

        juce::GlyphArrangement glyphs;
        glyphs.addFittedText ({ iconArea.getHeight() * 0.9f, juce::Font::bold }, juce::String::charToString (character), iconArea.getX(),
                              iconArea.getY(), iconArea.getWidth(), iconArea.getHeight(), juce::Justification::centred, false);
        glyphs.createPath (icon);
        icon.setUsingNonZeroWinding (false);
        g.setColour (colour);
        g.fillPath (icon);
        iconSpaceUsed = alertIconColumn;
    }

    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    const juce::Rectangle<int> textBounds (bounds.getX() + iconSpaceUsed, 30, bounds.getWidth(),
                                           bounds.getHeight() - getAlertWindowButtonHeight() - 20);
    textLayout.draw (g, textBounds.toFloat());
}

juce::KeyListener& CustomLookAndFeel::keyStatesEndInDialog()
{
    // A button of the framework also clicks itself when its key is let go, whichever button
    // holds the keyboard: Return let go on "Cancel" could click "Overwrite" after it, the
    // button that has Return as its key, as the question was answered "Cancel". Here the window
    // clicks the button of a key as the key is pressed (the button with the keyboard took
    // Return before), and a key going down or up goes no further than the window.
    struct KeyStatesEndHere final : juce::KeyListener
    {
        bool keyPressed (const juce::KeyPress& key, juce::Component* window) override
        {
            // Before the buttons' own watchers, which took the key of a window of its own
            // and left the click for the key's going up.
            return window != nullptr && window->keyPressed (key);
        }
        bool keyStateChanged (bool, juce::Component*) override { return true; }
    };
    static KeyStatesEndHere listener; // stateless, and outlives every window it is added to
    return listener;
}

void CustomLookAndFeel::setFileChooserColours()
{
    // The framework's own file and folder choosers sit on the alert-window background: light
    // text on dark fields, and the skin's "on" colours for the chosen row.
    const auto& id = Identifiers::get();
    const auto& skin = Skin::getInstance();
    const auto mainWindow = [&] (const juce::Identifier& name) { return skin.getColour (id.MainWindow, name); };
    const auto list = [&] (const juce::Identifier& name) { return skin.getColour (id.ListBox, name); };

    setColour (juce::FileChooserDialogBox::titleTextColourId, findColour (juce::AlertWindow::textColourId));
    setColour (juce::FileBrowserComponent::currentPathBoxBackgroundColourId, mainWindow (id.EditorBackgroundColor));
    setColour (juce::FileBrowserComponent::currentPathBoxTextColourId, mainWindow (id.EditorTextColor));
    setColour (juce::FileBrowserComponent::currentPathBoxArrowColourId, mainWindow (id.EditorTextColor));
    setColour (juce::FileBrowserComponent::filenameBoxBackgroundColourId, mainWindow (id.EditorBackgroundColor));
    setColour (juce::FileBrowserComponent::filenameBoxTextColourId, mainWindow (id.EditorTextColor));
    setColour (juce::ListBox::backgroundColourId, list (id.BackgroundColor));
    setColour (juce::ListBox::textColourId, list (id.TextColor));
    setColour (juce::ListBox::outlineColourId, mainWindow (id.OutlineColor).withAlpha (0.3f));
    setColour (juce::DirectoryContentsDisplayComponent::textColourId, list (id.TextColor));
    setColour (juce::DirectoryContentsDisplayComponent::highlightColourId, mainWindow (id.ButtonOnColor));
    setColour (juce::DirectoryContentsDisplayComponent::highlightedTextColourId, mainWindow (id.ButtonOnTextColor));
    setColour (juce::FileSearchPathListComponent::backgroundColourId, list (id.BackgroundColor));
}

void CustomLookAndFeel::layoutFileBrowserComponent (juce::FileBrowserComponent& browser,
                                                    juce::DirectoryContentsDisplayComponent* list,
                                                    juce::FilePreviewComponent* preview,
                                                    juce::ComboBox* currentPathBox,
                                                    juce::TextEditor* filenameBox,
                                                    juce::Button* goUpButton)
{
    juce::LookAndFeel_V4::layoutFileBrowserComponent (browser, list, preview, currentPathBox, filenameBox, goUpButton);
    // Laid out before the dialog shows and takes the keyboard.
    if (filenameBox != nullptr)
    {
        takeTypedNames (browser, *filenameBox);
        guardDialogButton (browser, *filenameBox);
    }
}

juce::Label* CustomLookAndFeel::createComboBoxTextBox (juce::ComboBox& box)
{
    // A chooser's folder path is typed into an editor of its box's text that keeps Escape: the
    // first Escape only closed that editor, leaving the keys where no ring showed, and a second
    // one was needed to cancel the chooser. There Escape cancels it at once, as in the name box.
    // (The box makes its text box anew whenever its colours change: set here, where it is made.)
    auto* text = juce::LookAndFeel_V4::createComboBoxTextBox (box);
    auto* owner = &box; // owns the text box, and with it this function
    text->onEditorShow = [text, owner] {
        auto* browser = owner->findParentComponentOfClass<juce::FileBrowserComponent>();
        auto* editor = text->getCurrentTextEditor();
        if (browser == nullptr || editor == nullptr)
            return;
        juce::Component::SafePointer<juce::FileBrowserComponent> chooser (browser);
        editor->onEscapeKey = [chooser] { clickDialogButton (chooser, juce::KeyPress::escapeKey); };
        editor->addKeyListener (&keysInTurn());
    };
    return text;
}

void CustomLookAndFeel::takeTypedNames (juce::FileBrowserComponent& browser, juce::TextEditor& filenameBox)
{
    // The framework's chooser dialog took the keyboard itself when it opened: a name typed at
    // once went nowhere, and Return clicked its default button, which took the suggested name.
    // It now hands the keyboard to the first of its controls in focus order, which is the
    // file-name box (by place it would be the folder box at the top); the box selects its text
    // when it takes the keyboard, so a typed name replaces the suggestion.
    if (auto* dialog = browser.findParentComponentOfClass<juce::FileChooserDialogBox>())
        dialog->setWantsKeyboardFocus (false);

    constexpr int first = 1;
    if (filenameBox.getExplicitFocusOrder() == first)
        return;
    filenameBox.setExplicitFocusOrder (first);
    filenameBox.addKeyListener (&keysInTurn());

    // Return on a name goes to the framework's handling: a file's name is chosen, a folder's
    // is opened (and the box emptied), and a path moves the chooser to the path's folder,
    // keeping the file's name. Two cases end the choice instead, as the dialog's default button
    // does: the name of a folder that the chooser may choose (else Return could never end a
    // folder choice: an empty name stands for the folder shown, which Return opened again), and
    // the path of a file.
    auto framework = filenameBox.onReturnKey;
    juce::Component::SafePointer<juce::FileBrowserComponent> chooser (&browser);
    auto* box = &filenameBox; // owns this function
    filenameBox.onReturnKey = [chooser, box, framework] {
        if (chooser != nullptr && takeTypedFolder (*chooser, *box))
            return;
        const auto choose = [&chooser] { clickDialogButton (chooser, juce::KeyPress::returnKey); };
        const auto typed = chooser != nullptr ? chooser->getSelectedFile (0) : juce::File();
        const bool isPath = box->getText().containsChar (juce::File::getSeparatorChar());
        if (typed.isDirectory() && chooser->currentFileIsValid())
        {
            choose();
            return;
        }
        if (framework != nullptr)
            framework();
        if (isPath && ! typed.isDirectory())
            choose();
        // The folder typed was entered: its name leaves the box (the framework kept it there for
        // a file chooser, and the next name typed was added to it), which then holds the name of
        // a file in that folder.
        else if (typed.isDirectory() && chooser != nullptr)
            box->setText ({});
    };
    // The box keeps Escape from the dialog, whose "Cancel" it clicked while the dialog had the
    // keyboard itself.
    filenameBox.onEscapeKey = [chooser] { clickDialogButton (chooser, juce::KeyPress::escapeKey); };
}

juce::KeyListener& CustomLookAndFeel::keysInTurn()
{
    // The framework's text box carries out Return and Escape later, once the keys already
    // waiting have been handled: a name typed right after Return on a folder's name, before a
    // busy program got to it, was added to that name and the two chosen as one file ("fw",
    // Return, "bench2" saved "fwbench2"). Here the box's own action runs as the key comes.
    // The text the action leaves in the box is settled at once too: the box passes a text set
    // by the program through its value later, and that put the set text back over a name typed
    // in the meantime.
    struct KeysInTurn final : juce::KeyListener
    {
        bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override
        {
            auto* box = dynamic_cast<juce::TextEditor*> (origin);
            if (box == nullptr || ! box->isEnabled() || box->isReadOnly())
                return false;
            // Copied first: the action may close the dialog, and the box and its action with it.
            std::function<void()> action;
            if (key.isKeyCode (juce::KeyPress::returnKey))
                action = box->onReturnKey;
            else if (key.isKeyCode (juce::KeyPress::escapeKey))
                action = box->onEscapeKey;
            // A key the box has no action for goes to the framework's handling (the path box's
            // Return, which its own box takes).
            if (action == nullptr)
                return false;
            juce::Component::SafePointer<juce::TextEditor> kept (box);
            action();
            if (kept != nullptr)
                kept->getTextValue().getValueSource().sendChangeMessage (true);
            return true;
        }
    };
    static KeysInTurn listener; // stateless, and outlives every box it is added to
    return listener;
}

void CustomLookAndFeel::guardDialogButton (juce::FileBrowserComponent& browser, juce::TextEditor& filenameBox)
{
    // The dialog's default button ("Save", "Open") takes the name typed only once the folders
    // it names are there; the framework would choose a folder's name ending in "/" as a file,
    // and move into a folder that does not exist.
    auto* dialog = browser.findParentComponentOfClass<juce::FileChooserDialogBox>();
    auto* button = dialog != nullptr ? findButtonFor (*dialog, juce::KeyPress (juce::KeyPress::returnKey)) : nullptr;
    static const juce::Identifier guarded ("takesTypedFolders");
    if (button == nullptr || button->getProperties()[guarded])
        return;
    button->getProperties().set (guarded, true);

    // The dialog sets the button's action only after its chooser was first laid out: the guard
    // goes round that action once the dialog is made (before it can take a click).
    juce::Component::SafePointer<juce::Button> safeButton (button);
    juce::Component::SafePointer<juce::FileBrowserComponent> chooser (&browser);
    juce::Component::SafePointer<juce::TextEditor> box (&filenameBox);
    juce::MessageManager::callAsync ([safeButton, chooser, box] {
        if (safeButton == nullptr)
            return;
        auto framework = safeButton->onClick;
        safeButton->onClick = [chooser, box, framework] {
            if (chooser != nullptr && box != nullptr && takeTypedFolder (*chooser, *box))
                return;
            if (framework != nullptr)
                framework();
        };
    });
}

bool CustomLookAndFeel::isFolderName (const juce::String& typed)
{
    return typed.endsWithChar ('/') || typed.endsWithChar ('\\');
}

juce::File CustomLookAndFeel::findMissingFolder (const juce::File& root, const juce::String& typed)
{
    if (! isFolderName (typed) && ! typed.containsChar (juce::File::getSeparatorChar()))
        return {};
    const auto target = folderOf (root, typed);
    if (target.isDirectory())
        return {};

    // The first folder on the way that is not there.
    auto missing = target;
    for (auto above = missing.getParentDirectory(); above != missing && ! above.isDirectory(); above = above.getParentDirectory())
        missing = above;
    return missing;
}

juce::File CustomLookAndFeel::folderOf (const juce::File& root, const juce::String& typed)
{
    const auto named = typed.trimCharactersAtEnd ("/\\");
    const auto file = root.getChildFile (named.isEmpty() ? typed : named);
    return isFolderName (typed) ? file : file.getParentDirectory();
}

bool CustomLookAndFeel::takeTypedFolder (juce::FileBrowserComponent& browser, juce::TextEditor& filenameBox)
{
    const auto typed = filenameBox.getText();
    const auto missing = findMissingFolder (browser.getRoot(), typed);
    if (missing != juce::File())
    {
        juce::Component::SafePointer<juce::TextEditor> box (&filenameBox);
        juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                          .withIconType (juce::MessageBoxIconType::WarningIcon)
                                          .withTitle (noSuchFolderTitle)
                                          .withMessage (noSuchFolderMessage (missing))
                                          .withButton ("OK")
                                          .withAssociatedComponent (browser.findParentComponentOfClass<juce::FileChooserDialogBox>()),
                                      [box] (int) {
                                          // Back to the name, to mend it.
                                          if (box != nullptr && box->isShowing())
                                              box->grabKeyboardFocus();
                                      });
        return true;
    }
    if (! isFolderName (typed))
        return false;

    // A folder that is there: entered, and the box is left for the name of a file in it.
    browser.setRoot (folderOf (browser.getRoot(), typed));
    filenameBox.setText ({});
    return true;
}

juce::String CustomLookAndFeel::noSuchFolderMessage (const juce::File& folder)
{
    return "There is no folder called: " + folder.getFullPathName();
}

void CustomLookAndFeel::clickDialogButton (juce::Component::SafePointer<juce::FileBrowserComponent> chooser, int keyCode)
{
    if (chooser == nullptr)
        return;
    if (auto* dialog = chooser->findParentComponentOfClass<juce::FileChooserDialogBox>())
        if (auto* button = findButtonFor (*dialog, juce::KeyPress (keyCode)))
            button->triggerClick();
}

juce::Button* CustomLookAndFeel::findButtonFor (juce::Component& parent, const juce::KeyPress& key)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->isRegisteredForShortcut (key))
            return button;
        if (auto* found = findButtonFor (*child, key))
            return found;
    }
    return nullptr;
}

void CustomLookAndFeel::drawFileBrowserRow (juce::Graphics& g, int width, int height, const juce::File&,
                                            const juce::String& filename, juce::Image* icon,
                                            const juce::String& fileSizeDescription,
                                            const juce::String& fileTimeDescription, bool isDirectory,
                                            bool isItemSelected, int, juce::DirectoryContentsDisplayComponent& row)
{
    // As the framework draws it, with the size and date in a colour that reads on the dark list.
    auto* rowComponent = dynamic_cast<juce::Component*> (&row);
    const auto colour = [&] (int colourId) {
        return rowComponent != nullptr ? rowComponent->findColour (colourId) : findColour (colourId);
    };
    if (isItemSelected)
        g.fillAll (colour (juce::DirectoryContentsDisplayComponent::highlightColourId));

    constexpr int iconWidth = 32;
    const juce::Rectangle<float> iconArea (2.0f, 2.0f, iconWidth - 4.0f, (float) height - 4.0f);
    const auto placement = juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize;
    if (icon != nullptr && icon->isValid())
        g.drawImageWithin (*icon, 2, 2, iconWidth - 4, height - 4, placement, false);
    else if (auto* drawable = isDirectory ? getDefaultFolderImage() : getDefaultDocumentFileImage())
        drawable->drawWithin (g, iconArea, placement, 1.0f);

    const auto textColour = colour (isItemSelected ? juce::DirectoryContentsDisplayComponent::highlightedTextColourId
                                                   : juce::DirectoryContentsDisplayComponent::textColourId);
    g.setColour (textColour);
    g.setFont ((float) height * 0.7f);

    if (width <= 450 || isDirectory)
    {
        g.drawFittedText (filename, iconWidth, 0, width - iconWidth, height, juce::Justification::centredLeft, 1);
        return;
    }

    const int sizeX = juce::roundToInt ((float) width * 0.7f);
    const int dateX = juce::roundToInt ((float) width * 0.8f);
    g.drawFittedText (filename, iconWidth, 0, sizeX - iconWidth, height, juce::Justification::centredLeft, 1);

    g.setFont ((float) height * 0.5f);
    g.setColour (isItemSelected ? textColour : juce::Colour (fileDetailTextColour));
    g.drawFittedText (fileSizeDescription, sizeX, 0, dateX - sizeX - 8, height, juce::Justification::centredRight, 1);
    g.drawFittedText (fileTimeDescription, dateX, 0, width - 8 - dateX, height, juce::Justification::centredRight, 1);
}

namespace
{
/** The contrast ratio of two opaque colours, 1 to 21, as the accessibility guidelines define it. */
double contrastRatio (juce::Colour a, juce::Colour b)
{
    const auto luminance = [] (juce::Colour c) {
        const auto channel = [] (juce::uint8 v) {
            const double s = v / 255.0;
            return s <= 0.03928 ? s / 12.92 : std::pow ((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel (c.getRed()) + 0.7152 * channel (c.getGreen()) + 0.0722 * channel (c.getBlue());
    };
    const auto la = luminance (a), lb = luminance (b);
    return (juce::jmax (la, lb) + 0.05) / (juce::jmin (la, lb) + 0.05);
}
} // namespace

juce::Colour CustomLookAndFeel::readableOn (juce::Colour background)
{
    const auto black = juce::Colours::black, white = juce::Colours::white;
    return contrastRatio (black, background) >= contrastRatio (white, background) ? black : white;
}

void CustomLookAndFeel::drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height, double progress,
                                         const juce::String& textToShow)
{
    // The framework drew the percentage in one colour "contrasting" with both the fill and the
    // rest of the bar: a thin dark grey that read poorly on the fill (about 3:1). Here each part
    // of the text takes the colour that reads best on what is under it.
    if (width == height || textToShow.isEmpty())
    {
        juce::LookAndFeel_V4::drawProgressBar (g, bar, width, height, progress, textToShow);
        return;
    }
    juce::LookAndFeel_V4::drawProgressBar (g, bar, width, height, progress, {});

    const bool determinate = progress >= 0.0 && progress <= 1.0;
    const int fillEnd = determinate ? juce::roundToInt ((double) width * progress) : 0;
    const juce::Rectangle<int> parts[] { { 0, 0, fillEnd, height }, { fillEnd, 0, width - fillEnd, height } };
    const juce::Colour under[] { bar.findColour (juce::ProgressBar::foregroundColourId), bar.findColour (juce::ProgressBar::backgroundColourId) };
    g.setFont ((float) height * 0.6f);
    for (int i = 0; i < 2; ++i)
    {
        if (parts[i].isEmpty())
            continue;
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (parts[i]);
        g.setColour (readableOn (under[i]));
        g.drawText (textToShow, 0, 0, width, height, juce::Justification::centred, false);
    }
}

juce::Rectangle<int> CustomLookAndFeel::getSeparatorLineBounds (juce::Rectangle<int> area)
{
    const int h = juce::jmax (area.getHeight(), 0);
    // Halves go to the even neighbour: a 20 pixel row puts its line at 10.
    const int t = juce::jmin (h, (int) std::nearbyint (h * 0.5 - 0.5));
    return { area.getX() + 5, area.getY() + t, juce::jmax (area.getWidth() - 10, 0), juce::jmin (h - t, 1) };
}

void CustomLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                           bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                           const juce::String& text, const juce::String& shortcutKeyText,
                                           const juce::Drawable* icon, const juce::Colour* textColour)
{
    if (! isSeparator)
    {
        juce::LookAndFeel_V4::drawPopupMenuItem (g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu,
                                                 text, shortcutKeyText, icon, textColour);
        return;
    }

    g.setColour (juce::Colour (separatorColour));
    g.fillRect (getSeparatorLineBounds (area));
}

juce::Path CustomLookAndFeel::getTreeviewTriangle (juce::Rectangle<float> area, bool isOpen)
{
    juce::Path triangle;
    if (isOpen)
        triangle.addTriangle (0.0f, 0.0f, 1.0f, 0.0f, 0.5f, 1.0f);
    else
        triangle.addTriangle (0.0f, 0.0f, 1.0f, 0.5f, 0.0f, 1.0f);

    const juce::Rectangle<float> target (area.getX() + 2.0f, area.getY() + area.getHeight() * 0.25f,
                                         juce::jmax (area.getWidth() - 4.0f, 0.0f),
                                         juce::jmax (area.getHeight() * 0.5f, 0.0f));
    triangle.applyTransform (triangle.getTransformToScaleToFit (target, true, juce::Justification::centred));
    return triangle;
}

void CustomLookAndFeel::drawTreeviewPlusMinusBox (juce::Graphics& g, const juce::Rectangle<float>& area, juce::Colour,
                                                  bool isOpen, bool)
{
    g.setColour (juce::Colour (treeviewTriangleColour));
    g.fillPath (getTreeviewTriangle (area, isOpen));
}

juce::PopupMenu::Options CustomLookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    return juce::LookAndFeel_V4::getOptionsForComboBoxPopupMenu (box, label).withStandardItemHeight (comboBoxItemHeight);
}

juce::Rectangle<int> CustomLookAndFeel::getPropertyContentBounds (int width, int height)
{
    const int nameWidth = juce::jmin (width / 2, maximumPropertyNameWidth);
    return { nameWidth, 0, width - nameWidth, height - 1 };
}

juce::Rectangle<int> CustomLookAndFeel::getPropertyComponentContentPosition (juce::PropertyComponent& component)
{
    return getPropertyContentBounds (component.getWidth(), component.getHeight());
}
