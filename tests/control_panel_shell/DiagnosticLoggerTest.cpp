/*
 * Tests the diagnostic logger, which follows the enabled and directory properties of a settings
 * tree, acts as the framework's current logger, and opens a new timestamped text file each time
 * logging is switched on or the folder changes while it is on. The fixture gives each test a
 * temporary home folder and a fresh settings tree. The helpers set both logging properties, list a
 * folder's files in name order and return the lines that follow the five-line banner. The tests
 * cover the file-name format, per-line millisecond deltas, switching, stop, destruction, folder
 * failures held until a warning handler exists, and switching while other threads write.
 */
#include "DiagnosticLogger.h"
#include "Identifiers.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <thread>

namespace
{
/** Sets the process's time zone for one test and puts the previous one back. */
class ScopedTimeZone
{
public:
    // Keeps any existing TZ value before overriding it; tzset makes the C library reread TZ, so
    // local-time conversions see the new zone at once.
    explicit ScopedTimeZone (const char* zone)
    {
        if (const char* old = std::getenv ("TZ"))
            previous = old;
        ::setenv ("TZ", zone, 1);
        ::tzset();
    }
    ~ScopedTimeZone()
    {
        // When no TZ value was saved, the variable is removed instead of being set; tzset runs
        // again so later code sees the restored zone.
        if (previous.empty())
            ::unsetenv ("TZ");
        else
            ::setenv ("TZ", previous.c_str(), 1);
        ::tzset();
    }

private:
    std::string previous;
};

class DiagnosticLoggerTest : public ::testing::Test
{
protected:
    // Every test writes into the temporary folder, so a failure here stops the test before any
    // logger is built.
    void SetUp() override { ASSERT_TRUE (home.isValid()); }

    // Only builds a path under the home folder and creates nothing, so tests can check whether the
    // logger itself created the folder.
    juce::File folder (const std::string& name) const { return juce::File (home.string()).getChildFile (name); }

    void setLogging (bool enabled, const juce::File& directory)
    {
        // The directory is set before the enabled flag, so the switch-on already sees the intended
        // folder.
        settings.setProperty (id.DiagnosticLoggingDirectory, directory.getFullPathName(), nullptr);
        settings.setProperty (id.DiagnosticLoggingEnabled, enabled, nullptr);
    }

    static juce::Array<juce::File> logFiles (const juce::File& directory)
    {
        // Lists plain files only, without recursing; names carry the opening time, so after
        // sorting index 0 is the earliest file.
        auto files = directory.findChildFiles (juce::File::findFiles, false, "*");
        files.sort();
        return files;
    }

    // The lines after the framework's start banner (a blank line, asterisks, two welcome lines
    // and "Log started: ...").
    static juce::StringArray linesAfterBanner (const juce::File& file)
    {
        juce::StringArray lines;
        // Splits on LF only, so each line keeps its trailing CR.
        lines.addTokens (file.loadFileAsString(), "\n", {});
        lines.removeRange (0, 5);
        // Drops the empty token after the final LF and any line holding only whitespace.
        lines.removeEmptyStrings();
        return lines;
    }

    // Lets the wall clock move on, so two files opened one after the other get different names.
    static void nextMillisecond()
    {
        // Waits until the millisecond counter moves on, because file names have millisecond
        // precision and two files opened in the same millisecond would share a name.
        const auto now = juce::Time::currentTimeMillis();
        zelk::test::waitUntil ([now] { return juce::Time::currentTimeMillis() > now; });
    }

    const Identifiers& id = Identifiers::get();
    zelk::test::TemporaryFolder home { "zelk-log" };
    // The logger listens to this tree, so each setProperty below may make it react.
    juce::ValueTree settings { Identifiers::get().Settings };
};
} // namespace

TEST (DiagnosticLogFileName, IsTheLocalTimeInIso8601FormMadeLegal)
{
    // 2024-03-05 13:22:33.517 UTC
    const juce::Time instant (juce::int64 (1709644953517));
    // POSIX TZ offsets are written with the inverted sign, so CET-1 is one hour ahead: 13:22 UTC
    // becomes 14:22 with suffix +0100, EST+5 becomes 08:22 with -0500, and IST-5:30 becomes 18:52
    // with +0530; UTC gives a Z suffix, and colons are dropped from both the time and the offset.
    const std::pair<const char*, const char*> cases[] = {
        { "UTC0", "QEL Control Panel log 2024-03-05T132233.517Z.txt" },
        { "CET-1", "QEL Control Panel log 2024-03-05T142233.517+0100.txt" },
        { "EST+5", "QEL Control Panel log 2024-03-05T082233.517-0500.txt" },
        { "IST-5:30", "QEL Control Panel log 2024-03-05T185233.517+0530.txt" },
    };
    for (const auto& [zone, name] : cases)
    {
        // Scoped inside the loop, so each case restores TZ before the next one sets it.
        const ScopedTimeZone timeZone (zone);
        EXPECT_EQ (DiagnosticLogger::createLogFileName (instant), name) << zone;
    }
}

TEST_F (DiagnosticLoggerTest, OpensAFileWithBannerAndTimedLinesEndingInCrLf)
{
    const auto logs = folder ("logs/deeper"); // missing parents are created
    setLogging (true, logs);
    // Logging is already on at construction, so the file is opened in the constructor and
    // getLogFile is valid at once.
    DiagnosticLogger logger (settings, "4.3");

    const auto file = logger.getLogFile();
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (file.getParentDirectory(), logs);
    EXPECT_TRUE (file.getFileName().startsWith ("QEL Control Panel log "));
    EXPECT_TRUE (file.getFileName().endsWith (".txt"));
    EXPECT_FALSE (file.getFileName().containsChar (':'));

    juce::Logger::writeToLog ("first line");
    juce::Logger::writeToLog ("second line");

    const auto text = file.loadFileAsString();
    // The banner starts with CR LF, asterisks, the version passed to the constructor and the OS
    // name; the start time varies, so only the prefix is compared.
    const auto expectedBannerStart = "\r\n**********************************************************\r\n"
                                     "QEL Control Panel version 4.3\r\n"
                                     + juce::SystemStats::getOperatingSystemName() + "\r\nLog started: ";
    EXPECT_TRUE (text.startsWith (expectedBannerStart)) << text;
    // Removing every CR LF pair and finding no LF left shows that no line ends in a bare LF.
    EXPECT_EQ (text.replace ("\r\n", "").indexOfChar ('\n'), -1) << "every line ends in CR LF";

    const auto lines = linesAfterBanner (file);
    ASSERT_EQ (lines.size(), 2);
    for (int i = 0; i < 2; ++i)
    {
        // CR is trimmed because the lines were split on LF; each line must be a non-empty run of
        // digits, then ": ", then the message.
        const auto line = lines[i].trimCharactersAtEnd ("\r");
        const auto delta = line.upToFirstOccurrenceOf (": ", false, false);
        EXPECT_TRUE (delta.containsOnly ("0123456789") && delta.isNotEmpty()) << line;
        EXPECT_EQ (line.fromFirstOccurrenceOf (": ", false, false), i == 0 ? "first line" : "second line");
    }
}

TEST (TimestampedFileLogger, PrefixesTheMillisecondsSinceThePreviousLine)
{
    zelk::test::TemporaryFolder home ("zelk-log");
    juce::int64 now = 1000;
    const auto file = juce::File (home.string()).getChildFile ("log.txt");
    // The lambda replaces the clock, so deltas are exact: the banner is written at 1000, the clock
    // moves to 1250 for a delta of 250, stays there for 0, then moves one more for 1.
    DiagnosticLogger::TimestampedFileLogger logger (file, "welcome", [&now] { return now; });

    now += 250;
    logger.logMessage ("after a quarter second");
    logger.logMessage ("same millisecond");
    now += 1;
    logger.logMessage ("one later");

    // Only the tail is compared, because the banner comes first.
    EXPECT_TRUE (file.loadFileAsString().endsWith ("250: after a quarter second\r\n0: same millisecond\r\n1: one later\r\n"));
}

TEST_F (DiagnosticLoggerTest, EachSwitchOnOrFolderChangeStartsANewFile)
{
    const auto first = folder ("first");
    const auto second = folder ("second");
    DiagnosticLogger logger (settings, "4.3");
    // Logging has never been switched on, so there is no file and getLogFile gives a default File.
    EXPECT_EQ (logger.getLogFile(), juce::File());

    setLogging (true, first);
    juce::Logger::writeToLog ("one");
    // Makes the file opened at the next switch-on get a name that differs from the first.
    nextMillisecond();
    settings.setProperty (id.DiagnosticLoggingEnabled, false, nullptr);
    EXPECT_EQ (logger.getLogFile(), juce::File());
    // Written while off, so it must land in neither file, which the single-line counts below
    // confirm.
    juce::Logger::writeToLog ("while off");
    settings.setProperty (id.DiagnosticLoggingEnabled, true, nullptr);
    juce::Logger::writeToLog ("two");
    // Switching on again opens a second file in the same folder; sorted by name, the first holds
    // "one" and the second holds only "two".
    ASSERT_EQ (logFiles (first).size(), 2);
    ASSERT_EQ (linesAfterBanner (logFiles (first)[0]).size(), 1);
    EXPECT_TRUE (linesAfterBanner (logFiles (first)[0])[0].matchesWildcard ("*: one\r", false));
    EXPECT_EQ (linesAfterBanner (logFiles (first)[1]).size(), 1);

    // A new folder while on: a new file with a new banner there.
    nextMillisecond();
    // A folder change while on opens a new file there and leaves the first folder's two files
    // untouched.
    settings.setProperty (id.DiagnosticLoggingDirectory, second.getFullPathName(), nullptr);
    juce::Logger::writeToLog ("three");
    ASSERT_EQ (logFiles (second).size(), 1);
    EXPECT_TRUE (logFiles (second)[0].loadFileAsString().contains ("QEL Control Panel version 4.3"));
    EXPECT_EQ (linesAfterBanner (logFiles (second)[0]).size(), 1);
    EXPECT_EQ (logFiles (first).size(), 2);

    // A new folder while off creates nothing.
    settings.setProperty (id.DiagnosticLoggingEnabled, false, nullptr);
    // While off, the new folder is not even created.
    settings.setProperty (id.DiagnosticLoggingDirectory, folder ("third").getFullPathName(), nullptr);
    EXPECT_FALSE (folder ("third").exists());

    // Other settings leave the file alone.
    settings.setProperty (id.DiagnosticLoggingEnabled, true, nullptr);
    const auto current = logger.getLogFile();
    // An unrelated property must not reopen the file, so the same File is still reported.
    settings.setProperty (id.ShowTrayIcon, false, nullptr);
    EXPECT_EQ (logger.getLogFile(), current);
}

TEST_F (DiagnosticLoggerTest, StopClosesTheFileForGood)
{
    setLogging (true, folder ("logs"));
    DiagnosticLogger logger (settings, "4.3");
    juce::Logger::writeToLog ("before");
    // After stop, writes go nowhere and later setting changes are ignored: "other" never appears
    // and the log holds only "before".
    logger.stop();
    juce::Logger::writeToLog ("after");
    settings.setProperty (id.DiagnosticLoggingDirectory, folder ("other").getFullPathName(), nullptr);
    EXPECT_FALSE (folder ("other").exists());
    ASSERT_EQ (logFiles (folder ("logs")).size(), 1);
    EXPECT_EQ (linesAfterBanner (logFiles (folder ("logs"))[0]).size(), 1);
}

// A folder that cannot be made: no file, and one warning, held until someone can show it.
TEST_F (DiagnosticLoggerTest, FolderFailureIsHeldUntilAWarningHandlerExists)
{
    const auto blocker = folder ("plain-file");
    // A plain file where a folder is needed makes creating the log folder beneath it fail.
    ASSERT_TRUE (blocker.replaceWithText ("not a folder"));
    setLogging (true, blocker.getChildFile ("logs"));

    // No warning handler exists yet, so the failure leaves no file, and the warning is kept rather
    // than shown.
    DiagnosticLogger logger (settings, "4.3");
    EXPECT_EQ (logger.getLogFile(), juce::File());
    juce::Logger::writeToLog ("goes nowhere");

    juce::StringArray shown;
    // Setting the handler delivers the held warning at once, exactly once, with the full path of
    // the failed folder.
    logger.setWarningHandler ([&shown] (const juce::String& text) { shown.add (text); });
    EXPECT_EQ (shown, juce::StringArray ("Unable to create log file directory " + blocker.getChildFile ("logs").getFullPathName()));

    // Later failures go straight to the handler; empty and relative folders are failures too.
    const std::pair<juce::String, juce::String> cases[] = {
        { "", "Unable to create log file directory " },
        { "relative/logs", "Unable to create log file directory relative/logs" },
    };
    // With a handler in place, each failing directory is reported straight away and leaves no
    // file; relative paths are refused rather than resolved, which the final check on the working
    // directory confirms.
    for (const auto& [directory, warning] : cases)
    {
        shown.clear();
        settings.setProperty (id.DiagnosticLoggingDirectory, directory, nullptr);
        EXPECT_EQ (shown, juce::StringArray (warning));
        EXPECT_EQ (logger.getLogFile(), juce::File());
    }
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("relative").exists());
}

// Writers on other threads while the message thread keeps switching files: every line lands
// whole in one of the files and no writer ever touches a logger that was deleted.
TEST_F (DiagnosticLoggerTest, SwitchingWhileOtherThreadsWriteLosesNoLine)
{
    setLogging (true, folder ("logs0"));
    DiagnosticLogger logger (settings, "4.3");

    constexpr int writers = 4;
    constexpr int linesPerWriter = 400;
    // Counts the writers still running; each one decrements it when done, which lets the switching
    // loop end.
    std::atomic<int> running { writers };
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w)
        threads.emplace_back ([w, &running] {
            for (int i = 0; i < linesPerWriter; ++i)
                juce::Logger::writeToLog ("writer " + juce::String (w) + " line " + juce::String (i));
            --running;
        });

    int switches = 0;
    while (running > 0 || switches < 3)
    {
        // The pre-increment cycles through logs1, logs2, logs3, logs4 and then logs0, and the loop
        // makes at least three switches even if all writers finish first.
        settings.setProperty (id.DiagnosticLoggingDirectory, folder ("logs" + std::to_string (++switches % 5)).getFullPathName(), nullptr);
        std::this_thread::sleep_for (std::chrono::milliseconds (1)); // pacing only: a few hundred files, not thousands
    }
    for (auto& t : threads)
        t.join();

    int total = 0;
    // Scans all five folders and counts every writer line wherever it landed; every other line
    // must be part of a banner or blank.
    for (const auto& directory : juce::File (home.string()).findChildFiles (juce::File::findDirectories, false, "logs*"))
        for (const auto& file : logFiles (directory))
        {
            // Two switches in one millisecond reopen the same file name: banners may repeat.
            juce::StringArray lines;
            lines.addTokens (file.loadFileAsString(), "\n", {});
            for (const auto& line : lines)
            {
                // A writer line is a delta, ": ", the writer text and a CR; a line split or mixed
                // with another would match neither this pattern nor the banner checks.
                if (line.matchesWildcard ("*: writer * line *\r", false))
                    ++total;
                else
                    EXPECT_TRUE (line == "\r" || line.startsWith ("*****") || line.startsWith ("QEL Control Panel version")
                                 || line.startsWith ("Log started: ") || line == juce::SystemStats::getOperatingSystemName() + "\r"
                                 || line.isEmpty())
                        << line;
            }
        }
    // Four writers times 400 lines gives 1600, so no line was lost.
    EXPECT_EQ (total, writers * linesPerWriter);
}

TEST_F (DiagnosticLoggerTest, DestructionLeavesNoCurrentLogger)
{
    setLogging (true, folder ("logs"));
    {
        DiagnosticLogger logger (settings, "4.3");
        // While it is alive, the logger is the framework's current logger.
        EXPECT_NE (juce::Logger::getCurrentLogger(), nullptr);
    }
    // Destruction must clear the current logger, so the later write reaches nothing and the file
    // keeps only its banner.
    EXPECT_EQ (juce::Logger::getCurrentLogger(), nullptr);
    juce::Logger::writeToLog ("after the end");
    EXPECT_EQ (linesAfterBanner (logFiles (folder ("logs"))[0]).size(), 0);
}
