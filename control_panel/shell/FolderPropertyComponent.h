#pragma once

#include "FileChooserWindow.h"
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** A settings row holding a folder path: typed in, or chosen with the "…" button. Only an
    existing folder (a full path) is stored; anything else makes the row show the stored folder
    again. Message thread only. */
class FolderPropertyComponent : public juce::TextPropertyComponent,
                                private juce::Button::Listener,
                                private juce::Value::Listener
{
public:
    FolderPropertyComponent (const juce::Value& folderSetting, const juce::String& name);
    ~FolderPropertyComponent() override;

    /** Stores the text when it names an existing folder; in any case the row shows the
        stored folder afterwards. */
    void setText (const juce::String& newText) override;
    juce::String getText() const override;

    void resized() override;

    /** Whether a typed text may be stored: a full path of an existing folder. */
    static bool isStorableFolder (const juce::String& text);

    /** Where the folder chooser starts for a stored text: that folder, or its nearest parent
        that exists (a default folder is only made when it is first needed); none for a text
        that is not a full path. */
    static juce::File getChooserStart (const juce::String& text);

    juce::TextButton& getChooseButton() noexcept { return chooseButton; }

private:
    void buttonClicked (juce::Button*) override;
    void valueChanged (juce::Value&) override { refresh(); }

    juce::TextButton chooseButton { juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xa6")) };
    juce::Value folder;
    std::unique_ptr<FileChooserWindow> chooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FolderPropertyComponent)
};
