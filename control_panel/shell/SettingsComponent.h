#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class Controller;

/** The unit panel's "Options" page: the property rows of the connected unit (device, clock,
    control panel, driver) beside the maker's logo and web link. Rows are bound to settings keys
    or session properties; the page itself writes only the custom name. Message thread only. */
class SettingsComponent : public juce::Component,
                          private juce::ComponentListener
{
public:
    explicit SettingsComponent (Controller& controller);
    ~SettingsComponent() override;

    /** Reads the unit's firmware and driver texts and rebuilds the rows; hides the page when no
        unit is connected. */
    void refresh();

    /** Clears the panel and fills it with the rows of the selected unit; with no unit selected
        the panel keeps what it shows. */
    void buildProperties();

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The smallest page that shows every row whole, so that the panel itself never has to
        scroll: the panel's least width and the height of its rows, within the page's margins. */
    juce::Point<int> getMinimumSize();

    /** Runs when the minimum size changes: rows built, a section opened or closed. */
    std::function<void()> onMinimumSizeChange;

    /** Where the panel, the link and the logo go on a page of that size. */
    struct Layout
    {
        juce::Rectangle<int> panel;
        juce::Rectangle<int> link;
        juce::Point<float> logoOrigin;
        bool showLogoAndLink = false; ///< only when they are right of the panel
    };
    static Layout computeLayout (int width, int height, juce::Rectangle<float> logoBounds);
    static constexpr int margin = 10; ///< around the panel

    /** The module name of an actual module type code ("No module" ... "QEL-Lv2 module"); empty
        for codes without a name. */
    static juce::String getModuleName (int code);
    /** "Center slot" for slot 0, "Outer slot" for slot 1, empty otherwise. */
    static juce::String getSlotName (int slot);
    /** "Version " and the revision in lower-case hexadecimal; "Read error" without a unit. */
    static juce::String getFirmwareText (bool unitSelected, juce::uint32 revision);
    /** "major.minor" of the driver's version text "major.minor.third"; empty when unknown. */
    static juce::String getDriverVersionText (const juce::String& driverVersion);

    juce::PropertyPanel& getPanel() noexcept { return panel; }
    juce::HyperlinkButton& getLink() noexcept { return link; }
    juce::Value& getFirmwareTextValue() noexcept { return firmwareText; }
    juce::Value& getDriverVersionValue() noexcept { return driverVersion; }

private:
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

    juce::PropertyPanel panel;
    juce::Array<juce::Value> moduleNames;
    juce::Value firmwareText;
    juce::Value driverVersion;
    juce::Value asioName { juce::var ("ASIO Zelk QEL") };
    Controller& controller;
    std::unique_ptr<juce::Drawable> logo;
    juce::HyperlinkButton link;
    juce::Point<int> minimumSize;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsComponent)
};

/** Appends the clock rows ("Source", "Status", "Sample rate") of the selected unit to rows; a
    unit with one clock source or none gets no rows. The caller's property panel owns them. */
void createClockProperties (Controller& controller, juce::Array<juce::PropertyComponent*>& rows);
