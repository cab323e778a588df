#pragma once

#include <juce_core/juce_core.h>
#include "ZelkQELInterface.h"

/** The interface library ZelkQELInterface.so, loaded at run time by absolute path and
    bound by name (32 functions). One object per run, shared by counted references; the
    last release shuts the library down and unloads it. Main thread only. */
class Library : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Library>;

    static constexpr const char* fileName = "ZelkQELInterface.so";

    Library() = default;
    ~Library() override;

    /** Finds, binds, initialises and checks the library; empty on success, else the
        message to print. A second call on a loaded object returns empty at once. */
    juce::String load();

    /** Same as load(), but with the folders to search given by the caller. */
    juce::String loadFrom (const juce::Array<juce::File>& candidates);

    /** The candidates in search order: beside the executable, then every library of that
        name under the program-files folder, walked in sorted order. Never the working
        directory. */
    static juce::Array<juce::File> findCandidates (const juce::File& executableFolder,
                                                   const juce::File& programFilesFolder);

    /** The folder of the running executable (from /proc/self/exe). */
    static juce::File getExecutableFolder();

    /** The product's program-files folder. */
    static juce::File getProgramFilesFolder();

    /** "a.b.c ..." -> (a << 16) | (b << 8) | c; missing parts count as 0. */
    static int parseVersion (const juce::String& text);

    QEL_initialize_t QEL_initialize = nullptr;
    QEL_shutdown_t QEL_shutdown = nullptr;
    QEL_getLibraryVersion_t QEL_getLibraryVersion = nullptr;
    QEL_isQELConnected_t QEL_isQELConnected = nullptr;
    QEL_getNumInputChannels_t QEL_getNumInputChannels = nullptr;
    QEL_getNumOutputChannels_t QEL_getNumOutputChannels = nullptr;
    QEL_hasComboModule_t QEL_hasComboModule = nullptr;
    QEL_hasBluetoothModule_t QEL_hasBluetoothModule = nullptr;
    QEL_hasTModule_t QEL_hasTModule = nullptr;
    QEL_getModuleType_t QEL_getModuleType = nullptr;
    QEL_getErrorString_t QEL_getErrorString = nullptr;
    QEL_hasInputGainControl_t QEL_hasInputGainControl = nullptr;
    QEL_getInputGain_t QEL_getInputGain = nullptr;
    QEL_setInputGain_t QEL_setInputGain = nullptr;
    QEL_hasConstantCurrentControl_t QEL_hasConstantCurrentControl = nullptr;
    QEL_getConstantCurrentState_t QEL_getConstantCurrentState = nullptr;
    QEL_setConstantCurrentState_t QEL_setConstantCurrentState = nullptr;
    QEL_hasTEDS_t QEL_hasTEDS = nullptr;
    QEL_getTEDSProperties_t QEL_getTEDSProperties = nullptr;
    QEL_hasOutputGainControl_t QEL_hasOutputGainControl = nullptr;
    QEL_getOutputGain_t QEL_getOutputGain = nullptr;
    QEL_setOutputGain_t QEL_setOutputGain = nullptr;
    QEL_getASIOPreferredBufferSize_t QEL_getASIOPreferredBufferSize = nullptr;
    QEL_setASIOPreferredBufferSize_t QEL_setASIOPreferredBufferSize = nullptr;
    QEL_getSampleRate_t QEL_getSampleRate = nullptr;
    QEL_setSampleRate_t QEL_setSampleRate = nullptr;
    QEL_getModuleIntParameter_t QEL_getModuleIntParameter = nullptr;
    QEL_setModuleIntParameter_t QEL_setModuleIntParameter = nullptr;
    QEL_getModuleDoubleParameter_t QEL_getModuleDoubleParameter = nullptr;
    QEL_setModuleDoubleParameter_t QEL_setModuleDoubleParameter = nullptr;
    QEL_getDeviceIntParameter_t QEL_getDeviceIntParameter = nullptr;
    QEL_setDeviceIntParameter_t QEL_setDeviceIntParameter = nullptr;

private:
    bool bindAll (juce::String& missing);

    juce::DynamicLibrary library;
    bool loaded = false;

    JUCE_DECLARE_NON_COPYABLE (Library)
};
