# Two changes to JUCE 7.0.5's own sources, so that a program with nothing to do sleeps: the
# control panel stays resident in the tray all day. Each module's unity source and the changed
# file are copied into the build folder with the change applied; every other file of the module
# is read from where it is installed. A change whose text is not found stops the configuration,
# so a different framework version cannot be compiled with a change half applied.
#   timers/juce_Timer.cpp (juce_events): the timer thread woke every 100 ms with no timer at all;
#       now it waits until a timer is started.
#   native/juce_linux_Windowing.cpp (juce_gui_basics): every window, the tray icon's too, ran a
#       timer at the display's refresh rate (100 Hz when the display names none) for its
#       repaints; now a repaint asked for a frame or more after the last paint is painted as
#       soon as the message that asked for it is handled (a message to the same thread, so the
#       timer thread is not woken twice for every change on screen), and the timer runs at the
#       display's rate only while a repaint waits behind a recent paint or the server's copy of
#       the last image, then once more after 3 s to free the window's image, and not at all
#       while nothing is drawn.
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

# Writes the changed text of <module>/<file> and copies the module's unity source beside it
# (rewritten only when they differ, so a new configuration compiles nothing again).
function(_zelk_juce_write module file text)
    set(out "${ZELK_JUCE_PATCHED_DIR}/${module}")
    file(WRITE "${out}/${file}.new" "${text}")
    configure_file("${out}/${file}.new" "${out}/${file}" COPYONLY)
    configure_file("${JUCE_MODULES_DIR}/${module}/${module}.cpp" "${out}/${module}.cpp" COPYONLY)
endfunction()

file(READ "${JUCE_MODULES_DIR}/juce_events/timers/juce_Timer.cpp" _zelk_text)
_zelk_juce_replace(_zelk_text
"            // don't wait for too long because running this loop also helps keep the
            // Time::getApproximateMillisecondTimer value stay up-to-date
            wait (jlimit (1, 100, timeUntilFirstTimer));"
"            if (hasNoTimers())
            {
                // Nothing to time: sleep until a timer is added (addTimer notifies), and count
                // the time from the wake-up, not from before the sleep.
                wait (-1);
                lastTime = Time::getMillisecondCounter();
                continue;
            }

            // don't wait for too long because running this loop also helps keep the
            // Time::getApproximateMillisecondTimer value stay up-to-date
            wait (jlimit (1, 100, timeUntilFirstTimer));")
_zelk_juce_replace(_zelk_text
"    int getTimeUntilFirstTimer (int numMillisecsElapsed)
    {"
"    bool hasNoTimers()
    {
        const LockType::ScopedLockType sl (lock);
        return timers.empty();
    }

    int getTimeUntilFirstTimer (int numMillisecsElapsed)
    {")
_zelk_juce_write(juce_events timers/juce_Timer.cpp "${_zelk_text}")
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
set(ZELK_JUCE_GUI_BASICS_SOURCE "${ZELK_JUCE_PATCHED_DIR}/juce_gui_basics/juce_gui_basics.cpp")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    "${JUCE_MODULES_DIR}/juce_events/timers/juce_Timer.cpp"
    "${JUCE_MODULES_DIR}/juce_gui_basics/native/juce_linux_Windowing.cpp")
