/*
 * Builds the TDM tab. Its combo boxes, toggles and sliders are bound through gated values to
 * properties of the configuration's control and FSYNC format register trees, next to a scrolled
 * timing diagram, a property panel, the Update button and a status line. An edit goes straight
 * into the tree, and its gate marks the session changed; while the tree does not hold the module's
 * settings, the gates hide the values. The tree listener reacts to each property change by fixing
 * dependent choices, visibility and the button's pulse. The configuration listener refreshes the
 * status text and editability, and resized lays out fixed rows against fractions of the width that
 * getMinimumSize keeps whole.
 */
#include "TDMComponent.h"

#include "QELModule.h"

#include "Commander.h"
#include "Controller.h"
#include "Identifiers.h"
#include "KeyboardAccess.h"
#include "SettingsComponent.h"
#include "Skin.h"
#include "WholeNumberValueSource.h"

#include <cmath>

namespace
{
constexpr int controlWidth = 250;
constexpr int controlHeight = 22;
constexpr int updateButtonWidth = 140;
constexpr int propertyPanelHeight = 150;
// Serves both as the height of one diagram row and as the square box each row name is drawn in.
constexpr int rowNameSize = 40;
constexpr int rowNameX = 20;
constexpr int viewportX = 80;
constexpr int viewportMargin = 100; // the viewport's width is the panel's less this
constexpr int viewportGap = 40;     // between the "FSYNC width" row and the viewport
constexpr int statusGap = 20;       // between the viewport and the status label
constexpr int minimumStatusGap = 4; // the same when the panel is too short for the full gap
constexpr int statusMargin = 4;     // below the status label when the panel is short

const juce::Colour statusOutlineColour { 0xffffffff };
const juce::Colour statusBackgroundColour = juce::Colour (0xffd3d3d3).withAlpha ((juce::uint8) 0x40);

// Singular only for exactly one: 1 gives "1 bit", 2 gives "2 bits".
juce::String bitsText (int bits)
{
    return juce::String (bits) + (bits > 1 ? " bits" : " bit");
}

// Each item's id is its bit count, so the box's selected id is the shift value itself and can
// refer straight to the tree property.
void addShiftItems (juce::ComboBox& box)
{
    for (int bits = TDMRegisters::minimumShiftCount; bits <= TDMRegisters::maximumShiftCount; ++bits)
        box.addItem (bitsText (bits), bits);
}

// The last bit index of the frame: 64 gives 63, 256 gives 255; never below 0.
int positionMaximum (int frame) { return juce::jmax (frame - 1, 0); }
// Half the frame, at least 1: 64 gives 32, 256 gives 128.
int widthMaximum (int frame) { return juce::jmax (frame / 2, 1); }
} // namespace

//==============================================================================
TDMComponent::PulsingTextButton::PulsingTextButton (const juce::String& text) : juce::TextButton (text)
{
    setPulseColours (false);
}

void TDMComponent::PulsingTextButton::setPulseColours (bool on)
{
    // Colours come from the skin on every call, so each phase change and enablement change picks
    // up the current button colour.
    const auto base = Skin::getInstance().getColour (Identifiers::get().MainWindow, Identifiers::get().ButtonBaseColor);
    juce::Colour button = base, text { offTextColour };
    // Disabled wins over the pulse: a disabled button is drawn with its base and text colours at
    // reduced alpha even mid-pulse.
    if (! isEnabled())
    {
        button = base.withAlpha (disabledAlpha);
        text = juce::Colour (offTextColour).withAlpha (disabledAlpha);
    }
    else if (on)
    {
        button = juce::Colour (pulseOnColour);
        text = juce::Colour (pulseOnTextColour);
    }
    setColour (juce::TextButton::buttonColourId, button);
    setColour (juce::TextButton::textColourOffId, text);
}

void TDMComponent::PulsingTextButton::startPulsing()
{
    // A disabled button, or one in a disabled parent, never starts its timer, so isPulsing stays
    // false there.
    if (! juce::Component::isEnabled() || (getParentComponent() != nullptr && ! getParentComponent()->isEnabled()))
        return;
    setPulseColours (true);
    startTimer (pulseMilliseconds);
}

void TDMComponent::PulsingTextButton::stopPulsing()
{
    stopTimer();
    setPulseColours (false);
    repaint();
}

void TDMComponent::PulsingTextButton::timerCallback()
{
    // While hidden or disabled the timer keeps running but the colours stop flipping.
    if (! isVisible() || ! isEnabled())
        return;
    // The phase flips on each tick and the colours follow the state it had before the flip.
    const bool wasOn = phase;
    phase = ! phase;
    setPulseColours (! wasOn);
    repaint();
}

void TDMComponent::PulsingTextButton::clicked()
{
    // A click ends the pulse before the command runs; the tree listener restarts it if the
    // registers still differ afterwards.
    stopTimer();
    setPulseColours (false);
    repaint();
    juce::TextButton::clicked();
}

void TDMComponent::PulsingTextButton::enablementChanged()
{
    // Resets the colours so a button disabled mid-pulse is not left in the on colour.
    setPulseColours (false);
    juce::TextButton::enablementChanged();
}

//==============================================================================
juce::String TDMComponent::PositionSlider::getKnownText (double value)
{
    // The slider value is truncated to an int, so 5.0 shows "Bit 5".
    return "Bit " + juce::String ((int) value);
}

juce::String TDMComponent::WidthSlider::getKnownText (double value)
{
    return bitsText ((int) value);
}

//==============================================================================
TDMComponent::TDMComponent (juce::ReferenceCountedObjectPtr<TDMSessionConfiguration> c, Controller* controller)
    : configuration (std::move (c)), tree (configuration->getTree())
{
    const auto& ids = Identifiers::get();
    // Both register subtrees are created if absent, so every later property Value refers to a real
    // child.
    controlTree = tree.getOrCreateChildWithName (ids.ControlRegister, nullptr);
    fsyncTree = tree.getOrCreateChildWithName (ids.FsyncFormatRegister, nullptr);
    // Read once; the position range and the diagram's width stay sized for this frame length.
    const int frame = configuration->getBitsPerFrame();

    // The diagram keeps the width of this frame length for the panel's lifetime.
    diagram = new TimingDiagram (configuration);
    diagram->setSize (TimingDiagramGeometry::getDiagramWidth (frame), TimingDiagramGeometry::diagramHeight);
    // The viewport takes ownership of the diagram and deletes it.
    viewport.setViewedComponent (diagram, true);
    addAndMakeVisible (viewport);

    // A box whose setting the module did not report chooses nothing and shows dashes.
    for (auto* box : { &clockBox, &frameBox, &wordBox, &outputShiftBox, &inputShiftBox })
        box->setTextWhenNothingSelected (MaybeUnknownToggle::unknownText);

    clockBox.addItem ("Clock source", clockSourceId);
    clockBox.addItem ("Clock sink", clockSinkId);
    // Not bound to a Value like the other boxes, so this handler writes the property and marks the
    // session changed itself.
    clockBox.onChange = [this] {
        // Id 0 means nothing is chosen, which the box shows while the module's values are unknown;
        // it must not be written back as "source".
        if (clockBox.getSelectedId() == 0)
            return;
        controlTree.setProperty (Identifiers::get().CLOCK_SINK, clockBox.getSelectedId() == clockSinkId, nullptr);
        configuration->changedByUser();
    };
    addAndMakeVisible (clockBox);

    // Item ids are the frame lengths, so the selected id is the BitsPerFrame value.
    for (int bits : { 64, 128, 256 })
        frameBox.addItem (juce::String (bits) + " bits/frame", bits);
    frameBox.getSelectedIdAsValue().referTo (controlValue (ids.BitsPerFrame));
    addAndMakeVisible (frameBox);

    // Fills and selects the word box before its handler exists.
    refreshWordLengthChoices();
    wordBox.onChange = [this] {
        // Id 0, shown for an unknown or item-less value, is never written.
        if (const int id = wordBox.getSelectedId(); id != 0)
        {
            controlTree.setProperty (Identifiers::get().BitsPerWord, id, nullptr);
            configuration->changedByUser();
        }
    };
    addAndMakeVisible (wordBox);

    invertSclkToggle.getToggleStateValue().referTo (controlValue (ids.SCLK_POL));
    addAndMakeVisible (invertSclkToggle);
    advanceOutputToggle.getToggleStateValue().referTo (controlValue (ids.OutputShiftEnabled));
    addAndMakeVisible (advanceOutputToggle);
    addShiftItems (outputShiftBox);
    outputShiftBox.getSelectedIdAsValue().referTo (controlValue (ids.OutputShiftBits));
    addAndMakeVisible (outputShiftBox);
    delayInputToggle.getToggleStateValue().referTo (controlValue (ids.InputShiftEnabled));
    addAndMakeVisible (delayInputToggle);
    addShiftItems (inputShiftBox);
    inputShiftBox.getSelectedIdAsValue().referTo (controlValue (ids.InputShiftBits));
    addAndMakeVisible (inputShiftBox);
    delayFsyncToggle.getToggleStateValue().referTo (controlValue (ids.OutputPhaseDelay));
    addAndMakeVisible (delayFsyncToggle);
    delayFsyncAndInputToggle.getToggleStateValue().referTo (controlValue (ids.InputPhaseDelay));
    addAndMakeVisible (delayFsyncAndInputToggle);

    for (auto* label : { &fsyncPositionLabel, &fsyncWidthLabel })
    {
        label->setJustificationType (juce::Justification::centredRight);
        addAndMakeVisible (label);
    }
    // The range is set before the value is attached, so the slider clamps the stored value to 0 to
    // frame-1 from the start.
    fsyncPositionSlider.setRange (0, positionMaximum (frame), 1);
    fsyncPositionSlider.getValueObject().referTo (
        WholeNumberValueSource::wrap (gated (fsyncTree.getPropertyAsValue (ids.POSITION, nullptr, true))));
    addAndMakeVisible (fsyncPositionSlider);
    // Width runs from 1 to half the frame; unlike the position range, it is updated when the frame
    // length changes.
    fsyncWidthSlider.setRange (1, widthMaximum (frame), 1);
    fsyncWidthSlider.getValueObject().referTo (
        WholeNumberValueSource::wrap (gated (fsyncTree.getPropertyAsValue (ids.WIDTH, nullptr, true))));
    addAndMakeVisible (fsyncWidthSlider);

    // The command id is offset by the slot, so each slot's panel triggers the update of its own
    // module; without a controller the button triggers no command.
    if (controller != nullptr)
        updateButton.setCommandToTrigger (&controller->getCommander().getCommandManager(),
                                          Commander::updateModuleSettings + configuration->getSlot(), true);
    addAndMakeVisible (updateButton);

    statusLabel.setColour (juce::Label::outlineColourId, statusOutlineColour);
    statusLabel.setColour (juce::Label::backgroundColourId, statusBackgroundColour);
    statusLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (statusLabel);

    // Without a controller the "Clock" section is added with no rows.
    juce::Array<juce::PropertyComponent*> clockRows;
    if (controller != nullptr)
        createClockProperties (*controller, clockRows);
    propertyPanel.addSection ("Clock", clockRows);
    // The choice values map "1.8 V" to false and "3.3 V" to true in LogicLevelToggle; the blank
    // name leaves the row without a label.
    logicLevelRow = new juce::ChoicePropertyComponent (controlValue (ids.LogicLevelToggle), " ", { "1.8 V", "3.3 V" },
                                                       { false, true });
    propertyPanel.addSection ("Logic level", { logicLevelRow });
    // A level the module did not report shows dashes, as the other boxes do.
    for (auto* child : logicLevelRow->getChildren())
        if (auto* box = dynamic_cast<juce::ComboBox*> (child))
            box->setTextWhenNothingSelected (MaybeUnknownToggle::unknownText);
    // Applied after both sections are added, so every row of the panel is reached.
    KeyboardAccess::letTabReachRows (propertyPanel);
    addAndMakeVisible (propertyPanel);

    // The module's column from the top, then the column right of it, then the diagram below both.
    KeyboardAccess::setTabOrder ({ &clockBox, &frameBox, &wordBox, &invertSclkToggle, &advanceOutputToggle, &delayInputToggle,
                                   &outputShiftBox, &inputShiftBox, &delayFsyncToggle, &delayFsyncAndInputToggle,
                                   &fsyncPositionSlider, &fsyncWidthSlider, &updateButton, &propertyPanel, &viewport });

    // Selects the clock box and sets the pair visibility from the tree before any listener is
    // attached.
    clockModeChanged (controlTree);

    // Tree changes are heard first; the direct call then sets status, editability and the pulse
    // before configuration events arrive. controlsEditable is still empty, so this first
    // updateEditability always runs in full.
    tree.addListener (this);
    moduleRegistersChanged (configuration.get());
    configuration->addListener (this);
}

TDMComponent::~TDMComponent()
{
    // Listeners come off in the reverse order of registration, before the members they touch are
    // destroyed.
    configuration->removeListener (this);
    tree.removeListener (this);
}

// Each call adds another gate to gates, so every bound control is reached by updateEditability.
juce::Value TDMComponent::controlValue (const juce::Identifier& property)
{
    // Synchronous, so the controls show a tree change before the panel's own reaction to it.
    return gated (controlTree.getPropertyAsValue (property, nullptr, true));
}

// The gate starts known or unknown from the configuration's current state. Its callback holds its
// own reference to the configuration.
juce::Value TDMComponent::gated (const juce::Value& underlying)
{
    // An edit of the user's marks the session changed.
    GatedValueSource::Ptr gate (new GatedValueSource (underlying, configuration->holdsModuleValues(),
                                                      [c = configuration] { c->changedByUser(); }));
    // Kept so updateEditability can switch every gate between known and unknown.
    gates.add (gate);
    return juce::Value (gate.get());
}

//==============================================================================
void TDMComponent::valueTreePropertyChanged (juce::ValueTree& changedTree, const juce::Identifier& property)
{
    const auto& ids = Identifiers::get();
    // Any of these three changes which pair of controls shows or which shift box is enabled.
    if (property == ids.CLOCK_SINK || property == ids.OutputShiftEnabled || property == ids.InputShiftEnabled)
        clockModeChanged (changedTree);

    if (property == ids.BitsPerFrame)
    {
        // The position slider keeps the range it was built with.
        updateFsyncWidthRange();
        refreshWordLengthChoices();
        // Set without notification so the box only shows the new length and no onChange writes
        // back into the tree.
        frameBox.setSelectedId ((int) changedTree[ids.BitsPerFrame], juce::dontSendNotification);
    }

    if (property == ids.BitsPerWord)
        refreshWordLengthChoices();

    // Only register properties can make the tree differ from what was last read, so only they
    // restart or stop the pulse.
    if (changedTree.hasType (ids.ControlRegister) || changedTree.hasType (ids.FsyncFormatRegister))
        updateUpdateButton();

    // Runs on every change, but returns early unless the known state has flipped.
    updateEditability();
    // The diagram draws from the configuration, so any property may change it.
    viewport.repaint();
}

void TDMComponent::clockModeChanged (const juce::ValueTree& changedTree)
{
    // Reads the changed subtree, which for these three properties is the control register's.
    const bool sink = changedTree[Identifiers::get().CLOCK_SINK];
    const bool known = configuration->holdsModuleValues();
    // Unknown selects id 0 so dashes show; known chooses the sink or source item, e.g. CLOCK_SINK
    // true gives 101.
    clockBox.setSelectedId (! known ? 0 : sink ? clockSinkId
                                               : clockSourceId,
                            juce::dontSendNotification);
    updateControlVisibility();
}

void TDMComponent::updateControlVisibility()
{
    const auto& ids = Identifiers::get();
    // Reads controlTree itself, so it gives the same answer whichever subtree triggered the call.
    const bool sink = controlTree[ids.CLOCK_SINK];

    // The pairs share their places: one of each pair shows.
    advanceOutputToggle.setVisible (sink);
    outputShiftBox.setVisible (sink);
    delayFsyncAndInputToggle.setVisible (sink);
    delayInputToggle.setVisible (! sink);
    inputShiftBox.setVisible (! sink);
    delayFsyncToggle.setVisible (! sink);

    const bool editable = configuration->holdsModuleValues();
    // A shift box can only be edited while its enabling toggle is on and the values are known.
    outputShiftBox.setEnabled (editable && (bool) controlTree[ids.OutputShiftEnabled]);
    inputShiftBox.setEnabled (editable && (bool) controlTree[ids.InputShiftEnabled]);
}

void TDMComponent::refreshWordLengthChoices()
{
    const auto& ids = Identifiers::get();
    wordBox.clear (juce::dontSendNotification);
    // The 24-bit word exists only with the 256-bit frame, so a 64- or 128-bit frame offers 32
    // alone.
    if (configuration->getBitsPerFrame() == 256)
        wordBox.addItem ("24 bits/word", 24);
    wordBox.addItem ("32 bits/word", 32);

    // A stored value without an item (24 with a shorter frame) leaves the box without a choice.
    const int word = controlTree[ids.BitsPerWord];
    // Id 0 while unknown shows dashes, matching the gated controls.
    wordBox.setSelectedId (configuration->holdsModuleValues() ? word : 0, juce::dontSendNotification);
    // Delay input is disabled both while unknown and with 24-bit words.
    delayInputToggle.setEnabled (configuration->holdsModuleValues() && word != 24);
}

void TDMComponent::updateFsyncWidthRange()
{
    // A stored width above the new maximum is clamped by the slider, e.g. 100 bits becomes 32 when
    // the frame drops to 64.
    fsyncWidthSlider.setRange (1, widthMaximum (configuration->getBitsPerFrame()), 1);
    fsyncWidthSlider.repaint();
}

void TDMComponent::updateUpdateButton()
{
    // Both registers must match what was last read for the pulse to stop; either one differing
    // starts it.
    if (configuration->getLastControlRegister() == configuration->getControlRegisterValue()
        && configuration->getLastFsyncFormatRegister() == configuration->getFsyncFormatRegisterValue())
        updateButton.stopPulsing();
    else
        updateButton.startPulsing();
}

// Register values change what the Update button compares against, so the pulse is re-evaluated
// here too.
void TDMComponent::moduleRegistersChanged (ModuleSessionConfiguration*)
{
    updateStatusText();
    updateEditability();
    updateUpdateButton();
}

// A tree state change leaves the registers alone, so the button is not touched.
void TDMComponent::moduleTreeStateChanged (ModuleSessionConfiguration*)
{
    updateStatusText();
    updateEditability();
}

void TDMComponent::updateStatusText()
{
    // A module that never got ready, or has no firmware, has not loaded its image; one that
    // answered with a failure could not be read, or did not take a stored tree.
    // A read on its way says so: the firmware the module runs is not known until it ends.
    const int version = configuration->getFirmwareVersion();
    // A read counts only while the tree does not hold the module's values yet.
    const bool reading = configuration->isReadingTree() && ! configuration->holdsModuleValues();
    // The first true condition wins, so "not loaded" beats an unread tree, which beats a read in
    // progress. A known version is shown in hex, e.g. 18 as "QEL-T firmware 12".
    const auto text = configuration->isModuleNotLoaded()         ? juce::String ("QEL-T module not loaded")
                      : configuration->wasStoredTreeNotApplied() ? juce::String ("Session settings not applied")
                      : configuration->hasUnreadTree()           ? juce::String ("QEL-T module could not be read")
                      : reading                                  ? juce::String ("QEL-T module being read")
                      : ! configuration->hasFirmwareVersion()    ? juce::String ("QEL-T module not read")
                      : version == TDMRegisters::noFirmware      ? juce::String ("QEL-T module not loaded")
                                                                 : "QEL-T firmware " + juce::String::toHexString (version);
    statusLabel.setText (text, juce::dontSendNotification);

    // The reason, at the top of the page: the status line sits below the diagram.
    const auto module = QELModule::describeInSlot ("QEL-T", configuration->getSlot());
    const auto failure = configuration->getTreeReadFailure();
    // A read tree clears the notice; otherwise the most specific reason is chosen, no firmware
    // first.
    if (! configuration->hasUnreadTree())
        unreadNotice.setText ({});
    else if (configuration->hasNoFirmware())
        unreadNotice.setText ("The " + module + " has no firmware: it needs a firmware update");
    else if (configuration->wasStoredTreeNotApplied())
        unreadNotice.setText ("The session's settings were not applied to the " + module + " (" + failure + ")");
    else
        unreadNotice.setText (configuration->describeReadFailure ("QEL-T", failure));
}

void TDMComponent::updateEditability()
{
    const bool editable = configuration->holdsModuleValues();
    // Only a flip of the known state does the work below; an empty controlsEditable never equals,
    // so the first call always runs.
    if (editable == controlsEditable)
        return;
    controlsEditable = editable;

    // The controls show the tree only while it holds the module's settings.
    for (auto& gate : gates)
        gate->setKnown (editable);
    for (auto* toggle : { &invertSclkToggle, &advanceOutputToggle, &delayInputToggle, &delayFsyncToggle, &delayFsyncAndInputToggle })
        toggle->setUnknown (! editable);
    for (auto* slider : std::initializer_list<MaybeUnknownSlider*> { &fsyncPositionSlider, &fsyncWidthSlider })
        slider->setUnknown (! editable);
    // Hiding the viewport also stops paint from drawing the row names, hence the repaint.
    viewport.setVisible (editable);
    // Reselects the clock box, which shows id 0 while unknown.
    clockModeChanged (controlTree);
    repaint();

    // The shift boxes and delay input are left out here because they have extra conditions; the
    // two calls below set them afterwards and must stay after this loop.
    for (auto* control : std::initializer_list<juce::Component*> { &clockBox, &frameBox, &wordBox, &invertSclkToggle,
                                                                   &advanceOutputToggle, &delayFsyncToggle,
                                                                   &delayFsyncAndInputToggle, &fsyncPositionSlider,
                                                                   &fsyncWidthSlider, logicLevelRow })
        if (control != nullptr)
            control->setEnabled (editable);

    updateControlVisibility();
    refreshWordLengthChoices();
}

//==============================================================================
void TDMComponent::enablementChanged()
{
    // Dims the whole tab to half opacity while it is disabled.
    setAlpha (isEnabled() ? 1.0f : 0.5f);
}

void TDMComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
    // While values are unknown the diagram is hidden, and its row names are not drawn.
    if (! viewport.isVisible())
        return;
    const auto& ids = Identifiers::get();
    g.setColour (Skin::getInstance().getColour (ids.TDM, ids.LabelTextColor));
    // Names line up with the diagram rows: with four names they sit at y, y+40, y+80 and y+120
    // from the first row's top.
    int y = viewport.getY() + (int) TimingDiagramGeometry::firstRowTop;
    for (const auto& name : rowNames)
    {
        g.drawText (name, rowNameX, y, rowNameSize, rowNameSize, juce::Justification::centredRight, false);
        y += rowNameSize;
    }
}

namespace
{
// Centres a 250 px column at a third of the width: w = 1000 gives 330 - 125 = 205.
int controlColumnX (int w) { return juce::roundToInt (w * 0.33) - controlWidth / 2; }
int updateButtonX (int w) { return juce::roundToInt (w * 0.69); }
// At w = 700 the panel starts at 440 and ends at 690, inside the width.
int propertyPanelX (int w) { return juce::roundToInt (w * 0.629); }
// Centres the 250 px status label: w = 1000 gives 375.
int statusLabelX (int w) { return juce::roundToInt (w * 0.5) - controlWidth / 2; }
constexpr int firstLabelRowY = 209, secondLabelRowY = 234;
constexpr int diagramRows = 4; // SCLK, FSYNC, OUT, IN
// One row more than the diagram rows plus the scroll bar, e.g. thickness 8 gives 5 * 40 + 8 = 208.
int diagramViewportHeight (int scrollBarThickness) { return (diagramRows + 1) * rowNameSize + scrollBarThickness; }
} // namespace

juce::Point<int> TDMComponent::getMinimumSize (int labelTextWidth, int scrollBarThickness)
{
    // The labels end at the control column, so its x must cover the label text; the button and
    // panel must end inside the width, and the status label must not start left of 0.
    const auto fits = [labelTextWidth] (int w) {
        return controlColumnX (w) >= labelTextWidth && updateButtonX (w) + updateButtonWidth <= w
               && propertyPanelX (w) + controlWidth <= w && statusLabelX (w) >= 0;
    };
    // Searches upward from one control's width and returns the first width where every condition
    // holds.
    int width = controlWidth;
    while (! fits (width))
        ++width;

    // Follows resized: the viewport's top is the second label row's bottom plus the gap. The
    // minimum height uses only the smaller status gap, e.g. thickness 8 gives 504, then 504 + 4 +
    // 22 + 4 = 534.
    const int viewportBottom = secondLabelRowY + controlHeight + viewportGap + diagramViewportHeight (scrollBarThickness);
    return { width, viewportBottom + minimumStatusGap + controlHeight + statusMargin };
}

juce::Point<int> TDMComponent::getMinimumSize() const
{
    int labelTextWidth = 0;
    for (const auto* label : { &fsyncPositionLabel, &fsyncWidthLabel })
        labelTextWidth = juce::jmax (labelTextWidth, label->getBorderSize().getLeftAndRight()
                                                         + juce::roundToInt (std::ceil (label->getFont().getStringWidthFloat (label->getText()))));
    return getMinimumSize (labelTextWidth, viewport.getScrollBarThickness());
}

void TDMComponent::resized()
{
    const int w = getWidth();
    const int x0 = controlColumnX (w);
    // Every control gets the same height; the width defaults to one column.
    const auto place = [] (juce::Component& c, int x, int y, int width = controlWidth) {
        c.setBounds (x, y, width, controlHeight);
    };

    place (clockBox, x0, 20);
    place (frameBox, x0, 45);
    place (wordBox, x0, 70);
    place (invertSclkToggle, x0, 95);
    // Each pair of a sink and a source control shares one place; updateControlVisibility shows
    // only one of them.
    place (advanceOutputToggle, x0, 126);
    place (delayInputToggle, x0, 126);
    place (outputShiftBox, x0, 151);
    place (inputShiftBox, x0, 151);
    place (delayFsyncToggle, x0, 176);
    place (delayFsyncAndInputToggle, x0, 176);
    // The labels take a full column left of the sliders and are right-justified, so their text
    // ends at the slider.
    place (fsyncPositionLabel, x0 - controlWidth, firstLabelRowY);
    place (fsyncPositionSlider, x0, firstLabelRowY);
    place (fsyncWidthLabel, x0 - controlWidth, secondLabelRowY);
    place (fsyncWidthSlider, x0, secondLabelRowY);
    place (updateButton, updateButtonX (w), 44, updateButtonWidth);
    propertyPanel.setBounds (propertyPanelX (w), 140, controlWidth, propertyPanelHeight);

    // The top is 234 + 22 + 40 = 296, and the width leaves 20 px past the right edge beyond the 80
    // px indent.
    viewport.setBounds (viewportX, fsyncWidthLabel.getBottom() + viewportGap, w - viewportMargin,
                        diagramViewportHeight (viewport.getScrollBarThickness()));
    // Below the diagram, but kept inside a panel too short for the full gap.
    const int statusY = juce::jmax (viewport.getBottom() + minimumStatusGap,
                                    juce::jmin (viewport.getBottom() + statusGap, getHeight() - controlHeight - statusMargin));
    place (statusLabel, statusLabelX (w), statusY);
}
