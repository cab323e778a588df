/*
 * Keeps the session's status text in a juce::Value and decides which failure it shows. Outside any
 * operation, each report replaces the text. Inside nested Operation scopes, only the first failure
 * is shown. About and AboutNoUnit scopes set which unit a shown failure is about, and restore the
 * earlier choice when they end. A module's read failure is told once, until that module reads
 * again.
 */
#include "SessionStatus.h"

void SessionStatus::report (const juce::String& failureText)
{
    if (failureText.isNotEmpty())
        ++failureCount;

    if (operationDepth == 0)
    {
        show (failureText);
        return;
    }

    // Later failures of the same operation are still counted but leave the first one shown, and an
    // empty text never clears it.
    if (failureKept || failureText.isEmpty())
        return;

    failureKept = true;
    show (failureText);
}

void SessionStatus::show (const juce::String& text)
{
    // The unit is none under AboutNoUnit, else the innermost About's id, else the current-unit
    // callback's answer.
    if (text.isNotEmpty())
        failureUnit = aboutNoUnit              ? juce::String()
                      : aboutUnit.isNotEmpty() ? aboutUnit
                      : currentUnit            ? currentUnit()
                                               : juce::String();

    // A juce::Value tells nobody when it is set to what it holds; the same failure twice in a
    // row must still reach the commands twice.
    if (text.isNotEmpty() && getText() == text)
        value.getValueSource().sendChangeMessage (false);
    else
        value = text;
}

bool SessionStatus::tellModuleReadFailure (const juce::String& moduleKey)
{
    // True only the first time since that module's last successful read.
    return modulesWithFailureTold.addIfNotAlreadyThere (moduleKey);
}

void SessionStatus::moduleRead (const juce::String& moduleKey)
{
    modulesWithFailureTold.removeString (moduleKey);
}

void SessionStatus::withdraw (const juce::String& failureText)
{
    if (failureText.isNotEmpty() && getText() == failureText)
        value = juce::String();
}

SessionStatus::Operation::Operation (SessionStatus& status) : owner (status)
{
    // Only the outermost operation clears the text and the kept flag; nested ones share them.
    if (owner.operationDepth++ == 0)
    {
        owner.failureKept = false;
        owner.value = juce::String();
    }
}

SessionStatus::Operation::~Operation()
{
    if (--owner.operationDepth == 0)
        owner.failureKept = false;
}

SessionStatus::About::About (SessionStatus& status, const juce::String& unitId)
    : owner (status), previous (status.aboutUnit), previousNoUnit (status.aboutNoUnit)
{
    owner.aboutUnit = unitId;
    owner.aboutNoUnit = false;
}

SessionStatus::About::~About()
{
    owner.aboutUnit = previous;
    owner.aboutNoUnit = previousNoUnit;
}

SessionStatus::AboutNoUnit::AboutNoUnit (SessionStatus& status) : owner (status), previous (status.aboutNoUnit)
{
    owner.aboutNoUnit = true;
}

SessionStatus::AboutNoUnit::~AboutNoUnit()
{
    owner.aboutNoUnit = previous;
}
