#pragma once

#include <functional>

/** The rule by which the control panel reacts to the unit coming and going: show the main window
    when a unit arrives, where none was or beside others (not at every change of the session: a
    program resident in the tray stays there when another program changes a control of its unit),
    leave things alone while a task runs, close the main window at once with a tray
    icon, else wait for the unit to return and close (quit) at the deadline. Times come from a
    monotonic clock, so a change of the system clock neither shortens nor stretches the wait.
    Message thread only. */
class DeviceLossWatch
{
public:
    /** Milliseconds of a monotonic clock. */
    using Clock = std::function<double()>;

    static constexpr int defaultWaitMilliseconds = 10000;
    static constexpr int tickMilliseconds = 100;

    /** What a change of the session asks of the Controller. */
    enum class Reaction
    {
        showMainWindowIfWanted, ///< a unit is connected where none was, or one arrived beside it
        nothing,                ///< a unit stays connected; or no unit, but a task runs (it may make the unit vanish for a while)
        closeMainWindow,        ///< no unit, tray icon shown: close at once, stay in the tray
        startWaiting            ///< no unit, no tray icon: the wait (re)started; tick every 100 ms
    };

    /** What a tick of the wait decides. */
    enum class Tick
    {
        idle,          ///< no wait is running
        keepWaiting,   ///< deadline not reached
        unitReturned,  ///< a unit is selected again: the wait ends, the window is not touched
        deadlinePassed ///< the wait ends: close the main window
    };

    /** `waitMilliseconds` is the whole wait; `clock` defaults to the monotonic millisecond counter. */
    explicit DeviceLossWatch (int waitMilliseconds = waitFromEnvironment(), Clock clock = {});

    /** Whether a unit is connected when the session's changes start to be watched (none by
        default), and the device list's count of arrivals then: a change from no unit to one is
        an arrival, and so is a change that finds the count moved on (a unit listed that was
        not before, also beside another). */
    void startWatching (bool unitConnected, int arrivalCount = 0) noexcept
    {
        connected = unitConnected;
        arrivals = arrivalCount;
    }

    Reaction sessionChanged (bool unitConnected, bool taskRunning, bool trayIconShown, int arrivalCount = 0);
    Tick tick (bool unitSelected);

    bool isWaiting() const noexcept { return waiting; }
    double getDeadline() const noexcept { return deadline; }
    int getWaitMilliseconds() const noexcept { return waitMilliseconds; }

    /** The wait of the product (10 s), shortened by ZELKQEL_DEVICE_LOSS_WAIT_MS for tests: only
        whole numbers from 0 below the product's wait are taken, anything else is ignored. */
    static int waitFromEnvironment();

private:
    int waitMilliseconds;
    Clock clock;
    bool waiting = false;
    bool connected = false;
    int arrivals = 0;
    double deadline = 0.0;
};
