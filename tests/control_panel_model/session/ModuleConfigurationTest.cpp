/*
 * Tests for ModuleSessionConfiguration. A table checks the register-version rule. A session test
 * then drives a BluetoothSessionConfiguration with no unit plugged in and checks its
 * firmware-version state, how it builds its tree, how it resets to defaults and the order in which
 * listeners are told of changes. NamedListener writes its name to a shared log and can run a
 * callback in the middle of the pass.
 */
#include "SessionTestSupport.h"

#include "BluetoothSessionConfiguration.h"

namespace
{
struct NamedListener : ModuleSessionConfiguration::Listener
{
    NamedListener (juce::StringArray& calls, juce::String listenerName) : log (calls), name (std::move (listenerName)) {}
    void moduleRegistersChanged (ModuleSessionConfiguration*) override
    {
        // The name is logged before onCall runs, so a listener that removes another is still
        // recorded itself.
        log.add (name);
        if (onCall)
            onCall();
    }

    juce::StringArray& log;
    juce::String name;
    std::function<void()> onCall;
};
}

TEST (ModuleConfigurationVersionRule, RegisterVersionsAgainstTheRequiredOne)
{
    struct Case
    {
        int version, required;
        bool outOfDate;
    };
    // A larger version is not always current: 0x80B0 against 0x10 and 0xFFFF against 0 are both
    // expected out of date.
    const Case cases[] = { { 0xB3, 0xB3, false }, { 0xB2, 0xB3, true }, { 0xB4, 0xB3, false }, { 0x80B0, 0x10, true }, { 0xFFFF, 0, true }, { 0, 0xB3, true }, { 0, 0, false } };

    for (const auto& c : cases)
        EXPECT_EQ (ModuleSessionConfiguration::isRegisterVersionOutOfDate ((juce::uint16) c.version, c.required), c.outOfDate)
            << std::hex << c.version << " against " << c.required;
}

TEST_F (SessionTest, ConfigurationBaseListenersTreeAndWithoutUnit)
{
    start ("no-modules");
    ASSERT_TRUE (control->unplug ("0").ok());
    host->interfaces.clear();

    // Without a unit the Bluetooth version is not known: out of date, and nothing was read.
    BluetoothSessionConfiguration bluetooth (*host, 1, session->status);
    EXPECT_FALSE (bluetooth.hasFirmwareVersion());
    EXPECT_TRUE (bluetooth.isFirmwareOutOfDate (0xB3));
    EXPECT_TRUE (readJournal ("AudioControlRequestGet").empty());

    // The tree is added to "Modules" once, however often the tree is built.
    juce::ValueTree modules (ids.Modules);
    bluetooth.buildTreeFromHardware (nullptr, modules, false);
    bluetooth.buildTreeFromHardware (nullptr, modules, false);
    EXPECT_EQ (modules.getNumChildren(), 1);
    bluetooth.resetToDefaults();
    EXPECT_TRUE (bluetooth.getTree().isEquivalentTo (BluetoothSessionConfiguration::createDefaultTree()));

    // The listener added last is told first; one removed during the pass is not told.
    juce::StringArray calls;
    // Sent with no listeners, as a check that an empty list is harmless.
    bluetooth.sendRegistersChanged();
    NamedListener a (calls, "A"), b (calls, "B"), c (calls, "C");
    bluetooth.addListener (&a);
    bluetooth.addListener (&b);
    bluetooth.addListener (&b);
    bluetooth.addListener (&c);
    c.onCall = [&] { bluetooth.removeListener (&b); };
    bluetooth.sendRegistersChanged();
    // C, added last, runs first and removes B. The pass then skips B and reaches A.
    EXPECT_EQ (calls, juce::StringArray ("C", "A"));
}
