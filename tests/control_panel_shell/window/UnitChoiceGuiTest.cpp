// Which unit the window shows, with two or three simulated units on one bench: the tray menu
// selects the unit it names, whatever was plugged or unplugged while it showed.

#include "ControllerGuiTest.h"
#include "MessageLoopSupport.h"
#include "TrayIcon.h"

#include <fstream>

namespace
{
/** A copy of the default unit with its own serial number and custom name. */
nlohmann::json benchUnit (const std::string& serial, const std::string& name)
{
    std::ifstream in (qelsim::SimControl::scenarioFolder() + "/default.json");
    auto unit = nlohmann::json::parse (in);
    unit["instanceId"] = "USB\\VID_2B5A&PID_0100\\" + serial;
    unit["calibration"]["customName"] = name;
    return unit;
}

class UnitChoiceTest : public zelk::test::ControllerGuiTest
{
protected:
    void TearDown() override
    {
        Controller::dismissModalComponents();
        ControllerGuiTest::TearDown();
    }

    /** Plugs the units in this order (device index 0 first) and starts the Controller on them. */
    void start (const std::vector<nlohmann::json>& units)
    {
        int n = 0;
        for (const auto& unit : units)
        {
            const auto file = stateFolder.getChildFile ("unit" + juce::String (n++) + ".json");
            ASSERT_TRUE (file.replaceWithText (unit.dump (2)));
            plug (file.getFullPathName().toStdString());
        }
        Controller::Options options;
        options.settingsFile = stateFolder.getChildFile ("settings.xml");
        options.devices = listOptions (true);
        controller = std::make_unique<Controller> (owner, options);
        juce::Logger::setCurrentLogger (&logger);
        ASSERT_TRUE (zelk::test::refreshSessionAndReadUnit (controller->getSession()));
        controller->listenToSession();
    }

    /** Plugs the unit of start's list at this position again and waits until it is listed. */
    void plugBack (int position)
    {
        const auto before = controller->getInterfaces().getNumInterfaces();
        plug (stateFolder.getChildFile ("unit" + juce::String (position) + ".json").getFullPathName().toStdString());
        ASSERT_TRUE (zelk::test::pumpUntil ([&] { return controller->getInterfaces().getNumInterfaces() > before; }));
        ASSERT_TRUE (zelk::test::deliverPendingMessages());
    }

    /** Unplugs the unit with this serial number and waits until the list no longer holds it. */
    void unplug (const std::string& serial)
    {
        ASSERT_TRUE (control->unplug (serial).ok());
        ASSERT_TRUE (zelk::test::pumpUntil ([&] {
            return ! controller->getInterfaces().getListedInstanceIds().joinIntoString (" ").contains (serial)
                   && ! selectedSerialIs (serial) && controller->getSession().isConnected();
        }));
        ASSERT_TRUE (zelk::test::deliverPendingMessages());
    }

    juce::String selectedSerial() const
    {
        const auto unit = controller->getSelectedUnit();
        return unit == nullptr ? juce::String() : unit->getDeviceInstanceId().fromLastOccurrenceOf ("\\", false, false);
    }

    bool selectedSerialIs (const juce::String& serial) const { return selectedSerial() == serial; }
};
} // namespace

// The tray menu made while A, B and C are listed; A goes while it shows. Each unit's item selects
// that unit (B, not the unit now in B's place; C, though its place is gone), A's item nothing.
// The unit clicked is the user's choice: A plugged back does not take the window.
TEST_F (UnitChoiceTest, TheTrayMenusItemsSelectTheUnitTheyNameAfterAnotherWent)
{
    if (! isReady())
        return;
    start ({ benchUnit ("QEL0000A1", "Bench A"), benchUnit ("QEL0000B2", "Bench B"), benchUnit ("QEL0000C3", "Bench C") });
    ASSERT_TRUE (selectedSerialIs ("QEL0000A1"));
    TrayIcon tray (*controller);

    const struct
    {
        const char* item;
        const char* selected; // after the click
    } cases[] = {
        { "QEL0000B2", "QEL0000B2" },
        { "QEL0000C3", "QEL0000C3" },
        { "QEL0000A1", "QEL0000C3" }, // gone: nothing changes
        { "QEL0000B2", "QEL0000B2" },
    };
    const auto menu = tray.createMenu();
    unplug ("QEL0000A1");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.item);
        bool clicked = false;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().text.endsWith (c.item) && it.getItem().action != nullptr)
            {
                it.getItem().action();
                clicked = true;
            }
        ASSERT_TRUE (clicked);
        ASSERT_TRUE (zelk::test::deliverPendingMessages());
        EXPECT_EQ (selectedSerial(), c.selected);
        EXPECT_EQ (controller->getInterfaces().getSelectedIndex() >= 0, true);
    }

    // B was chosen last: A's return leaves the window on B.
    plugBack (0);
    ASSERT_TRUE (zelk::test::deliverPendingMessages());
    EXPECT_EQ (selectedSerial(), "QEL0000B2");
}
