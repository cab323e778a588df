// The program's file chooser dialog (the framework's, laid out by the program's look and feel)
// on a bare X server, fed keys as its window receives them.

#include "CustomLookAndFeel.h"
#include "GuiTestSupport.h"
#include "MessageLoopSupport.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
juce::TextEditor* findTextBox (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* box = dynamic_cast<juce::TextEditor*> (child))
            return box;
        if (auto* found = findTextBox (*child))
            return found;
    }
    return nullptr;
}

/** Each key of `keys`: a character, or '\n' for Return and 27 for Escape. */
std::vector<juce::KeyPress> keysOf (const std::string& keys)
{
    std::vector<juce::KeyPress> presses;
    for (const char c : keys)
    {
        if (c == '\n')
            presses.emplace_back (juce::KeyPress::returnKey);
        else if (c == 27)
            presses.emplace_back (juce::KeyPress::escapeKey);
        else
            presses.emplace_back ((int) c, juce::ModifierKeys(), (juce::juce_wchar) c);
    }
    return presses;
}
} // namespace

class FileChooserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ZELK_SKIP_WITHOUT_DISPLAY();
        ASSERT_TRUE (folder.isValid());
        zelk::test::treatAsStandaloneApplication();
        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        lookAndFeel = std::make_unique<CustomLookAndFeel>();
        juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeel.get());
    }

    void TearDown() override
    {
        dialog.reset();
        browser.reset();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        lookAndFeel.reset();
        juce.reset();
    }

    /** Opens a "Save" chooser in the folder, its file-name box holding the keyboard. */
    juce::TextEditor* openSaveChooser()
    {
        const auto start = juce::File (folder.string()).getChildFile ("unnamed.qelsession");
        browser = std::make_unique<juce::FileBrowserComponent> (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
                                                                start, nullptr, nullptr);
        dialog = std::make_unique<juce::FileChooserDialogBox> ("Save settings", "", *browser, false, juce::Colours::black);
        dialog->centreWithDefaultSize (nullptr);
        dialog->enterModalState (true, juce::ModalCallbackFunction::create ([this] (int answer) { result = answer; }));
        auto* box = findTextBox (*browser);
        const bool focused = box != nullptr && zelk::test::pumpUntil ([&] {
                                 if (dialog->getPeer() == nullptr)
                                     return false;
                                 box->grabKeyboardFocus();
                                 return box->hasKeyboardFocus (false);
                             });
        return focused ? box : nullptr;
    }

    /** The keys as the dialog's window gets them from the window system, one after another with
        nothing else handled between them: a busy program reads them all at once. */
    void typeAhead (const std::string& keys)
    {
        for (const auto& key : keysOf (keys))
            dialog->getPeer()->handleKeyPress (key);
    }

    zelk::test::TemporaryFolder folder { "zelk-chooser" };
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
    std::unique_ptr<CustomLookAndFeel> lookAndFeel;
    std::unique_ptr<juce::FileBrowserComponent> browser;
    std::unique_ptr<juce::FileChooserDialogBox> dialog;
    int result = -1;
};

// Folders' names and Return, then a file's name and Return, typed faster than the program
// handles them: each folder is entered and the file chosen in the last, as when typed slowly.
// The framework's box carried out Return only after the keys already waiting, so the names were
// chosen as one file ("fwbench2"); and the box emptied on entering a folder later put its empty
// text back over the name typed next. Escape typed ahead after a folder's name cancels there.
TEST_F (FileChooserTest, KeysTypedAheadActInTurn)
{
    std::filesystem::create_directories (folder / "fw");
    const struct
    {
        const char* keys;
        std::filesystem::path chosen;
    } cases[] = {
        { "fw\nbench2\n", folder / "fw" / "bench2" },
        { "fw/\nbench2\n", folder / "fw" / "bench2" },
        { "fw\n..\nsess\n", folder / "sess" },
    };
    for (const auto& typed : cases)
    {
        SCOPED_TRACE (typed.keys);
        result = -1;
        dialog.reset();
        ASSERT_NE (openSaveChooser(), nullptr);
        typeAhead (typed.keys);
        ASSERT_TRUE (zelk::test::pumpUntil ([&] { return result != -1; }));
        EXPECT_EQ (result, 1);
        EXPECT_EQ (browser->getSelectedFile (0).getFullPathName().toStdString(), typed.chosen.string());
    }

    result = -1;
    dialog.reset();
    ASSERT_NE (openSaveChooser(), nullptr);
    typeAhead ("fw\n\x1b");
    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return result != -1; }));
    EXPECT_EQ (result, 0);
    EXPECT_EQ (browser->getRoot().getFullPathName().toStdString(), (folder / "fw").string());
}
