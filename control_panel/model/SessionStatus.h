#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

/** The session's status value (the failure text of the last device operation, empty when none)
    and the rule that fills it. Outside an operation each result replaces the text; an
    operation (tree build, load, reset) starts with an empty text and keeps its first failure,
    so a later success in it cannot hide that failure. A failure equal to the text already shown
    is announced to the value's listeners again. Message thread only. */
class SessionStatus
{
public:
    SessionStatus() = default;

    /** The value that the commands listen to; it holds a text. */
    juce::Value& getValue() noexcept { return value; }
    juce::String getText() const { return value.toString(); }
    bool hasFailure() const { return getText().isNotEmpty(); }
    /** How many failures were reported so far, shown or not: a step of an operation compares it
        with the count at its own start to see whether it failed itself. */
    int getFailureCount() const noexcept { return failureCount; }

    /** The unit (its device instance id) that the failure text now shown is about: the one an
        About names, else the unit that `setCurrentUnit` gave when it was reported; empty when
        unknown or when it is about no unit (AboutNoUnit). */
    juce::String getFailureUnit() const { return failureUnit; }
    /** Where the unit of a report made outside an About comes from (the selected unit). */
    void setCurrentUnit (std::function<juce::String()> unitOfNow) { currentUnit = std::move (unitOfNow); }

    /** While one lives, the failures reported are about this unit (a read of a unit that may
        have gone since, reported later on the message thread). */
    class About
    {
    public:
        About (SessionStatus& status, const juce::String& unitId);
        ~About();

    private:
        SessionStatus& owner;
        juce::String previous;
        bool previousNoUnit;

        JUCE_DECLARE_NON_COPYABLE (About)
    };

    /** While one lives, the failures reported are about no unit (a file, the user's own
        action): they stay shown when the selected unit goes. */
    class AboutNoUnit
    {
    public:
        explicit AboutNoUnit (SessionStatus& status);
        ~AboutNoUnit();

    private:
        SessionStatus& owner;
        bool previous;

        JUCE_DECLARE_NON_COPYABLE (AboutNoUnit)
    };

    /** Reports one result: an empty text is success. */
    void report (const juce::String& failureText);
    void report (const juce::Result& result) { report (result.getErrorMessage()); }

    /** Records that a failed read of a module's settings is told, and returns whether it is to
        be told now: only its first failure since the module was last read, whichever
        configuration read it (the session makes new ones at every outside change). `moduleKey`
        names the module (slot, kind and unit); after the first call it answers false until
        moduleRead. A save that names the failure itself calls it to keep the next read quiet. */
    bool tellModuleReadFailure (const juce::String& moduleKey);
    /** Whether a failure of the module's read has been told and it has not been read since. */
    bool isModuleReadFailureTold (const juce::String& moduleKey) const { return modulesWithFailureTold.contains (moduleKey); }
    /** The module was read: its next failure is told again. */
    void moduleRead (const juce::String& moduleKey);

    /** A failure that another message tells already (a question that says the same): when the
        value still holds it, it is cleared, so that the commands, which hear of a change only
        after the current call has ended, do not show it a second time. */
    void withdraw (const juce::String& failureText);

    /** One operation in which the first failure is kept. Nested operations join the outermost
        one: only the outermost clears the text at its start. */
    class Operation
    {
    public:
        explicit Operation (SessionStatus& status);
        ~Operation();

    private:
        SessionStatus& owner;

        JUCE_DECLARE_NON_COPYABLE (Operation)
    };

private:
    void show (const juce::String& text);

    juce::Value value { juce::var (juce::String()) };
    juce::String failureUnit, aboutUnit;
    bool aboutNoUnit = false;
    std::function<juce::String()> currentUnit;
    juce::StringArray modulesWithFailureTold;
    int operationDepth = 0;
    int failureCount = 0;
    bool failureKept = false;

    JUCE_DECLARE_NON_COPYABLE (SessionStatus)
};
