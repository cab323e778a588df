#pragma once

#include "PhysicalUnit.h"

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

class QELModule;

/** The physical scale of one kind of channel: the value of a full-scale sample, where the meter
    scale should end, and the (linear) unit of both. Constant data. */
struct ChannelRange
{
    float fullScale;
    float meterMax;
    PhysicalUnit unit;
};

/** One run of like channels of a module side: how many, and their range. Constant data. */
struct ChannelGroupSpec
{
    juce::int64 channelCount;
    const ChannelRange* range;
};

using ChannelGroupSpecs = std::vector<ChannelGroupSpec>;

/** The output and input specifications of a module type code; the channels of each list are
    taken in order. Callable from any thread. */
std::pair<ChannelGroupSpecs, ChannelGroupSpecs> getChannelGroupSpecs (int moduleTypeCode);

/** Per module object (slot 0 first): the pair (output specifications, input specifications). */
std::vector<std::pair<ChannelGroupSpecs, ChannelGroupSpecs>> makeChannelGroupSpecs (const juce::OwnedArray<QELModule>& modules);

/** The number of channels a list of specifications describes. */
int countChannels (const ChannelGroupSpecs& specs);
