#pragma once

#include "ModuleSessionConfiguration.h"

/** The settings of a QEL-H module: the headphone monitor position (1 or 2), which is a control
    of the interface module addressed by the slot. Kept in the "HeadphoneModule" subtree, read
    on the poll worker when the session tree is built, written when the user or a session file changes it. Message
    thread only. */
class HeadphoneSessionConfiguration : public ModuleSessionConfiguration
{
public:
    HeadphoneSessionConfiguration (SessionHost& host, int slot, SessionStatus& status);

    /** Stores the position and writes it to the selected unit (limited to 1..2). */
    void setHeadphoneImpedanceSelect (int select);

    void buildTreeFromHardware (QELXUInterface::Ptr unit, juce::ValueTree& modulesTree, bool autoFirmwareUpdate) override;
    void loadFromTree (const juce::ValueTree& tree) override;
    juce::ValueTree getDefaultTree() const override;

    /** Reads the position again after a write that failed and whose read back failed too. */
    void readTreeAgain() override;

    /** "HeadphoneModule" with "HeadphoneImpedanceSelect" 0 (not read yet). */
    static juce::ValueTree createDefaultTree();

private:
    /** Reads the position into the tree and logs it; a failure leaves the tree as it is. */
    juce::Result readPosition (QELXUInterface& unit);
    /** The same on the poll worker; its answer goes into the tree unless the configuration was
        replaced or the position written meanwhile. */
    void readPositionAway (QELXUInterface::Ptr unit);
    /** Logs the read's answer and, when it succeeded, puts the position into the tree. */
    void takePosition (const juce::Result& result, int position);

    int positionWrites = 0;
};
