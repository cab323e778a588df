/*
 * Lets the user edit a unit's custom device name and write or erase it after a confirming question
 * on the task queue. The constructor limits the editor's input and disables the row when there is
 * no unit or its generation is below generation3. refresh fills the editor from the unit's cached
 * name. writeCustomName and resetCustomName both go through askAndWrite, whose callback writes to
 * the unit, shows the outcome and refreshes the row only if the row still exists.
 */
#include "CustomDeviceNamePropertyComponent.h"

#include <FirmwareRevisions.h>

namespace
{
// Icon code passed to showMessage for both a successful and a failed write.
constexpr int informationIcon = 3;
}

CustomDeviceNamePropertyComponent::CustomDeviceNamePropertyComponent (const juce::String& name, QELXUInterface::Ptr u,
                                                                      TaskQueue& queue)
    : juce::PropertyComponent (name, 25),
      unit (std::move (u)),
      taskQueue (queue)
{
    // Caps the length at what the unit stores and accepts only printable ASCII, so a typed name
    // can always be written byte for byte.
    editor.setInputRestrictions (maximumLength, getAllowedCharacters());
    editor.addListener (this);
    writeButton.onClick = [this] { writeCustomName(); };
    resetButton.onClick = [this] { resetCustomName(); };
    addAndMakeVisible (editor);
    addAndMakeVisible (writeButton);
    addAndMakeVisible (resetButton);

    // A disabled row takes no clicks, but the write and reset paths still check for a null unit
    // themselves.
    if (unit == nullptr || unit->getGeneration() < FirmwareRevisions::generation3)
        setEnabled (false);
}

CustomDeviceNamePropertyComponent::~CustomDeviceNamePropertyComponent()
{
    editor.removeListener (this);
}

juce::String CustomDeviceNamePropertyComponent::getAllowedCharacters()
{
    juce::String characters;
    // Covers 0x20 (space) through 0x7e (tilde), 95 characters; the loop ends when c reaches 0x7f.
    for (char c = 0x20; c <= 0x7e; ++c)
        characters << juce::String::charToString (static_cast<juce::juce_wchar> (c));
    return characters;
}

std::array<juce::Rectangle<int>, 3> CustomDeviceNamePropertyComponent::layout (juce::Rectangle<int> area)
{
    // 140 pixels hold two 60-pixel buttons, each after a 10-pixel gap: in a 400-wide area at x,
    // the editor takes 260, Write starts at x+270 and Reset at x+340, ending at x+400.
    const auto editorArea = area.withWidth (area.getWidth() - 140);
    const juce::Rectangle<int> write { editorArea.getRight() + 10, area.getY(), 60, area.getHeight() };
    const juce::Rectangle<int> reset { write.getRight() + 10, area.getY(), 60, area.getHeight() };
    return { editorArea, write, reset };
}

void CustomDeviceNamePropertyComponent::resized()
{
    const auto bounds = layout (getLookAndFeel().getPropertyComponentContentPosition (*this));
    editor.setBounds (bounds[0]);
    writeButton.setBounds (bounds[1]);
    resetButton.setBounds (bounds[2]);
}

void CustomDeviceNamePropertyComponent::refresh()
{
    const auto cached = unit != nullptr ? unit->getCustomName() : juce::String();
    editor.setText (cached, juce::dontSendNotification);
    // Write needs some text to send; Reset is offered only when the unit already holds a custom
    // name.
    writeButton.setEnabled (editor.getTotalNumChars() > 0);
    resetButton.setEnabled (cached.isNotEmpty());
}

void CustomDeviceNamePropertyComponent::textEditorTextChanged (juce::TextEditor&)
{
    writeButton.setEnabled (editor.getTotalNumChars() > 0);
}

void CustomDeviceNamePropertyComponent::writeCustomName()
{
    // Text equal to the cached name asks nothing and writes nothing.
    if (unit == nullptr || editor.getText() == unit->getCustomName())
        return;

    askAndWrite (editor.getText(),
                 juce::translate ("Write custom device name to flash memory?"),
                 juce::translate ("Write"),
                 juce::translate ("Power cycle this QEL to apply the name change."));
}

void CustomDeviceNamePropertyComponent::resetCustomName()
{
    if (unit == nullptr)
        return;

    // An empty name is what erases the stored one.
    askAndWrite ({},
                 juce::translate ("Erase custom device name from flash memory?"),
                 juce::translate ("Erase"),
                 juce::translate ("Power cycle this QEL to restore the original device name."));
}

void CustomDeviceNamePropertyComponent::askAndWrite (const juce::String& newName, const juce::String& question,
                                                     const juce::String& confirm, const juce::String& successMessage)
{
    // The row may be gone (the page rebuilt) before the answer comes; the unit stays counted.
    juce::WeakReference<CustomDeviceNamePropertyComponent> row (this);
    // The callback uses these copies rather than the row's members, since the row may be destroyed
    // before the answer arrives.
    auto target = unit;
    auto& queue = taskQueue;
    // About this unit: withdrawn when it goes, and never shown under another unit's name.
    const TaskQueue::DialogsAbout about (taskQueue, target->getDeviceInstanceId());
    taskQueue.askQuestion (question, confirm, juce::translate ("Cancel"), [row, target, &queue, newName, successMessage] (int answer) {
        // Cancel or a closed dialog gives no positive answer, so nothing is written.
        if (answer <= 0)
            return;

        const auto failure = target->writeCustomName (newName);
        juce::Logger::writeToLog ("Write custom device name '" + newName + "'"
                                  + (failure.isEmpty() ? juce::String() : " error '" + failure + "'"));
        // About the unit written: it names the unit to power-cycle once another is listed or shown.
        const TaskQueue::DialogsAbout aboutTarget (queue, target->getDeviceInstanceId());
        queue.showMessage (failure.isEmpty() ? successMessage : failure, informationIcon, nullptr);

        // Re-reads the cached name only after a successful write, and only if the row still
        // exists.
        if (failure.isEmpty() && row != nullptr)
            row->refresh();
    });
}
