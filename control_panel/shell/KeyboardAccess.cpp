#include "KeyboardAccess.h"

void KeyboardAccess::letTabReachRows (juce::PropertyPanel& panel)
{
    auto& list = panel.getViewport();
    list.setFocusContainerType (juce::Component::FocusContainerType::none);
    list.setWantsKeyboardFocus (false);
}

void KeyboardAccess::setTabOrder (std::initializer_list<juce::Component*> children)
{
    int order = 0;
    for (auto* child : children)
        child->setExplicitFocusOrder (++order);
}

namespace
{
/** Added to each button and drop-down box that takes the keyboard; holds no state, so one serves them all. */
struct SpaceKey final : juce::KeyListener
{
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override
    {
        return origin != nullptr && key == juce::KeyPress (juce::KeyPress::spaceKey) && KeyboardAccess::SpacePresses::press (*origin);
    }
};

SpaceKey& spaceKey()
{
    static SpaceKey listener; // outlives every control it is added to
    return listener;
}
} // namespace

KeyboardAccess::SpacePresses::SpacePresses()
{
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

KeyboardAccess::SpacePresses::~SpacePresses()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
}

bool KeyboardAccess::SpacePresses::press (juce::Component& control)
{
    if (! control.isEnabled())
        return false;
    if (auto* button = dynamic_cast<juce::Button*> (&control))
    {
        button->triggerClick();
        return true;
    }
    if (auto* box = dynamic_cast<juce::ComboBox*> (&control))
    {
        box->showPopup();
        return true;
    }
    return false;
}

void KeyboardAccess::SpacePresses::globalFocusChanged (juce::Component* focused)
{
    // Added once: a component holds each listener only once.
    if (dynamic_cast<juce::Button*> (focused) != nullptr || dynamic_cast<juce::ComboBox*> (focused) != nullptr)
        focused->addKeyListener (&spaceKey());
}
