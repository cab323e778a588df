#pragma once

#include "DialogKeyboardFocus.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The content of the About dialog: the program's name, build time and version, the maker's
    logo with a link to the maker's web site, a rights notice and a "Close" button.
    Message thread only. */
class AboutDialog : public juce::Component,
                    private juce::Button::Listener
{
public:
    /** `version` is the running application's version when none is given. */
    explicit AboutDialog (const juce::String& version = currentApplicationVersion());
    ~AboutDialog() override;

    /** The logo's place: scaled to 70 % in the top right corner with a 20 pixel margin. */
    juce::Rectangle<float> getLogoBounds() const;

    /** Geometry of a dialog of width w and height h, for a logo whose drawable is lw x lh. */
    static juce::Rectangle<float> computeLogoBounds (int w, juce::Rectangle<float> logoDrawableBounds);
    static juce::Rectangle<int> computeCloseButtonBounds (int w, int h);
    static juce::Rectangle<int> computeLinkBounds (juce::Rectangle<float> logoBounds);
    static juce::Rectangle<int> computeNoticeBounds (int w, int h);

    /** The three text lines: name, build date and time, version. */
    static juce::AttributedString createText (const juce::String& version, juce::Font font, juce::Colour colour);

    /** The single line of the maker's rights, naming the build year; drawn left of "Close". */
    static juce::String createRightsNotice();

    /** The version of the running application; empty when there is none (tools, tests). */
    static juce::String currentApplicationVersion();

    static constexpr int defaultWidth = 380;
    static constexpr int defaultHeight = 150;
    static constexpr float noticeFontHeight = 13.0f;
    static const char* const makerWebAddress;
    static const char* const makerWebSite;

    void paint (juce::Graphics&) override;
    void resized() override;
    /** In its window, "Close" takes the keyboard (with its ring) whenever the window does. */
    void parentHierarchyChanged() override;

private:
    void buttonClicked (juce::Button*) override;

    juce::TextButton closeButton { "Close" };
    const juce::String versionText;
    std::unique_ptr<juce::Drawable> logo;
    juce::HyperlinkButton link;
    std::unique_ptr<DialogKeyboardFocus> keyboardFocus;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutDialog)
};
