/*
 * Binds a text row to a folder Value. Typed text is written to the Value only when
 * isStorableFolder accepts it, and any change of the Value refreshes the row through the listener.
 * The button opens a FileChooserWindow held in `chooser`, starting at getChooserStart. Its answer
 * goes through setText like typed text, and the chooser is released on a later turn of the message
 * loop.
 */
#include "FolderPropertyComponent.h"

FolderPropertyComponent::FolderPropertyComponent (const juce::Value& folderSetting, const juce::String& name)
    : juce::TextPropertyComponent (name, 1000, false, true)
{
    // referTo shares the setting's underlying value, so storing here changes the setting itself.
    folder.referTo (folderSetting);
    folder.addListener (this);
    chooseButton.addListener (this);
    addAndMakeVisible (chooseButton);
    setColour (juce::TextPropertyComponent::outlineColourId, juce::Colour (0xffd3d3d3));
}

FolderPropertyComponent::~FolderPropertyComponent()
{
    chooseButton.removeListener (this);
    folder.removeListener (this);
}

bool FolderPropertyComponent::isStorableFolder (const juce::String& text)
{
    // A relative name would be taken against the program's working folder, which is not what
    // a person typing a folder means.
    return text.isNotEmpty() && juce::File::isAbsolutePath (text) && juce::File (text).isDirectory();
}

juce::File FolderPropertyComponent::getChooserStart (const juce::String& text)
{
    auto start = juce::File::isAbsolutePath (text) ? juce::File (text) : juce::File();
    // Climbs to the nearest existing folder: with only /a existing, /a/b/c gives /a. The loop
    // stops at the root, whose parent is itself.
    while (start != juce::File() && ! start.isDirectory() && start.getParentDirectory() != start)
        start = start.getParentDirectory();
    return start;
}

void FolderPropertyComponent::setText (const juce::String& newText)
{
    if (isStorableFolder (newText))
        folder = newText;

    // After a rejected text this shows the stored folder again.
    refresh();
}

juce::String FolderPropertyComponent::getText() const
{
    return folder.toString();
}

void FolderPropertyComponent::resized()
{
    juce::TextPropertyComponent::resized();

    if (auto* field = getChildComponent (0))
    {
        const auto area = field->getBounds();
        // Puts the button 40 px left of the field and 35 px wide, leaving a 5 px gap.
        chooseButton.setBounds (area.getX() - 40, area.getY(), 35, area.getHeight());
    }
}

void FolderPropertyComponent::buttonClicked (juce::Button*)
{
    const auto start = getChooserStart (getText());
    const int flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories
                      | juce::FileBrowserComponent::useTreeView;
    chooser = std::make_unique<FileChooserWindow> (juce::translate ("Choose a folder..."), start, "*", flags);

    juce::Component::SafePointer<FolderPropertyComponent> row (this);
    // The row may be deleted before the answer comes, so the answer reaches it only through a safe
    // pointer.
    chooser->launchAsync (this, [row] (const juce::File& result) {
        if (row == nullptr)
            return;

        // A null file means the chooser closed without a choice, so the stored folder stays.
        if (result != juce::File())
            row->setText (result.getFullPathName());

        row->refresh();
        // Released after its answer was handled (outside its own callback).
        juce::MessageManager::callAsync ([row] {
            if (row != nullptr)
                row->chooser.reset();
        });
    });
}
