#include "LockStatusPropertyComponent.h"

#include "Controller.h"
#include "PollWorker.h"

namespace
{
// The clock sources that are a QEL-T module's TDM clock (slot 0, slot 1): only they can unlock.
bool isTDMClock (juce::uint8 source) { return source == firstTDMClockSource || source == firstTDMClockSource + 1; }
} // namespace

LockStatusPropertyComponent::LockStatusPropertyComponent (const juce::String& name, Controller& c)
    : juce::PropertyComponent (name, 25),
      ScopedHeartbeatListener (c.getHeartbeat()),
      controller (c)
{
}

bool LockStatusPropertyComponent::heartbeatCallback (juce::RelativeTime sinceLastAcceptedBeat)
{
    // A page that is not shown (another tab is) asks the unit nothing; the first beat once it
    // shows again is taken at once, as the time since the last accepted beat kept growing.
    // The unit is read on the poll worker; a read still on its way takes the beat without
    // asking again, so a slow unit is read less often.
    if (sinceLastAcceptedBeat.inMilliseconds() < pollIntervalMs || ! isShowing())
        return false;
    if (pollRunning)
        return true;

    auto unit = controller.getSelectedUnit();
    if (unit == nullptr || ! unit->hasLockStatus() || unit->isLimitedDevice())
    {
        lockState = 1;
        repaint();
        return true;
    }

    pollRunning = true;
    const juce::Component::SafePointer<LockStatusPropertyComponent> self (this);
    controller.getPollWorker().post (unit, [self, unit]() -> std::function<void()> {
        juce::uint8 state = 1, source = 0;
        if (unit->getClockSource (source).wasOk() && isTDMClock (source))
        {
            juce::uint8 locked = state;
            if (unit->getLockStatus (locked).wasOk())
                state = locked;
        }
        return [self, state] {
            if (auto* row = self.getComponent())
            {
                row->pollRunning = false;
                row->lockState = state;
                row->repaint();
            }
        };
    });
    return true;
}

void LockStatusPropertyComponent::paint (juce::Graphics& g)
{
    auto& lf = getLookAndFeel();
    lf.drawPropertyComponentBackground (g, getWidth(), getHeight(), *this);
    lf.drawPropertyComponentLabel (g, getWidth(), getHeight(), *this);

    const auto area = lf.getPropertyComponentContentPosition (*this);
    const juce::Point<float> centre ((float) area.getX() + 10.0f, (float) area.getHeight() * 0.5f);

    g.setColour (juce::Colour (0xff000000));
    g.fillEllipse (juce::Rectangle<float> (12.0f, 12.0f).withCentre (centre));

    g.setColour (findColour (juce::PropertyComponent::labelTextColourId));
    g.setFont (15.0f);
    g.drawText (getStatusText (isLocked()), juce::Rectangle<int> (area.getX() + 22, 0, area.getWidth(), area.getHeight()),
                juce::Justification::centredLeft, false);

    g.setColour (juce::Colour (isLocked() ? 0xff32cd32 : 0xffd3d3d3));
    g.fillEllipse (juce::Rectangle<float> (10.0f, 10.0f).withCentre (centre));
}
