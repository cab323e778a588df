// The control panel started against a unit whose interface, QEL-C and QEL-T firmware are out of
// date, answered as a person would: "Update" (the Return key) to each question and "Close" to
// each report, until every part runs the carried version. Followed through the program's
// diagnostic log and the simulated driver's journal; pictures of the progress dialogs are kept in
// the test's folder.
#include "GuiTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

namespace
{
std::string binary (const std::string& name) { return std::string (std::getenv ("ZELK_BUILD_DIR")) + "/bin/" + name; }

class FirmwareGuiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ZELK_SKIP_WITHOUT_DISPLAY();
        for (const char* name : { "HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "ZELKQEL_SIM_HOME", "ZELKQEL_BROADCAST_DIR" })
            ::setenv (name, program.variable (name).c_str(), 1);
        program.setVariable ("ZELKQEL_FIRMWARE_PAUSE_MS", "2");
        program.setVariable ("ZELKQEL_SIM_DFU_MS", "2000");
        program.setVariable ("ZELKQEL_TDM_PAUSE_MS", "20");
    }

    void TearDown() override
    {
        if (HasFailure())
            std::cerr << "--- program output ---\n" << program.output() << "\n--- log ---\n" << log() << "\n";
        program.stop (std::chrono::seconds (10));
    }

    static zelk::test::CommandResult qelsim (std::vector<std::string> arguments)
    {
        arguments.insert (arguments.begin(), binary ("qelsim"));
        return zelk::test::runCommand (arguments);
    }

    std::filesystem::path logFolder() const { return program.folder() / "logs"; }

    /** Settings with the diagnostic log on, into the test's folder. */
    void writeSettings()
    {
        const auto file = std::filesystem::path (program.variable ("XDG_CONFIG_HOME")) / "Zelk" / "ZelkQELControlPanel.xml";
        std::filesystem::create_directories (file.parent_path());
        std::filesystem::create_directories (logFolder());
        std::ofstream (file) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"Settings\">\n"
                             << "    <Settings DiagnosticLoggingEnabled=\"1\" DiagnosticLoggingDirectory=\""
                             << logFolder().string() << "\" AutoFirmwareUpdate=\"1\"/>\n  </VALUE>\n</PROPERTIES>\n";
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

    bool logShows (const std::string& text)
    {
        return zelk::test::waitUntil ([&] { return log().find (text) != std::string::npos; }, std::chrono::seconds (30));
    }

    std::string journal() { return qelsim ({ "journal" }).output; }

    /** Presses Return in the main window until `effect` shows: the first press may only close a
        report, the question behind it follows. */
    bool pressReturnUntil (const std::function<bool()>& effect)
    {
        return zelk::test::waitUntil (
            [&] {
                zelk::test::GuiProgram::key (window, "Return");
                return zelk::test::waitUntil (effect, std::chrono::milliseconds (1500));
            },
            std::chrono::seconds (40));
    }

    bool journalShows (const std::string& text) { return journal().find (text) != std::string::npos; }

    /** A picture of the screen in the test's folder, or in ZELK_PICTURE_DIR when that is set
        (to look at it after the run). */
    void picture (const std::string& name)
    {
        const char* kept = std::getenv ("ZELK_PICTURE_DIR");
        const auto folder = kept != nullptr && *kept != 0 ? std::filesystem::path (kept) : std::filesystem::path (program.folder().string());
        EXPECT_TRUE (zelk::test::GuiProgram::screenshot ((folder / name).string()));
    }

    zelk::test::GuiProgram program;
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
    window = program.waitForWindow ("QEL");
    ASSERT_FALSE (window.empty());

    // The interface question: the download runs in its progress dialog.
    ASSERT_TRUE (pressReturnUntil ([&] { return journalShows ("LoadFirmwareImageFromBuffer"); }));
    ASSERT_TRUE (zelk::test::waitUntil ([&] { return journalShows ("GetDfuStatus"); }, std::chrono::seconds (10)));
    picture ("download-progress.png");
    ASSERT_TRUE (logShows ("QELFirmware::firmwareDone Firmware update complete. result:''"));
    picture ("download-report.png");

    // The QEL-C question after the report is closed.
    ASSERT_TRUE (pressReturnUntil ([&] { return journalShows ("unitId=0xa4 selector=0x04"); }));
    picture ("module-flash-progress.png");
    ASSERT_TRUE (logShows ("QELFirmware::firmwareDone Module firmware update complete. result:''"));
    picture ("module-report.png");

    // The QEL-T question once the module's registers are read.
    ASSERT_TRUE (pressReturnUntil ([&] { return journalShows ("unitId=0xa1 selector=0x13"); }));
    ASSERT_TRUE (logShows ("QELFirmware::firmwareDone TDM firmware update complete. result:''"));
    ASSERT_TRUE (zelk::test::GuiProgram::key (window, "Return"));

    // The QEL-T module reports its registers again, now current: no question follows.
    EXPECT_TRUE (zelk::test::waitUntil (
        [&] {
            const auto text = log();
            return text.find ("moduleRegistersChanged") != text.rfind ("moduleRegistersChanged");
        },
        std::chrono::seconds (20)));

    // The unit now runs the carried versions and nothing more is asked.
    const auto units = qelsim ({ "list" }).output;
    EXPECT_NE (units.find ("4837"), std::string::npos) << units;
    picture ("after-updates.png");
}
