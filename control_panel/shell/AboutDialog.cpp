/*
 * Lays out and draws the About content. Static geometry helpers compute every rectangle from the
 * width, height and logo size alone. paint draws the text, logo and notice; resized places the
 * Close button and the link. A DialogKeyboardFocus is made for whichever top-level window holds
 * the dialog. Close ends that DialogWindow's modal state.
 */
#include "AboutDialog.h"

#include "SVGIcon.h"

const char* const AboutDialog::makerWebAddress = "www.zelk.example";
const char* const AboutDialog::makerWebSite = "https://www.zelk.example/";

AboutDialog::AboutDialog (const juce::String& version)
    : versionText (version), logo (createLogoDrawable()), link (makerWebAddress, juce::URL (makerWebSite))
{
    addAndMakeVisible (closeButton);
    closeButton.addListener (this);
    addAndMakeVisible (link);
    // "Close" first: the button that Return, Space and Escape press.
    closeButton.setExplicitFocusOrder (1);
    link.setExplicitFocusOrder (2);
    for (juce::Button* button : { static_cast<juce::Button*> (&closeButton), static_cast<juce::Button*> (&link) })
        button->setHasFocusOutline (true);
    setSize (defaultWidth, defaultHeight);
}

AboutDialog::~AboutDialog()
{
    keyboardFocus.reset();
    closeButton.removeListener (this);
}

void AboutDialog::parentHierarchyChanged()
{
    // The helper is rebuilt for each new top-level window; with no parent the top-level is the
    // dialog itself, so none is kept.
    keyboardFocus.reset();
    auto* window = getTopLevelComponent();
    if (window == this)
        return;
    // The window hands the keyboard on to its first control instead of keeping it itself.
    window->setWantsKeyboardFocus (false);
    keyboardFocus = std::make_unique<DialogKeyboardFocus> (*window);
}

juce::String AboutDialog::currentApplicationVersion()
{
    // Returns empty when no application object exists.
    if (auto* application = juce::JUCEApplicationBase::getInstance())
        return application->getApplicationVersion();
    return {};
}

juce::Rectangle<float> AboutDialog::computeLogoBounds (int w, juce::Rectangle<float> logoDrawableBounds)
{
    // A 100 x 50 drawable in a 380-wide dialog gives lw 70, lh 35 and the rectangle (290, 20, 70,
    // 35).
    const float lw = logoDrawableBounds.getWidth() * 0.7f;
    const float lh = logoDrawableBounds.getHeight() * 0.7f;
    return { (float) w - lw - 20.0f, 20.0f, lw, lh };
}

// At 380 x 150 this is (160, 110, 60, 30): centred, 10 px above the bottom.
juce::Rectangle<int> AboutDialog::computeCloseButtonBounds (int w, int h) { return { (w - 60) / 2, h - 40, 60, 30 }; }

juce::Rectangle<int> AboutDialog::computeLinkBounds (juce::Rectangle<float> logoBounds)
{
    // The link sits 10 px under the logo at the same width, e.g. (290, 65, 70, 20) for the logo
    // above.
    return juce::Rectangle<float> (logoBounds.getX(), logoBounds.getBottom() + 10.0f, logoBounds.getWidth(), 20.0f)
        .getSmallestIntegerContainer();
}

juce::Rectangle<int> AboutDialog::computeNoticeBounds (int w, int h)
{
    // The bottom strip left of the "Close" button, indented like the text lines above it,
    // so the button never covers the notice.
    const int stripHeight = juce::jmin (h, 50);
    // At 380 x 150: right is 150, giving (20, 100, 130, 50); jmin shrinks the strip for short
    // dialogs and jmax keeps the width non-negative for narrow ones.
    const int right = computeCloseButtonBounds (w, h).getX() - 10;
    return { 20, h - stripHeight, juce::jmax (right - 20, 0), stripHeight };
}

juce::Rectangle<float> AboutDialog::getLogoBounds() const
{
    // With no logo, the empty source rectangle gives a zero-size place at (w - 20, 20).
    return computeLogoBounds (getWidth(), logo != nullptr ? logo->getDrawableBounds() : juce::Rectangle<float>());
}

juce::AttributedString AboutDialog::createText (const juce::String& version, juce::Font font, juce::Colour colour)
{
    juce::AttributedString text;
    text.append ("Zelk QEL Control Panel\n", font.boldened().withHeight (16.0f), colour);
    // Date and time of compilation, without seconds, on a 12-hour clock.
    text.append ("Built " + juce::Time::getCompilationDate().toString (true, true, false, false) + "\n", font, colour);
    text.append ("Version " + version, font, colour);
    text.setLineSpacing (10.0f);
    text.setJustification (juce::Justification::topLeft);
    text.setWordWrap (juce::AttributedString::byWord);
    return text;
}

juce::String AboutDialog::createRightsNotice()
{
    return juce::String (juce::CharPointer_UTF8 ("\xc2\xa9 ")) + juce::String (juce::Time::getCompilationDate().getYear()) + " Zelk";
}

void AboutDialog::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));
    const auto textColour = findColour (juce::Label::textColourId);

    // The lines wrap by word within a 200 px column starting at (20, 40).
    createText (versionText, g.getCurrentFont(), textColour).draw (g, juce::Rectangle<int> (20, 40, 200, h).toFloat());

    if (logo != nullptr)
        logo->drawWithin (g, getLogoBounds(), juce::RectanglePlacement::centred, 1.0f);

    g.setColour (textColour);
    g.setFont (noticeFontHeight);
    // The final true shortens an overlong notice with an ellipsis instead of overflowing.
    g.drawText (createRightsNotice(), computeNoticeBounds (w, h), juce::Justification::centredLeft, true);
}

void AboutDialog::resized()
{
    closeButton.setBounds (computeCloseButtonBounds (getWidth(), getHeight()));
    link.setBounds (computeLinkBounds (getLogoBounds()));
}

void AboutDialog::buttonClicked (juce::Button*)
{
    // Does nothing when the content is not inside a DialogWindow.
    if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
        window->exitModalState (0);
}
