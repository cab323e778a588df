#pragma once

#include <juce_events/juce_events.h>

#include <functional>

class QELXUInterfaces;
class Session;

/** Asks again about an update that failed while its unit was away. An interface download or
    revert takes the unit off the device list, and after a failure the unit is listed again only
    once it has re-enumerated, after the check that follows the report has found no unit. Armed
    then for the unit the session last showed, this runs the check once when that unit is listed
    again, however long that takes; a unit that never comes back is never asked about. Message
    thread only. */
class FirmwareRetry : private juce::ChangeListener
{
public:
    /** `check` is the automatic firmware check; it is run from a posted call. */
    FirmwareRetry (Session& session, QELXUInterfaces& interfaces, std::function<void()> check);
    ~FirmwareRetry() override;

    /** For a failed update, before the check that follows it: when no unit is listed, the check
        runs once more when the unit the session last showed is listed again. */
    void armIfUnitAway();

    /** For a question withdrawn with its unit: the check runs at once when a unit is listed,
        else once when the next unit is listed, whichever unit that is. */
    void checkTheNextUnit();

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    Session& session;
    QELXUInterfaces& interfaces;
    std::function<void()> check;
    juce::String lastUnit, awaitedUnit;
    bool anyUnitAwaited = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (FirmwareRetry)
    JUCE_DECLARE_NON_COPYABLE (FirmwareRetry)
};
