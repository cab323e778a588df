#include "WheelViewport.h"

#include "CustomLookAndFeel.h"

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

WheelViewport::WheelViewport()
{
    setWantsKeyboardFocus (true);
    // The page itself holds the keys (its arrows scroll it) with a ring round it, along its
    // edge where there is no room outside it.
    setHasFocusOutline (true);
    addMouseListener (&guard, true);
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

WheelViewport::~WheelViewport()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    removeMouseListener (&guard);
}

void WheelViewport::globalFocusChanged (juce::Component* focused)
{
    const auto clicked = lastClicked;
    lastClicked = nullptr;
    auto* content = getViewedComponent();
    if (focused == nullptr || content == nullptr || ! content->isParentOf (focused))
        return;

    // Heard before the framework draws the ring of the component that took the keyboard.
    focused->setHasFocusOutline (true);

    // A control reached by the keyboard comes into view with its ring; one clicked stays where
    // it is, under the pointer.
    if (clicked != nullptr && (focused == clicked.getComponent() || focused->isParentOf (clicked)))
        return;
    const auto area = content->getLocalArea (focused, focused->getLocalBounds()).expanded (CustomLookAndFeel::focusRingOutside);
    auto position = getViewPosition();
    position.x = juce::jmax (juce::jmin (position.x, area.getX()), area.getRight() - getViewWidth());
    position.y = juce::jmax (juce::jmin (position.y, area.getY()), area.getBottom() - getViewHeight());
    setViewPosition (position);
}

void WheelViewport::ControlWheelGuard::mouseDown (const juce::MouseEvent& e)
{
    auto* clicked = e.originalComponent;
    if (clicked == nullptr || ! view.isParentOf (clicked) || ! view.isShowing())
        return;
    view.lastClicked = clicked;
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (focused != nullptr && (focused == clicked || focused->isParentOf (clicked)))
        return;
    view.grabKeyboardFocus();
}

void WheelViewport::ControlWheelGuard::mouseEnter (const juce::MouseEvent& e)
{
    for (auto* c = e.originalComponent; c != nullptr && c != &view; c = c->getParentComponent())
    {
        if (auto* slider = dynamic_cast<juce::Slider*> (c))
            slider->setScrollWheelEnabled (false);
        else if (auto* box = dynamic_cast<juce::ComboBox*> (c))
            box->setScrollWheelEnabled (false);
    }
}

void WheelViewport::ControlWheelGuard::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    auto* content = view.getViewedComponent();
    auto* control = e.originalComponent;
    if (view.lastTurn == turnOf (e) || content == nullptr || control == nullptr || ! (control == content || content->isParentOf (control)))
        return;

    // A view inside the page that could scroll has had the turn (a view of this kind moves by
    // its own guard).
    for (auto* c = control; c != content; c = c->getParentComponent())
        if (auto* inner = dynamic_cast<juce::Viewport*> (c))
            if (dynamic_cast<WheelViewport*> (inner) != nullptr || inner->canScrollVertically() || inner->canScrollHorizontally())
                return;

    view.mouseWheelMove (e.getEventRelativeTo (&view), wheel);
}

WheelViewport::Turn WheelViewport::turnOf (const juce::MouseEvent& e)
{
    return { juce::Desktop::getInstance().getMouseWheelMoveCounter(), e.eventTime };
}

void WheelViewport::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto turn = turnOf (e);
    if (turn == lastTurn)
        return;
    lastTurn = turn;
    if (! scrollByWheel (e.getEventRelativeTo (this), wheel))
        juce::Component::mouseWheelMove (e, wheel);
}

bool WheelViewport::keyPressed (const juce::KeyPress& key)
{
    using K = juce::KeyPress;
    const auto code = key.getKeyCode();
    const bool across = code == K::leftKey || code == K::rightKey;
    const bool down = code == K::upKey || code == K::downKey || code == K::pageUpKey || code == K::pageDownKey
                      || code == K::homeKey || code == K::endKey;
    if (key.getModifiers().isAnyModifierKeyDown() || ! (across || down))
        return false;
    // A view that scrolls only sideways (the timing diagram) takes Page Up/Down, Home and End
    // sideways too; Up and Down still go on to the view around it.
    const bool upOrDown = code == K::upKey || code == K::downKey;
    const bool sideways = across || (! upOrDown && ! getVerticalScrollBar().isVisible());
    auto& bar = sideways ? getHorizontalScrollBar() : getVerticalScrollBar();
    return bar.isVisible() && bar.keyPressed (key);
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
