#include "DialogTaskPresenter.h"

#include "DialogCentring.h"
#include "ModalDialogTask.h"

const juce::Identifier DialogTaskPresenter::messageProperty ("message");

DialogTaskPresenter::DialogTaskPresenter (std::function<void (Task&)> showing) : beforeShowing (std::move (showing)) {}

void DialogTaskPresenter::setParentComponent (juce::Component* newParent)
{
    parent = newParent;
    if (newParent != nullptr)
        withdrawn = false;
}

void DialogTaskPresenter::showTask (Task& task)
{
    auto* component = task.getComponent();
    if (component == nullptr)
        return;
    if (beforeShowing)
        beforeShowing (task);
    if (auto* p = parent.getComponent())
        place (*component, *p);
    else if (withdrawn)
        takeOffScreen (*component); // questions and notices are built as windows of their own
}

bool DialogTaskPresenter::withdrawTasks (Task* current)
{
    withdrawn = true;
    parent = nullptr;
    auto* component = current != nullptr ? current->getComponent() : nullptr;
    return component != nullptr && takeOffScreen (*component);
}

bool DialogTaskPresenter::takeOffScreen (juce::Component& component)
{
    const bool placed = component.isOnDesktop() || component.getParentComponent() != nullptr;
    component.removeFromDesktop();
    if (auto* p = component.getParentComponent())
        p->removeChildComponent (&component);
    return placed;
}

bool DialogTaskPresenter::moveTaskToParent (Task& task)
{
    auto* component = task.getComponent();
    auto* p = parent.getComponent();
    if (component == nullptr || p == nullptr || component->getParentComponent() == p)
        return false;

    // Shown in another window or as a window of its own; a progress dialog that was never shown
    // (it started while there was no window) appears now too.
    place (*component, *p);
    return true;
}

void DialogTaskPresenter::place (juce::Component& component, juce::Component& p)
{
    // A dialog that the window is too small for shows whole as a window of its own in front of it.
    const auto centre = centreOverTopLevel (p);
    if (! DialogCentring::fits (component, p, centre))
    {
        DialogCentring::showAsOwnWindow (component, p);
        return;
    }

    // Questions and notices are built as desktop windows; inside the main window they are not.
    component.removeFromDesktop();
    component.setVisible (true);
    p.addChildComponent (component, -1);
    component.setCentrePosition (centre);
    component.toFront (true);
}

juce::Point<int> DialogTaskPresenter::centreOverTopLevel (juce::Component& p)
{
    auto* top = p.getTopLevelComponent();
    const auto area = p.getLocalArea (top, top->getLocalBounds());
    return { area.getX() + area.getWidth() / 2, area.getY() + area.getHeight() / 2 };
}

juce::String DialogTaskPresenter::getDialogTitle()
{
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        return app->getApplicationName();
    return "Zelk QEL Control Panel";
}

Task::Ptr DialogTaskPresenter::createQuestion (const juce::String& message,
                                               const juce::String& button1,
                                               const juce::String& button2,
                                               std::function<void (int)> onResult)
{
    auto* window = juce::LookAndFeel::getDefaultLookAndFeel().createAlertWindow (
        getDialogTitle(), message, button1, button2, {}, juce::MessageBoxIconType::QuestionIcon, 2, nullptr);
    window->getProperties().set (messageProperty, message);
    return new ModalDialogTask (std::move (onResult), window);
}

Task::Ptr DialogTaskPresenter::createMessage (const juce::String& message,
                                              int iconType,
                                              std::function<void (int)> onResult)
{
    const auto icon = static_cast<juce::MessageBoxIconType> (juce::jlimit (0, 3, iconType));
    auto* window = juce::LookAndFeel::getDefaultLookAndFeel().createAlertWindow (
        getDialogTitle(), message, "Close", {}, {}, icon, 1, nullptr);
    window->getProperties().set (messageProperty, message);
    return new ModalDialogTask (std::move (onResult), window);
}
