// The control panel started against a unit whose interface, QEL-C and QEL-T firmware are out of
// date, answered as a person would: a click on "Update" for each question and on "Close" for
// each report, until every part runs the carried version. Followed through the program's
// diagnostic log and the simulated driver's journal; pictures of the progress dialogs are kept in
// the test's folder. Also a question answered after its unit was swapped for another.
#include "ControlPanelProgramTest.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include <nlohmann/json.hpp>

namespace
{
class FirmwareGuiTest : public zelk::test::ControlPanelProgramTest
{
protected:
    void SetUp() override
    {
        ControlPanelProgramTest::SetUp();
        shortenFirmwarePauses();
    }

    void TearDown() override
    {
        ControlPanelProgramTest::TearDown();
        if (HasFailure())
            std::cerr << "--- log ---\n"
                      << log() << "\n";
        program.stop (std::chrono::seconds (10));
    }

    std::filesystem::path logFolder() const { return program.folder() / "logs"; }

    /** Settings with the diagnostic log on, into the test's folder. */
    void writeSettings()
    {
        std::filesystem::create_directories (logFolder());
        ControlPanelProgramTest::writeSettings ("DiagnosticLoggingEnabled=\"1\" DiagnosticLoggingDirectory=\"" + logFolder().string()
                                                + "\" AutoFirmwareUpdate=\"1\"");
    }

    std::string log() const
    {
        std::string all;
        if (std::filesystem::exists (logFolder()))
            for (auto& entry : std::filesystem::directory_iterator (logFolder()))
            {
                std::ifstream in (entry.path(), std::ios::binary);
                all += std::string (std::istreambuf_iterator<char> (in), {});
            }
        return all;
    }

    bool logShows (const std::string& text, std::chrono::seconds limit = std::chrono::seconds (30))
    {
        return zelk::test::waitUntil ([&] { return log().find (text) != std::string::npos; }, limit);
    }

    std::string journal() { return qelsim ({ "journal" }).output; }

    /** Clicks at an offset from the main window's centre, where the task queue centres its
        dialogs: a question's "Update" left of the centre, a report's "Close" at the centre. */
    bool clickFromCentre (int dx, int dy)
    {
        const auto geometry = zelk::test::runCommand ({ "xdotool", "getwindowgeometry", "--shell", window }).output;
        std::smatch w, h;
        if (! std::regex_search (geometry, w, std::regex ("WIDTH=(\\d+)")) || ! std::regex_search (geometry, h, std::regex ("HEIGHT=(\\d+)")))
            return false;
        return zelk::test::GuiProgram::click (window, std::stoi (w[1]) / 2 + dx, std::stoi (h[1]) / 2 + dy);
    }

    bool clickUpdate() { return clickFromCentre (-73, 62); }
    bool clickDontUpdate() { return clickFromCentre (73, 62); }
    bool clickClose() { return clickFromCentre (0, 62); }

    /** Whether the window shows a dialog with this icon colour (a question's teal, a warning's
        red), which nothing else in the window has: a share of its pixels have that colour. */
    bool dialogIconShows (const char* colour) { return colourShareOfWindow (window, colour) > 0.0008; }

    bool questionAsked() { return dialogIconShows ("#0A5054"); }
    bool warningShows() { return dialogIconShows ("#701B0A"); }

    /** Clicks "Update" until `effect` shows: the question may come a little later (behind a
        register read of the session). A click without a dialog lands on a meter, which ignores it. */
    bool updateUntil (const std::function<bool()>& effect)
    {
        const bool seen = zelk::test::waitUntil (
            [&] {
                // Return closes a report or picks a question's first button, "Update"; the click
                // reaches a question whose dialog has not got the keyboard focus.
                zelk::test::GuiProgram::key (window, "Return");
                clickUpdate();
                return zelk::test::waitUntil (effect, std::chrono::milliseconds (1500));
            },
            std::chrono::seconds (40));
        if (! seen)
            picture ("without-effect.png");
        return seen;
    }

    bool journalShows (const std::string& text) { return journal().find (text) != std::string::npos; }

    std::string window;
};
} // namespace

TEST_F (FirmwareGuiTest, UpdateEverythingFromTheQuestions)
{
    ASSERT_EQ (qelsim ({ "reset" }).status, 0);
    ASSERT_EQ (qelsim ({ "unplug", "0" }).status, 0);
    ASSERT_EQ (qelsim ({ "plug", "outdated" }).status, 0) << qelsim ({ "plug", "outdated" }).output;
    writeSettings();
    ASSERT_TRUE (program.start (binary ("Zelk QEL Control Panel")));
    window = program.waitForWindow ("QEL-CT");
    ASSERT_FALSE (window.empty());

    // The interface question: the download runs in its progress dialog.
    ASSERT_TRUE (updateUntil ([&] { return journalShows ("LoadFirmwareImageFromBuffer"); }));
    ASSERT_TRUE (zelk::test::waitUntil ([&] { return journalShows ("GetDfuStatus"); }, std::chrono::seconds (10)));
    picture ("download-progress.png");
    ASSERT_TRUE (logShows ("QELFirmware::firmwareDone Firmware update complete. result:''"));
    picture ("download-report.png");
    // The report is modal before the program handles the click: it is shown in the same call.
    ASSERT_TRUE (clickClose());

    // The QEL-C question after the report is closed.
    ASSERT_TRUE (updateUntil ([&] { return journalShows ("unitId=0xa4 selector=0x04"); }));
    picture ("module-flash-progress.png");
    // The flash is written and read back 32 bytes at a time, some 1650 requests to the simulated
    // unit: on a machine busy with other tests that can take well over half a minute.
    ASSERT_TRUE (logShows ("QELFirmware::firmwareDone Module firmware update complete. result:''", std::chrono::seconds (120)));
    picture ("module-report.png");
    ASSERT_TRUE (clickClose());

    // The QEL-T question once the module's registers are read.
    ASSERT_TRUE (updateUntil ([&] { return journalShows ("unitId=0xa1 selector=0x13"); }));
    ASSERT_TRUE (logShows ("QELFirmware::firmwareDone TDM firmware update complete. result:''"));

    // Once the report is closed (Return), the QEL-T module reports its registers again, now
    // current: no question follows.
    EXPECT_TRUE (zelk::test::waitUntil (
        [&] {
            const auto text = log();
            return text.find ("moduleRegistersChanged") != text.rfind ("moduleRegistersChanged");
        },
        std::chrono::seconds (20), [&] {
            zelk::test::GuiProgram::key (window, "Return");
            std::this_thread::sleep_for (std::chrono::milliseconds (200)); }));

    // The unit now runs the carried versions and nothing more is asked.
    const auto units = qelsim ({ "list" }).output;
    EXPECT_NE (units.find ("4837"), std::string::npos) << units;
    picture ("after-updates.png");
}

namespace
{
/** Occurrences of `text` in `all`. */
int countOf (const std::string& all, const std::string& text)
{
    int count = 0;
    for (auto at = all.find (text); at != std::string::npos; at = all.find (text, at + text.size()))
        ++count;
    return count;
}
} // namespace

// The program started twice more while its interface question shows (each start opens a new
// main window, which checks the firmware again), then answered with Return until no question is
// left: one question, one download, one report; a start after the update asks nothing. The
// unit's modules run the carried versions, so only the interface is out of date.
TEST_F (FirmwareGuiTest, StartsWhileTheQuestionShowsOfferTheUpdateOnce)
{
    const auto unit = program.folder() / "unit.json";
    std::ofstream (unit) << R"({ "name": "outdated interface", "firmwareRevision": "0x4836", "factoryRevision": "0x4830",
        "instanceId": "USB\\VID_2B5A&PID_0100\\QEL000020",
        "slots": [ { "module": "QEL-C", "reported": 7, "actual": 7, "registers": { "0": "0x00C1" } },
                   { "module": "QEL-T", "reported": 6, "actual": 6, "readyDelayMs": 500 } ],
        "tdmImage": { "version": "0x0228", "length": 20740 } })";
    ASSERT_EQ (qelsim ({ "reset" }).status, 0);
    ASSERT_EQ (qelsim ({ "unplug", "0" }).status, 0);
    ASSERT_EQ (qelsim ({ "plug", unit.string() }).status, 0);
    writeSettings();
    ASSERT_TRUE (program.start (controlPanel()));
    window = program.waitForWindow ("QEL-CT");
    ASSERT_FALSE (window.empty());
    ASSERT_TRUE (zelk::test::waitUntil ([&] { return questionShowsIn (window); }, std::chrono::seconds (30)));

    for (int secondStart = 1; secondStart <= 2; ++secondStart)
    {
        window = startAgain (window, "QEL-CT");
        ASSERT_FALSE (window.empty()) << "second start " << secondStart;
    }
    picture ("question-after-two-starts.png");

    // Return answers "Update" and closes the report; a question left over would show after it.
    ASSERT_TRUE (zelk::test::waitUntil ([&] { return log().find ("firmwareDone Firmware update complete.") != std::string::npos; },
                                        std::chrono::seconds (60), [&] {
                                            zelk::test::GuiProgram::key (window, "Return");
                                            std::this_thread::sleep_for (std::chrono::milliseconds (300)); }));
    auto quietSince = std::chrono::steady_clock::now();
    int dialogs = 0;
    EXPECT_TRUE (zelk::test::waitUntil (
        [&] { return std::chrono::steady_clock::now() - quietSince > std::chrono::seconds (8); }, std::chrono::seconds (90), [&] {
            if (questionShowsIn (window))
            {
                picture ("dialog-after-the-download-" + std::to_string (++dialogs) + ".png");
                zelk::test::GuiProgram::key (window, "Return");
                quietSince = std::chrono::steady_clock::now();
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (300)); }));

    EXPECT_EQ (countOf (journal(), "StartDfuDownload"), 1);
    EXPECT_EQ (countOf (log(), "firmwareDone Firmware update complete."), 1);

    // A start after the update: the unit runs 0x4837 and nothing is asked.
    window = startAgain (window, "QEL-CT");
    ASSERT_FALSE (window.empty());
    EXPECT_FALSE (zelk::test::waitUntil ([&] { return questionShowsIn (window); }, std::chrono::seconds (6)));
    picture ("after-the-update.png");
    EXPECT_EQ (countOf (journal(), "StartDfuDownload"), 1);
    EXPECT_NE (qelsim ({ "list" }).output.find ("4837"), std::string::npos);
}

namespace
{
/** Units with a current interface and an outdated module in the outer slot: a QEL-C, and in
    another unit a QEL-B. */
const char* const unitWithOldQelC = R"({ "name": "old QEL-C", "firmwareRevision": "0x4837", "instanceId": "USB\\VID_2B5A&PID_0100\\QEL000031",
    "slots": [ { "module": "empty" }, { "module": "QEL-C", "reported": 7, "actual": 7, "registers": { "0": "0x00C0" } } ] })";
const char* const unitWithOldQelB = R"({ "name": "old QEL-B", "firmwareRevision": "0x4837", "instanceId": "USB\\VID_2B5A&PID_0100\\QEL000032",
    "slots": [ { "module": "empty" }, { "module": "QEL-B", "reported": 10, "actual": 10, "registers": { "0": "0x00B2" } } ] })";

class FirmwareSwapGuiTest : public FirmwareGuiTest
{
protected:
    /** A scenario by name, or a unit given as JSON, written to the test's folder. */
    std::string scenario (const std::string& nameOrJson, const std::string& file)
    {
        if (nameOrJson.front() != '{')
            return nameOrJson;
        const auto path = program.folder() / file;
        std::ofstream (path) << nameOrJson;
        return path.string();
    }

    /** Starts the program against the first unit and waits for its question; then unplugs that
        unit and plugs the second while the question shows: the question goes with its unit,
        nothing is written, and the new unit is asked its own question. */
    void answerAfterTheUnitWasSwapped (const std::string& first, const std::string& firstTitle, const std::string& second,
                                       const std::string& secondTitle)
    {
        ASSERT_EQ (qelsim ({ "reset" }).status, 0);
        ASSERT_EQ (qelsim ({ "unplug", "0" }).status, 0);
        ASSERT_EQ (qelsim ({ "plug", scenario (first, "first.json") }).status, 0);
        writeSettings();
        ASSERT_TRUE (program.start (controlPanel()));
        window = program.waitForWindow (firstTitle);
        ASSERT_FALSE (window.empty());
        ASSERT_TRUE (zelk::test::waitUntil ([&] { return questionShowsIn (window); }, std::chrono::seconds (30)));

        ASSERT_EQ (qelsim ({ "journal", "clear" }).status, 0);
        ASSERT_EQ (qelsim ({ "unplug", "0" }).status, 0);
        ASSERT_EQ (qelsim ({ "plug", scenario (second, "second.json") }).status, 0);
        EXPECT_TRUE (logShows ("was withdrawn: the unit has gone"));
        window = program.waitForWindow (secondTitle, std::chrono::seconds (30));
        ASSERT_FALSE (window.empty());
        EXPECT_TRUE (zelk::test::waitUntil ([&] { return questionShowsIn (window); }, std::chrono::seconds (30)));
        picture ("question-of-the-new-unit.png");

        const auto calls = journal();
        for (const auto* write : { "LoadFirmwareImageFromBuffer", "StartDfuDownload", "unitId=0xa4 selector=0x04",
                                   "unitId=0xa4 selector=0x85", "unitId=0xa4 selector=0x81", "unitId=0xa1 selector=0x13" })
            EXPECT_EQ (calls.find (write), std::string::npos) << write << "\n"
                                                              << calls;
        EXPECT_EQ (log().find ("firmwareDone"), std::string::npos);
    }
};
} // namespace

// The QEL-C question answered over another unit, whose outer slot holds a QEL-B: the QEL-C image
// is not written into the QEL-B module, which is offered its own image.
TEST_F (FirmwareSwapGuiTest, ModuleQuestionAnsweredOverAnotherUnit)
{
    answerAfterTheUnitWasSwapped (unitWithOldQelC, "QEL-C1", unitWithOldQelB, "QEL-B1");
}

// The interface question answered over another unit: no download starts on it, and it is asked
// about its own interface.
TEST_F (FirmwareSwapGuiTest, InterfaceQuestionAnsweredOverAnotherUnit)
{
    answerAfterTheUnitWasSwapped ("outdated", "QEL-CT", "qel-b1", "QEL-B1");
}

// The interface download fails twice (the driver's process ends with an error) and each time the
// unit is listed again a second after the check that followed the warning: the question comes
// back once per failure, whether the warning is closed before the unit is back or after. At
// "Don't update" nothing more is asked.
TEST_F (FirmwareGuiTest, AFailedDownloadIsOfferedAgainWhenTheUnitIsBack)
{
    const auto unit = program.folder() / "unit.json";
    std::ofstream (unit) << R"({ "name": "outdated interface", "firmwareRevision": "0x4836", "factoryRevision": "0x4830",
        "instanceId": "USB\\VID_2B5A&PID_0100\\QEL000020",
        "slots": [ { "module": "QEL-C", "reported": 7, "actual": 7, "registers": { "0": "0x00C1" } }, { "module": "empty" } ] })";
    ASSERT_EQ (qelsim ({ "reset" }).status, 0);
    ASSERT_EQ (qelsim ({ "unplug", "0" }).status, 0);
    ASSERT_EQ (qelsim ({ "plug", unit.string() }).status, 0);
    ASSERT_EQ (qelsim ({ "fault", "dfu-error" }).status, 0);
    writeSettings();
    ASSERT_TRUE (program.start (controlPanel()));
    window = program.waitForWindow ("QEL-C");
    ASSERT_FALSE (window.empty());

    const std::string failed = "firmwareDone Firmware update complete. result:'Firmware download error";
    for (int failure = 1; failure <= 2; ++failure)
    {
        ASSERT_TRUE (zelk::test::waitUntil ([&] { return questionAsked(); }, std::chrono::seconds (30))) << failure;
        ASSERT_TRUE (updateUntil ([&] { return countOf (journal(), "StartDfuDownload") == failure; })) << failure;
        ASSERT_TRUE (zelk::test::waitUntil ([&] { return countOf (log(), failed) == failure && warningShows(); }, std::chrono::seconds (30)))
            << failure;
        picture ("warning-" + std::to_string (failure) + ".png");
        if (failure == 2)
        {
            // The unit listed again (the third time in the log) before the warning is closed.
            ASSERT_TRUE (zelk::test::waitUntil ([&] { return countOf (log(), "Selected QEL") == 3; }, std::chrono::seconds (10)));
        }
        // Closed with Return: the warning names the unit and ends with the power-cycle advice, so
        // its button is not where a one-paragraph notice has it.
        ASSERT_TRUE (zelk::test::waitUntil ([&] {
            zelk::test::GuiProgram::key (window, "Return");
            return zelk::test::waitUntil ([&] { return ! warningShows(); }, std::chrono::milliseconds (1500));
        })) << failure;
    }

    ASSERT_TRUE (zelk::test::waitUntil ([&] { return questionAsked(); }, std::chrono::seconds (30)));
    picture ("question-again.png");
    // "Don't update" until the question has gone (a click that a busy program took before the
    // question could is made again); then no question is asked again.
    const auto asked = countOf (log(), "QELFirmware: asking");
    ASSERT_TRUE (zelk::test::waitUntil ([&] {
        clickDontUpdate();
        return zelk::test::waitUntil ([&] { return ! questionAsked(); }, std::chrono::milliseconds (1500));
    }));
    EXPECT_FALSE (zelk::test::waitUntil ([&] { return questionAsked() || countOf (log(), "QELFirmware: asking") != asked; },
                                         std::chrono::seconds (6)));
    picture ("after-dont-update.png");
    EXPECT_EQ (countOf (journal(), "StartDfuDownload"), 2);
}

// The default unit's QEL-C runs the carried c1, but no read of its registers succeeds from the
// start: the question says that its version could not be read (never that it is out of date),
// and after "Update" and the report the rebuild, which cannot read the version either, asks
// nothing more. The module is flashed once.
TEST_F (FirmwareGuiTest, AVersionThatCannotBeReadIsAskedAboutAsSuchAndOnce)
{
    ASSERT_EQ (qelsim ({ "reset" }).status, 0);
    ASSERT_EQ (qelsim ({ "fault", "AudioControlRequestGet", "unitId=0xa4", "selector=0x83" }).status, 0);
    writeSettings();
    ASSERT_TRUE (program.start (controlPanel()));
    window = program.waitForWindow ("^Bench QEL$");
    ASSERT_FALSE (window.empty());

    const std::string question = "QELFirmware: asking 'The firmware version of your QEL-C module could not be read. Update it to version c1?'";
    ASSERT_TRUE (logShows (question));
    // The notice of the failed read, naming the module and its slot, may come first; closed with
    // Return, it leaves the question.
    ASSERT_TRUE (closeMessagesUntil (window, [&] { return questionAsked(); }));
    picture ("unread-version-question.png");
    EXPECT_EQ (log().find ("is out of date"), std::string::npos);

    ASSERT_TRUE (updateUntil ([&] { return journalShows ("unitId=0xa4 selector=0x04"); }));
    ASSERT_TRUE (logShows ("QELFirmware::firmwareDone Module firmware update complete. result:''", std::chrono::seconds (120)));
    // The report (its icon has the question's colour) says that the version could not be read;
    // it is closed with Return, whatever its height.
    ASSERT_TRUE (zelk::test::waitUntil ([&] { return questionAsked(); }));
    ASSERT_TRUE (logShows ("QELFirmware: The version that the QEL-C module in the Outer slot runs could not be read."));
    picture ("module-report.png");
    ASSERT_TRUE (closeMessagesUntil (window, [&] { return ! questionAsked(); }));
    EXPECT_TRUE (logShows ("QELFirmware: not asked again"));
    // The read's own notices may show (a warning), never a question.
    EXPECT_FALSE (zelk::test::waitUntil ([&] { return questionAsked(); }, std::chrono::seconds (6)));
    picture ("after-the-update.png");
    EXPECT_EQ (countOf (log(), question), 1);
    EXPECT_EQ (countOf (journal(), "selector=0x04 channel=0 length=3 data=002000"), 4)
        << "one write and one read-back, of the image and of its first bytes";
}

// A QEL-T module that runs the carried image (its version register reads 228) while the read of
// its control register fails: the version that was read decides, and nothing is asked.
TEST_F (FirmwareGuiTest, ACurrentQELTWhoseSettingsCannotBeReadIsNotAskedAbout)
{
    const auto unit = program.folder() / "unit.json";
    std::ofstream (unit) << R"({ "name": "current QEL-T", "firmwareRevision": "0x4837", "factoryRevision": "0x4830",
        "instanceId": "USB\\VID_2B5A&PID_0100\\QEL000021",
        "slots": [ { "module": "QEL-T", "reported": 6, "actual": 6 }, { "module": "empty" } ],
        "tdmImage": { "version": "0x0228", "length": 20740 } })";
    ASSERT_EQ (qelsim ({ "reset" }).status, 0);
    ASSERT_EQ (qelsim ({ "unplug", "0" }).status, 0);
    ASSERT_EQ (qelsim ({ "plug", unit.string() }).status, 0);
    ASSERT_EQ (qelsim ({ "fault", "AudioControlRequestGet", "unitId=0xa4", "selector=0x03", "channel=1" }).status, 0);
    writeSettings();
    ASSERT_TRUE (program.start (controlPanel()));
    window = program.waitForWindow ("QEL-T");
    ASSERT_FALSE (window.empty());

    ASSERT_TRUE (logShows ("QELFirmware::moduleRegistersChanged()"));
    EXPECT_FALSE (zelk::test::waitUntil ([&] { return questionAsked(); }, std::chrono::seconds (6)));
    picture ("current-qelt-unread-settings.png");
    EXPECT_EQ (log().find ("QELFirmware: asking"), std::string::npos);
    EXPECT_EQ (countOf (journal(), "selector=0x13"), 0) << "nothing written";
}

namespace
{
/** The module registers of a slot of the first unit in the simulator's state file. */
nlohmann::json registersInState (const std::filesystem::path& simHome, int slot)
{
    std::ifstream in (simHome / "state.json");
    const auto state = nlohmann::json::parse (in, nullptr, false);
    if (state.is_discarded() || ! state.contains ("units") || state["units"].empty())
        return {};
    const auto& unit = state["units"][0]["state"];
    if (! unit.contains ("slots") || unit["slots"].size() <= (size_t) slot)
        return {};
    return unit["slots"][(size_t) slot].value ("registers", nlohmann::json());
}
} // namespace

// A QEL-C update killed (SIGKILL) in the middle of writing the image: nothing can make the image
// invalid afterwards, so it must never have looked valid. After the unit's next restart the
// module runs no firmware (its version register 0xFFFF in the simulator's state, not the carried
// c1 whose header would otherwise be in flash already), and the next start of the program offers
// the update again, as for a module without firmware.
TEST_F (FirmwareGuiTest, AModuleFlashKilledBeforeItsEndLeavesNoImageTakenAsCurrent)
{
    const auto unit = program.folder() / "unit.json";
    std::ofstream (unit) << R"({ "name": "outdated QEL-C", "firmwareRevision": "0x4837", "factoryRevision": "0x4830",
        "slots": [ { "module": "QEL-C", "reported": 7, "actual": 7, "registers": { "0": "0x00C0" } }, { "module": "empty" } ] })";
    ASSERT_EQ (qelsim ({ "reset" }).status, 0);
    ASSERT_EQ (qelsim ({ "unplug", "0" }).status, 0);
    ASSERT_EQ (qelsim ({ "plug", unit.string() }).status, 0);
    // The program's own 20 ms between chunks: the kill lands well inside the write.
    program.setVariable ("ZELKQEL_FIRMWARE_PAUSE_MS", "20");
    writeSettings();
    ASSERT_TRUE (program.start (controlPanel()));
    window = program.waitForWindow ("QEL-C");
    ASSERT_FALSE (window.empty());

    // The journal's lines of the module flash data control: writes, or read-backs.
    const auto flashData = [&] (const std::string& call) {
        int count = 0;
        std::istringstream lines (journal());
        for (std::string line; std::getline (lines, line);)
            count += line.find (call) != std::string::npos && line.find ("unitId=0xa4 selector=0x05") != std::string::npos ? 1 : 0;
        return count;
    };
    const auto flashWrites = [&] { return flashData ("AudioControlRequestSet"); };
    ASSERT_TRUE (updateUntil ([&] { return flashWrites() >= 55; }));
    program.signal (SIGKILL);
    ASSERT_TRUE (program.waitForExit (std::chrono::seconds (10)).has_value() || ! program.isRunning());
    const auto written = flashWrites();
    ASSERT_LT (written, 413) << "the kill came after the whole image was written";
    ASSERT_EQ (flashData ("AudioControlRequestGet"), 0) << "the kill came after the verification had begun";

    ASSERT_EQ (qelsim ({ "restart", "0" }).status, 0);
    const auto registers = registersInState (program.variable ("ZELKQEL_SIM_HOME"), 0);
    ASSERT_TRUE (registers.contains ("0")) << registers.dump();
    EXPECT_EQ (registers["0"], "0xFFFF") << "after " << written << " flash writes";

    // The next start asks about the module without firmware (once its answers have held, a
    // pause shortened here).
    program.setVariable ("ZELKQEL_NO_FIRMWARE_HOLD_MS", "0");
    ASSERT_TRUE (program.start (controlPanel()));
    window = program.waitForWindow ("QEL-C");
    ASSERT_FALSE (window.empty());
    EXPECT_TRUE (logShows ("QELFirmware: asking 'Your QEL-C module has no firmware. Update it to version c1?'"));
    EXPECT_TRUE (zelk::test::waitUntil ([&] { return questionAsked(); }, std::chrono::seconds (30)));
    picture ("question-after-the-kill.png");
}
