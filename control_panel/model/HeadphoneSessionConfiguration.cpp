#include "HeadphoneSessionConfiguration.h"

#include "Identifiers.h"
#include "PollWorker.h"
#include "SessionHost.h"
#include "SessionStatus.h"

HeadphoneSessionConfiguration::HeadphoneSessionConfiguration (SessionHost& host, int slot, SessionStatus& status)
    : ModuleSessionConfiguration (host, slot, status, createDefaultTree())
{
}

juce::ValueTree HeadphoneSessionConfiguration::createDefaultTree()
{
    const auto& ids = Identifiers::get();
    return juce::ValueTree (ids.HeadphoneModule, { { ids.HeadphoneImpedanceSelect, 0 } });
}

juce::ValueTree HeadphoneSessionConfiguration::getDefaultTree() const
{
    return createDefaultTree();
}

void HeadphoneSessionConfiguration::buildTreeFromHardware (QELXUInterface::Ptr unit, juce::ValueTree& modulesTree,
                                                           bool autoFirmwareUpdate)
{
    ModuleSessionConfiguration::buildTreeFromHardware (unit, modulesTree, autoFirmwareUpdate);

    if (unit != nullptr)
        readPositionAway (unit);
}

void HeadphoneSessionConfiguration::readPositionAway (QELXUInterface::Ptr unit)
{
    // The position stays 0 (not known) until the answer comes; a write of the user's made
    // meanwhile has put what the unit holds into the tree already.
    const auto writesBefore = positionWrites;
    getHost().getPollWorker().post (unit, [self = Ptr (this), unit, writesBefore]() -> std::function<void()> {
        auto* headphone = static_cast<HeadphoneSessionConfiguration*> (self.get());
        int position = 0;
        const auto result = unit->getHeadphoneMonitor (headphone->getSlot(), position);
        return [self, headphone, unit, result, position, writesBefore] {
            if (headphone->isRetired() || headphone->positionWrites != writesBefore)
                return;
            headphone->takePosition (result, position);
            if (result.failed())
            {
                const SessionStatus::About about (headphone->getStatus(), unit->getDeviceInstanceId());
                headphone->getStatus().report (result);
            }
        };
    });
}

void HeadphoneSessionConfiguration::takePosition (const juce::Result& result, int position)
{
    const juce::String line ("Get headphone channel select " + juce::String (getSlot()));
    if (result.failed())
    {
        juce::Logger::writeToLog (line + " error: " + result.getErrorMessage());
        return;
    }

    tree.setProperty (Identifiers::get().HeadphoneImpedanceSelect, position, nullptr);
    juce::Logger::writeToLog (line + " select: " + juce::String (position));
}

juce::Result HeadphoneSessionConfiguration::readPosition (QELXUInterface& unit)
{
    int position = 0;
    const auto result = unit.getHeadphoneMonitor (getSlot(), position);
    takePosition (result, position);
    return result;
}

void HeadphoneSessionConfiguration::readTreeAgain()
{
    if (auto unit = getUnit())
    {
        const auto result = readPosition (*unit);
        treeReadEnded (result.wasOk() ? Answer::values : Answer::failed, result.getErrorMessage());
    }
}

void HeadphoneSessionConfiguration::loadFromTree (const juce::ValueTree& loaded)
{
    const auto& id = Identifiers::get().HeadphoneImpedanceSelect;

    if (loaded.isValid() && loaded.hasProperty (id))
        setHeadphoneImpedanceSelect (juce::jlimit (1, 2, (int) loaded[id]));
}

void HeadphoneSessionConfiguration::setHeadphoneImpedanceSelect (int select)
{
    // A change meant for a unit no longer shown or connected changes nothing: the switch that
    // asked shows again what the tree holds.
    const auto& id = Identifiers::get().HeadphoneImpedanceSelect;
    QELXUInterface::Ptr unit;
    if (findUnitToWrite (unit).isNotEmpty())
    {
        tree.sendPropertyChangeMessage (id);
        return;
    }

    ++positionWrites;
    tree.setProperty (id, select, nullptr);
    if (unit == nullptr)
        return;

    const int position = juce::jlimit (1, 2, select);
    const auto result = unit->setHeadphoneMonitor (getSlot(), position);

    juce::String line ("Set headphone " + juce::String (getSlot()) + " selector: " + juce::String (position));
    if (result.failed())
        line << " error '" << result.getErrorMessage() << "'";

    juce::Logger::writeToLog (line);

    // A position the unit did not take is read back: the switch and a save show what it has.
    if (result.wasOk())
    {
        getStatus().report (juce::String());
        return;
    }

    // A position the unit did not take is read back: the switch and a save show what it has, or
    // that it is not known.
    const auto readBack = readPosition (*unit);
    if (readBack.failed())
        tree.setProperty (Identifiers::get().HeadphoneImpedanceSelect, 0, nullptr);
    getStatus().report (takeReadBack ("QEL-H", result.getErrorMessage(), readBack));
}
