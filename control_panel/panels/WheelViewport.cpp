#include "WheelViewport.h"

namespace
{
// Pixels for a wheel distance, as the framework's views count them: 14 single steps for one
// unit of distance, and at least one pixel for any movement.
int wheelPixels (float distance, const juce::ScrollBar& bar)
{
    if (distance == 0.0f)
        return 0;
    distance *= 14.0f * (float) bar.getSingleStepSize();
    return juce::roundToInt (distance < 0 ? juce::jmin (distance, -1.0f) : juce::jmax (distance, 1.0f));
}
} // namespace

void WheelViewport::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! scrollByWheel (e.getEventRelativeTo (this), wheel))
        juce::Component::mouseWheelMove (e, wheel);
}

bool WheelViewport::scrollByWheel (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Ctrl and Alt with the wheel mean something else to whoever wants them.
    if (e.mods.isAltDown() || e.mods.isCtrlDown() || e.mods.isCommandDown())
        return false;

    const bool sideways = e.mods.isShiftDown();
    const float acrossDistance = wheel.deltaX != 0.0f ? wheel.deltaX : (sideways ? wheel.deltaY : 0.0f);
    const int across = wheelPixels (acrossDistance, getHorizontalScrollBar());
    const int down = sideways ? 0 : wheelPixels (wheel.deltaY, getVerticalScrollBar());

    const auto before = getViewPosition();
    auto position = before;
    if (getHorizontalScrollBar().isVisible())
        position.x -= across;
    if (getVerticalScrollBar().isVisible())
        position.y -= down;

    if (position == before)
        return false;

    setViewPosition (position);
    return getViewPosition() != before;
}
