/*
 * Helpers for session tests against the unit simulator. TestSessionHost gives a Session its
 * interfaces, a settings file and a task queue whose presenter is a FakeTaskPresenter. SetUp
 * points the broadcast folder at a per-test folder through an environment variable. start plugs a
 * scenario, builds the host and then the session, and clears the journal. The remaining helpers
 * read that journal to format or count control requests, or save the session document. TearDown
 * destroys the session before the host and removes the framework singletons before the message
 * manager.
 */
#include "SessionTestSupport.h"

#include "FakeTaskPresenter.h"
#include "InterAppBroadcastFolder.h"
#include "SessionDocument.h"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sys/stat.h>

// The task queue starts with two empty Module children.
TestSessionHost::TestSessionHost (const QELXUInterfaces::Options& options, const juce::File& settingsFile)
    : interfaces (options),
      settings (settingsFile),
      taskQueue (juce::ValueTree (Identifiers::get().TaskQueue, {},
                                  { juce::ValueTree (Identifiers::get().Module), juce::ValueTree (Identifiers::get().Module) }),
                 std::make_unique<FakeTaskPresenter>())
{
}

void SessionTest::SetUp()
{
    SimulatorTest::SetUp();
    // Creates the message manager before any session object can post to it.
    juce::MessageManager::getInstance();

    broadcastFolder = stateFolder.getChildFile ("broadcast");
    ASSERT_TRUE (broadcastFolder.createDirectory());
    // The folder is limited to its owner, and its path is exported through the override variable
    // so broadcasting during the test uses it.
    ASSERT_EQ (::chmod (broadcastFolder.getFullPathName().toRawUTF8(), 0700), 0);
    ::setenv (InterAppBroadcastFolder::overrideVariable, broadcastFolder.getFullPathName().toRawUTF8(), 1);
}

void SessionTest::TearDown()
{
    // The session is built on *host, so it is destroyed first.
    session.reset();
    host.reset();
    // Calls posted by the units' threads run (and find nothing) before the manager goes.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    // The framework's timer thread, started by the first timer of a test, ends with the other
    // objects the framework deletes at its shutdown, before the manager goes.
    juce::DeletedAtShutdown::deleteAll();
    juce::MessageManager::deleteInstance();
    ::unsetenv (InterAppBroadcastFolder::overrideVariable);
    // The base teardown runs last, after every object this fixture created is gone.
    SimulatorTest::TearDown();
}

void SessionTest::start (const std::string& scenario, bool watchHotPlug, bool waitForUnitValues)
{
    // An empty scenario leaves whatever is already plugged.
    if (! scenario.empty())
        plug (scenario);

    host = std::make_unique<TestSessionHost> (listOptions (watchHotPlug), stateFolder.getChildFile ("settings.xml"));
    session = std::make_unique<Session> (*host);
    // With waitForUnitValues the refresh must also read the unit or the test fails; otherwise a
    // plain refresh is done.
    if (waitForUnitValues)
        refreshSession();
    else
        session->refresh();
    // Later journal reads then see only calls made by the test itself.
    clearJournal();
}

void SessionTest::refreshSession()
{
    ASSERT_TRUE (zelk::test::refreshSessionAndReadUnit (*session));
}

void SessionTest::plugUnit (const nlohmann::json& unit)
{
    std::ifstream in (qelsim::SimControl::scenarioFolder() + "/default.json");
    auto scenario = nlohmann::json::parse (in);
    // Merge patch: keys in unit replace those in the default scenario and null values delete them,
    // e.g. {"a":1,"b":2} patched with {"b":null} gives {"a":1}.
    scenario.merge_patch (unit);

    const auto file = stateFolder.getChildFile ("unit.json");
    ASSERT_TRUE (file.replaceWithText (scenario.dump (2)));
    plug (file.getFullPathName().toStdString());
}

std::vector<std::string> SessionTest::controlSets()
{
    std::vector<std::string> sets;
    // Each set becomes "unit selector channel data", the first two in hex; unit 0xA4, selector 3,
    // channel 1, data "ff" gives "a4 03 1 ff".
    for (auto& entry : readJournal ("AudioControlRequestSet"))
        sets.push_back (juce::String::formatted ("%02x %02x %d ", entry.unitId, entry.selector, entry.channel).toStdString()
                        + entry.data);
    return sets;
}

juce::ValueTree SessionTest::treeWithModule (int slot, const juce::ValueTree& element) const
{
    // Works on a copy, so the live session tree is unchanged.
    auto tree = session->getTree().createCopy();
    auto modules = tree.getChildWithName (ids.Modules);
    modules.removeChild (slot, nullptr);
    modules.addChild (element, slot, nullptr);
    return tree;
}

juce::String SessionTest::saveSessionAs (const juce::String& name)
{
    std::optional<juce::FileBasedDocument::SaveResult> answer;
    const auto target = stateFolder.getChildFile (name);
    session->getDocument()->saveAsAsync (target, false, false, false, [&] (auto result) { answer = result; });
    // Pumps messages until the callback fires; a timeout or any result other than savedOk gives an
    // empty string.
    if (! zelk::test::pumpUntil ([&] { return answer.has_value(); }) || *answer != juce::FileBasedDocument::savedOk)
        return {};
    return target.loadFileAsString();
}

std::vector<std::string> SessionTest::moduleSets (int selector)
{
    const auto prefix = juce::String::formatted ("a4 %02x ", selector).toStdString();
    std::vector<std::string> sets;
    for (auto& set : controlSets())
        if (set.rfind (prefix, 0) == 0)
            sets.push_back (set);
    return sets;
}

int SessionTest::countCalls (const std::string& entryPoint)
{
    int count = 0;
    for (auto& entry : readJournal (entryPoint))
        count += entry.entryPoint == entryPoint ? 1 : 0;
    return count;
}

int SessionTest::countModuleReads (int selector, int channel)
{
    int count = 0;
    for (auto& entry : readJournal ("AudioControlRequestGet"))
        count += entry.unitId == 0xA4 && entry.selector == selector && entry.channel == channel ? 1 : 0;
    return count;
}

void SessionTest::addFault (const std::string& entryPoint, int selector, int channel, int unitId)
{
    qelsim::SimFault fault;
    fault.entryPoint = entryPoint;
    fault.unitId = unitId;
    fault.selector = selector;
    fault.channel = channel;
    ASSERT_TRUE (control->addFault (fault).ok());
}
