#pragma once

#include "ParametricModuleVerb.h"
#include "TModuleWrites.h"

#include <optional>

/** The TDM command: the framing of a QEL-T module (logic level, clock mode, frame and
    word sizes, SCLK inversion, data shifts, phase delays, FSYNC width and position).
    Everything given is checked before anything is written. Main thread only. */
class TDMVerb : public ParametricModuleVerb
{
public:
    TDMVerb (Library::Ptr library, const juce::ArgumentList& args);

    void printExamples() override;
    juce::Result checkModule (ModuleSlot slot) override;

    /** Shows and sets the given options in table order, then has the settings written and
        prints each line once the module holds what it confirms; a setting the module did not
        take ends the command there, as a failed write. */
    juce::Result execute() override;

    /** The clock mode the checks use: the one given, else the module's; none is source. */
    bool isClockSink() const;

    /** The shortest decimal text that reads back as the same number. */
    static juce::String shortestText (double value);

    /** The frame sizes and shift bit counts the TDM options take. */
    static const Option::Limits& frameLimits();
    static const Option::Limits& shiftLimits();

protected:
    int writeModuleParameter (int slot, int parameterId, int value) override;
    void printResult (const juce::String& line, bool confirmsWrite) override;

private:
    Option::Hook readParameterHook (int parameterId, bool asClockMode);
    int getFrameSize() const;
    juce::Result checkShift (const juce::String& text, bool needsSink, bool isCount) const;
    static juce::Result checkLogicLevel (const juce::String& text);
    juce::Result checkClockMode (const juce::String& text) const;
    juce::Result checkWordSize (const juce::String& text) const;
    juce::Result checkFsyncWidth (const juce::String& text) const;
    juce::Result checkFsyncPosition (const juce::String& text) const;
    juce::String formatLogicLevel (int index) const;
    juce::Result applyLogicLevel (const Option& option);
    juce::Result applyClockMode (const Option& option);
    juce::Result applySclkInversion (const Option& option);
    juce::Result applyPhaseDelay (const Option& option, bool isOutput);

    // The settings of this run, and each line with the number of settings it waits for.
    struct HeldLine
    {
        juce::String text;
        size_t settingsWritten = 0;
    };

    std::optional<TModuleWrites> writes;
    std::vector<HeldLine> heldLines;

    juce::StringArray clockModes { "source", "sink" };
    juce::StringArray logicLevels { "1.8", "3.3" };
};
