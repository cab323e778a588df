// The broadcast "Zelk QEL control change" as another application hears it: once, when a
// context through which a control changed is released, after the TDM write-back.
#include "InterAppBroadcastReceiver.h"
#include "LibraryOnUnit.h"

#include <chrono>
#include <functional>
#include <mutex>

namespace
{
/** A receiver of this test program; the library is another copy of the layer, so it hears it. */
struct Listener
{
    // A receiver that fails to start only marks the test as failed; the test then goes on and
    // finds no texts.
    Listener()
    {
        EXPECT_TRUE (receiver.start().wasOk());
    }

    // Returns a copy taken under the lock, because the receiver thread may append at the same
    // time.
    std::vector<std::string> texts()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return received;
    }

    // Called on the receiver thread before the text is recorded, so a test can capture state at
    // the moment the broadcast arrives.
    std::function<void()> onText;
    std::mutex mutex;
    std::vector<std::string> received;
    // Declared last, the receiver is constructed after and destroyed before the mutex and vector
    // its callback uses.
    InterAppBroadcastReceiver receiver { [this] (const juce::String& text) {
                                            if (onText)
                                                onText();

                                            const std::lock_guard<std::mutex> lock (mutex);
                                            received.push_back (text.toStdString());
                                        },
                                         InterAppBroadcastReceiver::Delivery::receiverThread };
};

// Exactly one copy of the control-change text, the result each announcing test expects.
const std::vector<std::string> oneChange { "Zelk QEL control change" };
}

TEST (InterfaceLibraryBroadcast, gainChangeIsAnnouncedOnlyWhenTheContextIsReleased)
{
    LibraryOnUnit unit ("lib-sl");
    Listener listener;

    // Two successful changes inside one context produce no broadcast yet.
    EXPECT_EQ (unit.lib.QEL_setInputGain (0, 10), QEL_SUCCESS);
    EXPECT_EQ (unit.lib.QEL_setInputGain (1, 100), QEL_SUCCESS);
    EXPECT_TRUE (listener.texts().empty());

    unit.lib.QEL_shutdown();
    EXPECT_EQ (listener.texts(), oneChange);
    // A second shutdown has no context left to release, so the list stays at one text.
    unit.lib.QEL_shutdown();
    EXPECT_EQ (listener.texts(), oneChange);
}

TEST (InterfaceLibraryBroadcast, readsDriverSettingsAndFailedWritesAnnounceNothing)
{
    LibraryOnUnit unit ("lib-tc");
    Listener listener;
    auto& lib = unit.lib;
    int value = 0;

    qelsim::SimFault fault;
    fault.entryPoint = "AudioControlRequestSet";
    // The fault names no unit or selector, so every AudioControlRequestSet call fails while it is
    // in place.
    ASSERT_TRUE (unit.bench.control->addFault (fault).ok());

    EXPECT_EQ (lib.QEL_getModuleIntParameter (0, QEL_TDM_BITS_PER_WORD, &value), QEL_SUCCESS);
    EXPECT_EQ (lib.QEL_getModuleIntParameter (1, QEL_COMBO_AUX_OUTPUT, &value), QEL_SUCCESS);
    EXPECT_EQ (lib.QEL_setSampleRate (96000), QEL_SUCCESS);
    EXPECT_EQ (lib.QEL_setASIOPreferredBufferSize (256), QEL_SUCCESS);
    // Refused and failing writes each return their own error, and none of them counts as a change
    // to announce.
    EXPECT_EQ (lib.QEL_setModuleIntParameter (1, QEL_COMBO_AUX_OUTPUT, 1), QEL_ERROR_INVALID_PARAMETER);
    EXPECT_EQ (lib.QEL_setDeviceIntParameter (QEL_DEVICE_CLOCK_SOURCE, 2), QEL_ERROR_REQUEST_FAILED);
    EXPECT_EQ (lib.QEL_setModuleIntParameter (0, QEL_TDM_BITS_PER_WORD, 16), QEL_ERROR_INVALID_VALUE);

    lib.QEL_shutdown();
    EXPECT_TRUE (listener.texts().empty());
}

TEST (InterfaceLibraryBroadcast, tdmWriteBackComesFirstThenOneBroadcast)
{
    LibraryOnUnit unit ("lib-tc");
    Listener listener;
    size_t writesBeforeBroadcast = 0;
    // Runs on the receiver thread and counts the register writes already made when the broadcast
    // arrives.
    listener.onText = [&] { writesBeforeBroadcast = unit.registerWrites().size(); };

    EXPECT_EQ (unit.lib.QEL_setModuleIntParameter (0, QEL_TDM_FSYNC_WIDTH, 3), QEL_SUCCESS);
    unit.lib.QEL_shutdown();

    EXPECT_EQ (listener.texts(), oneChange);
    // Both write-back writes come before the broadcast is received.
    EXPECT_EQ (writesBeforeBroadcast, 2u);
}

TEST (InterfaceLibraryBroadcast, reinitialisingOrUnloadingReleasesTheOldContext)
{
    LibraryOnUnit unit ("lib-sl");
    Listener listener;

    EXPECT_EQ (unit.lib.QEL_setOutputGain (0, 200), QEL_SUCCESS);
    // Initialising again releases the context that held the output-gain change, so the broadcast
    // comes from inside this call, and the unit stays connected.
    unit.lib.QEL_initialize();
    EXPECT_EQ (listener.texts(), oneChange) << "sent inside the second QEL_initialize";
    EXPECT_EQ (unit.lib.QEL_isQELConnected(), 1);

    EXPECT_EQ (unit.lib.QEL_setConstantCurrentState (0, 1), QEL_SUCCESS);
    unit.lib.unload();
    EXPECT_EQ (listener.texts(), std::vector<std::string> (2, oneChange[0])) << "sent while the library is unloaded";
}

TEST (InterfaceLibraryBroadcast, clockSourceChangeWaitsASecond)
{
    LibraryOnUnit unit ("lib-tc");
    Listener listener;
    ::unsetenv ("ZELKQEL_CLOCK_CHANGE_DELAY_MS");

    EXPECT_EQ (unit.lib.QEL_setDeviceIntParameter (QEL_DEVICE_CLOCK_SOURCE, 2), QEL_SUCCESS);
    // A clock-source change and a module change in one context still give one broadcast.
    EXPECT_EQ (unit.lib.QEL_setModuleIntParameter (1, QEL_COMBO_AUX_OUTPUT, 3), QEL_SUCCESS);

    const auto start = std::chrono::steady_clock::now();
    unit.lib.QEL_shutdown();
    const auto waited = std::chrono::steady_clock::now() - start;

    EXPECT_EQ (listener.texts(), oneChange);
    // The release waits at least 1000 ms after the clock-source change before returning.
    EXPECT_GE (waited, std::chrono::milliseconds (1000));
}
