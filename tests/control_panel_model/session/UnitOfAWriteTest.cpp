// A write goes to the unit that the session tree or the module configuration was made for,
// whatever the device list has selected since, and to no other unit: two simulated units, the
// chosen one plugged back while the other's page still shows. The hot-plug thread selects it
// again at once; the session is rebuilt only once the message loop runs, and the test writes
// before it does, so the race happens every time.

#include "SessionTestSupport.h"

#include "ComboSessionConfiguration.h"

#include <cstdlib>
#include <fstream>

namespace
{
const char* const serialA = "QEL000021";
const char* const serialB = "QEL000022";
} // namespace

class UnitOfAWriteTest : public SessionTest
{
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        ::setenv (ComboSessionConfiguration::ReadRegistersTask::pauseOverrideVariable, "5", 1);
    }

    void TearDown() override
    {
        SessionTest::TearDown();
        ::unsetenv (ComboSessionConfiguration::ReadRegistersTask::pauseOverrideVariable);
    }

    /** Plugs a copy of the default unit (a QEL-A and a QEL-C) with this serial number and name. */
    void plugNamed (const std::string& serial, const std::string& name)
    {
        std::ifstream in (qelsim::SimControl::scenarioFolder() + "/default.json");
        auto unit = nlohmann::json::parse (in);
        unit["instanceId"] = "USB\\VID_2B5A&PID_0100\\" + serial;
        unit["calibration"]["customName"] = name;
        const auto file = stateFolder.getChildFile (juce::String (serial) + ".json");
        ASSERT_TRUE (file.replaceWithText (unit.dump (2)));
        plug (file.getFullPathName().toStdString());
    }

    static bool endsWith (const QELXUInterface::Ptr& unit, const char* serial)
    {
        return unit != nullptr && unit->getDeviceInstanceId().endsWith (serial);
    }

    /** Waits, running the message loop, until the session is built for this unit and has read
        it, its modules included. */
    void waitForSessionOf (const char* serial)
    {
        ASSERT_TRUE (zelk::test::pumpUntil ([&] {
            return endsWith (session->getBuiltForUnit(), serial) && ! session->isReadingModules()
                   && host->taskQueue.getCurrentTask() == nullptr;
        }));
    }

    /** Waits without running the message loop until the hot-plug thread has made `selected` the
        selected unit and `gone` (if any) has left the list: the session has not heard of it. */
    void waitForHotPlugThread (const char* selected, const char* gone = nullptr)
    {
        ASSERT_TRUE (zelk::test::waitUntil ([&] {
            const auto listed = host->interfaces.getListedInstanceIds().joinIntoString (" ");
            return endsWith (host->interfaces.getSelected(), selected) && (gone == nullptr || ! listed.contains (gone));
        }));
    }

    /** The control sets that reached the unit with this serial number, as "unit selector channel
        data". */
    std::vector<std::string> setsOn (const char* serial)
    {
        std::vector<std::string> sets;
        for (auto& entry : readJournal ("AudioControlRequestSet"))
            if (entry.unitKey == serial)
                sets.push_back (juce::String::formatted ("%02x %02x %d ", entry.unitId, entry.selector, entry.channel).toStdString()
                                + entry.data);
        return sets;
    }
};

TEST_F (UnitOfAWriteTest, AWriteGoesToTheUnitItsPageWasMadeForAndToNoneOnceThatUnitIsGoneOrNoLongerShown)
{
    plugNamed (serialA, "Bench-A");
    plugNamed (serialB, "Bench-B");
    start ({}, true);
    waitForSessionOf (serialA);

    // Bench-A (the unit chosen) goes: Bench-B's page shows.
    ASSERT_TRUE (control->unplug (serialA).ok());
    waitForSessionOf (serialB);
    const auto input = session->getInputChannel (0);
    auto comboOfB = session->getComboSessionConfiguration (1);
    ASSERT_NE (comboOfB, nullptr);
    ASSERT_TRUE (comboOfB->holdsModuleValues());
    ASSERT_FALSE ((bool) session->getInputTree (input)[ids.ConstantCurrent]);

    // Bench-A comes back and is selected again; before the session hears of it, Bench-B's page
    // switches its first input's supply and the QEL-C's 5 V supply on.
    clearJournal();
    plugNamed (serialA, "Bench-A");
    waitForHotPlugThread (serialA);
    session->setConstantCurrent (input, true);
    comboOfB->setDC5VPowerEnabled (true);

    const auto setsOnB = setsOn (serialB);
    EXPECT_TRUE (setsOn (serialA).empty());
    ASSERT_EQ (setsOnB.size(), 2u);
    EXPECT_EQ (setsOnB[0], "a1 83 0 01");
    EXPECT_TRUE (juce::String (setsOnB[1]).startsWith ("a4 83 4 ")) << setsOnB[1];
    EXPECT_TRUE ((bool) session->getInputTree (input)[ids.ConstantCurrent]);
    EXPECT_EQ (session->status.getText(), "");

    // Once Bench-A's page shows, Bench-B's configuration writes nothing, and says for which unit
    // the change was.
    waitForSessionOf (serialA);
    ASSERT_FALSE ((bool) session->getInputTree (input)[ids.ConstantCurrent]);
    clearJournal();
    comboOfB->setDC5VPowerEnabled (false);
    EXPECT_TRUE (readJournal ("AudioControlRequestSet").empty());
    EXPECT_EQ (session->status.getText(), "Nothing was written: the change was for Bench-B, which is no longer the QEL shown");
    EXPECT_TRUE (comboOfB->isDC5VPowerEnabled());

    // Bench-A goes again; before the session hears of it, its page's write reaches no unit.
    comboOfB = nullptr;
    auto comboOfA = session->getComboSessionConfiguration (1);
    ASSERT_NE (comboOfA, nullptr);
    ASSERT_TRUE (control->unplug (serialA).ok());
    waitForHotPlugThread (serialB, serialA);
    session->setConstantCurrent (input, true);
    comboOfA->setVariableDCPowerEnabled (true);
    EXPECT_TRUE (readJournal ("AudioControlRequestSet").empty());
    EXPECT_EQ (session->status.getText(), "Nothing was written: the change was for Bench-A, which is no longer connected");
    EXPECT_FALSE ((bool) session->getInputTree (input)[ids.ConstantCurrent]);
    EXPECT_FALSE (comboOfA->isVariableDCPowerEnabled());
    waitForSessionOf (serialB);
}
