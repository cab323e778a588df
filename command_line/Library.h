#pragma once

#include <juce_core/juce_core.h>
#include "SharedLibrary.h"
#include "ZelkQELInterface.h"

// The 32 functions of the interface library that the program binds, in binding order: the
// first one the library lacks is the one reported.
#define ZELK_LIBRARY_FUNCTIONS(X)      \
    X (QEL_initialize)                 \
    X (QEL_shutdown)                   \
    X (QEL_getLibraryVersion)          \
    X (QEL_isQELConnected)             \
    X (QEL_getNumInputChannels)        \
    X (QEL_getNumOutputChannels)       \
    X (QEL_hasComboModule)             \
    X (QEL_hasTModule)                 \
    X (QEL_getModuleType)              \
    X (QEL_hasBluetoothModule)         \
    X (QEL_getErrorString)             \
    X (QEL_hasInputGainControl)        \
    X (QEL_getInputGain)               \
    X (QEL_setInputGain)               \
    X (QEL_hasConstantCurrentControl)  \
    X (QEL_getConstantCurrentState)    \
    X (QEL_setConstantCurrentState)    \
    X (QEL_hasTEDS)                    \
    X (QEL_getTEDSProperties)          \
    X (QEL_hasOutputGainControl)       \
    X (QEL_getOutputGain)              \
    X (QEL_setOutputGain)              \
    X (QEL_getASIOPreferredBufferSize) \
    X (QEL_setASIOPreferredBufferSize) \
    X (QEL_getSampleRate)              \
    X (QEL_setSampleRate)              \
    X (QEL_getModuleIntParameter)      \
    X (QEL_setModuleIntParameter)      \
    X (QEL_getModuleDoubleParameter)   \
    X (QEL_setModuleDoubleParameter)   \
    X (QEL_getDeviceIntParameter)      \
    X (QEL_setDeviceIntParameter)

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

    /** The product's program-files folder, walked for the library after the program's own folder. */
    static juce::File getProgramFilesFolder();

    /** "a.b.c ..." -> (a << 16) | (b << 8) | c; missing parts count as 0. */
    static int parseVersion (const juce::String& text);

#define ZELK_DECLARE_LIBRARY_FUNCTION(name) name##_t name = nullptr;
    ZELK_LIBRARY_FUNCTIONS (ZELK_DECLARE_LIBRARY_FUNCTION)
#undef ZELK_DECLARE_LIBRARY_FUNCTION

private:
    bool bindAll (juce::String& missing);

    SharedLibrary library;
    bool loaded = false;

    JUCE_DECLARE_NON_COPYABLE (Library)
};
