// Idle cost of the channels tab: shows the tab of the simulated default unit in a window with
// its meters polled on the heartbeat ("panel"), or makes the same meter reads at the same rate
// drawing nothing ("floor"), for a number of seconds. Both also make the requests that the
// control panel makes whichever tab is in front (the QEL-C module's status registers, read at
// the module panel's rate) and register for the driver's notifications as the program does, so
// that the control panel's figure less the floor's is what the program itself costs. Prints
// CPU seconds per wall second and the driver requests per second that the simulated driver's
// journal recorded for this process.
// Usage: channels_tab_bench panel|floor [seconds]   (ZELKQEL_SIM_HOME names the simulated state)
#include "ChannelsTabComponent.h"
#include "ComboRegisters.h"
#include "CustomLookAndFeel.h"
#include "Heartbeat.h"
#include "QELXUInterfaces.h"
#include "ScopedHeartbeatListener.h"
#include "SettingsStore.h"
#include "ModuleTypes.h"
#include "SimControl.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
double cpuSeconds()
{
    rusage usage {};
    ::getrusage (RUSAGE_SELF, &usage);
    return static_cast<double> (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + static_cast<double> (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// The panel: the tab polled on every beat, as the unit panel does.
struct PanelPoller : ScopedHeartbeatListener
{
    PanelPoller (Heartbeat& h, ChannelsTabContentComponent& c) : ScopedHeartbeatListener (h), content (c) {}
    bool heartbeatCallback (juce::RelativeTime) override
    {
        content.pollMeters();
        return true;
    }
    ChannelsTabContentComponent& content;
};

// The floor: the same reads into fixed buffers, nothing drawn.
struct FloorPoller : ScopedHeartbeatListener
{
    FloorPoller (Heartbeat& h, QELXUInterfaces& d) : ScopedHeartbeatListener (h), devices (d) {}
    bool heartbeatCallback (juce::RelativeTime) override
    {
        juce::int32 op[64] = {}, ip[64] = {};
        juce::int64 os[64] = {}, is[64] = {};
        if (auto unit = devices.getSelected())
            if (unit->getPeakMeters (op, ip).isEmpty())
                unit->getMeanSquareMeters (os, is);
        return true;
    }
    QELXUInterfaces& devices;
};

// The QEL-C module's status registers, read as its module panel reads them while any tab is in
// front: on the first beat at least 100 ms after the last read, the same six registers.
struct ComboStatusPoller : ScopedHeartbeatListener
{
    ComboStatusPoller (Heartbeat& h, QELXUInterfaces& d, int s) : ScopedHeartbeatListener (h), devices (d), slot (s) {}
    bool heartbeatCallback (juce::RelativeTime sinceLastAcceptedBeat) override
    {
        if ((int) (sinceLastAcceptedBeat.inSeconds() * 1000.0) < 100)
            return false;
        if (auto unit = devices.getSelected())
        {
            for (int reg : { ComboRegisters::aux, ComboRegisters::measuredVoltage, ComboRegisters::status,
                             ComboRegisters::pressure, ComboRegisters::temperature, ComboRegisters::humidity })
            {
                juce::uint16 value = 0;
                if (unit->getModuleRegister (slot, reg, value).failed())
                    break;
            }
        }
        return true;
    }
    QELXUInterfaces& devices;
    const int slot;
};

// The slot of the selected unit's QEL-C module, or -1.
int comboSlot (QELXUInterfaces& devices)
{
    if (auto unit = devices.getSelected())
    {
        const auto types = unit->getModuleTypes();
        for (int slot = 0; slot < types.size(); ++slot)
            if (types[slot] == qelCModuleCode)
                return slot;
    }
    return -1;
}
} // namespace

int main (int argc, char** argv)
{
    const bool panel = argc > 1 && std::strcmp (argv[1], "panel") == 0;
    const double seconds = argc > 2 ? std::atof (argv[2]) : 30.0;
    const char* simHome = std::getenv ("ZELKQEL_SIM_HOME");
    if (argc < 2 || simHome == nullptr)
    {
        std::fprintf (stderr, "usage: ZELKQEL_SIM_HOME=<folder> channels_tab_bench panel|floor [seconds]\n");
        return 2;
    }

    // As a standalone application the framework installs its X error handlers, which log and
    // carry on; without them Xlib's default handler ends the process on the first X error.
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    const juce::ScopedJuceInitialiser_GUI framework;
    CustomLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    // Watching for hot plugs as the program does registers for the driver's notifications.
    QELXUInterfaces::Options options;
    options.searchPath = { juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory(), {} };
    QELXUInterfaces devices (options);
    if (devices.getSelected() == nullptr)
    {
        std::fprintf (stderr, "no simulated unit\n");
        return 1;
    }

    const auto settingsFile = juce::File::createTempFile ("settings.xml");
    SettingsStore settings (settingsFile);
    Heartbeat heartbeat;
    std::unique_ptr<juce::DocumentWindow> window;
    std::unique_ptr<ChannelsTabComponent> tab;
    std::unique_ptr<ScopedHeartbeatListener> poller, statusPoller;

    if (panel)
    {
        tab = std::make_unique<ChannelsTabComponent> (devices, settings);
        tab->setSize (1000, 600);
        tab->deviceChanged();
        window = std::make_unique<juce::DocumentWindow> ("Channels", juce::Colours::black, juce::DocumentWindow::allButtons);
        window->setContentNonOwned (tab.get(), true);
        window->setVisible (true);
        poller = std::make_unique<PanelPoller> (heartbeat, tab->getContent());
    }
    else
    {
        poller = std::make_unique<FloorPoller> (heartbeat, devices);
    }
    const int slot = comboSlot (devices);
    if (slot >= 0)
        statusPoller = std::make_unique<ComboStatusPoller> (heartbeat, devices, slot);

    qelsim::SimControl control (simHome);
    control.clearJournal();
    heartbeat.start();
    const double cpuStart = cpuSeconds();
    const auto wallStart = juce::Time::getMillisecondCounterHiRes();
    // The blocking loop the program runs (runDispatchLoopUntil would poll every millisecond).
    juce::Timer::callAfterDelay (static_cast<int> (seconds * 1000.0), [] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
    juce::MessageManager::getInstance()->runDispatchLoop();
    const double wall = (juce::Time::getMillisecondCounterHiRes() - wallStart) * 0.001;
    const double cpu = cpuSeconds() - cpuStart;

    std::vector<qelsim::SimJournalEntry> journal;
    control.readJournal (journal);
    int requests = 0, meterReads = 0, statusReads = 0;
    for (const auto& e : journal)
    {
        if (e.pid != ::getpid() || e.entryPoint.rfind ("AudioControlRequest", 0) != 0)
            continue;
        ++requests;
        if (e.unitId == 0xA1 && e.selector >= 0xA0 && e.selector <= 0xA3)
            ++meterReads;
        else if (e.unitId == 0xA4 && e.selector == (slot << 7 | 3))
            ++statusReads;
    }

    std::printf ("%s: %.1f s wall, CPU %.2f %% of one core, %.1f driver requests/s (%.1f meter reads/s, %.1f QEL-C "
                 "status reads/s)\n",
                 panel ? "panel" : "floor", wall, 100.0 * cpu / wall, requests / wall, meterReads / wall,
                 statusReads / wall);

    statusPoller.reset();
    poller.reset();
    window.reset();
    tab.reset();
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    settingsFile.deleteFile();
    return 0;
}
