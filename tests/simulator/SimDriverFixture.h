// Test fixture for the simulated driver: a fresh state folder per test (ZELKQEL_SIM_HOME),
// the driver library loaded by path with its 30 entry points bound, and helpers that run
// qelsim or the probe program as other processes sharing that folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SimControl.h"
#include "TestSupport.h"

#define TUSBAUDIO_DECLARE_FIELD(ret, name, args) TUSBAUDIO_##name##_t name = nullptr;
struct SimDriverApi
{
    TUSBAUDIO_FUNCTIONS (TUSBAUDIO_DECLARE_FIELD)
};
#undef TUSBAUDIO_DECLARE_FIELD

struct ProcessResult
{
    int exitCode = -1;
    std::string output; // standard output and standard error
};

class SimDriverTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    static std::string buildDir();
    static std::string binDir() { return buildDir() + "/bin"; }

    // Runs a program of build/bin with the test's state folder.
    ProcessResult run (const std::string& program, const std::vector<std::string>& args) const;
    ProcessResult qelsim (const std::vector<std::string>& args) const { return run ("qelsim", args); }

    // Enumerates and opens the unit at `index`; fails the test when that does not work.
    TUsbAudioHandle openUnit (uint32_t index = 0);
    // True when the eventfd was signalled within the limit; reads (resets) it.
    static bool waitForEvent (int fd, int limitMs = 10000);
    static bool isSignalled (int fd) { return waitForEvent (fd, 0); }

    uint8_t getMicGain (TUsbAudioHandle handle, TUsbAudioStatus* status = nullptr);
    TUsbAudioStatus setMicGain (TUsbAudioHandle handle, uint8_t gain);

    zelk::test::TemporaryFolder temporaryFolder { "zelkqel-simtest" };
    std::string home;
    SimDriverApi api;
    qelsim::SimControl control { "" };
    std::vector<TUsbAudioHandle> openHandles;

private:
    static void* library;
};
