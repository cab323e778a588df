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
        return origin != nullptr && key == juce::KeyPress (juce::KeyPress::spaceKey) && KeyboardAccess::ControlKeys::press (*origin);
    }
};

SpaceKey& spaceKey()
{
    static SpaceKey listener; // outlives every control it is added to
    return listener;
}

/** Added to each box edited in place that takes the keyboard; holds no state either. */
struct TypingKeys final : juce::KeyListener
{
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override
    {
        auto* box = dynamic_cast<juce::Label*> (origin);
        return box != nullptr && KeyboardAccess::ControlKeys::edit (*box, key);
    }
};

TypingKeys& typingKeys()
{
    static TypingKeys listener; // outlives every box it is added to
    return listener;
}

bool isEditedInPlace (const juce::Label& box) { return box.isEditableOnSingleClick() || box.isEditableOnDoubleClick(); }
} // namespace

KeyboardAccess::ControlKeys::ControlKeys()
{
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

KeyboardAccess::ControlKeys::~ControlKeys()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
}

bool KeyboardAccess::ControlKeys::edit (juce::Label& box, const juce::KeyPress& key)
{
    // Keys with Ctrl, Alt or Command, the arrows and Tab stay with the controls around the box
    // (a slider's arrows move it) and with the window.
    if (! box.isEnabled() || ! isEditedInPlace (box) || box.isBeingEdited() || ! box.hasKeyboardFocus (false))
        return false;
    const auto modifiers = key.getModifiers();
    if (modifiers.isCtrlDown() || modifiers.isAltDown() || modifiers.isCommandDown())
        return false;

    using K = juce::KeyPress;
    const auto character = key.getTextCharacter();
    const bool opens = key.isKeyCode (K::returnKey) || key.isKeyCode (K::spaceKey) || key.isKeyCode (K::F2Key);
    // A space starts no edit of its own: a box of a number would read it as nothing, and write it.
    const bool types = ! opens && character > ' ' && character != 0x7f;
    if (! opens && ! types)
        return false;

    // The editor opens with the box's text selected: a character typed takes its place, through
    // the editor's own check of what the box may hold.
    box.showEditor();
    auto* editor = box.getCurrentTextEditor();
    if (editor == nullptr)
        return false;
    if (types)
        editor->insertTextAtCaret (juce::String::charToString (character));
    return true;
}

bool KeyboardAccess::ControlKeys::press (juce::Component& control)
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

void KeyboardAccess::ControlKeys::globalFocusChanged (juce::Component* focused)
{
    // Added once: a component holds each listener only once.
    if (dynamic_cast<juce::Button*> (focused) != nullptr || dynamic_cast<juce::ComboBox*> (focused) != nullptr)
        focused->addKeyListener (&spaceKey());
    // The framework's box keeps the keyboard once its editor has closed (after Return) but takes
    // no key then: typed values went nowhere, without a sign.
    else if (auto* box = dynamic_cast<juce::Label*> (focused); box != nullptr && isEditedInPlace (*box))
        focused->addKeyListener (&typingKeys());
}
