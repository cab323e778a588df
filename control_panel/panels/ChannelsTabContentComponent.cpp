/*
 * Builds, lays out and meters the channel strips of the selected unit. build makes one
 * ChannelGroupComponent per module slot and direction from the channel group specs.
 * getRequiredHeight places the groups in one or two columns and sizes their strips. The meter
 * polls read every peak meter of the unit, and on firmware that has them every mean-square meter,
 * then push the levels to the strips by channel number. The worker path keeps a busy flag and the
 * time of the awaited request, which together mark late levels as not current.
 */
#include "ChannelsTabContentComponent.h"

#include "ChannelGroupSpec.h"
#include "FirmwareRevisions.h"
#include "Identifiers.h"
#include "OutputChannelComponent.h"
#include "PollWorker.h"
#include "QELModule.h"
#include "QELXUInterfaces.h"
#include "SettingsStore.h"

ChannelsTabContentComponent::ChannelsTabContentComponent (QELXUInterfaces& d, SettingsStore& s, juce::ValueTree sessionTree)
    : devices (d), settings (s), session (std::move (sessionTree))
{
    // A starting size only; the viewport's resized sets the real one.
    setSize (700, 600);
}

void ChannelsTabContentComponent::build (std::function<void()> layoutChanged)
{
    // Old groups go first, so with no unit selected the content ends up empty.
    outputGroups.clear();
    inputGroups.clear();

    auto unit = devices.getSelected();
    if (unit == nullptr)
        return;

    const auto& ids = Identifiers::get();
    // Mean-square meters are read only from units whose firmware revision reaches
    // meanSquareMeters; every later poll uses this flag.
    meanSquare = unit->getFirmwareRevision() >= FirmwareRevisions::meanSquareMeters;
    const auto& modules = unit->getModules();
    const auto specs = makeChannelGroupSpecs (modules);
    settings.initialiseChannelsTabState();

    // Runs twice, inputs first (1) then outputs (0), and channel numbers restart at zero for each
    // direction.
    for (int input = 1; input >= 0; --input)
    {
        const bool isInput = input == 1;
        auto& groups = isInput ? inputGroups : outputGroups;
        // Counts the channels of the earlier slots in this direction, so a strip's number is its
        // place across the whole unit: slots with 8 and 4 inputs give the second slot's first
        // strip number 8.
        int channelNumber = 0;

        for (int s = 0; s < modules.size(); ++s)
        {
            const auto* module = modules[s];
            const auto& list = isInput ? specs[static_cast<size_t> (s)].second : specs[static_cast<size_t> (s)].first;
            // An empty slot adds no channels, but a module with an empty spec list still adds its
            // count, so later slots keep their numbers.
            const int moduleChannels = module == nullptr ? 0 : (isInput ? module->getNumInputs() : module->getNumOutputs());

            if (! list.empty())
            {
                auto group = std::make_unique<ChannelGroupComponent> (isInput ? settings.getInputGroupState (s)
                                                                              : settings.getOutputGroupState (s));
                group->setName ("SLOT" + juce::String (s + 1) + (isInput ? " IN" : " OUT"));
                group->onExpandedChange = layoutChanged;

                // Runs across every spec of the slot, so the channels of successive specs follow
                // on within the module.
                int index = 0;
                for (const auto& spec : list)
                {
                    for (juce::int64 k = 0; k < spec.channelCount; ++k, ++index)
                    {
                        StripArguments a;
                        a.channel = { s, index, channelNumber + index };
                        a.channelType = isInput ? module->getInputChannelType (index) : module->getOutputChannelType (index);
                        // An invalid session or a missing child gives an invalid tree here.
                        a.channelTree = session.getChildWithName (isInput ? ids.Inputs : ids.Outputs).getChild (a.channel.number);
                        a.settingsEntry = settings.getChannelState (isInput ? ids.Inputs : ids.Outputs,
                                                                    isInput ? ids.Input : ids.Output, a.channel.number);
                        a.fullScale = PhysicalScalar<float> (spec.range->fullScale, spec.range->unit);
                        a.meterMaximum = PhysicalScalar<float> (spec.range->meterMax, spec.range->unit);
                        a.name = isInput ? module->getInputChannelName (index) : module->getOutputChannelName (index);

                        // Inputs use the factory when one was set, otherwise a plain
                        // ChannelComponent; outputs always get an OutputChannelComponent.
                        if (isInput && makeInputStrip)
                            group->addStrip (makeInputStrip (a));
                        else if (isInput)
                            group->addStrip (std::make_unique<ChannelComponent> (a.channel, a.channelType, a.channelTree,
                                                                                 a.settingsEntry, a.fullScale, a.meterMaximum,
                                                                                 a.name));
                        else
                            group->addStrip (std::make_unique<OutputChannelComponent> (a.channel, a.channelType, a.channelTree,
                                                                                       a.settingsEntry, a.fullScale,
                                                                                       a.meterMaximum, a.name));
                    }
                }

                addAndMakeVisible (*group);
                // The OwnedArray takes ownership once the group is a visible child.
                groups.add (group.release());
            }

            channelNumber += moduleChannels;
        }
    }

    // Tab goes down the outputs' column, then down the inputs' (by place alone it would go
    // across, row by row).
    int order = 0;
    for (auto* groups : { &outputGroups, &inputGroups })
        for (auto* group : *groups)
            group->setExplicitFocusOrder (++order);
}

int ChannelsTabContentComponent::getRequiredHeight (int width)
{
    const auto metrics = ChannelsLayout::Metrics::fromSkin();
    // Two columns only from the skin's minSideBySideWidth upward; each column then takes half the
    // width less half the gap and the left margin.
    const bool twoColumns = width >= metrics.minSideBySideWidth;
    const int columnWidth = twoColumns ? width / 2 - metrics.columnGap / 2 - metrics.outerMargins.getLeft()
                                       : width - metrics.outerMargins.getLeftAndRight();
    // Goes through every group's layoutStrips in turn, and its final value is given to every strip
    // below, so all strips share one name width.
    int nameWidth = 0;
    std::vector<int> outputHeights, inputHeights;

    for (auto* g : outputGroups)
        outputHeights.push_back (g->layoutStrips (metrics, columnWidth, nameWidth));
    for (auto* g : inputGroups)
        inputHeights.push_back (g->layoutStrips (metrics, columnWidth, nameWidth));

    const auto layout = ChannelsLayout::layoutContent (metrics, width, outputHeights, inputHeights);

    // Each group takes the rectangle at its own index in the layout's list.
    for (int i = 0; i < outputGroups.size(); ++i)
        outputGroups[i]->setBounds (layout.outputs[static_cast<size_t> (i)]);
    for (int i = 0; i < inputGroups.size(); ++i)
        inputGroups[i]->setBounds (layout.inputs[static_cast<size_t> (i)]);

    // Strips are placed for the group's own width; the right column may be a pixel narrower.
    for (auto* groups : { &outputGroups, &inputGroups })
        for (auto* g : *groups)
        {
            // The name width from this pass is thrown away; the one from the first pass is kept.
            int unused = 0;
            g->layoutStrips (metrics, g->getWidth(), unused);
            for (auto* strip : g->getStrips())
                strip->setNameWidth (nameWidth);
        }

    return layout.requiredHeight;
}

void ChannelsTabContentComponent::resized()
{
    // Lays out for the current width; the height returned is not needed because the viewport sets
    // this component's size.
    getRequiredHeight (getWidth());
}

ChannelsTabContentComponent::MeterReading ChannelsTabContentComponent::readMeters (QELXUInterface& unit, bool meanSquare)
{
    MeterReading reading;
    // ok only when the peak read returns an empty error text and, in mean-square mode, the
    // mean-square read does too; after a failed peak read the second read is not made.
    reading.ok = unit.getPeakMeters (reading.outputPeaks.data(), reading.inputPeaks.data()).isEmpty()
                 && (! meanSquare || unit.getMeanSquareMeters (reading.outputSquares.data(), reading.inputSquares.data()).isEmpty());
    return reading;
}

void ChannelsTabContentComponent::showMeters (const MeterReading& reading)
{
    // A failed read leaves the meters as they were and keeps readingAskedAt, so the overdue test
    // can still fire.
    if (! reading.ok)
        return;

    // A cleared ask time lets the next request start a fresh overdue clock.
    readingAskedAt = 0;
    metersCurrent = true; // each meter is current again with its new levels

    pushMeterLevels (reading.outputPeaks.data(), reading.outputSquares.data(), outputGroups);
    pushMeterLevels (reading.inputPeaks.data(), reading.inputSquares.data(), inputGroups);
}

void ChannelsTabContentComponent::pollMeters()
{
    auto unit = devices.getSelected();
    // Limited devices are never metered.
    if (unit == nullptr || unit->isLimitedDevice())
        return;

    ++numPolls;
    showMeters (readMeters (*unit, meanSquare));
}

void ChannelsTabContentComponent::setMetersCurrent (bool current)
{
    metersCurrent = current;
    for (auto* groups : { &outputGroups, &inputGroups })
        for (auto* group : *groups)
            for (auto* strip : group->getStrips())
                strip->getMeter().setCurrent (current);
}

void ChannelsTabContentComponent::pollMeters (PollWorker& worker)
{
    // A level from long ago is not shown as live.
    if (readingAskedAt != 0 && metersCurrent && juce::Time::getMillisecondCounter() - readingAskedAt > overdueMilliseconds)
        setMetersCurrent (false);

    // Only one read is in flight at a time.
    if (meterPollRunning)
        return;

    auto unit = devices.getSelected();
    if (unit == nullptr || unit->isLimitedDevice())
        return;

    ++numPolls;
    meterPollRunning = true;
    // The time of the first unanswered request is kept; jmax keeps it off 0, which means nothing
    // is awaited.
    if (readingAskedAt == 0)
        readingAskedAt = juce::jmax (1u, juce::Time::getMillisecondCounter());
    const juce::WeakReference<ChannelsTabContentComponent> self (this);
    // The job reads on the worker's thread and returns the function the message thread runs; the
    // weak reference drops the result if this content is gone by then.
    worker.post (unit, [self, unit, mode = meanSquare]() -> std::function<void()> {
        auto reading = std::make_shared<MeterReading> (readMeters (*unit, mode));
        return [self, reading] {
            if (auto* content = self.get())
            {
                // The busy flag clears even for a failed reading, so the next beat asks again.
                content->meterPollRunning = false;
                content->showMeters (*reading);
            }
        };
    });
}

void ChannelsTabContentComponent::pushMeterLevels (const juce::int32* peaks, const juce::int64* meanSquares,
                                                   const juce::OwnedArray<ChannelGroupComponent>& groups)
{
    for (auto* group : groups)
    {
        for (auto* strip : group->getStrips())
        {
            // The strip's channel number indexes the buffers; hidden strips and numbers that
            // MeterMath::isMeterIndex rejects are skipped.
            const int c = strip->getChannel().number;
            if (! strip->isVisible() || ! MeterMath::isMeterIndex (c))
                continue;

            strip->getMeter().setLevels (peaks[c], meanSquares[c], meanSquare);
        }
    }
}
