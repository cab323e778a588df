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
    bool dialogIconShowsIn (const std::string& window) const { return colourShareOfWindow (window, "#0a5054") > 0.0015; }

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

// With the tray icon docked, the main window closed with its close button while the start-up
// question shows, as a window of its own in front of it (the window too narrow for it) or in it,
// takes the question off the screen too: nothing of the program but its tray icon stays. A click
// on the icon brings a new main window and the question with it, as it showed before, where its
// "Update" starts the update.
TEST_F (QuestionsDesktopGuiTest, AQuestionGoesWithTheMainWindowToTheTrayAndComesBack)
{
    for (const bool ownWindow : { true, false })
    {
        SCOPED_TRACE (ownWindow ? "as a window of its own" : "in the main window");
        auto window = startOutdated (ownWindow ? "MainWindowState=\"100 100 400 560\"" : "", true);
        ASSERT_FALSE (window.empty());
        const auto icon = program.waitForTrayIcon();
        ASSERT_FALSE (icon.empty());
        // The question shows where the window is too small for it, or in the window.
        const auto questionShows = [&] (std::string& question) {
            return zelk::test::waitUntil (
                [&] {
                    question = ownWindow ? program.waitForWindow ("^Zelk QEL Control Panel$", std::chrono::seconds (1)) : window;
                    return ! question.empty() && (ownWindow || questionShowsIn (window));
                },
                std::chrono::seconds (60));
        };
        std::string question;
        ASSERT_TRUE (questionShows (question));

        ASSERT_TRUE (program.closeWithCloseButton (window));
        EXPECT_TRUE (zelk::test::waitUntil ([&] { return program.findWindows ("") == std::vector<std::string> { icon }; }))
            << "only the tray icon shows, not the question";
        picture (std::string ("closed-to-tray-") + (ownWindow ? "own-window" : "in-window") + ".png");
        EXPECT_TRUE (program.isRunning());

        ASSERT_TRUE (zelk::test::GuiProgram::click (icon, 8, 8));
        window = program.waitForWindow ("QEL-CT");
        ASSERT_FALSE (window.empty());
        ASSERT_TRUE (questionShows (question)) << "the question came back";
        const auto asked = zelk::test::windowGeometry (question);
        ASSERT_TRUE (asked.has_value());
        picture (std::string ("back-from-tray-") + (ownWindow ? "own-window" : "in-window") + ".png");
        EXPECT_FALSE (journalShows ("LoadFirmwareImageFromBuffer")) << "not answered meanwhile";

        // "Update", left of the buttons' middle near the bottom of the question (the middle of
        // the window the question shows in); a click that a busy program missed is made again.
        EXPECT_TRUE (zelk::test::waitUntil (
            [&] {
                if (program.shows (question))
                    zelk::test::GuiProgram::click (question, asked->width / 2 - 73, asked->height / 2 + 62);
                return zelk::test::waitUntil ([&] { return journalShows ("LoadFirmwareImageFromBuffer"); }, std::chrono::seconds (3));
            },
            std::chrono::seconds (40)))
            << "the click on \"Update\" answered the question";
        program.stop (std::chrono::seconds (20)); // while the update runs
    }
}

// A chain of questions and notices answered by keys in an 800 x 600 window with the tray icon
// docked: Return on the interface's update and on its notice, Return on the QEL-C's update and on
// its notice, Escape on the QEL-T's question. The keys then come back to the window's page, which
// shows its ring, and Tab goes on from it to a control.
TEST_F (QuestionsDesktopGuiTest, AfterAChainOfQuestionsAnsweredByKeysTheKeysComeBack)
{
    const auto window = startOutdated ("MainWindowState=\"0 0 800 600\"", true);
    ASSERT_FALSE (window.empty());
    ASSERT_FALSE (program.waitForTrayIcon().empty());
    const std::string ringColour ("#6eecfc");

    int step = 0;
    for (const std::string key : { "Return", "Return", "Return", "Return", "Escape" })
    {
        ++step;
        ASSERT_TRUE (zelk::test::waitUntil ([&] { return dialogIconShowsIn (window); }, std::chrono::seconds (90))) << "step " << step;
        const auto before = middleOf (window);
        picture ("chain-step-" + std::to_string (step) + ".png");
        ASSERT_TRUE (zelk::test::waitUntil ([&] { return focusedWindow() == window + "\n"; })) << "step " << step;
        ASSERT_TRUE (typeKeys (key));
        ASSERT_TRUE (zelk::test::waitUntil ([&] { return middleOf (window) != before; })) << "step " << step << " did not take " << key;
    }
    ASSERT_TRUE (noQuestionStaysIn (window));
    EXPECT_TRUE (zelk::test::waitUntil ([&] { return colourShareOfWindow (window, ringColour) > 0.005; })) << "no ring after the chain";
    picture ("chain-keys-back.png");
    const auto pageRing = colourShareOfWindow (window, ringColour);
    ASSERT_TRUE (typeKeys ("Tab"));
    // The ring moves from round the page to round its first control: far fewer ring pixels.
    EXPECT_TRUE (zelk::test::waitUntil ([&] {
        const auto share = colourShareOfWindow (window, ringColour);
        return share > 0.0 && share < pageRing / 3;
    })) << "Tab did not go on";
    picture ("chain-tab-after.png");
}
