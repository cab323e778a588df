#pragma once

/** Holds off a program's end by an interrupt (SIGINT, SIGTERM, SIGHUP, SIGQUIT) while a step
    that must not be cut short runs, such as a file replaced through a temporary beside it or a
    sequence of writes to one module: a signal that arrives meanwhile ends the program, as it
    would have, right after the step. Only a program that installs it is covered (the command
    line does, at start); elsewhere a Scope does nothing. A signal the program ignores stays
    ignored. */
class InterruptDeferral
{
public:
    /** Takes over the four signals for the rest of the run; call once, before any other thread starts. */
    static void install();

    /** While it exists, an interrupt waits for its end. A Scope within another (a module's
        writes within a session load's) leaves the wait to the outermost one. One thread at a
        time uses Scopes. */
    class Scope
    {
    public:
        Scope();
        ~Scope();

        Scope (const Scope&) = delete;
        Scope& operator= (const Scope&) = delete;

    private:
        bool counted = false; // made while the deferral was installed
    };
};
