/*
 * Builds the environment for each firmware test. SetUp skips when there is no display, shortens
 * the program's and the simulator's pauses through environment variables, and points the inter-app
 * broadcast folder at a private directory; TearDown undoes these steps in reverse. start plugs a
 * scenario, builds a FirmwareTestHost and a Session on it, then clears the journal, so later
 * helpers see only the calls the test itself causes. runTask queues a task and pumps the message
 * loop until its completion fires. The dialog helpers read the RecordingPresenter held by the
 * host's task queue, and the journal helpers filter the simulator's recorded driver calls.
 */
#include "FirmwareTestSupport.h"

#include "FirmwareImage.h"

#include "FirmwareTimings.h"
#include "ImageChecksum.h"
#include "GuiTestSupport.h"
#include "InterAppBroadcastFolder.h"
#include "MessageLoopSupport.h"

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>

// presenter is declared before taskQueue, so it is set first. The queue owns the presenter through
// the unique_ptr, and the raw pointer stays usable for as long as the host lives.
FirmwareTestHost::FirmwareTestHost (const QELXUInterfaces::Options& options, const juce::File& settingsFile)
    : interfaces (options),
      settings (settingsFile),
      presenter (new RecordingPresenter()),
      taskQueue (TaskQueue::createTree(), std::unique_ptr<TaskPresenter> (presenter))
{
}

void FirmwareTest::SetUp()
{
    // A skip here leaves gui null, and TearDown uses that to return without undoing anything.
    if (! zelk::test::hasDisplay())
        GTEST_SKIP() << "no display";
    zelk::test::treatAsStandaloneApplication();

    // The base fixture is set up before the overrides are set and before stateFolder is used
    // below. The overrides cut the program's and the simulator's waits to small values for every
    // test.
    SimulatorTest::SetUp();
    ::setenv (FirmwareTimings::pauseOverrideVariable, "5", 1);
    ::setenv (FirmwareTimings::timeoutOverrideVariable, "3000", 1);
    ::setenv ("ZELKQEL_SIM_DFU_MS", "200", 1);
    ::setenv ("ZELKQEL_TDM_PAUSE_MS", "10", 1);
    ::setenv ("ZELKQEL_COMBO_READ_PAUSE_MS", "10", 1);
    gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();

    // An owner-only folder under the test's state folder keeps inter-app broadcasts inside this
    // test. A failed ASSERT returns from SetUp before the override is set.
    broadcastFolder = stateFolder.getChildFile ("broadcast");
    ASSERT_TRUE (broadcastFolder.createDirectory());
    ASSERT_EQ (::chmod (broadcastFolder.getFullPathName().toRawUTF8(), 0700), 0);
    ::setenv (InterAppBroadcastFolder::overrideVariable, broadcastFolder.getFullPathName().toRawUTF8(), 1);
}

void FirmwareTest::TearDown()
{
    if (gui == nullptr)
        return;
    // The session goes before the host it was built on. The short dispatch loop then delivers
    // messages already posted while JUCE is still initialised, and only after that is the GUI shut
    // down.
    session.reset();
    host.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    gui.reset();
    ::unsetenv (InterAppBroadcastFolder::overrideVariable);
    // These are the same five variables SetUp set, so no shortened timing carries over into the
    // next test.
    for (auto* variable : { FirmwareTimings::pauseOverrideVariable, FirmwareTimings::timeoutOverrideVariable,
                            "ZELKQEL_SIM_DFU_MS", "ZELKQEL_TDM_PAUSE_MS", "ZELKQEL_COMBO_READ_PAUSE_MS" })
        ::unsetenv (variable);
    SimulatorTest::TearDown();
}

void FirmwareTest::start (const std::string& scenario)
{
    // An empty scenario plugs nothing, so start lists whatever was plugged before, or no unit at
    // all.
    if (! scenario.empty())
        plug (scenario);

    auto options = listOptions (true);
    // This is read from the fixture field, so a test can raise it before calling start.
    options.arrivalSettleMilliseconds = arrivalSettleMilliseconds;
    host = std::make_unique<FirmwareTestHost> (options, stateFolder.getChildFile ("settings.xml"));
    session = std::make_unique<Session> (*host);
    // The journal is cleared after the unit has been read, so countCalls and controlRequests count
    // only what the test causes afterwards.
    session->refresh();
    clearJournal();
}

void FirmwareTest::startWithUnit (const nlohmann::json& unit)
{
    plugUnit (unit);
    start ({});
}

void FirmwareTest::plugUnit (const nlohmann::json& unit)
{
    // default.json is read and the given JSON is applied as a merge patch: objects merge key by
    // key and null removes a key. The result is written as unit.json and that path is plugged.
    std::ifstream in (qelsim::SimControl::scenarioFolder() + "/default.json");
    auto scenario = nlohmann::json::parse (in);
    scenario.merge_patch (unit);

    const auto file = stateFolder.getChildFile ("unit.json");
    ASSERT_TRUE (file.replaceWithText (scenario.dump (2)));
    plug (file.getFullPathName().toStdString());
}

juce::Result FirmwareTest::runTask (const std::function<Task::Ptr (Completion)>& make)
{
    // The completion holds its own reference to the shared optional. It therefore writes to live
    // storage even if it fires after runTask has given up.
    auto outcome = std::make_shared<std::optional<juce::Result>>();
    lastTask = make ([outcome] (juce::Result result) { *outcome = result; });
    // A null task is not queued; pumping then ends with "no completion" unless make already called
    // the completion.
    if (lastTask != nullptr)
        host->taskQueue.addTask (lastTask);
    if (! zelk::test::pumpUntil ([&outcome] { return outcome->has_value(); }))
        return juce::Result::fail ("no completion");
    return **outcome;
}

std::vector<juce::String> FirmwareTest::dialogTexts() const
{
    std::vector<juce::String> texts;
    for (auto& dialog : host->presenter->dialogs)
        texts.push_back (dialog->message);
    return texts;
}

juce::String FirmwareTest::openDialog() const
{
    for (auto& dialog : host->presenter->dialogs)
        if (dialog->shown && ! dialog->answered)
            return dialog->message;
    return {};
}

bool FirmwareTest::answer (int result)
{
    for (auto& dialog : host->presenter->dialogs)
        if (dialog->shown && ! dialog->answered)
        {
            dialog->answer (result);
            return true;
        }
    return false;
}

bool FirmwareTest::waitForUnit()
{
    return zelk::test::pumpUntil ([this] { return host->interfaces.getSelected() != nullptr; });
}

std::vector<std::string> FirmwareTest::controlRequests (int unitId)
{
    std::vector<std::string> requests;
    for (auto& entry : readJournal ("AudioControlRequest"))
    {
        // A negative unitId keeps the requests of every unit.
        if (unitId >= 0 && entry.unitId != unitId)
            continue;
        const bool set = entry.entryPoint == "AudioControlRequestSet";
        // For example, unit 10, selector 2, channel 0 with data "ff" on a set gives "set 0a 02 0
        // ff".
        requests.push_back (juce::String::formatted ("%s %02x %02x %d ", set ? "set" : "get", entry.unitId, entry.selector,
                                                     entry.channel)
                                .toStdString()
                            + entry.data);
    }
    return requests;
}

int FirmwareTest::countCalls (const std::string& entryPoint)
{
    int count = 0;
    for (auto& entry : readJournal (entryPoint))
        count += entry.entryPoint == entryPoint ? 1 : 0;
    return count;
}

void FirmwareTest::addFault (const std::string& entryPoint, int selector, int channel, int onCall)
{
    qelsim::SimFault fault;
    fault.entryPoint = entryPoint;
    fault.selector = selector;
    fault.channel = channel;
    fault.onCall = onCall;
    addFault (fault);
}

void FirmwareTest::addFault (const qelsim::SimFault& fault)
{
    // An ASSERT in this helper returns only from the helper, and the test goes on.
    const auto result = control->addFault (fault);
    ASSERT_TRUE (result.ok()) << result.error;
}

juce::File FirmwareTest::makeFile (const juce::String& name, size_t size, char kind, juce::uint16 version)
{
    const auto bytes = makeImage (size, kind, version);
    auto file = stateFolder.getChildFile (name);
    // This is an EXPECT, so the file is returned even when writing fails.
    EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    return file;
}

juce::MemoryBlock FirmwareTest::makeImage (size_t size, char kind, juce::uint16 version)
{
    juce::MemoryBlock bytes (size);
    // The byte pattern is i*7+3 truncated to a char: byte 0 is 3, byte 36 is 255 and byte 37 wraps
    // to 6.
    for (size_t i = 0; i < size; ++i)
        bytes[i] = (char) (i * 7 + 3);
    if (size >= FirmwareImage::headerBytes)
    {
        const auto length = (juce::uint32) size;
        // The header holds the magic, the version as two little-endian bytes, the kind byte, a
        // zero byte, then the total length as four little-endian bytes. For example, version
        // 0x4837 is stored as 37 48, and size 65536 as 00 00 01 00.
        const juce::uint8 header[] = { 'Z', 'Q', 'E', 'L', (juce::uint8) version, (juce::uint8) (version >> 8), (juce::uint8) kind, 0,
                                       (juce::uint8) length, (juce::uint8) (length >> 8), (juce::uint8) (length >> 16), (juce::uint8) (length >> 24) };
        bytes.copyFrom (header, 0, sizeof (header));
        // The checksum is sealed after the header has been copied in, so the header is among the
        // bytes it covers.
        ImageChecksum::seal (static_cast<juce::uint8*> (bytes.getData()), size);
    }
    return bytes;
}
