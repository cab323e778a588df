#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>

/** Sends the program's log lines to a new time-stamped file in the chosen folder while the
    setting "DiagnosticLoggingEnabled" is on. One permanent logger stays the framework's current
    logger; switching only swaps the file behind it, so a thread writing a line never meets a
    deleted logger. Built, switched and destroyed on the message thread; lines come from any thread. */
class DiagnosticLogger : private juce::ValueTree::Listener
{
public:
    /** The framework's file logger with each line prefixed by the milliseconds since the line
        before it (since the file was opened for the first line). Any thread may write. */
    class TimestampedFileLogger : public juce::FileLogger
    {
    public:
        /** Wall-clock milliseconds since 1970; tests pass a clock of their own. */
        using Clock = std::function<juce::int64()>;

        TimestampedFileLogger (const juce::File& file, const juce::String& welcome, Clock clock = {});

        void logMessage (const juce::String& message) override;

    private:
        juce::CriticalSection lock;
        Clock clock;
        juce::int64 previousLineTime;
    };

    /** Keeps a copy of the settings tree, applies the settings once (opening a file at once when
        logging is on), then follows the two logging settings. */
    DiagnosticLogger (juce::ValueTree settings, const juce::String& applicationVersion);

    /** Closes the file and leaves the framework without a current logger. */
    ~DiagnosticLogger() override;

    /** Where warnings go (the task queue's message dialog, once the queue exists). Warnings
        raised before a handler is set are held and handed over, in order, when it is set. */
    void setWarningHandler (std::function<void (const juce::String&)> handler);

    /** The orderly quit: closes the file for good; later setting changes open nothing. */
    void stop();

    /** The file now being written, or a null file while logging is off. */
    juce::File getLogFile() const;

    /** "QEL Control Panel log " + the local time in ISO 8601 form, made a legal file name, + ".txt". */
    static juce::String createLogFileName (juce::Time localTime);

    /** The text of the file's start banner: the version line and the operating system's name. */
    static juce::String createWelcomeText (const juce::String& applicationVersion);

private:
    void applySettings();
    std::shared_ptr<TimestampedFileLogger> createFileLogger();
    void warn (const juce::String& text);
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    juce::ValueTree settings;
    const juce::String applicationVersion;
    std::shared_ptr<TimestampedFileLogger> fileLogger;
    std::function<void (const juce::String&)> warningHandler;
    juce::StringArray heldWarnings;
    bool stopped = false;

    JUCE_DECLARE_NON_COPYABLE (DiagnosticLogger)
};
