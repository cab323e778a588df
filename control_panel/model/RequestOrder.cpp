/*
 * Decides whether a read's answer still counts, using two counters. One is raised whenever the
 * model changes unit or is retired, the other on each write, and the last write number of each
 * value is kept by key. A stamp copies both counters when a read is asked.
 */
#include "RequestOrder.h"

#include "QELXUInterfaces.h"

void RequestOrder::setUnit (QELXUInterface::Ptr newUnit)
{
    unit = std::move (newUnit);
    unitId = unit != nullptr ? unit->getDeviceInstanceId() : juce::String();
    retired = false;
    // Raising the counter drops every earlier stamp, even when the same unit is set again.
    ++unitNumber;
}

void RequestOrder::retire()
{
    retired = true;
    ++unitNumber;
}

QELXUInterface::Ptr RequestOrder::findUnit (const QELXUInterfaces& interfaces) const
{
    if (retired || unit == nullptr)
        return nullptr;
    return interfaces.getListedUnit (*unit);
}

RequestOrder::Target RequestOrder::findUnitToWrite (const QELXUInterfaces& interfaces) const
{
    if (unit == nullptr)
        return {};

    if (auto listed = findUnit (interfaces))
        return { listed, {} };

    const auto why = retired ? "which is no longer the QEL shown" : "which is no longer connected";
    return { nullptr, "Nothing was written: the change was for " + getUnitName() + ", " + why };
}

void RequestOrder::wrote (const juce::String& value)
{
    lastWriteOf[value] = ++writes;
}

bool RequestOrder::isCurrent (const Stamp& readStamp, const juce::String& value) const
{
    if (readStamp.unitNumber != unitNumber)
        return false;
    const auto last = lastWriteOf.find (value);
    // Example: a read is stamped when writes is 3, then a write of this key records 4; since 4 > 3
    // its value is dropped. A key never written always counts.
    return last == lastWriteOf.end() || last->second <= readStamp.writesBefore;
}

bool RequestOrder::isCurrent (const Stamp& readStamp) const noexcept
{
    return readStamp.unitNumber == unitNumber && writes == readStamp.writesBefore;
}

juce::String RequestOrder::nameOf (const QELXUInterface& namedUnit)
{
    const auto custom = namedUnit.getCustomName();
    if (custom.isNotEmpty())
        return custom;
    // Takes the text after the last backslash of the id as the serial; without a backslash the
    // whole id is used.
    const auto serial = namedUnit.getDeviceInstanceId().fromLastOccurrenceOf ("\\", false, false);
    return "Zelk " + namedUnit.getProductName() + (serial.isNotEmpty() ? " " + serial : juce::String());
}
