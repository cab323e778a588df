// Shared fixture of the session tests: a simulated unit per test (from the device tests'
// fixture), a headless host with the device list, a settings store in the test's folder and a task queue, a running message
// manager, a broadcast folder of the test's own, and helpers for the request journal.
#pragma once

#include "DeviceTestSupport.h"
#include "Identifiers.h"
#include "MessageLoopSupport.h"
#include "PollWorker.h"
#include "Session.h"
#include "SessionHost.h"
#include "SettingsStore.h"
#include "TaskQueue.h"

#include <juce_events/juce_events.h>

/** The Controller's part that the session needs, without windows. */
class TestSessionHost : public SessionHost
{
public:
    TestSessionHost (const QELXUInterfaces::Options& options, const juce::File& settingsFile);

    QELXUInterfaces& getInterfaces() override { return interfaces; }
    SettingsStore& getSettingsStore() override { return settings; }
    TaskQueue& getTaskQueue() override { return taskQueue; }
    PollWorker& getPollWorker() override { return pollWorker; }
    bool isSessionShown() const override { return shown; }

    QELXUInterfaces interfaces;
    PollWorker pollWorker; // ends before the device list
    SettingsStore settings;
    TaskQueue taskQueue;
    bool shown = true; // a window shows the session
};

class SessionTest : public SimulatorTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    /** Plugs a scenario, then builds the host and the session and reads the unit (waiting for
        the unit's own settings unless told not to; the modules' reads run on). */
    void start (const std::string& scenario, bool watchHotPlug = false, bool waitForUnitValues = true);
    /** Builds the session tree anew, as an outside change does, and waits until the unit's own
        settings have been read into it. */
    void refreshSession();
    /** Plugs one unit given as JSON (merged onto the default unit). */
    void plugUnit (const nlohmann::json& unit);

    /** The control requests sent since the journal was cleared, as "unit selector channel data". */
    std::vector<std::string> controlSets();
    /** The session tree as it stands, with `element` in place of the module child of `slot`. */
    juce::ValueTree treeWithModule (int slot, const juce::ValueTree& element) const;
    /** Saves the session into `name` in the test's folder by "Save as" and waits for the end;
        the file's text, empty when the save did not end in success. */
    juce::String saveSessionAs (const juce::String& name);

    /** Those of them that set a register of the module behind `selector` (0x03 center slot,
        0x83 outer slot). */
    std::vector<std::string> moduleSets (int selector);
    /** The calls of one entry point (without "TUSBAUDIO_") since the journal was cleared. */
    int countCalls (const std::string& entryPoint);
    /** The reads of one module control request (`selector`, `channel`) since the journal was
        cleared: e.g. selector 0x83, channel 1 reads register 1 of a QEL-C module. */
    int countModuleReads (int selector, int channel);
    /** A fault of the calls of `entryPoint`; for a control request, of those with this
        selector, channel and unit id (-1: any). */
    void addFault (const std::string& entryPoint, int selector = -1, int channel = -1, int unitId = -1);

    const Identifiers& ids = Identifiers::get();
    juce::File broadcastFolder;
    std::unique_ptr<TestSessionHost> host;
    std::unique_ptr<Session> session;
};
