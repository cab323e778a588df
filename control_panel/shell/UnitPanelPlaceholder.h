#pragma once

#include "StatusBar.h"

#include <juce_gui_basics/juce_gui_basics.h>

class Controller;

/** Stands where the unit panel goes until the panels layer supplies it: the selected unit's
    name and display name, with the status bar along the bottom. Message thread only. */
class UnitPanelPlaceholder : public juce::Component
{
public:
    explicit UnitPanelPlaceholder (Controller& controller);

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    juce::String title, detail;
    StatusBar statusBar;

    JUCE_DECLARE_NON_COPYABLE (UnitPanelPlaceholder)
};
