// Module and device parameters, sample rate and ASIO buffer size, checked against the
// registers and controls that the simulated driver's journal shows.
#include "LibraryOnUnit.h"

#include <cmath>
#include <filesystem>
#include <limits>

namespace
{
// These are the slot numbers of the Combo and TDM modules in the lib-tc scenario, used by the
// Combo and TDM tests below.
constexpr int comboSlot = 1, tdmSlot = 0; // in the scenario lib-tc

// Builds a fault for one driver entry point, unit id and selector. The channel defaults to -1, the
// same value the sample-rate test passes as unit and selector for its device-wide faults.
qelsim::SimFault faultOn (const char* entryPoint, int unitId, int selector, int channel = -1)
{
    qelsim::SimFault fault;
    fault.entryPoint = entryPoint;
    fault.unitId = unitId;
    fault.selector = selector;
    fault.channel = channel;
    return fault;
}

/** Reads each (id, expected value) pair of a module's integer parameters. */
void expectIntFields (InterfaceLibrary& lib, int slot, const std::vector<std::pair<int, int>>& fields)
{
    for (auto& [id, expected] : fields)
    {
        // The value is preset to -1 so that a get which writes nothing cannot pass by chance; the
        // id is printed in hex on failure.
        int value = -1;
        EXPECT_EQ (lib.QEL_getModuleIntParameter (slot, id, &value), QEL_SUCCESS) << std::hex << id;
        EXPECT_EQ (value, expected) << std::hex << id;
    }
}
}

TEST (InterfaceLibraryCombo, readsEveryField)
{
    LibraryOnUnit unit ("lib-tc"); // register 4 = 0x84B0, register 6 = 0x2640
    auto& lib = unit.lib;

    // Traced from the registers: 0x84B0 has its top bit set, 0x4B0 = 1200 in the low bits and bit
    // 14 clear. 0x2640 carries range 2 in 0x2000 and 0x640 = 1600 threshold steps, which at 62.5
    // uA give the 0.1 A read below.
    const std::vector<std::pair<int, int>> fields {
        { QEL_COMBO_FIRMWARE_VERSION, 0x00C1 },
        { QEL_COMBO_REGISTER_1_2, 0x00012345 },
        { QEL_COMBO_AUX_OUTPUT, 0xFF },
        { QEL_COMBO_DC5V_POWER_ENABLED, 1 },
        { QEL_COMBO_VARIABLE_DC_POWER_ENABLED, 0 },
        { QEL_COMBO_TARGET_MILLIVOLTS, 1200 },
        { QEL_COMBO_DC_CURRENT_RANGE, 2 },
        { QEL_COMBO_OVER_CURRENT_DETECTED, 0 },
    };

    expectIntFields (lib, comboSlot, fields);

    int value = -1;
    // An unknown id is refused, and the result is still zeroed.
    EXPECT_EQ (lib.QEL_getModuleIntParameter (comboSlot, 0xC000A, &value), QEL_ERROR_INVALID_PARAMETER);
    EXPECT_EQ (value, 0);

    double amperes = -1;
    EXPECT_EQ (lib.QEL_getModuleDoubleParameter (comboSlot, QEL_COMBO_OVER_CURRENT_THRESHOLD_AMPERES, &amperes), QEL_SUCCESS);
    EXPECT_DOUBLE_EQ (amperes, 0.1);
    EXPECT_EQ (lib.QEL_getModuleDoubleParameter (comboSlot, 2, &amperes), QEL_ERROR_INVALID_PARAMETER);
    // A null result pointer is refused too.
    EXPECT_EQ (lib.QEL_getModuleIntParameter (comboSlot, QEL_COMBO_AUX_OUTPUT, nullptr), QEL_ERROR_INVALID_PARAMETER);
    // Reads leave no module register write in the journal.
    EXPECT_TRUE (unit.registerWrites().empty());

    // A fault on reads of selector 0x83 of unit 0xA4 turns the get into
    // QEL_ERROR_INVALID_PARAMETER, and the result is zeroed.
    ASSERT_TRUE (unit.bench.control->addFault (faultOn ("AudioControlRequestGet", 0xA4, 0x83)).ok());
    value = -1;
    EXPECT_EQ (lib.QEL_getModuleIntParameter (comboSlot, QEL_COMBO_TARGET_MILLIVOLTS, &value), QEL_ERROR_INVALID_PARAMETER);
    EXPECT_EQ (value, 0);
}

TEST (InterfaceLibraryCombo, writesFieldsKeepingTheOtherBits)
{
    LibraryOnUnit unit ("lib-tc");
    auto& lib = unit.lib;

    EXPECT_EQ (lib.QEL_setModuleIntParameter (comboSlot, QEL_COMBO_TARGET_MILLIVOLTS, 100), QEL_SUCCESS);  // 0x8000 | 600
    EXPECT_EQ (lib.QEL_setModuleIntParameter (comboSlot, QEL_COMBO_TARGET_MILLIVOLTS, 6000), QEL_SUCCESS); // 0x8000 | 5000
    EXPECT_EQ (lib.QEL_setModuleIntParameter (comboSlot, QEL_COMBO_VARIABLE_DC_POWER_ENABLED, 3), QEL_SUCCESS);
    EXPECT_EQ (lib.QEL_setModuleIntParameter (comboSlot, QEL_COMBO_AUX_OUTPUT, 0x1A5), QEL_SUCCESS);
    EXPECT_EQ (lib.QEL_setModuleIntParameter (comboSlot, QEL_COMBO_OVER_CURRENT_DETECTED, 12345), QEL_SUCCESS);
    EXPECT_EQ (lib.QEL_setModuleIntParameter (comboSlot, QEL_COMBO_DC_CURRENT_RANGE, 0x11), QEL_SUCCESS);
    EXPECT_EQ (lib.QEL_setModuleIntParameter (comboSlot, QEL_COMBO_AUX_INPUT, 1), QEL_ERROR_INVALID_PARAMETER);
    EXPECT_EQ (lib.QEL_setModuleIntParameter (comboSlot, QEL_COMBO_FIRMWARE_VERSION, 1), QEL_ERROR_INVALID_PARAMETER);

    // Each set is a read-modify-write of one register, shown as little-endian bytes. 100 is raised
    // to 600 and 6000 lowered to 5000, so register 4 becomes 0x8258 and then 0x9388. The nonzero 3
    // sets bit 14, giving 0xD388. Only the low byte of 0x1A5 reaches register 3, and the
    // over-current flag write puts 0000 in register 7. Range 0x11 becomes range 1, so register 6
    // goes from 0x2640 to 0x1640 with the threshold bits kept. The two refused ids write nothing.
    EXPECT_EQ (unit.registerWrites(), (std::vector<std::string> {
                                          "83/4=5882", "83/4=8893", "83/4=88d3", "83/3=00a5", "83/7=0000", "83/6=4016" }));
}

TEST (InterfaceLibraryCombo, thresholdConvertsToTheNearestStep)
{
    LibraryOnUnit unit ("lib-tc");
    auto& lib = unit.lib;
    const auto threshold = QEL_COMBO_OVER_CURRENT_THRESHOLD_AMPERES;

    EXPECT_EQ (lib.QEL_setModuleDoubleParameter (comboSlot, threshold, 0.1), QEL_SUCCESS); // 1600 steps of 62.5 uA
    EXPECT_EQ (lib.QEL_setModuleDoubleParameter (comboSlot, threshold, 0.3), QEL_SUCCESS); // limited to 4080
    double amperes = 0;
    EXPECT_EQ (lib.QEL_getModuleDoubleParameter (comboSlot, threshold, &amperes), QEL_SUCCESS);
    EXPECT_DOUBLE_EQ (amperes, 0.255);

    // 1.25 mA on the 1250 uA range is its full scale, 4000 steps; the value read back
    // writes the same steps again.
    EXPECT_EQ (lib.QEL_setModuleIntParameter (comboSlot, QEL_COMBO_DC_CURRENT_RANGE, 1), QEL_SUCCESS);
    EXPECT_EQ (lib.QEL_setModuleDoubleParameter (comboSlot, threshold, 0.00125), QEL_SUCCESS);
    EXPECT_EQ (lib.QEL_getModuleDoubleParameter (comboSlot, threshold, &amperes), QEL_SUCCESS);
    EXPECT_EQ (lib.QEL_setModuleDoubleParameter (comboSlot, threshold, amperes), QEL_SUCCESS);

    // 0.1 A is 1600 steps, which leaves 0x2640 as it was. 0.3 A would be 4800 steps and is limited
    // to 4080, giving 0x2FF0, which reads back as 4080 × 62.5 uA = 0.255 A. Range 1 gives 0x1FF0,
    // and 1.25 mA is that range's 4000-step full scale, 0xFA0, so 0x1FA0 is written twice.
    EXPECT_EQ (unit.registerWrites(), (std::vector<std::string> {
                                          "83/6=4026", "83/6=f02f", "83/6=f01f", "83/6=a01f", "83/6=a01f" }));

    unit.bench.clearJournal();

    // Negative, NaN and infinite amperes are refused, as is a set of the measured current. No
    // request reaches the driver for any of them, which the calls check below confirms.
    for (double refused : { -0.001, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
        EXPECT_EQ (lib.QEL_setModuleDoubleParameter (comboSlot, threshold, refused), QEL_ERROR_INVALID_PARAMETER) << refused;

    EXPECT_EQ (lib.QEL_setModuleDoubleParameter (comboSlot, QEL_COMBO_MEASURED_CURRENT_AMPERES, 0.1), QEL_ERROR_INVALID_PARAMETER);
    EXPECT_TRUE (unit.bench.calls ("AudioControlRequestSet").empty());
}

TEST (InterfaceLibraryCombo, failedReadWritesNothing)
{
    LibraryOnUnit unit ("lib-tc");
    // The fault hits only register 4 of selector 0x83, the register that the millivolt set must
    // read first.
    ASSERT_TRUE (unit.bench.control->addFault (faultOn ("AudioControlRequestGet", 0xA4, 0x83, 4)).ok());

    EXPECT_EQ (unit.lib.QEL_setModuleIntParameter (comboSlot, QEL_COMBO_TARGET_MILLIVOLTS, 1000), QEL_ERROR_INVALID_PARAMETER);
    EXPECT_TRUE (unit.registerWrites().empty());
    // The failed read stops the write and leaves the error text empty.
    EXPECT_EQ (unit.lib.errorString(), "") << "module parameters report through their result only";
}

TEST (InterfaceLibraryHeadphone, monitorSelectIsOneOrTwo)
{
    LibraryOnUnit unit ("qel-ah");
    auto& lib = unit.lib;
    int value = -1;

    EXPECT_EQ (lib.QEL_getModuleIntParameter (1, QEL_HEADPHONE_MONITOR_SELECT, &value), QEL_SUCCESS);
    EXPECT_EQ (value, 1);

    // Every value is accepted. 1 is written as 00, and each of 2, 0 and 5 as 01, which reads back
    // as 2 (see the journal below).
    for (int select : { 1, 2, 0, 5 })
        EXPECT_EQ (lib.QEL_setModuleIntParameter (1, QEL_HEADPHONE_MONITOR_SELECT, select), QEL_SUCCESS);

    EXPECT_EQ (lib.QEL_getModuleIntParameter (1, QEL_HEADPHONE_MONITOR_SELECT, &value), QEL_SUCCESS);
    EXPECT_EQ (value, 2);
    // The id after QEL_HEADPHONE_MONITOR_SELECT is unknown.
    EXPECT_EQ (lib.QEL_setModuleIntParameter (1, QEL_HEADPHONE_MONITOR_SELECT + 1, 1), QEL_ERROR_INVALID_PARAMETER);
    // A null pointer is refused before the module kind matters. With a pointer, the headphone
    // module answers that it has no double parameters.
    EXPECT_EQ (lib.QEL_getModuleDoubleParameter (1, 0, nullptr), QEL_ERROR_INVALID_PARAMETER);
    double real = 0;
    EXPECT_EQ (lib.QEL_getModuleDoubleParameter (1, 0, &real), QEL_ERROR_NOT_SUPPORTED);
    // Output channel parameters are refused on this module with QEL_ERROR_INVALID_PARAMETER.
    EXPECT_EQ (lib.QEL_getOutputChannelIntParameter (1, 0, 0, &value), QEL_ERROR_INVALID_PARAMETER);

    EXPECT_EQ (unit.bench.writes (0xA1), (std::vector<std::string> { "8f/1=00", "8f/1=01", "8f/1=01", "8f/1=01" }));
}

TEST (InterfaceLibraryModules, kindsWithoutParameters)
{
    LibraryOnUnit unit ("lib-sl"); // QEL-Sv2 and QEL-Lv2: analogue kinds
    auto& lib = unit.lib;
    int value = -1;
    double real = 0;

    // Both analogue slots refuse module parameters as not supported. They refuse output channel
    // parameters as invalid, and the result is zeroed.
    for (int slot : { 0, 1 })
    {
        EXPECT_EQ (lib.QEL_getModuleIntParameter (slot, QEL_HEADPHONE_MONITOR_SELECT, &value), QEL_ERROR_NOT_SUPPORTED);
        EXPECT_EQ (lib.QEL_setModuleDoubleParameter (slot, 1, 0.1), QEL_ERROR_NOT_SUPPORTED);
        value = -1;
        EXPECT_EQ (lib.QEL_getOutputChannelIntParameter (slot, 0, 0, &value), QEL_ERROR_INVALID_PARAMETER);
        EXPECT_EQ (value, 0);
        EXPECT_EQ (lib.QEL_setOutputChannelIntParameter (slot, 0, 0, 1), QEL_ERROR_INVALID_PARAMETER);
    }

    // Slots 2 and -1 lie outside the unit's two slots. The output channel call answers
    // QEL_ERROR_INVALID_OUTPUT for the same bad slot.
    EXPECT_EQ (lib.QEL_getModuleIntParameter (2, 0, &value), QEL_ERROR_INVALID_MODULE_SLOT);
    EXPECT_EQ (lib.QEL_getModuleIntParameter (-1, 0, &value), QEL_ERROR_INVALID_MODULE_SLOT);
    EXPECT_EQ (lib.QEL_getOutputChannelIntParameter (2, 0, 0, &value), QEL_ERROR_INVALID_OUTPUT);

    // start() replaces the unit and initialises the same loaded library again.
    unit.start ("qel-t2"); // first-generation QEL-T modules: nothing is supported
    EXPECT_EQ (lib.QEL_getModuleIntParameter (0, QEL_TDM_BITS_PER_WORD, &value), QEL_ERROR_NOT_SUPPORTED);
    EXPECT_EQ (lib.QEL_setModuleIntParameter (0, QEL_TDM_BITS_PER_WORD, 24), QEL_ERROR_NOT_SUPPORTED);
    EXPECT_EQ (lib.QEL_getModuleDoubleParameter (0, 0, &real), QEL_ERROR_NOT_SUPPORTED);
    EXPECT_EQ (lib.QEL_setModuleDoubleParameter (0, 0, 1.0), QEL_ERROR_NOT_SUPPORTED);
    EXPECT_EQ (lib.QEL_getOutputChannelIntParameter (0, 0, 0, &value), QEL_ERROR_NOT_SUPPORTED);
    EXPECT_EQ (lib.QEL_setOutputChannelIntParameter (0, 0, 0, 0), QEL_ERROR_NOT_SUPPORTED);

    unit.start ("qel-tb"); // QEL-B in the outer slot: its get sets the result to 0 first
    value = -1;
    EXPECT_EQ (lib.QEL_getModuleIntParameter (1, 0, &value), QEL_ERROR_NOT_SUPPORTED);
    EXPECT_EQ (value, 0);
    EXPECT_EQ (lib.QEL_setModuleIntParameter (1, 0, 0), QEL_ERROR_NOT_SUPPORTED);
    // No register of the QEL-B module was read for those answers.
    EXPECT_TRUE (unit.bench.calls ("AudioControlRequestGet", 0xA4).empty());
}

TEST (InterfaceLibraryTDM, fieldsDecodeFromRegistersReadOnce)
{
    LibraryOnUnit unit ("lib-tc"); // control register 0x020F, FSYNC format 0x2000, version 0x0231
    auto& lib = unit.lib;

    // All ten TDM fields come from control register 0x020F and FSYNC format 0x2000. 0x2000 gives
    // an FSYNC width of 32 from its high byte and position 0 from its low byte.
    const std::vector<std::pair<int, int>> fields {
        { QEL_TDM_BITS_PER_WORD, 32 },
        { QEL_TDM_BITS_PER_FRAME, 256 },
        { QEL_TDM_PHASE_DELAY, 0 },
        { QEL_TDM_SCLK_POLARITY, 0 },
        { QEL_TDM_SHIFT_ENABLE, 0 },
        { QEL_TDM_CLOCK_SINK, 1 },
        { QEL_TDM_SHIFT_BIT_COUNT, 1 },
        { QEL_TDM_LOGIC_LEVEL_TOGGLE, 0 },
        { QEL_TDM_FSYNC_POSITION, 0 },
        { QEL_TDM_FSYNC_WIDTH, 32 },
        { QEL_TDM_VERSION, 0x0231 },
        { QEL_TDM_VERSION, 0x0231 },
    };

    expectIntFields (lib, tdmSlot, fields);

    int value = -1;
    EXPECT_EQ (lib.QEL_getModuleIntParameter (tdmSlot, 0xD00B, &value), QEL_ERROR_INVALID_PARAMETER);

    std::vector<int> registersRead;
    for (auto& entry : unit.bench.calls ("AudioControlRequestGet", 0xA4, 0x03))
        registersRead.push_back (entry.channel);

    // Registers 1 and 2 are read once for all the fields, while register 0, the version, is read
    // on each of its two gets.
    EXPECT_EQ (registersRead, (std::vector<int> { 1, 2, 0, 0 }));

    lib.QEL_shutdown();
    EXPECT_TRUE (unit.registerWrites().empty()) << "only reads: nothing is written back";
}

TEST (InterfaceLibraryTDM, settingsReachTheModuleWhenTheContextIsReleased)
{
    LibraryOnUnit unit ("lib-tc");
    auto& lib = unit.lib;

    EXPECT_EQ (lib.QEL_setModuleIntParameter (tdmSlot, QEL_TDM_BITS_PER_WORD, 24), QEL_SUCCESS);
    EXPECT_EQ (lib.QEL_setModuleIntParameter (tdmSlot, QEL_TDM_SHIFT_BIT_COUNT, 3), QEL_SUCCESS);
    EXPECT_EQ (lib.QEL_setModuleIntParameter (tdmSlot, QEL_TDM_FSYNC_POSITION, 0x105), QEL_SUCCESS);
    EXPECT_EQ (lib.QEL_setModuleIntParameter (tdmSlot, QEL_TDM_FSYNC_WIDTH, 7), QEL_SUCCESS);
    // 16 bits per word and 512 bits per frame are refused as values, and the version is read-only.
    EXPECT_EQ (lib.QEL_setModuleIntParameter (tdmSlot, QEL_TDM_BITS_PER_WORD, 16), QEL_ERROR_INVALID_VALUE);
    EXPECT_EQ (lib.QEL_setModuleIntParameter (tdmSlot, QEL_TDM_BITS_PER_FRAME, 512), QEL_ERROR_INVALID_VALUE);
    EXPECT_EQ (lib.QEL_setModuleIntParameter (tdmSlot, QEL_TDM_VERSION, 1), QEL_ERROR_INVALID_PARAMETER);

    int value = 0;
    EXPECT_EQ (lib.QEL_getModuleIntParameter (tdmSlot, QEL_TDM_BITS_PER_WORD, &value), QEL_SUCCESS);
    EXPECT_EQ (value, 24);
    EXPECT_TRUE (unit.registerWrites().empty()) << "nothing is written before the release";
    // The first set loaded registers 1 and 2 with one read each; the later sets and the get use
    // that copy.
    EXPECT_EQ (unit.bench.calls ("AudioControlRequestGet", 0xA4).size(), 2u);

    lib.QEL_shutdown();
    // Register 1 goes from 0x020F to 0x320E. Register 2 keeps only the low byte 05 of position
    // 0x105 and puts width 7 in its high byte, giving 0x0705.
    EXPECT_EQ (unit.registerWrites(), (std::vector<std::string> { "03/1=0e32", "03/2=0507" }));
}

TEST (InterfaceLibraryTDM, failedLoadIsRetried)
{
    LibraryOnUnit unit ("lib-tc");
    auto fault = faultOn ("AudioControlRequestGet", 0xA4, 0x03, 2);
    fault.onCall = 1;
    ASSERT_TRUE (unit.bench.control->addFault (fault).ok());

    int value = -1;
    // The get fails and zeroes its result. The set afterwards succeeds, so the failed load was not
    // kept and is tried again.
    EXPECT_EQ (unit.lib.QEL_getModuleIntParameter (tdmSlot, QEL_TDM_BITS_PER_WORD, &value), QEL_ERROR_REQUEST_FAILED);
    EXPECT_EQ (value, 0);
    EXPECT_EQ (unit.lib.QEL_setModuleIntParameter (tdmSlot, QEL_TDM_BITS_PER_WORD, 24), QEL_SUCCESS);
}

TEST (InterfaceLibraryDevice, clockSource)
{
    LibraryOnUnit unit ("lib-tc");
    auto& lib = unit.lib;
    int value = -1;

    // lib-tc reports clock source 1. An unknown id is refused, and the result is zeroed.
    EXPECT_EQ (lib.QEL_getDeviceIntParameter (QEL_DEVICE_CLOCK_SOURCE, &value), QEL_SUCCESS);
    EXPECT_EQ (value, 1);
    EXPECT_EQ (lib.QEL_getDeviceIntParameter (QEL_DEVICE_CLOCK_SOURCE + 1, &value), QEL_ERROR_INVALID_PARAMETER);
    EXPECT_EQ (value, 0);

    // Sources 0 and 5 are refused; source 2 is written once, as the byte 02.
    for (int refused : { 0, 5 })
        EXPECT_EQ (lib.QEL_setDeviceIntParameter (QEL_DEVICE_CLOCK_SOURCE, refused), QEL_ERROR_INVALID_PARAMETER);

    EXPECT_EQ (lib.QEL_setDeviceIntParameter (QEL_DEVICE_CLOCK_SOURCE, 2), QEL_SUCCESS);
    EXPECT_EQ (lib.QEL_getDeviceIntParameter (QEL_DEVICE_CLOCK_SOURCE, &value), QEL_SUCCESS);
    EXPECT_EQ (value, 2);
    EXPECT_EQ (unit.bench.writes (0xA1), (std::vector<std::string> { "8b/0=02" }));

    ASSERT_TRUE (unit.bench.control->addFault (faultOn ("AudioControlRequestSet", 0xA1, 0x8B)).ok());
    ASSERT_TRUE (unit.bench.control->addFault (faultOn ("AudioControlRequestGet", 0xA1, 0x8B)).ok());
    // With both requests faulted, the set reports QEL_ERROR_REQUEST_FAILED and the get
    // QEL_ERROR_INVALID_PARAMETER, and neither leaves error text.
    EXPECT_EQ (lib.QEL_setDeviceIntParameter (QEL_DEVICE_CLOCK_SOURCE, 1), QEL_ERROR_REQUEST_FAILED);
    EXPECT_EQ (lib.QEL_getDeviceIntParameter (QEL_DEVICE_CLOCK_SOURCE, &value), QEL_ERROR_INVALID_PARAMETER);
    EXPECT_EQ (lib.errorString(), "");

    unit.start ("generation-2"); // internal clock only: accepted without a request
    unit.bench.control->clearFaults();
    // On generation-2, setting source 2 succeeds without a driver request, and the read still
    // gives 1.
    EXPECT_EQ (lib.QEL_setDeviceIntParameter (QEL_DEVICE_CLOCK_SOURCE, 2), QEL_SUCCESS);
    EXPECT_EQ (lib.QEL_getDeviceIntParameter (QEL_DEVICE_CLOCK_SOURCE, &value), QEL_SUCCESS);
    EXPECT_EQ (value, 1);
    EXPECT_TRUE (unit.bench.calls ("AudioControlRequestSet").empty());
}

TEST (InterfaceLibraryDevice, sampleRateAndASIOBufferSize)
{
    LibraryOnUnit unit ("lib-tc");
    auto& lib = unit.lib;

    EXPECT_EQ (lib.QEL_getSampleRate(), 48000);
    EXPECT_EQ (lib.QEL_setSampleRate (96000), QEL_SUCCESS);
    EXPECT_EQ (lib.QEL_getSampleRate(), 96000);
    EXPECT_EQ (lib.QEL_getASIOPreferredBufferSize(), 512);
    EXPECT_EQ (lib.QEL_setASIOPreferredBufferSize (256), QEL_SUCCESS);
    EXPECT_EQ (lib.QEL_getASIOPreferredBufferSize(), 256);
    EXPECT_EQ (unit.bench.calls ("SetASIOBufferPreferredSize").size(), 1u);

    unit.bench.clearJournal();
    ASSERT_TRUE (unit.bench.control->addFault (faultOn ("GetCurrentSampleRate", -1, -1)).ok());
    ASSERT_TRUE (unit.bench.control->addFault (faultOn ("SetSampleRate", -1, -1)).ok());
    ASSERT_TRUE (unit.bench.control->addFault (faultOn ("GetASIOInstanceInfo", -1, -1)).ok());
    // With the three entry points faulted, the sample rate reads 0 and the fault's text becomes
    // the error string. The sample-rate set answers QEL_ERROR_NO_DEVICE, and the buffer size reads
    // 0.
    EXPECT_EQ (lib.QEL_getSampleRate(), 0);
    EXPECT_EQ (lib.errorString(), "Injected fault");
    EXPECT_EQ (lib.QEL_setSampleRate (44100), QEL_ERROR_NO_DEVICE);
    EXPECT_EQ (lib.QEL_getASIOPreferredBufferSize(), 0);
    // The failing size set returns 0xEE00000C, read as unsigned, and SetASIOBufferPreferredSize is
    // never called.
    EXPECT_EQ ((uint32_t) lib.QEL_setASIOPreferredBufferSize (128), 0xEE00000Cu) << "nothing was set: not a success";
    EXPECT_TRUE (unit.bench.calls ("SetASIOBufferPreferredSize").empty());
}

TEST (InterfaceLibraryDevice, driverWithoutASIOEntryPoints)
{
    SimulatedBench bench;
    const std::filesystem::path bin = ZELK_LIBRARY_TEST_BIN;
    // The built library is copied next to a driver variant from sim-variants, under the driver's
    // usual name, and loaded from that folder. With it, no unit connects, the buffer size reads 0
    // and its set returns 0xEE000001.
    const std::filesystem::path folder = bench.folder + "/program";
    std::filesystem::create_directory (folder);
    std::filesystem::copy_file (bin / "ZelkQELInterface.so", folder / "ZelkQELInterface.so");
    std::filesystem::copy_file (bin / "sim-variants/no-EnumerateDevices/zelkqelapi_x64.so", folder / "zelkqelapi_x64.so");

    InterfaceLibrary lib ((folder / "ZelkQELInterface.so").string());
    lib.QEL_initialize();
    EXPECT_EQ (lib.QEL_isQELConnected(), 0);
    EXPECT_EQ (lib.QEL_getASIOPreferredBufferSize(), 0);
    EXPECT_EQ ((uint32_t) lib.QEL_setASIOPreferredBufferSize (256), 0xEE000001u);
    lib.QEL_shutdown();
}

TEST (InterfaceLibraryTDM, fieldsAnotherProgramChangedBeforeTheReleaseStay)
{
    LibraryOnUnit unit ("lib-tc"); // control register 0x020F, FSYNC format 0x2000
    // The first context caches bits per word 24. A separate copy of the library and driver then
    // changes two other fields and releases its context first.
    EXPECT_EQ (unit.lib.QEL_setModuleIntParameter (tdmSlot, QEL_TDM_BITS_PER_WORD, 24), QEL_SUCCESS);

    // Another program: a second copy of the library and the driver, with statics of its own.
    const std::filesystem::path copies = unit.bench.folder + "/other";
    std::filesystem::create_directory (copies);
    for (const char* name : { "ZelkQELInterface.so", "zelkqelapi_x64.so" })
        std::filesystem::copy_file (std::string (ZELK_LIBRARY_TEST_BIN) + "/" + name, copies / name);

    {
        InterfaceLibrary other ((copies / "ZelkQELInterface.so").string());
        other.QEL_initialize();
        EXPECT_EQ (other.QEL_setModuleIntParameter (tdmSlot, QEL_TDM_SCLK_POLARITY, 1), QEL_SUCCESS);
        EXPECT_EQ (other.QEL_setModuleIntParameter (tdmSlot, QEL_TDM_FSYNC_WIDTH, 7), QEL_SUCCESS);
        other.QEL_shutdown();
    }

    // The release writes the field this context set into the registers as they are now.
    unit.lib.QEL_shutdown();
    unit.lib.QEL_initialize();
    // After re-initialising, the three fields read back show both programs' changes, because the
    // release wrote only bits per word over the registers as the other copy left them.
    expectIntFields (unit.lib, tdmSlot, { { QEL_TDM_BITS_PER_WORD, 24 }, { QEL_TDM_SCLK_POLARITY, 1 }, { QEL_TDM_FSYNC_WIDTH, 7 } });
}

TEST (InterfaceLibraryContext, initialisingAgainTakesTheSameUnitWhereverItIsListed)
{
    // lib-tc listed first and taken; lib-sl beside it.
    LibraryOnUnit unit ("lib-tc");
    auto& lib = unit.lib;
    auto& sim = *unit.bench.control;
    unit.bench.plug ("lib-sl");
    ASSERT_TRUE (sim.setAsioBufferSize ("QELLIB01", 128).ok());
    // Initialising again with lib-sl also plugged keeps lib-tc.
    lib.QEL_initialize();
    ASSERT_EQ (lib.QEL_hasTModule (tdmSlot), 1);

    // Plugged again, lib-tc is listed after lib-sl: it is the unit found, and its own ASIO size.
    ASSERT_TRUE (sim.unplug ("QELLIB02").ok());
    unit.bench.plug ("lib-tc");
    // lib-tc is taken again, though now listed second. Its own buffer size of 512 is reported and
    // set, while lib-sl's 128 stays.
    lib.QEL_initialize();
    EXPECT_EQ (lib.QEL_hasTModule (tdmSlot), 1);
    EXPECT_EQ (lib.QEL_getASIOPreferredBufferSize(), 512);
    EXPECT_EQ (lib.QEL_setASIOPreferredBufferSize (256), QEL_SUCCESS);
    std::vector<qelsim::SimUnitInfo> units;
    ASSERT_TRUE (sim.listUnits (units).ok());
    ASSERT_EQ (units.size(), 2u);
    EXPECT_EQ (units[0].asioBufferSize, 128u) << "lib-sl's size stays";

    // Its write-back failing is the next context's error text.
    ASSERT_TRUE (sim.addFault (faultOn ("AudioControlRequestSet", 0xA4, 0x03)).ok());
    // The FSYNC set succeeds because it is only cached. The next QEL_initialize releases that
    // context, its register write fails, and the failure's text is what errorString reads.
    EXPECT_EQ (lib.QEL_setModuleIntParameter (tdmSlot, QEL_TDM_FSYNC_WIDTH, 7), QEL_SUCCESS);
    lib.QEL_initialize();
    EXPECT_EQ (juce::String (lib.errorString()).upToFirstOccurrenceOf (":", true, false), "Error setting module register:");
    ASSERT_TRUE (sim.clearFaults().ok());

    // Gone: the first unit listed is taken in its place, and the error text says so.
    ASSERT_TRUE (sim.unplug ("QELLIB02").ok());
    // With lib-tc gone, lib-sl is taken: an S module in slot 0 and a buffer size of 128.
    // QEL_UNIT_CHANGED_TEXT is reported once, and the next initialise clears it.
    lib.QEL_initialize();
    EXPECT_EQ (lib.QEL_getModuleType (0), QEL_MODULE_S);
    EXPECT_EQ (juce::String (lib.errorString()), QEL_UNIT_CHANGED_TEXT);
    EXPECT_EQ (lib.QEL_getASIOPreferredBufferSize(), 128);
    lib.QEL_initialize();
    EXPECT_EQ (lib.errorString(), "") << "lib-sl is the unit taken now";

    // A fresh start takes the first unit listed, with nothing to say.
    unit.bench.plug ("lib-tc");
    // After QEL_shutdown, a fresh QEL_initialize takes the first unit listed, lib-sl, with no
    // error text, even though lib-tc is plugged again.
    lib.QEL_shutdown();
    lib.QEL_initialize();
    EXPECT_EQ (lib.QEL_getModuleType (0), QEL_MODULE_S);
    EXPECT_EQ (lib.errorString(), "");
}
