#pragma once

#include "FastProgressBar.h"

#include <juce_gui_basics/juce_gui_basics.h>

class QELXUInterfaces;

/** The strip along the bottom of the unit panel, in three equal parts: the unit's product, then
    the module of slot 0 and of slot 1, each showing a background task's progress bar instead of
    its name while one works on that slot. Texts are fixed when built, except that the first part
    says so while a save waits for module reads. Message thread only. */
class StatusBar : public juce::Component, private juce::ValueTree::Listener, private juce::Value::Listener
{
public:
    /** What the bar shows of the selected unit, read once when it is built. */
    struct UnitDescription
    {
        bool connected = false;
        juce::String productName;
        juce::StringArray moduleKindNames; // per slot, "No module" for an empty slot
    };

    /** The selected unit of the device list, taken under its lock; not connected when none. */
    static UnitDescription describeSelectedUnit (const QELXUInterfaces& units);

    /** `taskQueueTree` is the task queue's "TaskQueue" tree, one "Module" child per slot. */
    StatusBar (const UnitDescription& unit, juce::ValueTree taskQueueTree);
    ~StatusBar() override;

    /** A module part's text: the kind name, plus " module" unless it already ends with "module". */
    static juce::String moduleText (const juce::String& kindName);

    /** The parts' rectangles on a bar of that size: thirds, the last one taking the rest. With
        no module parts (no unit) the interface part takes the whole bar. */
    static juce::Array<juce::Rectangle<int>> computePartBounds (int width, int height, int numModuleParts);

    /** The text of a part: white, left-aligned 20 pixels in, centred vertically, with an ellipsis. */
    static void paintPartText (juce::Graphics&, const juce::String& text, int width, int height);

    /** The part naming the unit's product, or what a waiting save says in its place. */
    class InterfaceModuleComponent : public juce::Component
    {
    public:
        explicit InterfaceModuleComponent (const juce::String& text);
        const juce::String& getText() const noexcept { return text; }
        const juce::String& getNotice() const noexcept { return notice; }
        void setNotice (const juce::String& newNotice);
        /** What the window says of a change of the unit it shows, in place of the product's name
            (a waiting save's notice goes first). */
        const juce::String& getUnitNotice() const noexcept { return unitNotice; }
        void setUnitNotice (const juce::String& newNotice);
        void paint (juce::Graphics&) override;

    private:
        const juce::String text;
        juce::String notice, unitNotice;
    };

    /** The part of one module slot: its name, or the progress of a task working on the slot. */
    class AudioModuleComponent : public juce::Component
    {
    public:
        AudioModuleComponent (const juce::String& text, juce::ValueTree slotProgress);
        const juce::String& getText() const noexcept { return text; }
        FastProgressBar& getProgressBar() noexcept { return progressBar; }
        void paint (juce::Graphics&) override;
        void resized() override;

    private:
        const juce::String text;
        FastProgressBar progressBar;
    };

    InterfaceModuleComponent& getInterfacePart() noexcept { return interfacePart; }
    int getNumModuleParts() const noexcept { return moduleParts.size(); }
    AudioModuleComponent* getModulePart (int slot) const noexcept { return moduleParts[slot]; }

    void resized() override;

    /** The first part shows this text (when not empty) in place of the product's name, and
        follows its changes. */
    void followUnitNotice (const juce::Value& unitNotice);

    static constexpr juce::uint32 textColour = 0xffffffff;
    static constexpr int textIndent = 20;

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property) override;
    void valueChanged (juce::Value&) override;

    juce::ValueTree taskTree;
    juce::Value unitNotice;
    InterfaceModuleComponent interfacePart;
    juce::OwnedArray<AudioModuleComponent> moduleParts;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StatusBar)
};
