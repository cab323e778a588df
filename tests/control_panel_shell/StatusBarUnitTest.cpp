/*
 * Builds the unit list against the simulated driver and checks what the status bar reads from it.
 * With a unit plugged, that is the selected unit's product name and module kinds; with nothing
 * plugged, it is "not connected". Each test gets its own temporary state folder for the simulator.
 */
#include "QELXUInterfaces.h"
#include "SimControl.h"
#include "StatusBar.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// The device list of the simulated driver with its own state folder.
class StatusBarUnitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (simHome.isValid());
        ::setenv ("ZELKQEL_SIM_HOME", simHome.string().c_str(), 1);
        options.searchPath = { juce::File ((zelk::test::buildFolder() / "bin").string()), {} };
        // Hot plug watching is off, so the list changes only through the test's own calls.
        options.watchHotPlug = false;
    }

    zelk::test::TemporaryFolder simHome { "zelk-statusbar-sim" };
    QELXUInterfaces::Options options;
};
} // namespace

TEST_F (StatusBarUnitTest, DescribesTheSelectedUnitsProductAndModules)
{
    qelsim::SimControl control (simHome.string());
    const auto plugged = control.plug (qelsim::SimControl::scenarioFolder() + "/default.json");
    ASSERT_TRUE (plugged.ok()) << plugged.error;

    QELXUInterfaces units (options);
    const auto unit = StatusBar::describeSelectedUnit (units);
    ASSERT_TRUE (unit.connected);
    EXPECT_EQ (unit.productName, units.getSelected()->getProductName());
    EXPECT_TRUE (unit.productName.isNotEmpty());
    EXPECT_EQ (unit.moduleKindNames, juce::StringArray ("QEL-A", "QEL-C"));
}

TEST_F (StatusBarUnitTest, NoUnitMeansNotConnected)
{
    QELXUInterfaces units (options);
    EXPECT_FALSE (StatusBar::describeSelectedUnit (units).connected);
}
