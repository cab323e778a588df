// A command's writes to one module reach it whole: an interrupt sent while they run ends the
// program only once they are done.
#include "CliFixture.h"

#include <csignal>
#include <sys/wait.h>

namespace
{
using Lines = std::vector<std::string>;
}

TEST_F (CliFixture, AnInterruptDuringAModulesWritesEndsTheProgramOnlyOnceTheyAreDone)
{
    const struct
    {
        const char* scenario;
        juce::StringArray setUp;   // run first, unhindered
        const char* file;          // the session file of the command, if it loads one
        juce::StringArray command; // the one interrupted
        int signalNumber;
        int selector, reg; // the module register whose first write is held
        juce::StringArray show;
        Lines shown;
    } cases[] = {
        // From a 1.25 A range and a 0.3 A threshold to 250 mA and 0.2 A: the new step count goes
        // in first, which on the old range is a 1 A threshold until the range follows.
        { "default", { "c", "--dc-current-measurement-max=1250", "--overcurrent-threshold=300", "--variable-dc=on" }, nullptr, { "c", "--dc-current-measurement-max=250", "--overcurrent-threshold=200" }, SIGINT, 0x83, 6, { "c", "--dc-current-measurement-max", "--overcurrent-threshold" }, { "SLOT2 DC current measurement maximum amperes is 250 mA", "Overcurrent threshold for SLOT2 is 200 mA" } },
        { "default", { "c", "--dc-current-measurement-max=1250", "--overcurrent-threshold=300", "--variable-dc=on" }, "<ZelkQELSession><Modules><AnalogModule/><ComboModule DC_CURRENT_RANGE=\"2\" OVER_CURRENT_THRESHOLD_AMPERES=\"0.2\"/>"
                                                                                                                      "</Modules></ZelkQELSession>",
          { "config", "--load=held" },
          SIGTERM,
          0x83,
          6,
          { "c", "--dc-current-measurement-max", "--overcurrent-threshold" },
          { "SLOT2 DC current measurement maximum amperes is 250 mA", "Overcurrent threshold for SLOT2 is 200 mA" } },
        // The control register is written first, then the FSYNC register.
        { "cli-t-a", {}, nullptr, { "tdm", "--bits-per-frame=256", "--fsync-width=9", "--fsync-position=17" }, SIGHUP, 0x03, 1, { "tdm", "--bits-per-frame", "--fsync-width", "--fsync-position" }, { "SLOT1 bits per frame is 256", "SLOT1 FSYNC width is 9", "SLOT1 FSYNC position is 17" } },
        { "cli-t-a", {}, "<ZelkQELSession><Modules><TDM><ControlRegister BitsPerFrame=\"256\"/><FsyncFormatRegister WIDTH=\"9\" POSITION=\"17\"/>"
                         "</TDM></Modules></ZelkQELSession>",
          { "config", "--load=held" },
          SIGQUIT,
          0x03,
          1,
          { "tdm", "--bits-per-frame", "--fsync-width", "--fsync-position" },
          { "SLOT1 bits per frame is 256", "SLOT1 FSYNC width is 9", "SLOT1 FSYNC position is 17" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.command.joinIntoString (" ") + " interrupted by " + juce::String (::strsignal (c.signalNumber)));
        ASSERT_TRUE (sim->reset().ok());
        ASSERT_TRUE (sim->unplug ("0").ok());
        plug (c.scenario);
        if (! c.setUp.isEmpty())
        {
            ASSERT_EQ (run (c.setUp).body().size(), 3u);
        }
        if (c.file != nullptr)
        {
            ASSERT_TRUE (work.getChildFile ("held.qelsession").replaceWithText (c.file));
        }

        // The first write of the register is made at once and answered late; the interrupt
        // comes while the program waits for that answer.
        qelsim::SimFault held;
        held.kind = qelsim::SimFault::Kind::slow;
        held.entryPoint = "AudioControlRequestSet";
        held.unitId = 0xA4;
        held.selector = c.selector;
        held.channel = c.reg;
        held.onCall = 1;
        held.delayMs = 20000;
        ASSERT_TRUE (sim->addFault (held).ok());
        ASSERT_TRUE (sim->clearJournal().ok());

        const auto pid = start (c.command);
        ASSERT_GT (pid, 0);
        const auto prefix = juce::String::formatted ("a4 %x %d ", c.selector, c.reg).toStdString();
        const auto writeMade = [&] {
            for (auto& set : controlSets())
                if (set.rfind (prefix, 0) == 0)
                    return true;
            return false;
        };
        const bool made = zelk::test::waitUntil (writeMade, std::chrono::seconds (30));
        ::kill (pid, c.signalNumber);
        ASSERT_TRUE (sim->clearFaults().ok()); // the answer comes at once now

        int status = 0;
        if (! zelk::test::waitUntil ([&] { return ::waitpid (pid, &status, WNOHANG) == pid; }, std::chrono::seconds (30)))
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, &status, 0);
            FAIL() << "the program did not end";
        }
        ASSERT_TRUE (made);
        EXPECT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == c.signalNumber) << status;

        EXPECT_EQ (run (c.show).body(), c.shown);
    }
}
