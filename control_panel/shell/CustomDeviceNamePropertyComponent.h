#pragma once

#include "TaskQueue.h"

#include <array>

#include <CalibrationBlock.h>
#include <QELXUInterface.h>

#include <juce_gui_basics/juce_gui_basics.h>

/** The settings page's "Custom name" row: an editor for the unit's custom device name with
    "Write" and "Reset", each confirmed by a question through the task queue before the name is
    written to (or erased from) the unit's flash memory. Message thread only. */
class CustomDeviceNamePropertyComponent : public juce::PropertyComponent,
                                          private juce::TextEditor::Listener
{
public:
    // As many characters as the unit stores: one byte each, before the name's terminating zero.
    static constexpr int maximumLength = CalibrationBlock::maxNameLength;

    CustomDeviceNamePropertyComponent (const juce::String& name, QELXUInterface::Ptr unit, TaskQueue& taskQueue);
    ~CustomDeviceNamePropertyComponent() override;

    /** Shows the unit's cached name and sets the buttons' state from it. */
    void refresh() override;
    void resized() override;

    /** Asks, then writes the editor's text as the unit's custom name (nothing when unchanged). */
    void writeCustomName();
    /** Asks, then erases the unit's custom name. */
    void resetCustomName();

    juce::TextEditor& getEditor() noexcept { return editor; }
    juce::TextButton& getWriteButton() noexcept { return writeButton; }
    juce::TextButton& getResetButton() noexcept { return resetButton; }

    /** The characters a custom name may hold: the printable ASCII characters. */
    static juce::String getAllowedCharacters();

    /** Editor, "Write" and "Reset" in that order, for a row's content area. */
    static std::array<juce::Rectangle<int>, 3> layout (juce::Rectangle<int> contentArea);

private:
    void textEditorTextChanged (juce::TextEditor&) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override { writeCustomName(); }
    void askAndWrite (const juce::String& newName, const juce::String& question, const juce::String& confirm,
                      const juce::String& successMessage);

    QELXUInterface::Ptr unit;
    TaskQueue& taskQueue;
    juce::TextEditor editor;
    juce::TextButton writeButton { juce::translate ("Write") };
    juce::TextButton resetButton { juce::translate ("Reset") };

    JUCE_DECLARE_WEAK_REFERENCEABLE (CustomDeviceNamePropertyComponent)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomDeviceNamePropertyComponent)
};
