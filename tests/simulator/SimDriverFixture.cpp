/*
 * Gives each test its own state folder through ZELKQEL_SIM_HOME, loads the driver library once per
 * process, binds every entry point listed in TUSBAUDIO_FUNCTIONS by its exported name, and closes
 * the handles recorded by openUnit at teardown. run starts a program from the bin folder with the
 * test's environment and collects its exit code and its standard output and error together. The
 * remaining helpers each wrap one driver call or one eventfd wait.
 */
#include "SimDriverFixture.h"

#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

// Stays open for the whole process; SetUp loads it only while it is still null.
void* SimDriverTest::library = nullptr;

std::string SimDriverTest::buildDir()
{
    return zelk::test::buildFolder().string();
}

void SimDriverTest::SetUp()
{
    ASSERT_TRUE (temporaryFolder.isValid());
    home = temporaryFolder.string();
    ::setenv ("ZELKQEL_SIM_HOME", home.c_str(), 1);
    control = qelsim::SimControl (home);

    // Loaded once per process; the driver picks up the new folder at its next enumeration.
    if (library == nullptr)
        library = ::dlopen ((binDir() + "/zelkqelapi_x64.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (library, nullptr) << ::dlerror();
// Looks up TUSBAUDIO_<name> for each entry point; ASSERT_NE returns from SetUp at the first
// missing one, leaving the later fields null.
#define TUSBAUDIO_BIND(ret, name, args)                                                        \
    api.name = reinterpret_cast<TUSBAUDIO_##name##_t> (::dlsym (library, "TUSBAUDIO_" #name)); \
    ASSERT_NE (api.name, nullptr) << #name;
    TUSBAUDIO_FUNCTIONS (TUSBAUDIO_BIND)
#undef TUSBAUDIO_BIND
}

void SimDriverTest::TearDown()
{
    // The null checks cover a SetUp that stopped before these entry points were bound.
    if (api.CloseDevice != nullptr)
        for (const auto handle : openHandles)
            api.CloseDevice (handle);
    // Called whatever the test did, since the library and any registration in it outlive the test.
    if (api.UnregisterPnpNotification != nullptr)
        api.UnregisterPnpNotification();
}

ProcessResult SimDriverTest::run (const std::string& program, const std::vector<std::string>& args) const
{
    ProcessResult result;
    int pipeFds[2];
    if (::pipe (pipeFds) != 0)
        return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    // The child's standard output and standard error both go to the pipe's write end, and its copy
    // of the read end is closed.
    posix_spawn_file_actions_adddup2 (&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2 (&actions, pipeFds[1], 2);
    posix_spawn_file_actions_addclose (&actions, pipeFds[0]);
    const auto path = binDir() + "/" + program;
    std::vector<std::string> all { path };
    all.insert (all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& arg : all)
        argv.push_back (arg.data());
    argv.push_back (nullptr);
    pid_t pid = 0;
    const int spawned = ::posix_spawn (&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    ::close (pipeFds[1]);
    if (spawned == 0)
    {
        char buffer[4096];
        ssize_t count = 0;
        while ((count = ::read (pipeFds[0], buffer, sizeof (buffer))) > 0)
            result.output.append (buffer, static_cast<size_t> (count));
        int status = 0;
        ::waitpid (pid, &status, 0);
        // A child ended by a signal reports -1; a failed pipe or spawn leaves exitCode at -1 and
        // output empty.
        result.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    }
    ::close (pipeFds[0]);
    return result;
}

TUsbAudioHandle SimDriverTest::openUnit (uint32_t index)
{
    TUsbAudioHandle handle = 0;
    EXPECT_EQ (api.EnumerateDevices(), 0u);
    EXPECT_EQ (api.OpenDeviceByIndex (index, &handle), 0u);
    // A failed open leaves handle 0, which is not recorded, so TearDown never closes it.
    if (handle != 0)
        openHandles.push_back (handle);
    return handle;
}

bool SimDriverTest::waitForEvent (int fd, int limitMs)
{
    pollfd item { fd, POLLIN, 0 };
    // A timeout or an error counts as not signalled.
    if (::poll (&item, 1, limitMs) != 1)
        return false;
    uint64_t count = 0;
    // Reading the 8-byte counter resets it for an eventfd without EFD_SEMAPHORE, so the next wait
    // needs a new signal.
    return ::read (fd, &count, sizeof (count)) == static_cast<ssize_t> (sizeof (count)) && count > 0;
}

uint8_t SimDriverTest::getMicGain (TUsbAudioHandle handle, TUsbAudioStatus* status)
{
    uint8_t value = 0;
    const auto result = api.AudioControlRequestGet (handle, 0xA1, 1, 0x82, 0, &value, 1, nullptr, 1000);
    if (status != nullptr)
        *status = result;
    return value;
}

TUsbAudioStatus SimDriverTest::setMicGain (TUsbAudioHandle handle, uint8_t gain)
{
    return api.AudioControlRequestSet (handle, 0xA1, 1, 0x82, 0, &gain, 1, nullptr, 1000);
}
