#pragma once

#include "ChannelComponent.h"

/** The strip of an output channel: name, meter, readout and units box, no controls of its own.
    Message thread only. */
class OutputChannelComponent : public ChannelComponent
{
public:
    using ChannelComponent::ChannelComponent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OutputChannelComponent)
};
