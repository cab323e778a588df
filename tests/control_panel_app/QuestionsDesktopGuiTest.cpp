// Questions of the real control panel on a desktop, where a window manager maps, places and
// focuses windows as a user's session does.
#include "QuestionTestSupport.h"

#include <fstream>
#include <iostream>

namespace
{
class QuestionsDesktopGuiTest : public zelk::test::QuestionProgramTest
{
protected:
    void SetUp() override
    {
        QuestionProgramTest::SetUp();
        ZELK_SKIP_WITHOUT_DESKTOP();
    }

    /** The picture of the middle of the window, where dialogs show. */
    std::string middleOf (const std::string& window) const
    {
        const auto geometry = zelk::test::windowGeometry (window);
        const auto file = program.folder().path() / "middle-now.png";
        if (! geometry
            || zelk::test::runCommand ({ "import", "-window", window, "-crop",
                                         "300x80+" + std::to_string (geometry->width / 2 - 150) + "+" + std::to_string (geometry->height / 2 - 40),
                                         "+repage", "rgb:" + file.string() })
                       .status
                   != 0)
            return {};
        std::ifstream in (file, std::ios::binary);
        return std::string (std::istreambuf_iterator<char> (in), {});
    }

    /** Whether a question or message shows in the window: its icon's colour covers some of it. */
    bool dialogIconShowsIn (const std::string& window) const
    {
        const auto file = (program.folder().path() / "window-now.png").string();
        if (zelk::test::runCommand ({ "import", "-window", window, file }).status != 0)
            return false;
        const auto share = zelk::test::runCommand ({ "convert", file, "-fill", "#ff0000", "-opaque", "#0a5054", "-fill", "#000000", "+opaque",
                                                     "#ff0000", "-fill", "#ffffff", "-opaque", "#ff0000", "-format", "%[fx:mean]", "info:" });
        return share.status == 0 && std::atof (share.output.c_str()) > 0.005;
    }

    static std::string focusedWindow() { return zelk::test::runCommand ({ "xdotool", "getwindowfocus" }).output; }
};
} // namespace

TEST_F (QuestionsDesktopGuiTest, AtTheSmallestWindowSizeAQuestionShowsWholeAndTakesAClick)
{
    aQuestionShowsWholeAtTheSmallestSize ("question-at-smallest-size-desktop.png");
}

// The start-up question declined (Escape), "Revert" on the Options page and its two questions
// answered with Return; after "Firmware reversion complete." (closed with Return) the update is
// offered again, and Return, typed into the window the window manager has focused, answers it.
TEST_F (QuestionsDesktopGuiTest, AQuestionThatComesWhileTheProgramRunsTakesReturn)
{
    const auto logs = program.folder().path() / "logs";
    std::filesystem::create_directories (logs);
    const auto window = startOutdated ("SelectedTab=\"Options\" DiagnosticLoggingEnabled=\"1\" DiagnosticLoggingDirectory=\"" + logs.string() + "\"");
    ASSERT_FALSE (window.empty());
    ASSERT_TRUE (zelk::test::waitUntil ([&] { return focusedWindow() == window + "\n"; }));
    ASSERT_TRUE (zelk::test::waitUntil ([&] { return questionShowsIn (window); }, std::chrono::seconds (60)));
    ASSERT_TRUE (typeKeys ("Escape"));
    ASSERT_TRUE (zelk::test::waitUntil ([&] { return ! questionShowsIn (window); }));

    // "Revert" in the Firmware row; a click that the program missed is made again.
    ASSERT_TRUE (zelk::test::waitUntil (
        [&] {
            zelk::test::GuiProgram::click (window, 521, 98);
            return zelk::test::waitUntil ([&] { return questionShowsIn (window); }, std::chrono::seconds (3));
        },
        std::chrono::seconds (30)));
    ASSERT_TRUE (typeKeys ("Return")); // "Revert"
    ASSERT_TRUE (zelk::test::waitUntil ([&] { return questionShowsIn (window); }));
    ASSERT_TRUE (typeKeys ("Return")); // "Continue"
    ASSERT_TRUE (zelk::test::waitUntil ([&] { return journalShows ("StartDfuRevertToFactoryImage"); }, std::chrono::seconds (20)));
    const auto logShows = [&] (const std::string& text) {
        for (const auto& entry : std::filesystem::directory_iterator (logs))
        {
            std::ifstream in (entry.path(), std::ios::binary);
            if (std::string (std::istreambuf_iterator<char> (in), {}).find (text) != std::string::npos)
                return true;
        }
        return false;
    };
    ASSERT_TRUE (zelk::test::waitUntil ([&] { return logShows ("firmwareDone Firmware reversion complete. result:''"); }, std::chrono::seconds (60)));

    // The report, then the question (the progress dialog before them has no icon): each answered
    // with Return once it shows. The question replaces the report at once, so a Return taken
    // changes what the middle of the window shows.
    for (const std::string step : { "reversion-report", "update-question" })
    {
        ASSERT_TRUE (zelk::test::waitUntil ([&] { return dialogIconShowsIn (window); }, std::chrono::seconds (30))) << step;
        const auto before = middleOf (window);
        picture (step + ".png");
        ASSERT_EQ (focusedWindow(), window + "\n") << step;
        ASSERT_TRUE (typeKeys ("Return"));
        EXPECT_TRUE (zelk::test::waitUntil ([&] { return middleOf (window) != before || journalShows ("LoadFirmwareImageFromBuffer"); }))
            << step << " did not take Return";
    }
    EXPECT_TRUE (zelk::test::waitUntil ([&] { return journalShows ("LoadFirmwareImageFromBuffer"); }, std::chrono::seconds (20)))
        << "Return answered \"Update\"";
    if (HasFailure())
        for (const auto& entry : std::filesystem::directory_iterator (logs))
        {
            std::ifstream in (entry.path(), std::ios::binary);
            std::cerr << "--- log ---\n"
                      << std::string (std::istreambuf_iterator<char> (in), {}) << "\n";
        }
}
