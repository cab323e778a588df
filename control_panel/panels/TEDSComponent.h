#pragma once

#include "DialogKeyboardFocus.h"
#include "TEDSTreeComponent.h"

/** The TEDS viewer of one microphone input: decodes the input's 128 TEDS bytes once and shows
    every node of the decoded tree as a row with copy buttons, or "TEDS device not found" when
    the bytes do not decode; "Show inverse values" is bound to the setting "ShowInverseUnits".
    The opener names it (the title) and shows it in a call-out box. Message thread only. */
class TEDSComponent : public juce::Component
{
public:
    static constexpr int defaultWidth = 425;
    static constexpr int defaultHeight = 500;

    /** Decodes `bytes`; `settings` is the settings tree whose "ShowInverseUnits" the toggle shows and sets. */
    TEDSComponent (const juce::MemoryBlock& bytes, juce::ValueTree settings);
    ~TEDSComponent() override;

    /** The decoded tree ("TEDS"; without children when the decode failed). */
    const juce::ValueTree& getTEDS() const noexcept { return teds; }
    const juce::Result& getDecodeResult() const noexcept { return decodeResult; }
    TEDSTreeComponent& getTreeComponent() noexcept { return *tree; }
    juce::ToggleButton& getInverseToggle() noexcept { return inverseToggle; }

    /** The text shown in place of the list when the bytes do not decode. */
    static constexpr const char* notFoundText = "TEDS device not found";

    /** The width at which every row shows whole (at least the default width), at most a
        little less than the screen's. */
    int getWidthForRows() const;

    void paint (juce::Graphics&) override;
    void resized() override;
    /** Shown in a window of its own (a call-out box), the viewer takes the keyboard once that
        window is on the screen, and keeps it while it is open. */
    void parentHierarchyChanged() override;

private:
    std::unique_ptr<DialogKeyboardFocus> keyboardFocus;
    juce::ValueTree teds;
    juce::Result decodeResult { juce::Result::ok() };
    std::unique_ptr<TEDSTreeComponent> tree;
    juce::ToggleButton inverseToggle { "Show inverse values" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TEDSComponent)
};
