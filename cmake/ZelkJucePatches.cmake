# Changes to JUCE 7.0.5's own sources: a program with nothing to do sleeps (the control panel
# stays resident in the tray all day), and an event from the X server is handled as soon as the
# program has it. Each module's unity source and the changed files are copied into the build
# folder with the change applied; every other file of the module is read from where it is
# installed. A change whose text is not found stops the configuration, so a different framework
# version cannot be compiled with a change half applied.
#   timers/juce_Timer.cpp (juce_events): the timer thread woke every 100 ms, with no timer at all
#       or with only slow ones; now it waits until a timer is due or started. The time it takes
#       off every countdown when it wakes is counted under the timers' lock, and a timer started
#       or restarted while it slept starts higher by the time slept so far, so it never fires
#       before its interval is over.
#   native/juce_linux_Windowing.cpp (juce_gui_basics): every window, the tray icon's too, ran a
#       timer at the display's refresh rate (100 Hz when the display names none) for its
#       repaints; now a repaint asked for a frame or more after the last paint is painted as
#       soon as the message that asked for it is handled (a message to the same thread, so the
#       timer thread is not woken twice for every change on screen), and the timer runs at the
#       display's rate only while a repaint waits behind a recent paint or the server's copy of
#       the last image, then once more after 3 s to free the window's image, and not at all
#       while nothing is drawn.
#   native/juce_linux_Messaging.cpp (juce_events) and native/x11/juce_linux_XWindowSystem.cpp
#       (juce_gui_basics): the message loop handled X events only when the connection had
#       something to read, but Xlib reads every event that has come while it waits for a reply
#       (a property read, the pointer's place, the end of a paint) into a queue of its own; such
#       an event, e.g. a click, waited there until the next one came, often a mouse move seconds
#       later. Now a descriptor of the loop may have a check that tells whether its reader holds
#       input already read; the X connection's check asks Xlib's queue, and the loop handles
#       what waits there before it sleeps.
#   components/juce_Component.cpp (juce_gui_basics): a component brought to the front of its
#       siblings while a modal component (a question or notice) was open in another window
#       brought that window forward, also when the component was not on the screen: a panel
#       built anew away from any window (at every outside change of the unit) raised, activated
#       and, under a window manager, restored a minimised main window that held a notice. Now
#       only a component that shows does that.
#   desktop/juce_Desktop.cpp (juce_gui_basics): every box that takes typing listens to the mouse
#       everywhere, which made the framework ask the X server where the pointer is ten times a
#       second for as long as such a box existed, also in a minimised window. Now that stops
#       while no window of the program is on the screen, until the framework restarts it: a
#       global mouse listener added or removed (the unit panel's tooltip window, made anew when
#       its window shows), or a mouse enter, exit, move, drag, press or release on a component.
#   windows/juce_TopLevelWindow.cpp (juce_gui_basics): which window is active was looked at
#       every 1.7 s for as long as a window existed, also minimised; now that sleeps while no
#       window shows, until a window's focus changes or a window comes or goes.
#   keyboard/juce_CaretComponent.cpp (juce_gui_basics): a box's text cursor kept its blink timer
#       running for as long as the box existed once it had been given a place, in every box that
#       ever had the keyboard, also in a minimised window; now the cursor blinks only while its
#       box holds the keyboard and shows, and its timer stops until the box moves it again.
set(ZELK_JUCE_PATCHED_DIR "${CMAKE_BINARY_DIR}/juce_patched")

# Replaces `old` by `new` in the text held by `text_var`; stops when `old` is not there.
function(_zelk_juce_replace text_var old new)
    string(FIND "${${text_var}}" "${old}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "A change to JUCE's sources does not apply; text not found:\n${old}")
    endif()
    string(REPLACE "${old}" "${new}" result "${${text_var}}")
    set(${text_var} "${result}" PARENT_SCOPE)
endfunction()

# Writes the changed text of <module>/<file> (rewritten only when it differs, so a new
# configuration compiles nothing again).
function(_zelk_juce_write module file text)
    set(out "${ZELK_JUCE_PATCHED_DIR}/${module}")
    file(WRITE "${out}/${file}.new" "${text}")
    configure_file("${out}/${file}.new" "${out}/${file}" COPYONLY)
endfunction()

# Writes the module's unity source beside its changed files, headed by their names. A build
# that compiled the module before one more of its files was changed has the installed copy of
# that file in its record of what the module includes; the new heading makes it compile the
# module again, with the changed copy.
function(_zelk_juce_unity module)
    set(out "${ZELK_JUCE_PATCHED_DIR}/${module}")
    file(READ "${JUCE_MODULES_DIR}/${module}/${module}.cpp" text)
    list(JOIN ARGN ", " changed)
    file(WRITE "${out}/${module}.cpp.new" "// Compiled with changed copies of ${changed}.\n${text}")
    configure_file("${out}/${module}.cpp.new" "${out}/${module}.cpp" COPYONLY)
endfunction()

file(READ "${JUCE_MODULES_DIR}/juce_events/timers/juce_Timer.cpp" _zelk_text)
_zelk_juce_replace(_zelk_text
"            // don't wait for too long because running this loop also helps keep the
            // Time::getApproximateMillisecondTimer value stay up-to-date
            wait (jlimit (1, 100, timeUntilFirstTimer));"
"            // Sleep until the first timer is due, or until a timer is added when there is none:
            // a timer started, or started again sooner, meanwhile notifies. (The framework woke
            // every 100 ms to keep the approximate millisecond counter fresh, which the calls of
            // every timer and of every paint do.)
            wait (hasNoTimers() ? -1 : jmax (1, timeUntilFirstTimer));")
_zelk_juce_replace(_zelk_text
"    int getTimeUntilFirstTimer (int numMillisecsElapsed)
    {
        const LockType::ScopedLockType sl (lock);
"
"    bool hasNoTimers()
    {
        const LockType::ScopedLockType sl (lock);
        return timers.empty();
    }

    // The time since the countdowns were last brought up to date, which is taken off them next:
    // a timer started or restarted meanwhile starts that much higher, so that it runs its whole
    // interval from its start however long the thread has slept.
    int sinceCountdownsCounted() const
    {
        return (int) (Time::getMillisecondCounter() - countdownsCountedAt);
    }

    uint32 countdownsCountedAt = Time::getMillisecondCounter();

    int getTimeUntilFirstTimer (int)
    {
        const LockType::ScopedLockType sl (lock);
        const auto numMillisecsElapsed = sinceCountdownsCounted();
        countdownsCountedAt += (uint32) numMillisecsElapsed;
")
_zelk_juce_replace(_zelk_text
"        timers.push_back ({ t, t->timerPeriodMs });"
"        timers.push_back ({ t, t->timerPeriodMs + sinceCountdownsCounted() });")
_zelk_juce_replace(_zelk_text
"        auto newCountdown = t->timerPeriodMs;"
"        auto newCountdown = t->timerPeriodMs + sinceCountdownsCounted();")
_zelk_juce_write(juce_events timers/juce_Timer.cpp "${_zelk_text}")

file(READ "${JUCE_MODULES_DIR}/juce_events/native/juce_linux_Messaging.cpp" _zelk_text)
_zelk_juce_replace(_zelk_text
"            callbacks.erase (fd);"
"            callbacks.erase (fd);
            bufferedInputChecks.erase (fd);")
_zelk_juce_replace(_zelk_text
"    void getFunctionsToCallThisTime (std::vector<SharedCallback>& functions)
    {
        const ScopedLock sl (lock);

        if (! sleepUntilNextEvent (0))
            return;

        for (auto& pfd : pfds)
        {
            if (std::exchange (pfd.revents, 0) != 0)
            {"
"    void getFunctionsToCallThisTime (std::vector<SharedCallback>& functions)
    {
        const auto buffered = getFdsWithBufferedInput();
        const ScopedLock sl (lock);

        if (! sleepUntilNextEvent (0) && buffered.empty())
            return;

        for (auto& pfd : pfds)
        {
            const auto waiting = std::find (buffered.begin(), buffered.end(), pfd.fd) != buffered.end();

            if (std::exchange (pfd.revents, 0) != 0 || waiting)
            {")
_zelk_juce_replace(_zelk_text
"    bool dispatchPendingEvents()
    {"
"    // A reader may take more from a descriptor than the callback it was called for needs, and
    // hold it in a buffer of its own (Xlib's event queue fills while a call waits for a reply).
    // That leaves nothing for poll to see, so before the loop sleeps it asks the descriptor's
    // check, and calls the descriptor's callback while the check says input waits.
    void setBufferedInputCheck (int fd, std::function<bool()>&& check)
    {
        const ScopedLock sl (lock);
        bufferedInputChecks[fd] = std::make_shared<std::function<bool()>> (std::move (check));
    }

    bool dispatchPendingEvents()
    {")
_zelk_juce_replace(_zelk_text
"    std::vector<pollfd>::iterator getPollfd (int fd)
    {"
"    // The descriptors whose reader says it holds input it has already read from them. The
    // checks are called without the lock: they may take locks of their own.
    std::vector<int> getFdsWithBufferedInput()
    {
        std::vector<std::pair<int, SharedCheck>> checks;

        {
            const ScopedLock sl (lock);
            checks.assign (bufferedInputChecks.begin(), bufferedInputChecks.end());
        }

        std::vector<int> fds;

        for (const auto& [fd, check] : checks)
            if ((*check)())
                fds.push_back (fd);

        return fds;
    }

    std::vector<pollfd>::iterator getPollfd (int fd)
    {")
_zelk_juce_replace(_zelk_text
"    std::map<int, SharedCallback> callbacks;"
"    std::map<int, SharedCallback> callbacks;
    using SharedCheck = std::shared_ptr<std::function<bool()>>;
    std::map<int, SharedCheck> bufferedInputChecks;")
_zelk_juce_replace(_zelk_text
"void LinuxEventLoop::unregisterFdCallback (int fd)
{"
"void juce_setBufferedInputCheckForFd (int fd, std::function<bool()> check);
void juce_setBufferedInputCheckForFd (int fd, std::function<bool()> check)
{
    if (auto* runLoop = InternalRunLoop::getInstanceWithoutCreating())
        runLoop->setBufferedInputCheck (fd, std::move (check));
}

void LinuxEventLoop::unregisterFdCallback (int fd)
{")
_zelk_juce_write(juce_events native/juce_linux_Messaging.cpp "${_zelk_text}")
_zelk_juce_unity(juce_events timers/juce_Timer.cpp native/juce_linux_Messaging.cpp)
set(ZELK_JUCE_EVENTS_SOURCE "${ZELK_JUCE_PATCHED_DIR}/juce_events/juce_events.cpp")

file(READ "${JUCE_MODULES_DIR}/juce_gui_basics/native/juce_linux_Windowing.cpp" _zelk_text)
_zelk_juce_replace(_zelk_text
"        if (repainter != nullptr)
            repainter->repaint (area.getIntersection (bounds.withZeroOrigin()));
    }"
"        if (repainter != nullptr)
            repainter->repaint (area.getIntersection (bounds.withZeroOrigin()));
        scheduleVBlank();
    }")
_zelk_juce_replace(_zelk_text
"            lastTimeImageUsed = Time::getApproximateMillisecondCounter();
        }
"
"            lastTimeImageUsed = Time::getApproximateMillisecondCounter();
        }

        bool hasRegionsToPaint() const  { return ! regionsNeedingRepaint.isEmpty(); }

        bool hasPaintsPending() const
        {
            return XWindowSystem::getInstance()->getNumPaintsPendingForWindow (peer.windowH) > 0;
        }

        bool holdsImage() const  { return ! image.isNull(); }
")
_zelk_juce_replace(_zelk_text
"        if (repainter != nullptr)
            repainter->dispatchDeferredRepaints();
    }"
"        paintWaitingRegions();
    }

    void paintWaitingRegions()
    {
        if (repainter != nullptr && repainter->hasRegionsToPaint())
            lastPaintMs = Time::getMillisecondCounter();

        if (repainter != nullptr)
            repainter->dispatchDeferredRepaints();

        scheduleVBlank();
    }

    // A repaint a frame or more after the last paint, with the server done with the last image
    // and nobody listening to the vertical blank, is painted as soon as the current message is
    // handled. Otherwise the timer runs at the display's rate while a repaint waits (or someone
    // listens to the vertical blank), then once 3 s later to free the image, then not at all.
    // The server's copy of an image ends with an event that the event loop handles, so that
    // alone needs no timer. A vertical-blank listener added while the timer sleeps is called
    // from the next repaint on.
    void scheduleVBlank()
    {
        const auto waiting = repainter != nullptr && repainter->hasRegionsToPaint();
        const auto frameMs = jmax (1, 1000 / vBlankFrequencyHz);

        // The event that ends the server's copy is often read while waiting for a reply, and
        // then waits in the queue until the connection has more to read: take it from there.
        if (waiting && repainter->hasPaintsPending())
            XWindowSystem::getInstance()->processPendingPaintsForWindow (windowH);

        if (waiting && vBlankListeners.isEmpty() && ! repainter->hasPaintsPending()
            && Time::getMillisecondCounter() - lastPaintMs >= (uint32) frameMs)
        {
            paintSoon.triggerAsyncUpdate();
            return;
        }

        const auto busy = ! vBlankListeners.isEmpty() || waiting;
        const auto interval = busy ? frameMs : (repainter != nullptr && repainter->holdsImage() ? 3000 : 0);

        if (interval == 0)
            vBlankManager.stopTimer();
        else if (vBlankManager.getTimerInterval() != interval)
            vBlankManager.startTimer (interval);
    }

    struct LinuxPaintSoon  : public AsyncUpdater
    {
        explicit LinuxPaintSoon (std::function<void()> cb)  : callback (std::move (cb)) {}
        ~LinuxPaintSoon() override  { cancelPendingUpdate(); }
        void handleAsyncUpdate() override  { callback(); }
        std::function<void()> callback;
    };")
_zelk_juce_replace(_zelk_text
"            if (vBlankManager.getTimerInterval() != frequencyToUse)
                vBlankManager.startTimerHz (frequencyToUse);"
"            vBlankFrequencyHz = frequencyToUse;
            scheduleVBlank();")
_zelk_juce_replace(_zelk_text
"    LinuxVBlankManager vBlankManager { [this]() { onVBlank(); } };"
"    LinuxVBlankManager vBlankManager { [this]() { onVBlank(); } };
    int vBlankFrequencyHz = 100;
    uint32 lastPaintMs = 0;
    LinuxPaintSoon paintSoon { [this] { paintWaitingRegions(); } };")
_zelk_juce_write(juce_gui_basics native/juce_linux_Windowing.cpp "${_zelk_text}")

file(READ "${JUCE_MODULES_DIR}/juce_gui_basics/native/x11/juce_linux_XWindowSystem.cpp" _zelk_text)
_zelk_juce_replace(_zelk_text
"//==============================================================================
bool XWindowSystem::initialiseXDisplay()
{"
"void juce_setBufferedInputCheckForFd (int fd, std::function<bool()> check);

//==============================================================================
bool XWindowSystem::initialiseXDisplay()
{")
_zelk_juce_replace(_zelk_text
"                                            } while (display != nullptr);
                                        });

    return true;
}"
"                                            } while (display != nullptr);
                                        });

    // While it waits for a reply (a property read, a sync, the pointer's place) or looks for the
    // end of a paint, Xlib reads every event that has come into its queue, which leaves nothing
    // on the connection to wake the loop: a click read that way would wait for the next event,
    // e.g. a mouse move. The loop handles events waiting in the queue before it sleeps.
    juce_setBufferedInputCheckForFd (X11Symbols::getInstance()->xConnectionNumber (display),
                                     [this]
                                     {
                                         XWindowSystemUtilities::ScopedXLock xLock;
                                         return display != nullptr
                                                && X11Symbols::getInstance()->xEventsQueued (display, QueuedAlready) > 0;
                                     });

    return true;
}")
_zelk_juce_write(juce_gui_basics native/x11/juce_linux_XWindowSystem.cpp "${_zelk_text}")
file(READ "${JUCE_MODULES_DIR}/juce_gui_basics/components/juce_Component.cpp" _zelk_text)
_zelk_juce_replace(_zelk_text
"    // When brought to the front and there's a modal component blocking this one,
    // we need to bring the modal one to the front instead..
    if (auto* cm = getCurrentlyModalComponent())
        if (cm->getTopLevelComponent() != getTopLevelComponent())"
"    // When brought to the front and there's a modal component blocking this one,
    // we need to bring the modal one to the front instead..
    // Only a component on the screen covers it: one that is not (being built away from any
    // window, or in a minimised one) brings no window forward.
    if (auto* cm = getCurrentlyModalComponent())
        if (cm->getTopLevelComponent() != getTopLevelComponent() && isShowing())")
_zelk_juce_write(juce_gui_basics components/juce_Component.cpp "${_zelk_text}")
file(READ "${JUCE_MODULES_DIR}/juce_gui_basics/desktop/juce_Desktop.cpp" _zelk_text)
_zelk_juce_replace(_zelk_text
"void Desktop::timerCallback()
{
    if (lastFakeMouseMove != getMousePositionFloat())"
"void Desktop::timerCallback()
{
    // With no window on the screen for the pointer to be over (all minimised or hidden; a tray
    // icon is none), there is no move to tell: the timer sleeps until resetTimer starts it
    // again, which adding or removing a global mouse listener does (the unit panel makes its
    // tooltip window anew whenever its window shows), and so does fetching the listeners for
    // a mouse enter, exit, move, drag, press or release on a component (getMouseListeners).
    bool windowShows = false;

    for (int i = ComponentPeer::getNumPeers(); --i >= 0 && ! windowShows;)
        if (auto* peer = ComponentPeer::getPeer (i))
            windowShows = (peer->getStyleFlags() & (ComponentPeer::windowAppearsOnTaskbar | ComponentPeer::windowIsTemporary)) != 0
                           && peer->getComponent().isVisible() && ! peer->isMinimised();

    if (! windowShows)
    {
        stopTimer();
        return;
    }

    if (lastFakeMouseMove != getMousePositionFloat())")
_zelk_juce_write(juce_gui_basics desktop/juce_Desktop.cpp "${_zelk_text}")
file(READ "${JUCE_MODULES_DIR}/juce_gui_basics/windows/juce_TopLevelWindow.cpp" _zelk_text)
_zelk_juce_replace(_zelk_text
"    void checkFocus()
    {
        startTimer (jmin (1731, getTimerInterval() * 2));"
"    void checkFocus()
    {
        // With no window on the screen (all minimised or hidden) none can become active: the
        // check sleeps until a window's focus changes or a window comes or goes.
        bool windowShows = false;

        for (auto* w : windows)
            windowShows = windowShows || w->isShowing();

        if (windowShows)
            startTimer (jmin (1731, getTimerInterval() * 2));
        else
            stopTimer();")
_zelk_juce_write(juce_gui_basics windows/juce_TopLevelWindow.cpp "${_zelk_text}")
file(READ "${JUCE_MODULES_DIR}/juce_gui_basics/keyboard/juce_CaretComponent.cpp" _zelk_text)
_zelk_juce_replace(_zelk_text
"void CaretComponent::timerCallback()
{
    setVisible (shouldBeShown() && ! isVisible());
}"
"void CaretComponent::timerCallback()
{
    // A cursor that is not to show sleeps until its box moves it again, which the box does
    // when it takes the keyboard.
    if (! shouldBeShown())
    {
        setVisible (false);
        stopTimer();
        return;
    }

    setVisible (! isVisible());
}")
_zelk_juce_replace(_zelk_text
"    return owner == nullptr || (owner->hasKeyboardFocus (false)
                                 && ! owner->isCurrentlyBlockedByAnotherModalComponent());"
"    return owner == nullptr || (owner->hasKeyboardFocus (false)
                                 && ! owner->isCurrentlyBlockedByAnotherModalComponent()
                                 && owner->isShowing());")
_zelk_juce_write(juce_gui_basics keyboard/juce_CaretComponent.cpp "${_zelk_text}")
_zelk_juce_unity(juce_gui_basics native/juce_linux_Windowing.cpp native/x11/juce_linux_XWindowSystem.cpp components/juce_Component.cpp
    desktop/juce_Desktop.cpp windows/juce_TopLevelWindow.cpp keyboard/juce_CaretComponent.cpp)
set(ZELK_JUCE_GUI_BASICS_SOURCE "${ZELK_JUCE_PATCHED_DIR}/juce_gui_basics/juce_gui_basics.cpp")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    "${JUCE_MODULES_DIR}/juce_events/timers/juce_Timer.cpp"
    "${JUCE_MODULES_DIR}/juce_events/native/juce_linux_Messaging.cpp"
    "${JUCE_MODULES_DIR}/juce_gui_basics/native/juce_linux_Windowing.cpp"
    "${JUCE_MODULES_DIR}/juce_gui_basics/native/x11/juce_linux_XWindowSystem.cpp"
    "${JUCE_MODULES_DIR}/juce_gui_basics/components/juce_Component.cpp"
    "${JUCE_MODULES_DIR}/juce_gui_basics/desktop/juce_Desktop.cpp"
    "${JUCE_MODULES_DIR}/juce_gui_basics/windows/juce_TopLevelWindow.cpp"
    "${JUCE_MODULES_DIR}/juce_gui_basics/keyboard/juce_CaretComponent.cpp")
