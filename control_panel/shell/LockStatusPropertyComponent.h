#pragma once

#include "ScopedHeartbeatListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

class Controller;

/** The clock "Status" row: polls the unit's clock lock state at most every 250 ms on the
    heartbeat (the reads on the poll worker) while a module's TDM clock is the source, and shows
    "Locked" or "Unlocked" beside a green or grey lamp. Message thread only. */
class LockStatusPropertyComponent : public juce::PropertyComponent,
                                    public ScopedHeartbeatListener
{
public:
    static constexpr int pollIntervalMs = 250;

    LockStatusPropertyComponent (const juce::String& name, Controller& controller);

    bool heartbeatCallback (juce::RelativeTime sinceLastAcceptedBeat) override;

    void paint (juce::Graphics&) override;
    void refresh() override { repaint(); }

    bool isLocked() const noexcept { return lockState != 0; }
    /** Whether a read of the unit is on its way. */
    bool isPolling() const noexcept { return pollRunning; }
    static juce::String getStatusText (bool locked) { return locked ? "Locked" : "Unlocked"; }

private:
    Controller& controller;
    juce::uint8 lockState = 0;
    bool pollRunning = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LockStatusPropertyComponent)
};
