/*
 * Implements the module base, which stands for an empty slot, and the factory that turns the
 * unit's reported type byte into two module objects. createModules splits the byte into nibbles,
 * and createModule picks the subclass for each code. Each new module's channel counts then advance
 * the running first input and output for the next slot. The base's virtual answers (no channel
 * kinds, unitless full scales of 1.0, no clock sources, 192000 Hz) are the defaults that
 * subclasses override. Static helpers name slots and actual type codes for messages.
 */
#include "QELModule.h"

#include "QELAModule.h"
#include "QELBTModule.h"
#include "QELCModule.h"
#include "QELHModule.h"
#include "QELLModule.h"
#include "QELMModule.h"
#include "QELSModule.h"
#include "QELTModule.h"

QELModule::QELModule (int slotIndex, juce::uint8 actualType, juce::uint16 interfaceGeneration,
                      int firstInputChannel, int inputCount, int firstOutputChannel, int outputCount)
    : slot (slotIndex),
      actualModuleType (actualType),
      generation (interfaceGeneration),
      firstInput (firstInputChannel),
      numInputs (inputCount),
      firstOutput (firstOutputChannel),
      numOutputs (outputCount)
{
    // A unit has only two slots; getSlotName and createModules both use indexes 0 and 1.
    jassert (slot == 0 || slot == 1);
}

QELModule::~QELModule() = default;

juce::uint8 QELModule::getModuleType() const
{
    return noModuleCode;
}

juce::String QELModule::getName() const
{
    return "No module";
}

ChannelType QELModule::getOutputChannelType (int) const
{
    return noChannel;
}

ChannelType QELModule::getInputChannelType (int) const
{
    return noChannel;
}

juce::String QELModule::getOutputChannelName (int index) const
{
    // Numbered from 1. Subclasses that do not name their channels, such as QEL-C, get "OUT1",
    // "OUT2".
    return "OUT" + juce::String (index + 1);
}

juce::String QELModule::getInputChannelName (int index) const
{
    return "IN" + juce::String (index + 1);
}

PhysicalScalar<double> QELModule::getOutputFullScale() const
{
    // Unitless linear 1.0, so the shown value equals the stored value.
    return PhysicalScalar<double> (1.0, PhysicalUnit::none);
}

PhysicalScalar<double> QELModule::getInputFullScale() const
{
    return PhysicalScalar<double> (1.0, PhysicalUnit::none);
}

bool QELModule::hasExtendedControls() const
{
    return false;
}

juce::Array<ClockSource> QELModule::getClockSources() const
{
    return {};
}

int QELModule::getMaximumSampleRate() const
{
    return 192000;
}

std::unique_ptr<QELModule> QELModule::createModule (int slot, int reportedType, juce::uint8 actualType,
                                                    juce::uint16 generation, int firstInput, int firstOutput)
{
    // The reported code alone picks the class; the actual type is only stored.
    switch (reportedType)
    {
        case qelAModuleCode: return std::make_unique<QELAModule> (slot, actualType, generation, firstInput, firstOutput);
        case qelSModuleCode: return std::make_unique<QELSModule> (slot, actualType, generation, firstInput, firstOutput);
        case qelMModuleCode: return std::make_unique<QELMModule> (slot, actualType, generation, firstInput, firstOutput);
        case qelLModuleCode: return std::make_unique<QELLModule> (slot, actualType, generation, firstInput, firstOutput);
        // All three QEL-T versions share one class, which receives the reported code to tell them
        // apart.
        case qelTv1ModuleCode:
        case qelTv2ModuleCode:
        case qelTv3ModuleCode: return std::make_unique<QELTModule> (slot, actualType, generation, firstInput, firstOutput,
                                                                    static_cast<juce::uint8> (reportedType));
        case qelCModuleCode: return std::make_unique<QELCModule> (slot, actualType, generation, firstInput, firstOutput);
        case qelHModuleCode: return std::make_unique<QELHModule> (slot, actualType, generation, firstInput, firstOutput);
        case qelBModuleCode: return std::make_unique<QELBTModule> (slot, actualType, generation, firstInput, firstOutput);
        // Any code without a case here, 0 included, becomes an empty slot. It has no channels and
        // actual type 0 whatever was passed, so it does not advance the next slot's numbering.
        default: return std::make_unique<QELModule> (slot, juce::uint8 (noModuleCode), generation, firstInput, 0, firstOutput, 0);
    }
}

juce::OwnedArray<QELModule> QELModule::createModules (juce::uint8 reportedTypeByte,
                                                      const juce::Array<int>& actualTypes,
                                                      juce::uint16 generation)
{
    juce::OwnedArray<QELModule> modules;
    int firstInput = 0, firstOutput = 0;

    for (int slot = 0; slot < 2; ++slot)
    {
        // For byte 0x91, slot 0 gets code 1 (QEL-A) and slot 1 gets code 9 (QEL-H).
        const int reportedType = (reportedTypeByte >> (4 * slot)) & 0x0F;
        // JUCE's Array indexing returns 0 past the end, so a one-entry list gives slot 1 actual
        // type 0.
        const int actualType = actualTypes.isEmpty() ? reportedType : actualTypes[slot];

        auto* module = modules.add (createModule (slot, reportedType, static_cast<juce::uint8> (actualType),
                                                  generation, firstInput, firstOutput));
        // These sums are the next slot's first channel numbers: after a QEL-A in slot 0, slot 1
        // starts at input 4 and output 2.
        firstInput += module->getNumInputs();
        firstOutput += module->getNumOutputs();
    }

    return modules;
}

juce::OwnedArray<QELModule> QELModule::createModules (juce::uint8 reportedTypeByte,
                                                      const juce::Array<juce::uint8>& actualTypes,
                                                      juce::uint16 generation)
{
    juce::Array<int> types;

    // Widens each byte so both overloads share one implementation, including its empty-list
    // fallback.
    for (auto type : actualTypes)
        types.add (type);

    return createModules (reportedTypeByte, types, generation);
}

juce::String QELModule::getSlotName (int slot)
{
    static const juce::StringArray names { "Center slot", "Outer slot" };
    // StringArray indexing returns an empty string for any slot other than 0 or 1.
    return names[slot];
}

juce::String QELModule::describeInSlot (const juce::String& kindName, int slot)
{
    return kindName + " module in the " + getSlotName (slot);
}

juce::String QELModule::getActualModuleTypeName (int actualModuleType)
{
    static const char* const names[] = {
        "No module", "QEL-Av2 module", "QEL-S module", "QEL-M module", "QEL-L module",
        "QEL-T module", "QEL-Tv2 module", "QEL-C module", "QEL-Av3 module", "QEL-H module",
        "QEL-B module", "QEL-Tv3 module", "QEL-Sv2 module", "QEL-Lv2 module"
    };

    // Keeps the table in step with the enum, so a new code without a name fails to compile.
    static_assert (juce::numElementsInArray (names) == numModuleTypeCodes, "one name per actual type code");

    // Guards the raw table: for example, 14 or -1 gives an empty string.
    if (actualModuleType < 0 || actualModuleType >= (int) juce::numElementsInArray (names))
        return {};

    return names[actualModuleType];
}
