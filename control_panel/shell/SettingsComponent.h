#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class Controller;

/** The unit panel's "Options" page: the property rows of the connected unit (device, clock,
    control panel, driver) beside the maker's logo and web link. Message thread only. */
class SettingsComponent : public juce::Component
{
public:
    explicit SettingsComponent (Controller& controller);
    ~SettingsComponent() override;

    /** Reads the unit's firmware and driver texts and rebuilds the rows; hides the page when no
        unit is connected. */
    void refresh();

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void buildProperties();

    Controller& controller;
    juce::PropertyPanel panel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsComponent)
};

/** Appends the clock rows ("Source", "Status", "Sample rate") of the selected unit to rows; a
    unit with one clock source or none gets no rows. The caller's property panel owns them. */
void createClockProperties (Controller& controller, juce::Array<juce::PropertyComponent*>& rows);
