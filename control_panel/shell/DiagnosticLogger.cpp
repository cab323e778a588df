#include "DiagnosticLogger.h"

#include "Identifiers.h"

namespace
{
/** The framework's current logger for the whole run, never deleted: it hands each line to the
    file logger of the moment, or to the debugger output while there is none. */
class LogRouter : public juce::Logger
{
public:
    static LogRouter& get()
    {
        // Deliberately never deleted: threads may still write while the program ends.
        static auto* router = new LogRouter();
        return *router;
    }

    void setTarget (std::shared_ptr<DiagnosticLogger::TimestampedFileLogger> newTarget)
    {
        std::shared_ptr<DiagnosticLogger::TimestampedFileLogger> previous;
        {
            const juce::SpinLock::ScopedLockType sl (lock);
            previous = std::exchange (target, std::move (newTarget));
        }
        // A writer that took the previous logger keeps it alive until its line is written.
    }

    void logMessage (const juce::String& message) override
    {
        std::shared_ptr<DiagnosticLogger::TimestampedFileLogger> current;
        {
            const juce::SpinLock::ScopedLockType sl (lock);
            current = target;
        }

        if (current != nullptr)
            current->logMessage (message);
        else if (juce::Process::isRunningUnderDebugger())
            juce::Logger::outputDebugString (message);
    }

private:
    LogRouter() = default;

    juce::SpinLock lock;
    std::shared_ptr<DiagnosticLogger::TimestampedFileLogger> target;
};
} // namespace

DiagnosticLogger::TimestampedFileLogger::TimestampedFileLogger (const juce::File& file, const juce::String& welcome,
                                                                Clock clockToUse)
    : juce::FileLogger (file, welcome),
      clock (clockToUse ? std::move (clockToUse) : Clock ([] { return juce::Time::currentTimeMillis(); })),
      previousLineTime (clock())
{
}

void DiagnosticLogger::TimestampedFileLogger::logMessage (const juce::String& message)
{
    // One step under the lock: the deltas in the file follow the order of its lines.
    const juce::ScopedLock sl (lock);
    const auto now = clock();
    const auto delta = now - previousLineTime;
    previousLineTime = now;
    juce::FileLogger::logMessage (juce::String (delta) + ": " + message);
}

DiagnosticLogger::DiagnosticLogger (juce::ValueTree settingsTree, const juce::String& version)
    : settings (std::move (settingsTree)), applicationVersion (version)
{
    juce::Logger::setCurrentLogger (&LogRouter::get());
    applySettings();
    settings.addListener (this);
}

DiagnosticLogger::~DiagnosticLogger()
{
    settings.removeListener (this);
    LogRouter::get().setTarget (nullptr);
    fileLogger.reset();
    if (juce::Logger::getCurrentLogger() == &LogRouter::get())
        juce::Logger::setCurrentLogger (nullptr);
}

void DiagnosticLogger::setWarningHandler (std::function<void (const juce::String&)> handler)
{
    warningHandler = std::move (handler);
    if (! warningHandler)
        return;

    const auto held = std::exchange (heldWarnings, {});
    for (const auto& text : held)
        warningHandler (text);
}

void DiagnosticLogger::stop()
{
    stopped = true;
    applySettings();
}

juce::File DiagnosticLogger::getLogFile() const { return fileLogger != nullptr ? fileLogger->getLogFile() : juce::File(); }

juce::String DiagnosticLogger::createLogFileName (juce::Time localTime)
{
    return juce::File::createLegalFileName ("QEL Control Panel log " + localTime.toISO8601 (true)) + ".txt";
}

juce::String DiagnosticLogger::createWelcomeText (const juce::String& version)
{
    return "QEL Control Panel version " + version + "\r\n" + juce::SystemStats::getOperatingSystemName();
}

void DiagnosticLogger::applySettings()
{
    // Every change closes the open file, also when logging stays on. The next file is made
    // first and then swapped in, so a line written meanwhile lands in the old file or the new.
    fileLogger = createFileLogger();
    LogRouter::get().setTarget (fileLogger);
}

std::shared_ptr<DiagnosticLogger::TimestampedFileLogger> DiagnosticLogger::createFileLogger()
{
    const auto& id = Identifiers::get();
    if (stopped || ! (bool) settings[id.DiagnosticLoggingEnabled])
        return {};

    // Only an absolute folder: a relative or empty one would depend on the working folder.
    const auto folderText = settings[id.DiagnosticLoggingDirectory].toString();
    const auto folder = juce::File::isAbsolutePath (folderText) ? juce::File (folderText) : juce::File();
    if (folder == juce::File() || folder.createDirectory().failed())
    {
        warn ("Unable to create log file directory " + (folder == juce::File() ? folderText : folder.getFullPathName()));
        return {};
    }

    const auto file = folder.getChildFile (createLogFileName (juce::Time::getCurrentTime()));
    return std::make_shared<TimestampedFileLogger> (file, createWelcomeText (applicationVersion));
}

void DiagnosticLogger::warn (const juce::String& text)
{
    if (warningHandler)
        warningHandler (text);
    else
        heldWarnings.add (text);
}

void DiagnosticLogger::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    const auto& id = Identifiers::get();
    if (tree == settings && (property == id.DiagnosticLoggingEnabled || property == id.DiagnosticLoggingDirectory))
        applySettings();
}
