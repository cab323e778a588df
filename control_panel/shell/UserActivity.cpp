#include "UserActivity.h"

#include "UnitNamedDialogs.h"

bool UserActivity::isChangingAValue()
{
    return isTypingIntoThePage() || isMouseButtonHeld() || isMenuOpen();
}

bool UserActivity::isTypingIntoThePage()
{
    if (! isTyping())
        return false;
    // A name typed into a file chooser or a question is no value of the page: the page may be
    // read again meanwhile, and a file chosen then goes into the page read.
    for (const auto* c = juce::Component::getCurrentlyFocusedComponent(); c != nullptr; c = c->getParentComponent())
        if (dynamic_cast<const juce::FileChooserDialogBox*> (c) != nullptr || dynamic_cast<const juce::AlertWindow*> (c) != nullptr)
            return false;
    return true;
}

bool UserActivity::isWorking (const juce::String& exceptAboutUnit)
{
    if (isMouseButtonHeld() || isMenuOpen() || isAsking (exceptAboutUnit))
        return true;
    if (! isTyping())
        return false;
    // Typing into a question or chooser about that unit (a file name) is work on that unit.
    for (auto* c = juce::Component::getCurrentlyFocusedComponent(); c != nullptr; c = c->getParentComponent())
        if (exceptAboutUnit.isNotEmpty() && c->getProperties()[UnitNamedDialogs::aboutUnitProperty].toString() == exceptAboutUnit)
            return false;
    return true;
}

juce::TextEditor* UserActivity::findValueBeingTyped (const juce::Component& page)
{
    auto* editor = dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent());
    if (editor == nullptr || editor->isReadOnly() || ! page.isParentOf (editor))
        return nullptr;
    // A box that opens for typing (a label, a slider's value) keeps the value it shows beside it.
    const auto* label = dynamic_cast<const juce::Label*> (editor->getParentComponent());
    return label != nullptr && editor->getText() != label->getText() ? editor : nullptr;
}

bool UserActivity::isTyping()
{
    const auto* editor = dynamic_cast<const juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent());
    return editor != nullptr && ! editor->isReadOnly() && editor->isShowing();
}

bool UserActivity::isMouseButtonHeld()
{
    return juce::Desktop::getInstance().getNumDraggingMouseSources() > 0;
}

bool UserActivity::isMenuOpen()
{
    // The framework's menus and the lists of its combo boxes are modal windows named "menu".
    auto& modal = *juce::ModalComponentManager::getInstance();
    for (int i = 0; i < modal.getNumModalComponents(); ++i)
        if (const auto* component = modal.getModalComponent (i); component != nullptr && component->getName() == "menu")
            return true;
    return false;
}

bool UserActivity::isAsking (const juce::String& exceptAboutUnit)
{
    auto& modal = *juce::ModalComponentManager::getInstance();
    for (int i = 0; i < modal.getNumModalComponents(); ++i)
    {
        auto* component = modal.getModalComponent (i);
        const auto* alert = dynamic_cast<const juce::AlertWindow*> (component);
        if (component == nullptr || (alert != nullptr && alert->getNumButtons() == 0))
            continue;
        const auto about = component->getProperties()[UnitNamedDialogs::aboutUnitProperty].toString();
        if (exceptAboutUnit.isEmpty() || about != exceptAboutUnit)
            return true;
    }
    return false;
}
