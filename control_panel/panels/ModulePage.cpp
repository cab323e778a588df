/*
 * Stacks a module's notice above its scrolling panel and lays itself out again whenever the
 * notice's text or visibility changes. The notice is held through a SafePointer.
 */
#include "ModulePage.h"

ModulePage::ModulePage (std::unique_ptr<juce::Component> panel, ModuleNotice& moduleNotice)
    : scrollingPanel (std::move (panel)), notice (&moduleNotice)
{
    addAndMakeVisible (*scrollingPanel);
    addChildComponent (moduleNotice);
    moduleNotice.onChange = [this] { resized(); };
}

ModulePage::~ModulePage()
{
    // Clears the callback so the notice never calls resized on a destroyed page.
    if (auto* n = notice.getComponent())
    {
        n->onChange = nullptr;
        removeChildComponent (n);
    }
}

void ModulePage::resized()
{
    // A hidden or deleted notice takes height 0, so the panel gets the whole page.
    const int noticeHeight = notice != nullptr ? notice->getHeightForWidth (getWidth()) : 0;
    if (notice != nullptr)
        notice->setBounds (0, 0, getWidth(), noticeHeight);
    scrollingPanel->setBounds (0, noticeHeight, getWidth(), juce::jmax (0, getHeight() - noticeHeight));
}
