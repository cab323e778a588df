// The exported interface as a caller sees it: the symbol table, the answers without a
// context and without a unit, the caller-owned text buffers, loading and unloading.
#include "InterfaceLibrary.h"
#include "SimulatedBench.h"

#include <cstdio>
#include <set>

namespace
{
// Runs nm -D --defined-only on the library and keeps the last space-separated token of each output
// line, which is the symbol name. If nm cannot be started, the set is empty and the comparison
// below fails.
std::set<std::string> definedDynamicSymbols (const std::string& path)
{
    std::set<std::string> names;
    auto* pipe = ::popen (("nm -D --defined-only '" + path + "'").c_str(), "r");

    if (pipe == nullptr)
        return names;

    char line[512];

    while (std::fgets (line, sizeof (line), pipe) != nullptr)
    {
        std::string text (line);
        // The line end is stripped first, so the name taken after the last space carries no
        // newline.
        text.erase (text.find_last_not_of ("\r\n") + 1);
        names.insert (text.substr (text.find_last_of (' ') + 1));
    }

    ::pclose (pipe);
    return names;
}
}

// The expected set is the X-macro list of InterfaceLibrary.h plus the JSON command symbol, 34 + 1
// = 35 names. Comparing whole sets also catches any extra defined export.
TEST (InterfaceLibraryExports, exactlyThe35FunctionsAreExported)
{
    std::set<std::string> expected { QEL_JSON_COMMAND_SYMBOL };
#define ZELK_NAME(name) expected.insert (#name);
    ZELK_QEL_EXPORTS (ZELK_NAME)
#undef ZELK_NAME

    EXPECT_EQ (expected.size(), 35u);
    EXPECT_EQ (definedDynamicSymbols (InterfaceLibrary::builtPath()), expected);
}

TEST (InterfaceLibraryExports, withoutContextEveryIntFunctionAnswersMinusOne)
{
    SimulatedBench bench;
    InterfaceLibrary lib;
    int value = 123;
    double real = 1.5;
    char text[16];
    uint64_t required = 7;

    // All 30 calls run while the vector is built, before any QEL_initialize, and each must answer
    // QEL_ERROR_NOT_INITIALIZED.
    const std::vector<std::pair<const char*, int>> answers {
        { "isQELConnected", lib.QEL_isQELConnected() },
        { "getNumInputChannels", lib.QEL_getNumInputChannels() },
        { "getNumOutputChannels", lib.QEL_getNumOutputChannels() },
        { "getModuleType", lib.QEL_getModuleType (0) },
        { "hasBluetoothModule", lib.QEL_hasBluetoothModule (0) },
        { "hasComboModule", lib.QEL_hasComboModule (0) },
        { "hasTModule", lib.QEL_hasTModule (0) },
        { "hasInputGainControl", lib.QEL_hasInputGainControl (0) },
        { "hasConstantCurrentControl", lib.QEL_hasConstantCurrentControl (0) },
        { "hasTEDS", lib.QEL_hasTEDS (0) },
        { "getInputGain", lib.QEL_getInputGain (0, &value) },
        { "setInputGain", lib.QEL_setInputGain (0, 10) },
        { "getConstantCurrentState", lib.QEL_getConstantCurrentState (0, &value) },
        { "setConstantCurrentState", lib.QEL_setConstantCurrentState (0, 1) },
        { "getTEDSProperties", lib.QEL_getTEDSProperties (0, text, sizeof (text), &required) },
        { "hasOutputGainControl", lib.QEL_hasOutputGainControl (0) },
        { "getOutputGain", lib.QEL_getOutputGain (0, &value) },
        { "setOutputGain", lib.QEL_setOutputGain (0, 1) },
        { "getSampleRate", lib.QEL_getSampleRate() },
        { "setSampleRate", lib.QEL_setSampleRate (48000) },
        { "getASIOPreferredBufferSize", lib.QEL_getASIOPreferredBufferSize() },
        { "setASIOPreferredBufferSize", lib.QEL_setASIOPreferredBufferSize (256) },
        { "getDeviceIntParameter", lib.QEL_getDeviceIntParameter (QEL_DEVICE_CLOCK_SOURCE, &value) },
        { "setDeviceIntParameter", lib.QEL_setDeviceIntParameter (QEL_DEVICE_CLOCK_SOURCE, 1) },
        { "getModuleIntParameter", lib.QEL_getModuleIntParameter (0, QEL_COMBO_AUX_OUTPUT, &value) },
        { "setModuleIntParameter", lib.QEL_setModuleIntParameter (0, QEL_COMBO_AUX_OUTPUT, 1) },
        { "getModuleDoubleParameter", lib.QEL_getModuleDoubleParameter (0, 1, &real) },
        { "setModuleDoubleParameter", lib.QEL_setModuleDoubleParameter (0, 1, 0.1) },
        { "getOutputChannelIntParameter", lib.QEL_getOutputChannelIntParameter (0, 0, 0, &value) },
        { "setOutputChannelIntParameter", lib.QEL_setOutputChannelIntParameter (0, 0, 0, 1) },
    };

    for (auto& [name, result] : answers)
        EXPECT_EQ (result, QEL_ERROR_NOT_INITIALIZED) << name;

    // The output arguments keep their preset values, because without a context nothing is written
    // through them.
    EXPECT_EQ (value, 123);
    EXPECT_EQ (real, 1.5);
    EXPECT_EQ (required, 7u);

    // QEL_getErrorString writes nothing either, so the eight 'x' bytes survive.
    std::string untouched (8, 'x');
    lib.QEL_getErrorString (untouched.data(), untouched.size());
    EXPECT_EQ (untouched, "xxxxxxxx");

    // QEL_jsonCommand answers QEL_ERROR_INVALID_MODULE_SLOT for an empty object both before and
    // after QEL_initialize, and it leaves the size output at 7.
    EXPECT_EQ (lib.QEL_jsonCommand ("{}", 2, text, &required), QEL_ERROR_INVALID_MODULE_SLOT);
    lib.QEL_initialize();
    EXPECT_EQ (lib.QEL_jsonCommand ("{}", 2, text, &required), QEL_ERROR_INVALID_MODULE_SLOT);
    EXPECT_EQ (required, 7u);
    // A second QEL_shutdown with no context is harmless. Afterwards the int functions are back to
    // QEL_ERROR_NOT_INITIALIZED.
    lib.QEL_shutdown();
    lib.QEL_shutdown();
    EXPECT_EQ (lib.QEL_isQELConnected(), QEL_ERROR_NOT_INITIALIZED);
}

TEST (InterfaceLibraryExports, versionTextHonoursTheBufferSize)
{
    InterfaceLibrary lib;

    // Each size is the byte count the library may use. Sizes 16 and 4 fit the text and its zero, 3
    // cuts it to two characters plus the zero, 1 leaves room for the zero only, and 0 writes
    // nothing. Every byte past the limit keeps its '#'.
    const std::vector<std::pair<uint64_t, std::string>> cases {
        { 16, std::string ("4.3\0", 4) + std::string (12, '#') },
        { 4, std::string ("4.3\0", 4) + std::string (12, '#') },
        { 3, std::string ("4.\0", 3) + std::string (13, '#') },
        { 1, std::string (1, '\0') + std::string (15, '#') },
        { 0, std::string (16, '#') },
    };

    for (auto& [size, expected] : cases)
    {
        std::string buffer (16, '#');
        lib.QEL_getLibraryVersion (buffer.data(), size);
        EXPECT_EQ (buffer, expected) << "size " << size;
    }

    // A null buffer with a nonzero size must be tolerated; the call only has to return.
    lib.QEL_getLibraryVersion (nullptr, 16);
}

// With a context but no unit plugged, the counts read 0, slot 0 reads QEL_MODULE_NONE and most
// device calls answer QEL_ERROR_NO_DEVICE.
TEST (InterfaceLibraryExports, withoutUnitTheContextAnswersNoDevice)
{
    SimulatedBench bench;
    InterfaceLibrary lib;
    lib.QEL_initialize();
    int value = 55;
    double real = 2.5;

    EXPECT_EQ (lib.QEL_isQELConnected(), 0);
    EXPECT_EQ (lib.QEL_getNumInputChannels(), 0);
    EXPECT_EQ (lib.QEL_getNumOutputChannels(), 0);
    EXPECT_EQ (lib.QEL_getModuleType (0), QEL_MODULE_NONE);
    EXPECT_EQ (lib.QEL_hasComboModule (0), 0);
    EXPECT_EQ (lib.QEL_hasInputGainControl (0), QEL_ERROR_NO_DEVICE);
    EXPECT_EQ (lib.QEL_hasOutputGainControl (0), QEL_ERROR_NO_DEVICE);
    EXPECT_EQ (lib.QEL_setInputGain (0, 10), QEL_ERROR_NO_DEVICE);
    // Gain 5 is refused as a parameter while gain 10 gets as far as the missing device, so the
    // value is checked before the device.
    EXPECT_EQ (lib.QEL_setInputGain (0, 5), QEL_ERROR_INVALID_PARAMETER);
    EXPECT_EQ (lib.QEL_getInputGain (0, &value), QEL_ERROR_NO_DEVICE);
    // The failed get still writes 0 through its pointer.
    EXPECT_EQ (value, 0);
    // Null output pointers get a code per direction: QEL_ERROR_INVALID_INPUT for the input gain
    // and QEL_ERROR_INVALID_OUTPUT for the output gain.
    EXPECT_EQ (lib.QEL_getInputGain (0, nullptr), QEL_ERROR_INVALID_INPUT);
    EXPECT_EQ (lib.QEL_getOutputGain (0, nullptr), QEL_ERROR_INVALID_OUTPUT);
    EXPECT_EQ (lib.QEL_getTEDSProperties (0, nullptr, 0, nullptr), QEL_ERROR_NO_DEVICE);
    EXPECT_EQ (lib.QEL_getSampleRate(), 0);
    EXPECT_EQ (lib.QEL_setSampleRate (48000), QEL_ERROR_NO_DEVICE);
    // Module parameters answer QEL_ERROR_INVALID_MODULE_SLOT, because no slot holds a module.
    EXPECT_EQ (lib.QEL_getModuleIntParameter (0, QEL_HEADPHONE_MONITOR_SELECT, &value), QEL_ERROR_INVALID_MODULE_SLOT);
    EXPECT_EQ (lib.QEL_setModuleDoubleParameter (0, 1, 0.1), QEL_ERROR_INVALID_MODULE_SLOT);
    EXPECT_EQ (lib.QEL_getDeviceIntParameter (QEL_DEVICE_CLOCK_SOURCE, &value), QEL_ERROR_NO_DEVICE);
    EXPECT_EQ (lib.QEL_setDeviceIntParameter (QEL_DEVICE_CLOCK_SOURCE, 2), QEL_ERROR_NO_DEVICE);
    EXPECT_EQ (lib.QEL_getOutputChannelIntParameter (0, 0, 0, &value), QEL_ERROR_NO_DEVICE);
    EXPECT_EQ (lib.QEL_setOutputChannelIntParameter (0, 0, 0, 1), QEL_ERROR_NO_DEVICE);

    // A null result pointer is refused without writing anything.
    EXPECT_EQ (lib.QEL_getDeviceIntParameter (QEL_DEVICE_CLOCK_SOURCE, nullptr), QEL_ERROR_INVALID_PARAMETER);
    EXPECT_EQ (lib.QEL_getOutputChannelIntParameter (0, 0, 0, nullptr), QEL_ERROR_INVALID_PARAMETER);
    EXPECT_EQ (real, 2.5);
    lib.QEL_shutdown();
}

// Runs three rounds of load, initialise and unload on one plugged unit. A second QEL_initialize on
// a live context is accepted. In rounds 0 and 2 the library is unloaded with its context still
// present, and the next load must still connect.
TEST (InterfaceLibraryExports, loadsAndUnloadsRepeatedly)
{
    SimulatedBench bench;
    bench.plug ("default");

    for (int round = 0; round < 3; ++round)
    {
        InterfaceLibrary lib;
        lib.QEL_initialize();
        ASSERT_EQ (lib.QEL_isQELConnected(), 1) << "round " << round;
        EXPECT_EQ (lib.QEL_getNumInputChannels(), 8);
        lib.QEL_initialize();
        EXPECT_EQ (lib.QEL_getModuleType (1), QEL_MODULE_C);

        if (round == 1)
            lib.QEL_shutdown();
    } // unloaded while initialised in rounds 0 and 2
}
