/*
 * One input channel's row, with extra controls that depend on the channel type. A mic input gets a
 * TEDS viewer button, a gain box (1x, 10x, 100x) and a constant-current toggle. A headphone
 * voltage or current monitor gets the impedance switch. The controls never change themselves:
 * edits are sent to the session through the controller, and valueTreePropertyChanged shows what
 * the channel and module trees then hold. That includes the meter's scale, which follows the gain.
 */
#include "InputChannelComponent.h"

#include "Controller.h"
#include "HeadphoneSessionConfiguration.h"
#include "Identifiers.h"
#include "MaybeUnknownToggle.h"
#include "ModuleTypes.h"
#include "Skin.h"
#include "TEDSComponent.h"

InputChannelComponent::InputChannelComponent (Channel ch, int type, juce::ValueTree tree, juce::ValueTree settings,
                                              PhysicalScalar<float> fullScale, PhysicalScalar<float> meterMaximum,
                                              juce::String channelName, Controller& c)
    : ChannelComponent (ch, type, std::move (tree), std::move (settings), fullScale, meterMaximum, std::move (channelName)),
      controller (c)
{
    const auto& ids = Identifiers::get();
    // The slot's entry under the session's Modules node. moduleIndex is what monitorSwitched
    // passes back to the session to find this module's configuration.
    moduleTree = controller.getSession().getTree().getChildWithName (ids.Modules).getChild (channel.slot);
    moduleIndex = moduleTree.getParent().indexOf (moduleTree);

    if (channelType == micInputChannel)
    {
        tedsButton.onClick = [this] { showTEDSData(); };
        addAndMakeVisible (tedsButton);

        constantCurrentButton.setClickingTogglesState (true);
        constantCurrentButton.onClick = [this] {
            controller.getSession().setConstantCurrent (channel, constantCurrentButton.getToggleState());
        };
        constantCurrentButton.setTooltip ("Enable constant current power");
        addAndMakeVisible (constantCurrentButton);

        // Each item's ID is the gain factor itself, so getSelectedId gives the gain and 0 means
        // nothing is selected.
        for (const int gain : { 1, 10, 100 })
            gainBox.addItem (juce::String (gain) + "x", gain);
        gainBox.setTextWhenNothingSelected (MaybeUnknownToggle::unknownText);
        gainBox.setLookAndFeel (&gainLookAndFeel);
        gainBox.onChange = [this] { gainChosen(); };
        gainBox.setTooltip ("Set input gain");
        addAndMakeVisible (gainBox);
    }
    else if (channelType == hVoltageMonitorChannel || channelType == hCurrentMonitorChannel)
    {
        monitorSwitch.onClick = [this] { monitorSwitched(); };
        addAndMakeVisible (monitorSwitch);
    }

    // The controls start from the session's values.
    for (auto* source : { &channelTree, &moduleTree })
        for (int i = 0; i < source->getNumProperties(); ++i)
            valueTreePropertyChanged (*source, source->getPropertyName (i));

    // The listener is added only after the initial pass above, so that pass alone sets up the
    // controls.
    moduleTree.addListener (this);
}

InputChannelComponent::~InputChannelComponent()
{
    moduleTree.removeListener (this);
    // Clears the box's pointer to gainLookAndFeel before the member it points to is destroyed.
    gainBox.setLookAndFeel (nullptr);
}

bool InputChannelComponent::hasExtraControls() const
{
    // Only the control types added for this channel have this component as parent, so a plain
    // input reports no extra controls.
    return tedsButton.getParentComponent() == this || monitorSwitch.getParentComponent() == this;
}

void InputChannelComponent::setExpanded (bool shouldBeExpanded)
{
    // Controls that were never added stay hidden; the others show only while the row is expanded.
    for (juce::Component* control : { static_cast<juce::Component*> (&tedsButton), static_cast<juce::Component*> (&gainBox),
                                      static_cast<juce::Component*> (&constantCurrentButton),
                                      static_cast<juce::Component*> (&monitorSwitch) })
        if (control->getParentComponent() == this)
            control->setVisible (shouldBeExpanded);

    ChannelComponent::setExpanded (shouldBeExpanded);
}

void InputChannelComponent::gainChosen()
{
    const int gain = gainBox.getSelectedId();
    // ID 0 (nothing selected) sends nothing.
    if (gain <= 0)
        return;

    // The meter follows the session's gain (valueTreePropertyChanged): the unit may refuse this
    // one, and then the gain it holds is read back.
    controller.getSession().setMicGain (channel, gain);
}

void InputChannelComponent::applyGainToMeter (int gain)
{
    meter.setScaleStep (scaleStepForGain (gain));
    meter.setGainCompensation (MeterMath::gainCompensationFor (gain));
}

void InputChannelComponent::monitorSwitched()
{
    auto configuration = controller.getSession().getModuleConfiguration (moduleIndex);
    // If the configuration at this index is not a headphone configuration, the click changes
    // nothing.
    if (auto* headphone = dynamic_cast<HeadphoneSessionConfiguration*> (configuration.get()))
    {
        // On selects position 2, off position 1, the same mapping valueTreePropertyChanged reads
        // back.
        headphone->setHeadphoneImpedanceSelect (monitorSwitch.getToggleState() ? 2 : 1);
        headphone->changedByUser();
    }
}

void InputChannelComponent::valueTreePropertyChanged (juce::ValueTree& changedTree, const juce::Identifier& property)
{
    const auto& ids = Identifiers::get();

    // A setting that the unit did not report (void, or a position of 0) shows as unknown.
    if (property == ids.MicGain)
    {
        // The gain is read from the session's input tree whichever tree reported the change. A
        // void gain reads as 0, which clears the box to the unknown text and leaves the meter on
        // its last scale.
        const int gain = controller.getSession().getInputTree (channel)[ids.MicGain];
        gainBox.setSelectedId (gain, juce::dontSendNotification);
        if (gain > 0)
            applyGainToMeter (gain);
    }
    else if (property == ids.ConstantCurrent)
    {
        // A void value shows the unknown text, and the toggle then reads it as off.
        const auto on = controller.getSession().getInputTree (channel)[ids.ConstantCurrent];
        constantCurrentButton.setButtonText (on.isVoid() ? MaybeUnknownToggle::unknownText : "CCP");
        constantCurrentButton.setToggleState (on, juce::dontSendNotification);
    }
    else if (property == ids.HeadphoneImpedanceSelect)
    {
        // Only 1 and 2 are known positions; void reads as 0 and, like any other number, shows
        // unknown with the toggle off.
        const int position = changedTree[property];
        monitorSwitch.setUnknown (position != 1 && position != 2);
        monitorSwitch.setToggleState (position == 2, juce::dontSendNotification);
    }
}

void InputChannelComponent::showTEDSData()
{
    // Without a selected unit the click does nothing.
    auto unit = controller.getSelectedUnit();
    if (unit == nullptr)
        return;

    juce::MemoryBlock data;
    const auto result = unit->getTEDSData (static_cast<juce::uint8> (channel.number), data);
    if (result.failed())
    {
        // A failed read only reports its error; no viewer is opened.
        controller.getTaskQueue().showMessage (result.getErrorMessage(), 2, nullptr);
        return;
    }

    // The call-out box owns the viewer and deletes both when it is dismissed.
    auto viewer = std::make_unique<TEDSComponent> (data, controller.getSettingsTree());
    viewer->setName (name);
    // Its own size: the default, or wider where its rows need it.
    juce::CallOutBox::launchAsynchronously (std::move (viewer), tedsButton.getScreenBounds(), nullptr);
}

void InputChannelComponent::resized()
{
    // A collapsed row keeps its controls hidden, so they are only positioned while it is expanded.
    if (expanded)
    {
        const auto& ids = Identifiers::get();
        const auto skin = Skin::getInstance().getChild (ids.Channel);
        // The controls start at the skin's right margin plus the name width plus the label offset.
        // They then take 150 px: TEDS 45, gap 5, gain 50, gap 5, CCP 45. For example, from x = 100
        // they end at 250.
        const int x = static_cast<int> (skin[ids.MarginRight]) + nameWidth + static_cast<int> (skin[ids.LabelX]);
        const int y = skin[ids.ControlY], h = skin[ids.ControlHeight];

        tedsButton.setBounds (x, y, 45, h);
        gainBox.setBounds (tedsButton.getRight() + 5, y, 50, h);
        constantCurrentButton.setBounds (gainBox.getRight() + 5, y, 45, h);
        monitorSwitch.setBounds (99, y, 150, h);
    }

    // The base class lays out the rest of the row after these controls.
    ChannelComponent::resized();
}

void InputChannelComponent::GainComboLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int,
                                                                int, int, juce::ComboBox& box)
{
    // Only a rounded background and a 1 px outline are drawn, with no arrow, so the narrow box is
    // left to its text.
    const juce::Rectangle<float> area (0.0f, 0.0f, static_cast<float> (width), static_cast<float> (height));
    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (area, 3.0f);
    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    g.drawRoundedRectangle (area.reduced (0.5f), 3.0f, 1.0f);
}

void InputChannelComponent::GainComboLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The text fills the box inset by 1 px on each side and is centred.
    label.setBounds (1, 1, box.getWidth() - 2, box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
    label.setJustificationType (juce::Justification::centred);
}
