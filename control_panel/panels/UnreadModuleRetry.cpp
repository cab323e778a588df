/*
 * Asks the configuration to retry a failed tree read each time the watched panel goes from hidden
 * to showing.
 */
#include "UnreadModuleRetry.h"

UnreadModuleRetry::UnreadModuleRetry (juce::Component& watchedPanel, ModuleSessionConfiguration& moduleConfiguration)
    : juce::ComponentMovementWatcher (&watchedPanel),
      panel (watchedPanel),
      configuration (moduleConfiguration)
{
}

void UnreadModuleRetry::componentVisibilityChanged()
{
    const bool showing = panel.isShowing();
    if (showing && ! wasShowing)
        configuration.retryFailedTreeRead();
    wasShowing = showing;
}
