#pragma once

#include "QELXUInterface.h"

#include <juce_core/juce_core.h>

#include <map>

class QELXUInterfaces;

/** Where a model's requests go and which of its reads still count. The model (the session, a
    module configuration) is made for one unit: its writes go to that unit, found again in the
    device list by its device instance id, never to "the unit selected now". A read takes a stamp
    when it is asked; when its answer comes, a value that a write of the model changed after the
    asking is dropped, and so is the whole answer once the model is made for another unit or is
    replaced. Message thread only. */
class RequestOrder
{
public:
    /** When a read was asked: the unit the model was for, and the writes made until then. */
    struct Stamp
    {
        juce::uint64 unitNumber = 0;
        juce::uint64 writesBefore = 0;
    };

    /** The model is now made for `unit` (null: for none, its writes change only the model):
        every read asked before is dropped. */
    void setUnit (QELXUInterface::Ptr unit);
    /** The model has been replaced: it writes to no unit, and every read asked before is
        dropped. */
    void retire();
    bool isRetired() const noexcept { return retired; }

    /** The unit object the model was made for; null when none. */
    QELXUInterface::Ptr getUnit() const noexcept { return unit; }
    /** Its device instance id, empty when none. */
    const juce::String& getUnitId() const noexcept { return unitId; }
    /** How notices name it (nameOf, with the custom name last read); empty when none. */
    juce::String getUnitName() const { return unit != nullptr ? nameOf (*unit) : juce::String(); }

    /** The listed object of the model's unit (a rescan lists a unit again as a new object);
        null when it is not listed, when the model was made for none, or once it is replaced. */
    QELXUInterface::Ptr findUnit (const QELXUInterfaces& interfaces) const;

    /** Where a write goes. No unit: nothing is written, and `refusal` says which unit the change
        was for when there was one (the model replaced, or its unit gone); empty for a model made
        for no unit, whose writes change only the model. */
    struct Target
    {
        QELXUInterface::Ptr unit;
        juce::String refusal;
    };
    Target findUnitToWrite (const QELXUInterfaces& interfaces) const;

    Stamp stamp() const noexcept { return { unitNumber, writes }; }
    /** A write of `value` is made now: what a read asked before found for it no longer counts. */
    void wrote (const juce::String& value);
    /** Whether what a read asked under `stamp` found for `value` may be taken: the model is for
        the same unit, and no write of `value` came after the asking. */
    bool isCurrent (const Stamp& readStamp, const juce::String& value) const;
    /** Whether the model is still for the unit it was for when the read was asked. */
    bool isSameUnit (const Stamp& readStamp) const noexcept { return readStamp.unitNumber == unitNumber; }
    /** The same for a read whose answer is taken as a whole: no write at all came since. */
    bool isCurrent (const Stamp& readStamp) const noexcept;

    /** How notices name a unit: its custom name, else its product and serial number
        ("Zelk QEL-AC QEL000011"). */
    static juce::String nameOf (const QELXUInterface& unit);

private:
    QELXUInterface::Ptr unit;
    juce::String unitId;
    bool retired = false;
    juce::uint64 unitNumber = 0; // counts the units the model was made for
    juce::uint64 writes = 0;     // counts the writes, for the order of reads against them
    std::map<juce::String, juce::uint64> lastWriteOf;
};
