/*
 * Shows and edits one combo module: a DC power section with switches, output voltage, measured
 * voltage and current, current range and over-current threshold; an AUX section of eight input and
 * eight output line switches with hex boxes; and pressure, temperature and humidity readings.
 * Edits go straight to the ComboSessionConfiguration, and property changes in the module tree come
 * back through valueTreePropertyChanged to the controls. Heartbeats ask the configuration to poll
 * the status registers, and refresh copies what has been read into the labels. While the module's
 * values are unread or being read, every control shows unknown and the component is greyed.
 */
#include "ComboModuleComponent.h"

#include "Controller.h"
#include "Identifiers.h"
#include "Skin.h"

#include <cmath>

namespace
{
// Looks up a colour in the skin's combo module section.
juce::Colour comboColour (const juce::Identifier& name)
{
    return Skin::getInstance().getColour (Identifiers::get().ComboModule, name);
}

// Beats that come sooner than this after the last read are skipped.
constexpr int defaultPollIntervalMs = 100;
// Applies to the next beat after a range change; any skipped beat puts the default back.
constexpr int pollIntervalAfterRangeChangeMs = 500;

// Shown for a value the module has not reported.
const juce::String noReading ("----");
} // namespace

//==============================================================================
ComboModuleComponent::ComboModuleComponent (ComboSessionConfiguration::Ptr config, Controller* controller)
    : ComboModuleComponent (std::move (config), controller->getHeartbeat(), controller->getTaskQueue().getTree())
{
}

ComboModuleComponent::ComboModuleComponent (ComboSessionConfiguration::Ptr config, Heartbeat& heartbeat,
                                            juce::ValueTree progressTree)
    : ScopedHeartbeatListener (heartbeat),
      configuration (std::move (config)),
      moduleTree (configuration->getTree()),
      taskTree (std::move (progressTree)),
      pollIntervalMs (defaultPollIntervalMs),
      dcPower (configuration),
      aux (configuration)
{
    const auto& ids = Identifiers::get();

    addAndMakeVisible (dcPower);
    addAndMakeVisible (aux);
    addAndMakeVisible (pth);

    // Sets the variable power toggle and target slider from the tree before any listener is added.
    valueTreePropertyChanged (moduleTree, ids.TARGET_MILLIVOLTS);
    refresh();

    moduleTree.addListener (this);
    // Replays every property already in the tree, so each control starts from the stored state.
    for (int i = 0; i < moduleTree.getNumProperties(); ++i)
        valueTreePropertyChanged (moduleTree, moduleTree.getPropertyName (i));

    taskTree.addListener (this);
    configuration->addListener (this);

    // Greyed while the module's registers are being read (queued or running); the read task
    // clears "Updating" when it ends.
    updateEnablement();
    // setEnabled calls enablementChanged only when the state changes, so the alpha of a component
    // that stays enabled is set here.
    enablementChanged();
}

void ComboModuleComponent::updateEnablement()
{
    // The task tree holds one child per slot, and its Updating flag marks a register read that is
    // queued or running; a missing child reads as false.
    const bool updating = taskTree.getChild (configuration->getSlot())[Identifiers::get().Updating];
    // Enabled only while no read is pending and the configuration holds the module's values.
    setEnabled (! updating && configuration->holdsModuleValues());

    // The notice names the module and its slot, as the notices of its failures do.
    const auto module = QELModule::describeInSlot ("QEL-C", configuration->getSlot());
    // Empty once the tree has been read; otherwise the first case that applies wins: no firmware,
    // session settings not applied, then the read failure.
    if (! configuration->hasUnreadTree())
        unreadNotice.setText ({});
    else if (configuration->hasNoFirmware())
        unreadNotice.setText ("The " + module + " has no firmware: it needs a firmware update");
    else if (configuration->wasStoredTreeNotApplied())
        unreadNotice.setText ("The session's settings were not applied to the " + module + " (" + configuration->getTreeReadFailure() + ")");
    else
        unreadNotice.setText (configuration->describeReadFailure ("QEL-C", configuration->getTreeReadFailure()));

    // Runs after every enablement update; it does nothing unless the known state has changed.
    showWhatIsKnown();
}

void ComboModuleComponent::showWhatIsKnown()
{
    const bool known = showsModuleValues();
    // shownKnown holds the last state drawn, so repeated calls redraw nothing.
    if (shownKnown == known)
        return;
    shownKnown = known;

    for (auto* toggle : { &dcPower.dc5vToggle, &dcPower.variableToggle })
        toggle->setUnknown (! known);
    for (auto* slider : { &dcPower.targetSlider, &dcPower.thresholdSlider })
        slider->setUnknown (! known);
    for (int i = 0; i < 8; ++i)
    {
        aux.outputToggles[i]->setUnknown (! known);
        aux.inputToggles[i]->setUnknown (! known);
    }

    // The range box and the hex box show the tree again once it holds the module's values.
    const auto& ids = Identifiers::get();
    dcPower.rangeBox.setTextWhenNothingSelected (unknownText);
    // Combo ids are the range index plus one, so range 2 selects id 3; id 0 selects nothing and
    // shows unknownText.
    dcPower.rangeBox.setSelectedId (known ? (int) moduleTree[ids.DC_CURRENT_RANGE] + 1 : 0, juce::dontSendNotification);
    aux.updateOutputHexText();
    refresh();
    repaint();
}

juce::String ComboModuleComponent::describeFirmwareVersion (const ModuleSessionConfiguration& c)
{
    if (! c.hasFirmwareVersion())
        return unknownText;
    // A firmware version of 0xFFFF is shown as "none".
    return c.getFirmwareVersion() == 0xFFFF ? juce::String ("none") : c.getFirmwareVersionText();
}

ComboModuleComponent::~ComboModuleComponent()
{
    // Listeners come off in the reverse of the order they were added.
    configuration->removeListener (this);
    taskTree.removeListener (this);
    moduleTree.removeListener (this);
}

void ComboModuleComponent::enablementChanged()
{
    // Disabled shows at half opacity.
    setAlpha (isEnabled() ? 1.0f : 0.5f);
}

bool ComboModuleComponent::isInShownWindow() const
{
    // Also true while the unit panel in holder is showing, for example with another tab in front.
    if (isShowing())
        return true;
    auto* unitPanel = holder.getComponent();
    return unitPanel != nullptr && unitPanel->isShowing();
}

bool ComboModuleComponent::heartbeatCallback (juce::RelativeTime sinceLastAcceptedBeat)
{
    // The module is read at its rate whichever tab is in front, so that an over-current is
    // latched and the session follows the unit; only the drawing waits until the panel shows.
    // With no window showing the unit panel nothing is read.
    if (! isInShownWindow())
        return false;

    // Milliseconds since the last accepted beat: 0.12 s gives 120, which passes the 100 ms default
    // but not the 500 ms wait after a range change.
    const int ms = (int) (sinceLastAcceptedBeat.inSeconds() * 1000.0);
    if (ms < pollIntervalMs)
    {
        // A beat that comes too soon is skipped and drops any longer wait back to the default.
        pollIntervalMs = defaultPollIntervalMs;
        return false;
    }

    // Read on the poll worker: what it reads is shown from the next beat on.
    configuration->pollStatusRegisters();
    // The registers are polled whether or not this is showing, but the labels update only while it
    // is shown.
    if (isShowing())
        refresh();
    // A read also ends any longer wait set by a range change.
    pollIntervalMs = defaultPollIntervalMs;
    return true;
}

void ComboModuleComponent::refresh()
{
    if (! showsModuleValues())
    {
        // The register copies hold nothing the module reported.
        aux.inputHexLabel.setText (unknownHexText, juce::dontSendNotification);
        // Every reading shows unknownText, and the current's colour is reset from any warning.
        for (auto* label : { &dcPower.measuredVoltageLabel, &dcPower.measuredCurrentLabel, &pth.pressureLabel,
                             &pth.temperatureLabel, &pth.humidityLabel })
            label->setText (unknownText, juce::dontSendNotification);
        dcPower.measuredCurrentLabel.setColour (juce::Label::textColourId, comboColour (Identifiers::get().LabelTextColor));
        return;
    }

    for (int i = 0; i < 8; ++i)
    {
        auto* toggle = aux.inputToggles[i];
        // Input toggles follow the module's reported AUX input bits.
        toggle->setToggleState (configuration->getAuxInputBit (i), juce::dontSendNotification);
        toggle->repaint();
    }
    // A value that the module has not reported shows as unknown, never as a number.
    const auto auxRegister = configuration->getRegisterCopy (ComboRegisters::aux);
    // Only the input bits of the AUX register are shown; with no register copy it shows noReading.
    aux.inputHexLabel.setText (auxRegister ? formatHexByte (*auxRegister & ComboRegisters::auxInputMask) : noReading,
                               juce::dontSendNotification);

    const auto millivolts = configuration->getMeasuredMillivolts();
    // Shows noReading until the module has reported a voltage.
    dcPower.measuredVoltageLabel.setText (millivolts ? formatMillivolts (*millivolts) : noReading, juce::dontSendNotification);

    const auto& range = configuration->getCurrentRange();
    const auto amperes = configuration->getMeasuredCurrentAmperes();
    dcPower.measuredCurrentLabel.setText (amperes ? formatCurrent (*amperes, range) : noReading, juce::dontSendNotification);
    // The warning colour is used when the current exceeds the range's maximum; with no reading 0
    // is compared, so the normal colour stays.
    dcPower.measuredCurrentLabel.setColour (juce::Label::textColourId,
                                            comboColour (amperes.value_or (0.0) > range.maxAmperes ? Identifiers::get().WarningColor
                                                                                                   : Identifiers::get().LabelTextColor));

    // Each formatter turns its register's no-value constant into noReading.
    pth.pressureLabel.setText (formatPressure (configuration->getPressure()), juce::dontSendNotification);
    pth.temperatureLabel.setText (formatTemperature (configuration->getTemperature()), juce::dontSendNotification);
    pth.humidityLabel.setText (formatHumidity (configuration->getHumidity()), juce::dontSendNotification);
}

void ComboModuleComponent::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    const auto& ids = Identifiers::get();
    // Every property change repaints and rechecks enablement, because the notice and the painted
    // values depend on the tree.
    repaint();
    updateEnablement();

    if (property == ids.DC5V_POWER_ENABLED)
    {
        dcPower.dc5vToggle.setToggleState ((bool) moduleTree[ids.DC5V_POWER_ENABLED], juce::dontSendNotification);
    }
    else if (property == ids.VARIABLE_DC_POWER_ENABLED || property == ids.TARGET_MILLIVOLTS)
    {
        dcPower.variableToggle.setToggleState ((bool) moduleTree[ids.VARIABLE_DC_POWER_ENABLED], juce::dontSendNotification);
        dcPower.targetSlider.setValue ((int) moduleTree[ids.TARGET_MILLIVOLTS], juce::dontSendNotification);
    }
    else if (property == ids.AUX_OUTPUT)
    {
        for (int i = 0; i < 8; ++i)
            aux.outputToggles[i]->setToggleState (configuration->getAuxOutputBit (i), juce::dontSendNotification);
        aux.updateOutputHexText();
    }
    else if (property == ids.DC_CURRENT_RANGE)
    {
        // Raises the wait before the next status read to 500 ms.
        pollIntervalMs = pollIntervalAfterRangeChangeMs;
        // The box follows the tree only while module values are shown; otherwise it keeps showing
        // unknown.
        if (showsModuleValues())
            dcPower.rangeBox.setSelectedId ((int) moduleTree[ids.DC_CURRENT_RANGE] + 1, juce::dontSendNotification);
        // The threshold slider's range, unit and value all depend on the current range.
        dcPower.updateThresholdSlider();
    }
    else if (property == ids.OVER_CURRENT_THRESHOLD_AMPERES)
    {
        // The threshold is stored in amperes and shown in the range's display unit, so it is
        // multiplied by displayScale.
        dcPower.thresholdSlider.setValue ((double) moduleTree[ids.OVER_CURRENT_THRESHOLD_AMPERES]
                                              * configuration->getCurrentRange().displayScale,
                                          juce::dontSendNotification);
    }
    else if (property == ids.OverCurrentDetected)
    {
        // Visible only while the module reports an over-current; clicking it asks the
        // configuration to clear it.
        dcPower.overButton.setVisible ((bool) moduleTree[ids.OverCurrentDetected]);
    }
}

//==============================================================================
juce::String ComboModuleComponent::formatHexByte (int value)
{
    // Two upper-case hex digits: 10 gives "0A"; values above 0xFF give more digits.
    return juce::String::toHexString (value).toUpperCase().paddedLeft ('0', 2);
}

juce::String ComboModuleComponent::formatMillivolts (int millivolts)
{
    return juce::String (millivolts) + " mV";
}

juce::String ComboModuleComponent::formatCurrent (double amperes, const ComboSessionConfiguration::CurrentRange& range)
{
    // Rounded to a whole number of display units and followed by the range's unit text.
    return juce::String (juce::roundToInt (amperes * range.displayScale)) + " " + range.unit;
}

juce::String ComboModuleComponent::formatPressure (int hectopascals)
{
    return hectopascals == ComboRegisters::noPressure ? noReading : juce::String (hectopascals) + " hPa";
}

juce::String ComboModuleComponent::formatTemperature (int sixteenths)
{
    if (sixteenths == ComboRegisters::noTemperature)
        return noReading;
    // The register counts sixteenths of a degree: 400 gives 25.0, shown with one decimal.
    return juce::String (sixteenths * 0.0625, 1) + " " + juce::String (juce::CharPointer_UTF8 ("\xc2\xb0")) + "C";
}

juce::String ComboModuleComponent::formatHumidity (int percent)
{
    return percent == ComboRegisters::noHumidity ? noReading : juce::String (percent) + " %";
}

juce::String ComboModuleComponent::formatSerialNumber (juce::uint32 serialNumber)
{
    // All ones gives empty text, which paint shows as unknown; otherwise eight upper-case hex
    // digits, zero-padded.
    if (serialNumber == 0xFFFFFFFFu)
        return {};
    return juce::String::toHexString ((juce::int64) serialNumber).toUpperCase().paddedLeft ('0', 8);
}

double ComboModuleComponent::getThresholdSliderMaximum (const ComboSessionConfiguration::CurrentRange& range)
{
    // The product of the step and the scale is a hair below a whole number for some ranges
    // (2.5e-4 / 4000 * 4080 * 1e6 gives 254.99...); the slider's top is the whole number.
    return std::round (range.stepAmperes * ComboRegisters::maximumThresholdSteps * range.displayScale);
}

void ComboModuleComponent::styleLabel (juce::Label& label, juce::Justification justification)
{
    const auto& ids = Identifiers::get();
    label.setColour (juce::Label::textColourId, comboColour (ids.LabelTextColor));
    label.setColour (juce::Label::backgroundColourId, comboColour (ids.LabelBackgroundColor));
    if (label.getJustificationType() != justification)
        label.setJustificationType (justification);
}

//==============================================================================
void ComboModuleComponent::paint (juce::Graphics& g)
{
    const auto& ids = Identifiers::get();
    g.setColour (comboColour (ids.LabelTextColor));

    // The firmware and serial rows start 300 px from the right edge, but never left of the AUX
    // section.
    const int x = juce::jmax (getWidth() - 300, aux.getX());
    const int h = getHeight();
    constexpr int valueWidth = 80;
    g.drawText ("Module firmware", x, h - 80, 150, 24, juce::Justification::centredLeft, true);
    // The value boxes are 80 px wide so that all eight digits of a serial number fit.
    g.drawText (describeFirmwareVersion (*configuration), x + 150, h - 80, valueWidth, 24, juce::Justification::centredRight, false);
    g.drawText ("Module serial number", x, h - 50, 150, 24, juce::Justification::centredLeft, true);
    // The serial is shown only with module values; otherwise, or when formatting gives nothing,
    // unknownText is drawn.
    const auto serial = showsModuleValues() ? formatSerialNumber (configuration->getSerialNumber()) : juce::String();
    g.drawText (serial.isNotEmpty() ? serial : juce::String (unknownText), x + 150, h - 50, valueWidth, 24,
                juce::Justification::centredRight, false);
}

void ComboModuleComponent::resized()
{
    // DC power takes the left half with PTH below it at the same width; AUX sits to the right of
    // DC power at the same width.
    const int half = getWidth() / 2;
    dcPower.setBounds (0, 0, half, 350);
    aux.setBounds (half, 0, dcPower.getWidth(), 500);
    pth.setBounds (0, dcPower.getBottom(), dcPower.getWidth(), 320);
}

//==============================================================================
ComboModuleComponent::AuxBitToggle::AuxBitToggle (int bitNumber) : bit (bitNumber)
{
}

void ComboModuleComponent::AuxBitToggle::setUnknown (bool shouldShowUnknown)
{
    if (unknown == shouldShowUnknown)
        return;
    unknown = shouldShowUnknown;
    repaint();
}

juce::Rectangle<int> ComboModuleComponent::AuxBitToggle::getFocusRingArea() const
{
    // The knob, half the switch's width across, reaches lowest when off.
    const auto bottom = (int) std::ceil (knobOffY + (float) getWidth() * 0.25f);
    return getLocalBounds().withHeight (juce::jlimit (0, getHeight(), bottom));
}

void ComboModuleComponent::AuxBitToggle::paintButton (juce::Graphics& g, bool, bool)
{
    const float w = (float) getWidth();
    // An unknown level is drawn as off.
    const bool on = getToggleState() && ! unknown;

    auto c = findColour (juce::Slider::trackColourId);
    // Disabled switches, which include every input switch, are drawn grey.
    if (! isEnabled())
        c = juce::Colour (0xff999999);

    juce::Path track;
    track.startNewSubPath (w * 0.5f, knobOnY);
    track.lineTo (w * 0.5f, knobOffY);
    // The off track is the colour with each channel divided by 1.4; alpha is kept.
    const auto dark = juce::Colour::fromFloatRGBA (c.getFloatRed() / 1.4f, c.getFloatGreen() / 1.4f,
                                                   c.getFloatBlue() / 1.4f, c.getFloatAlpha());
    g.setColour (on ? c : dark);
    g.strokePath (track, juce::PathStrokeType (w * 0.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // A line whose level is not known has no knob: at either end it would show a level.
    const float diameter = w * 0.5f;
    g.setColour (c);
    if (! unknown)
        g.fillEllipse (juce::Rectangle<float> (diameter, diameter).withCentre ({ w * 0.5f, on ? knobOnY : knobOffY }));

    g.setFont (g.getCurrentFont().boldened());
    g.setColour (on ? juce::Colours::white : juce::Colour (0xff999999));
    // The caption above the switch reads "-" for unknown, else "1" or "0".
    g.drawText (unknown ? "-" : on ? "1"
                                   : "0",
                juce::Rectangle<float> (0.0f, 0.0f, w, 17.3f), juce::Justification::centred, true);
}

//==============================================================================
ComboModuleComponent::AuxBitLabel::AuxBitLabel (int labelNumber) : number (labelNumber)
{
}

void ComboModuleComponent::AuxBitLabel::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xde555555));
    // The circle is inset 3 px on each side; jmax keeps the size from going negative on tiny
    // bounds.
    g.fillEllipse (3.0f, 3.0f, (float) juce::jmax (0, getWidth() - 6), (float) juce::jmax (0, getHeight() - 6));
    g.setColour (juce::Colours::white);
    g.drawText (juce::String (number), getLocalBounds(), juce::Justification::centred, true);
}

//==============================================================================
ComboModuleComponent::DCPowerComponent::DCPowerComponent (ComboSessionConfiguration::Ptr config)
    : configuration (std::move (config))
{
    dc5vToggle.onClick = [this] { configuration->setDC5VPowerEnabled (dc5vToggle.getToggleState()); };
    variableToggle.onClick = [this] { configuration->setVariableDCPowerEnabled (variableToggle.getToggleState()); };

    targetSlider.setRange (ComboRegisters::minimumMillivolts, ComboRegisters::maximumMillivolts, 1.0);
    targetSlider.setTextValueSuffix (" mV");
    targetSlider.onValueChange = [this] { configuration->setTargetMillivolts ((int) targetSlider.getValue()); };

    // Only named ranges get an item, with id index plus one, matching the mapping in
    // showWhatIsKnown and onChange.
    for (int i = 0; i < ComboRegisters::numCurrentRanges; ++i)
        if (const auto& name = configuration->getCurrentRange (i).name; name.isNotEmpty())
            rangeBox.addItem (name, i + 1);
    rangeBox.onChange = [this] {
        updateThresholdSlider();
        configuration->setCurrentRange (rangeBox.getSelectedId() - 1);
    };

    thresholdSlider.onValueChange = [this] {
        // The slider shows display units, so its value is divided by displayScale to get amperes.
        configuration->setOverCurrentThreshold (thresholdSlider.getValue() / configuration->getCurrentRange().displayScale);
    };

    overButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xffff0000));
    overButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff000000));
    overButton.onClick = [this] { configuration->clearOverCurrent(); };

    for (auto* c : std::initializer_list<juce::Component*> { &dc5vToggle, &variableToggle, &targetSlider,
                                                             &measuredVoltageLabel, &measuredCurrentLabel, &rangeBox,
                                                             &thresholdSlider })
        addAndMakeVisible (c);
    // Starts hidden; valueTreePropertyChanged shows it when an over-current is reported.
    addChildComponent (overButton);

    lookAndFeelChanged();
}

void ComboModuleComponent::DCPowerComponent::updateThresholdSlider()
{
    const auto& range = configuration->getCurrentRange();
    // Whole steps of one display unit, from 0 up to the rounded maximum.
    thresholdSlider.setRange (0.0, getThresholdSliderMaximum (range), 1.0);
    thresholdSlider.setTextValueSuffix (" " + range.unit);
    // Set without notification, so the threshold is not written back to the configuration.
    thresholdSlider.setValue (configuration->getOverCurrentThreshold() * range.displayScale, juce::dontSendNotification);
    thresholdSlider.repaint();
}

void ComboModuleComponent::DCPowerComponent::lookAndFeelChanged()
{
    styleLabel (measuredVoltageLabel, juce::Justification::centredRight);
    styleLabel (measuredCurrentLabel, juce::Justification::centredRight);
}

void ComboModuleComponent::DCPowerComponent::paint (juce::Graphics& g)
{
    const auto& ids = Identifiers::get();
    g.setColour (comboColour (ids.LabelTextColor));

    // Row captions end 10 px left of the toggle column and share the toggles' height.
    const int w = dc5vToggle.getX() - 10;
    const int h = dc5vToggle.getHeight();
    const int y = dc5vToggle.getY();
    const auto right = juce::Justification::centredRight;
    g.drawText ("DC 5V power", 0, y, w, h, right, false);
    g.drawText ("Variable DC power", 0, y + h + 5, w, h, right, false);
    g.drawText ("DC output voltage", 0, y + 2 * h + 10, w, h, right, false);
    g.drawText ("Measured voltage", 0, measuredVoltageLabel.getY(), w, h, right, false);
    g.drawText ("Measured current", 0, measuredCurrentLabel.getY(), w, h, right, false);
    g.drawText ("Current range", 0, rangeBox.getY(), w, h, right, false);
    g.drawText ("Overcurrent threshold", 0, thresholdSlider.getY(), w, h, right, false);

    g.setFont (g.getCurrentFont().boldened().withHeight (18.0f));
    g.drawText ("DC Power Supply", 0, 20, getWidth(), 50, juce::Justification::centred, true);
}

void ComboModuleComponent::DCPowerComponent::resized()
{
    dc5vToggle.setBounds (160, 80, 100, 30);
    variableToggle.setBounds (160, 115, 100, 30);
    targetSlider.setBounds (160, variableToggle.getBottom() + 5, 300, 30);
    measuredVoltageLabel.setBounds (160, targetSlider.getBottom() + 7, 80, 26);
    measuredCurrentLabel.setBounds (160, measuredVoltageLabel.getBottom() + 9, 80, 26);
    rangeBox.setBounds (160, measuredCurrentLabel.getBottom() + 9, 100, 26);
    thresholdSlider.setBounds (160, rangeBox.getBottom() + 5, 300, 30);
    overButton.setBounds (thresholdSlider.getX(), thresholdSlider.getBottom() + 3, 60, 26);
}

//==============================================================================
ComboModuleComponent::AuxComponent::AuxOutHexEditor::AuxOutHexEditor()
{
    // "FF" until updateOutputHexText writes the toggles' value.
    setText ("FF", juce::dontSendNotification);
    setJustificationType (juce::Justification::centred);
    setEditable (true, false, false);
}

juce::TextEditor* ComboModuleComponent::AuxComponent::AuxOutHexEditor::createEditorComponent()
{
    auto* editor = juce::Label::createEditorComponent();
    // At most two hex digits can be typed.
    editor->setInputRestrictions (2, "0123456789ABCDEFabcdef");
    return editor;
}

ComboModuleComponent::AuxComponent::AuxComponent (ComboSessionConfiguration::Ptr config)
    : configuration (std::move (config))
{
    for (int i = 0; i < 8; ++i)
    {
        // Labels are numbered 1 to 8, while the toggles carry bits 0 to 7.
        addAndMakeVisible (bitLabels.add (new AuxBitLabel (i + 1)));

        auto* input = inputToggles.add (new AuxBitToggle (i));
        // Input switches only show the module's input bits and cannot be clicked.
        input->setEnabled (false);
        addAndMakeVisible (input);

        auto* output = outputToggles.add (new AuxBitToggle (i));
        output->onClick = [this, i] { outputBitClicked (i); };
        addAndMakeVisible (output);
    }

    inputHexLabel.setText ("FF", juce::dontSendNotification);
    addAndMakeVisible (inputHexLabel);

    outputHexEditor.onTextChange = [this] { outputHexTextChanged(); };
    addAndMakeVisible (outputHexEditor);

    lookAndFeelChanged();
}

void ComboModuleComponent::AuxComponent::outputBitClicked (int bit)
{
    // The toggle has already flipped when onClick runs, so its state is the new bit.
    configuration->setAuxOutputBit (bit, outputToggles[bit]->getToggleState());
    updateOutputHexText();
}

void ComboModuleComponent::AuxComponent::updateOutputHexText()
{
    // Without module values the box shows unknownHexText rather than the toggles' bits.
    if (! configuration->holdsModuleValues())
    {
        outputHexEditor.setText (unknownHexText, juce::dontSendNotification);
        return;
    }

    int bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= (outputToggles[i]->getToggleState() ? 1 : 0) << i;
    outputHexEditor.setText (formatHexByte (bits), juce::dontSendNotification);
}

void ComboModuleComponent::AuxComponent::outputHexTextChanged()
{
    // Empty text gives 0, which turns every output line off.
    const int value = outputHexEditor.getText().getHexValue32();
    // Rewrites what was typed as two upper-case digits.
    outputHexEditor.setText (formatHexByte (value), juce::dontSendNotification);

    for (int i = 0; i < 8; ++i)
    {
        const bool on = ((value >> i) & 1) != 0;
        outputToggles[i]->setToggleState (on, juce::dontSendNotification);
        // Each of the eight bits is written to the configuration on its own.
        configuration->setAuxOutputBit (i, on);
    }
}

void ComboModuleComponent::AuxComponent::lookAndFeelChanged()
{
    styleLabel (inputHexLabel, juce::Justification::centred);
    outputHexEditor.setColour (juce::Label::backgroundColourId, getLookAndFeel().findColour (juce::TextEditor::backgroundColourId));
    outputHexEditor.setColour (juce::Label::outlineColourId, getLookAndFeel().findColour (juce::TextEditor::outlineColourId));
}

void ComboModuleComponent::AuxComponent::paint (juce::Graphics& g)
{
    const auto& ids = Identifiers::get();
    g.setColour (comboColour (ids.LabelTextColor));

    const auto* lastInput = inputToggles.getLast();
    const auto* lastOutput = outputToggles.getLast();
    // Row captions sit 110 px left of bit 7's toggle, which is the leftmost.
    const int x = lastInput->getX() - 110;
    const int h = lastInput->getHeight();
    g.drawText ("AUX In", x, lastInput->getY(), 100, h, juce::Justification::centredRight, false);
    g.drawText ("AUX Out", x, lastOutput->getY(), 100, h, juce::Justification::centredRight, false);

    const auto baseFont = g.getCurrentFont();
    g.setFont (baseFont.boldened().withHeight (13.0f));
    for (const auto* box : std::initializer_list<const juce::Component*> { &inputHexLabel, &outputHexEditor })
        g.drawText ("HEX", box->getBounds().translated (0, -27), juce::Justification::centred, true);

    g.setFont (baseFont.boldened().withHeight (18.0f));
    g.drawText ("AUX Control", 0, 20, getWidth(), 50, juce::Justification::centred, true);
}

void ComboModuleComponent::AuxComponent::resized()
{
    for (int i = 0; i < 8; ++i)
    {
        // Bit 0 is rightmost at x 352, and each higher bit is 35 px further left, so bit 7 sits at
        // 107.
        const int x = 352 - 35 * i;
        bitLabels[i]->setBounds (x - 2, 89, 26, 26);
        outputToggles[i]->setBounds (x, 130, 22, 70);
        inputToggles[i]->setBounds (x, 196, 22, 70);
    }

    auto besideToggle = [] (const juce::Component& t) {
        // A 30 px square centred on the toggle's height, shifted 40 px right of the toggle's
        // centre, so it sits beside bit 0.
        return juce::Rectangle<int> (t.getX() + (t.getWidth() - 30) / 2 + 40, t.getY() + (t.getHeight() - 30) / 2, 30, 30);
    };
    inputHexLabel.setBounds (besideToggle (*inputToggles[0]));
    outputHexEditor.setBounds (besideToggle (*outputToggles[0]));
}

//==============================================================================
ComboModuleComponent::PTHComponent::PTHComponent()
{
    addAndMakeVisible (pressureLabel);
    addAndMakeVisible (temperatureLabel);
    addAndMakeVisible (humidityLabel);
    lookAndFeelChanged();
}

void ComboModuleComponent::PTHComponent::lookAndFeelChanged()
{
    for (auto* label : { &pressureLabel, &temperatureLabel, &humidityLabel })
        styleLabel (*label, juce::Justification::centredRight);
}

void ComboModuleComponent::PTHComponent::paint (juce::Graphics& g)
{
    const auto& ids = Identifiers::get();
    g.setColour (comboColour (ids.LabelTextColor));

    const int x = pressureLabel.getX() - 130;
    const int h = pressureLabel.getHeight();
    g.drawText ("Pressure", x, pressureLabel.getY(), 120, h, juce::Justification::centredRight, false);
    g.drawText ("Temperature", x, temperatureLabel.getY(), 120, h, juce::Justification::centredRight, false);
    g.drawText ("Humidity", x, humidityLabel.getY(), 120, h, juce::Justification::centredRight, false);

    g.setFont (g.getCurrentFont().boldened().withHeight (18.0f));
    g.drawText ("PTH", 0, 20, getWidth(), 10, juce::Justification::centred, true);
}

void ComboModuleComponent::PTHComponent::resized()
{
    pressureLabel.setBounds (160, 50, 70, 26);
    temperatureLabel.setBounds (160, 81, 70, 26);
    humidityLabel.setBounds (160, 112, 70, 26);
}
