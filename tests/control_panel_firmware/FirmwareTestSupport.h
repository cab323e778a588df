// Shared fixture of the firmware tests: a simulated unit per test, a headless host with the device
// list (watching hot-plug, so a unit that reboots is listed again), a settings store and a task
// queue whose questions and notices the test answers, a session, shortened pauses and time-outs,
// and helpers that run a task to its end and read the request journal.
#pragma once

#include "DeviceTestSupport.h"
#include "FakeTaskPresenter.h"
#include "Identifiers.h"
#include "MessageLoopSupport.h"
#include "PollWorker.h"
#include "Session.h"
#include "SessionHost.h"
#include "SettingsStore.h"
#include "TaskQueue.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

/** Questions and notices that the test answers, with the icon of each notice. */
class RecordingPresenter : public FakeTaskPresenter
{
public:
    Task::Ptr createMessage (const juce::String& message, int iconType, std::function<void (int)> onResult) override
    {
        icons.push_back (iconType);
        return FakeTaskPresenter::createMessage (message, iconType, std::move (onResult));
    }

    std::vector<int> icons;
};

class FirmwareTestHost : public SessionHost
{
public:
    FirmwareTestHost (const QELXUInterfaces::Options& options, const juce::File& settingsFile);

    QELXUInterfaces& getInterfaces() override { return interfaces; }
    SettingsStore& getSettingsStore() override { return settings; }
    TaskQueue& getTaskQueue() override { return taskQueue; }
    PollWorker& getPollWorker() override { return pollWorker; }

    QELXUInterfaces interfaces;
    PollWorker pollWorker; // ends before the device list
    SettingsStore settings;
    RecordingPresenter* presenter;
    TaskQueue taskQueue;
};

class FirmwareTest : public SimulatorTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    /** Plugs a scenario (a name, or a unit as JSON merged onto the default unit), then builds the
        host and the session and reads the unit; the journal starts empty. */
    void start (const std::string& scenario);
    void startWithUnit (const nlohmann::json& unit);
    /** Plugs a unit (JSON merged onto the default unit) beside those plugged already. */
    void plugUnit (const nlohmann::json& unit);

    using Completion = std::function<void (juce::Result)>;

    /** Makes a task with a completion of the test's, queues it and runs the message loop until
        that completion came: its result ("no completion" when none came in time). The task stays
        in lastTask. */
    juce::Result runTask (const std::function<Task::Ptr (Completion)>& make);

    /** The questions and notices shown so far, in order. */
    std::vector<juce::String> dialogTexts() const;
    /** Answers the open dialog (first button 1, second 0); false when none is open. */
    bool answer (int result);
    /** The open dialog's text, empty when none is open. */
    juce::String openDialog() const;

    /** Waits until the device list has a selected unit again. */
    bool waitForUnit();

    /** Control requests since the journal was cleared, as "set|get unit selector channel data". */
    std::vector<std::string> controlRequests (int unitId = -1);
    int countCalls (const std::string& entryPoint);
    void addFault (const std::string& entryPoint, int selector = -1, int channel = -1, int onCall = 0);
    void addFault (const qelsim::SimFault& fault);

    /** A file in the test's folder holding makeImage's bytes. */
    juce::File makeFile (const juce::String& name, size_t size, char kind = 'I', juce::uint16 version = 0x4837);
    /** `size` bytes of a fixed pattern; from 16 bytes on they begin with the header of a whole
        image of that kind and version, its checksum made over them (an interface image of version 0x4837 by default, which
        the simulated unit accepts). */
    static juce::MemoryBlock makeImage (size_t size, char kind = 'I', juce::uint16 version = 0x4837);

    const Identifiers& ids = Identifiers::get();
    /** The device list's pause between a unit's arrival and the rescan that lists it, short
        unless a test needs the program's own 1 s (a unit away for a while after a reboot). */
    int arrivalSettleMilliseconds = 20;
    juce::File broadcastFolder;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    std::unique_ptr<FirmwareTestHost> host;
    std::unique_ptr<Session> session;
    Task::Ptr lastTask;
};
