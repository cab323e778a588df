/*
 * A channel strip made of a level meter, a numeric readout label that the meter writes into, and
 * an optional units combo box. The constructor picks the unit option: the first one, unless an
 * option's label matches the MeterUnits string stored in the settings entry. unitsChanged writes
 * the chosen label back to that entry and hands the option to the meter. setExpanded switches
 * between a full row (name, readout, units) and a collapsed row where the meter fills the strip.
 * Colours come from the skin in lookAndFeelChanged, and paint uses them.
 */
#include "ChannelComponent.h"

#include "Identifiers.h"
#include "Skin.h"

ChannelComponent::ChannelComponent (Channel ch, int type, juce::ValueTree tree, juce::ValueTree settings,
                                    PhysicalScalar<float> fullScale, PhysicalScalar<float> meterMaximum, juce::String channelName)
    : meter (type, fullScale, meterMaximum, &readout), channel (ch), name (std::move (channelName)), channelType (type),
      channelTree (std::move (tree)), settingsEntry (std::move (settings))
{
    readout.setJustificationType (juce::Justification::centredRight);
    addAndMakeVisible (readout);

    const auto options = getUnitOptions (fullScale);
    const auto stored = settingsEntry[Identifiers::get().MeterUnits].toString();
    // With no options at all, the meter gets a default-constructed option.
    auto current = options.empty() ? MeterUnitOption() : options.front();

    if (options.size() > 1)
    {
        for (const auto& option : options)
        {
            // Entries with an empty label or an ID of 0 are left out of the box, since a combo box
            // item ID of 0 means "nothing selected".
            if (option.label.isNotEmpty() && option.id != 0)
                unitsBox.addItem (option.label, option.id);
            // If no label matches the stored string, the first option stays selected; if several
            // match, the last one wins.
            if (option.label == stored)
                current = option;
        }

        // The box is only built for two or more options, so a channel with a single option shows
        // no units box.
        unitsBox.setSelectedId (current.id, juce::dontSendNotification);
        unitsBox.onChange = [this] { unitsChanged(); };
        // The box uses this strip's own look and feel. The destructor resets it, because
        // unitsLookAndFeel is declared after unitsBox and is destroyed first.
        unitsBox.setLookAndFeel (&unitsLookAndFeel);
        addAndMakeVisible (unitsBox);
    }

    meter.setOption (current);
    addAndMakeVisible (meter);

    channelTree.addListener (this);
}

ChannelComponent::~ChannelComponent()
{
    unitsBox.setLookAndFeel (nullptr);
    channelTree.removeListener (this);
}

void ChannelComponent::unitsChanged()
{
    // The option is found again by the selected ID. An ID that matches no option leaves both the
    // setting and the meter unchanged.
    for (const auto& option : getUnitOptions (meter.getFullScale()))
    {
        if (option.id == unitsBox.getSelectedId())
        {
            // The label, not the ID, is stored, because the constructor matches on the label.
            settingsEntry.setProperty (Identifiers::get().MeterUnits, option.label, nullptr);
            meter.setOption (option);
            break;
        }
    }
}

void ChannelComponent::setExpanded (bool shouldBeExpanded)
{
    expanded = shouldBeExpanded;
    meter.setExpanded (expanded);
    readout.setVisible (expanded);
    // A box with no items, which is the single-option case, stays hidden even when the strip is
    // expanded.
    unitsBox.setVisible (expanded && unitsBox.getNumItems() > 0);
    // resized is called directly because the strip's bounds may not change, so the framework would
    // not call it.
    resized();
    repaint();
}

void ChannelComponent::setNameWidth (int width)
{
    nameWidth = width;
    resized();
}

juce::Identifier ChannelComponent::getLabelColourId (int type)
{
    const auto& ids = Identifiers::get();
    // The tests run in order: 1 and 4 map to digital in; 7, 9, 10 and 13 map to digital out; any
    // other type above 6 (such as 8) maps to analog out; and everything else (such as 0 or 5) maps
    // to analog in.
    if (type == 1 || type == 4)
        return ids.DigitalInLabelColor;
    if (type == 7 || type == 9 || type == 10 || type == 13)
        return ids.DigitalOutLabelColor;
    if (type > 6)
        return ids.AnalogOutLabelColor;
    return ids.AnalogInLabelColor;
}

void ChannelComponent::lookAndFeelChanged()
{
    // The colour is cached here because paint and the readout both use it.
    labelColour = Skin::getInstance().getColour (Identifiers::get().Channel, getLabelColourId (channelType));
    readout.setColour (juce::Label::textColourId, labelColour);
    repaint();
}

void ChannelComponent::paint (juce::Graphics& g)
{
    const auto& ids = Identifiers::get();
    g.fillAll (Skin::getInstance().getColour (ids.Channel, mouseWatcher.isHovering() ? ids.HighlightColor : ids.BackgroundColor));

    if (expanded)
    {
        // The name starts at the skin's LabelX and uses the name width shared across the tab, so
        // the meters line up.
        const int labelX = Skin::getInstance().getChild (ids.Channel)[ids.LabelX];
        g.setColour (labelColour);
        g.setFont (g.getCurrentFont().boldened());
        g.drawText (name, labelX, 0, nameWidth, getHeight(), juce::Justification::centredLeft, true);
    }
}

void ChannelComponent::resized()
{
    if (! expanded)
    {
        // When collapsed, the meter takes the whole strip and the readout is hidden by
        // setExpanded.
        meter.setBounds (getLocalBounds());
        return;
    }

    const auto& ids = Identifiers::get();
    const auto skin = Skin::getInstance().getChild (ids.Channel);
    const int readoutWidth = skin[ids.ReadoutWidth], readoutHeight = skin[ids.ReadoutHeight];
    const int meterHeight = skin[ids.MeterHeight], meterBottom = skin[ids.MeterBottom];
    const int readoutX = getWidth() - readoutWidth - 25;
    // This centres the readout on the meter band. For example, with height 26, meterHeight 10,
    // meterBottom 4 and readoutHeight 16, the meter top is 12 and readoutY is 26 - 3 - 4 - 10 = 9.
    const int readoutY = getHeight() + (meterHeight - readoutHeight) / 2 - meterBottom - meterHeight;

    readout.setBounds (readoutX, readoutY, readoutWidth, readoutHeight);
    // The font height is the skin's scale times the readout height.
    readout.setFont (juce::Font (static_cast<float> (static_cast<double> (skin[ids.ReadoutFontScale]) * readoutHeight)));
    unitsBox.setBounds (readout.getRight(), readoutY, 20, readoutHeight);

    const int meterX = static_cast<int> (skin[ids.MarginRight]) + nameWidth + static_cast<int> (skin[ids.LabelX]);
    // The meter starts after the label offset, name width and margin. It ends 5 px before the
    // readout, and its width is clamped to 0 on narrow strips.
    meter.setBounds (meterX, getHeight() - meterBottom - meterHeight, juce::jmax (0, readoutX - meterX - 5), meterHeight);
}

void ChannelComponent::UnitsComboLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int,
                                                            int, juce::ComboBox& box)
{
    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, static_cast<float> (width), static_cast<float> (height), 3.0f);

    const float w = static_cast<float> (width), h = static_cast<float> (height);
    juce::Path arrow;
    // The button geometry arguments are ignored. The chevron is a V across the box, scaled to 70%
    // about the centre, and dimmed to 0.2 alpha when the box is disabled.
    arrow.startNewSubPath (3.0f, h / 2 - 2.0f);
    arrow.lineTo (w / 2, h / 2 + 3.0f);
    arrow.lineTo (w - 3.0f, h / 2 - 2.0f);
    arrow.applyTransform (juce::AffineTransform::scale (0.7f, 0.7f, w / 2, h / 2));

    g.setColour (box.findColour (juce::ComboBox::arrowColourId).withAlpha (box.isEnabled() ? 0.9f : 0.2f));
    g.strokePath (arrow, juce::PathStrokeType (2.0f));
}
