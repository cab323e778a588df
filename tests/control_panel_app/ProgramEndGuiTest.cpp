// The real control panel's end and the next start while the unit holds a request: the QEL-C's
// status read (a register get of the module unit) answered a minute late, or once the fault is
// cleared. Only that one read is held, so a start after the end reads the unit as usual.
#include "ControlPanelProgramTest.h"

#include <gtest/gtest.h>

#include <csignal>

namespace
{
using zelk::test::GuiProgram;
using zelk::test::readFile;

class ProgramEndGuiTest : public zelk::test::ControlPanelProgramTest
{
protected:
    /** Starts the program on the default unit and holds its next QEL-C status read; the main
        window, or "" when it did not come or the read was not seen held. */
    std::string startHoldingAStatusRead()
    {
        EXPECT_EQ (qelsim ({ "reset" }).status, 0);
        EXPECT_TRUE (program.start (controlPanel()));
        const auto window = program.waitForWindow ("^Bench QEL$");
        if (window.empty())
            return {};
        EXPECT_EQ (qelsim ({ "journal", "clear" }).status, 0);
        EXPECT_EQ (qelsim ({ "fault", "slow", "unitId=0xa4", "selector=0x83", "call=1", "ms=60000" }).status, 0);
        const bool held = zelk::test::waitUntil ([&] {
            return journal().find ("unitId=0xa4 selector=0x83") != std::string::npos;
        });
        return held ? window : std::string();
    }

    /** The program has taken in that it is to end: its main window has gone. */
    bool windowGone() const
    {
        return zelk::test::waitUntil ([&] { return program.findWindows ("^Bench QEL$").empty(); });
    }

    /** Within the deadline of an end that waits for no unit (well short of the held read). */
    static constexpr auto endDeadline = std::chrono::seconds (8);
};
} // namespace

// File > Exit (the menu's fifth item with a unit and no recent files) and the system's request
// to end (SIGTERM) end the program within seconds, its settings saved, although a read of the
// unit has not come back; the log tells that the end gave up on it.
TEST_F (ProgramEndGuiTest, TheProgramEndsAtOnceWhileTheUnitHoldsARead)
{
    const auto logs = program.folder() / "logs";
    for (const bool byMenu : { true, false })
    {
        SCOPED_TRACE (byMenu ? "File > Exit" : "SIGTERM");
        std::filesystem::remove_all (logs);
        std::filesystem::create_directories (logs);
        writeSettings ("DiagnosticLoggingEnabled=\"1\" DiagnosticLoggingDirectory=\"" + logs.string() + "\"");
        const auto window = startHoldingAStatusRead();
        ASSERT_FALSE (window.empty());
        if (byMenu)
            program.chooseFromMenuUntil (window, 22, 10, { "Down", "Down", "Down", "Down", "Down", "Return" },
                                         [&] { return program.findWindows ("^Bench QEL$").empty(); });
        else
            program.signal (SIGTERM);
        EXPECT_EQ (program.waitForExit (endDeadline), 0);
        EXPECT_NE (readFile (settingsFile()).find ("MainWindowState"), std::string::npos) << "the settings were saved";
        std::string log;
        for (const auto& entry : std::filesystem::directory_iterator (logs))
            log += readFile (entry.path());
        EXPECT_NE (log.find ("A request of the unit has not come back; the program ends without it"), std::string::npos) << log;
        program.stop (std::chrono::seconds (5));
    }
}

// A read that the unit answers while the program ends makes no further request of the unit: the
// status read's other registers are not asked for, nor the reads that waited behind it.
TEST_F (ProgramEndGuiTest, AReadAnsweredDuringTheEndAsksTheUnitNothingMore)
{
    ASSERT_FALSE (startHoldingAStatusRead().empty());
    ASSERT_EQ (qelsim ({ "journal", "clear" }).status, 0);
    program.signal (SIGTERM);
    ASSERT_TRUE (windowGone());
    ASSERT_EQ (qelsim ({ "fault", "clear" }).status, 0);
    EXPECT_EQ (program.waitForExit (endDeadline), 0);
    EXPECT_EQ (journal().find ("AudioControlRequest"), std::string::npos);
}

// A start made while the program ends (its window gone, a read of the unit not back) is not
// lost: a plain start waits for the end and opens a window of its own; "exit" is taken by the
// program that ends, and the start ends too.
TEST_F (ProgramEndGuiTest, AStartWhileTheProgramEndsIsNotLost)
{
    for (const bool exit : { false, true })
    {
        SCOPED_TRACE (exit ? "exit" : "plain start");
        ASSERT_FALSE (startHoldingAStatusRead().empty());
        program.signal (SIGTERM);
        ASSERT_TRUE (windowGone());

        GuiProgram next;
        for (const char* name : { "HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "ZELKQEL_SIM_HOME", "ZELKQEL_BROADCAST_DIR" })
            next.setVariable (name, program.variable (name));
        ASSERT_TRUE (next.start (controlPanel(), exit ? std::vector<std::string> { "exit" } : std::vector<std::string>()));

        EXPECT_EQ (program.waitForExit (endDeadline), 0);
        if (exit)
        {
            EXPECT_EQ (next.waitForExit (std::chrono::seconds (30)), 0);
        }
        else
        {
            EXPECT_FALSE (next.waitForWindow ("^Bench QEL$", std::chrono::seconds (40)).empty()) << readFile (next.folder() / "program.log");
            EXPECT_EQ (next.stop (std::chrono::seconds (10)), 0);
        }
        program.stop (std::chrono::seconds (5));
    }
}
