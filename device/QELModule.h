#pragma once

#include "ModuleTypes.h"
#include "PhysicalUnit.h"

#include <juce_core/juce_core.h>

#include <memory>

// The module in one slot of a unit: its kind, slot, channels with their names, kinds and full scales, and its
// clock sources; this base stands for an empty slot and every code without a class of its own. Owned by the unit
// object and immutable after creation, so any thread may read it. Unit-wide queries are in ModuleLayout.
class QELModule
{
public:
    QELModule (int slot, juce::uint8 actualModuleType, juce::uint16 generation,
               int firstInput, int numInputs, int firstOutput, int numOutputs);
    virtual ~QELModule();

    // The reported 4-bit type code: 0 for an empty slot.
    virtual juce::uint8 getModuleType() const;
    // The kind's name, e.g. "QEL-A"; "No module" for an empty slot.
    virtual juce::String getName() const;
    virtual ChannelType getOutputChannelType (int index) const;
    virtual ChannelType getInputChannelType (int index) const;
    // The name of a channel by its index inside the module, e.g. "MIC1".
    virtual juce::String getOutputChannelName (int index) const;
    virtual juce::String getInputChannelName (int index) const;
    // Full-scale peak amplitudes of the channels.
    virtual PhysicalScalar<double> getOutputFullScale() const;
    virtual PhysicalScalar<double> getInputFullScale() const;
    virtual bool hasExtendedControls() const;
    // The clock sources that this module adds to the unit's list.
    virtual juce::Array<ClockSource> getClockSources() const;
    // Highest sample rate in Hz.
    virtual int getMaximumSampleRate() const;

    int getSlot() const noexcept { return slot; }
    // The module's exact version code (see getActualModuleTypeName).
    juce::uint8 getActualModuleType() const noexcept { return actualModuleType; }
    // The interface's generation (revision AND 0xF000, or 0 below 0x3000) at creation.
    juce::uint16 getInterfaceGeneration() const noexcept { return generation; }
    int getFirstInput() const noexcept { return firstInput; }
    int getNumInputs() const noexcept { return numInputs; }
    int getFirstOutput() const noexcept { return firstOutput; }
    int getNumOutputs() const noexcept { return numOutputs; }

    // Builds the two module objects, slot 0 from the low nibble of the reported type byte and
    // slot 1 from the high nibble, with consecutive channel numbers. The actual types are the
    // list's entries per slot (0 past its end), or the reported codes when the list is empty
    // (a failed read); an empty slot always gets actual type 0.
    static juce::OwnedArray<QELModule> createModules (juce::uint8 reportedTypeByte,
                                                      const juce::Array<int>& actualTypes,
                                                      juce::uint16 generation);
    static juce::OwnedArray<QELModule> createModules (juce::uint8 reportedTypeByte,
                                                      const juce::Array<juce::uint8>& actualTypes,
                                                      juce::uint16 generation);

    // The slot's name on screen: "Center slot" for slot 0, "Outer slot" for slot 1; empty for
    // any other number.
    static juce::String getSlotName (int slot);

    // How messages name a module by its kind and slot, with the slot's name as on screen:
    // "QEL-C module in the Outer slot".
    static juce::String describeInSlot (const juce::String& kindName, int slot);

    // The object of the class that a reported type code selects.
    static std::unique_ptr<QELModule> createModule (int slot, int reportedType, juce::uint8 actualModuleType,
                                                    juce::uint16 generation, int firstInput, int firstOutput);

    // "No module", "QEL-Av2 module" ... "QEL-Lv2 module" for the actual type codes 0 to 13;
    // empty for any other code.
    static juce::String getActualModuleTypeName (int actualModuleType);

private:
    const int slot;
    const juce::uint8 actualModuleType;
    const juce::uint16 generation;
    const int firstInput;
    const int numInputs;
    const int firstOutput;
    const int numOutputs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QELModule)
};
