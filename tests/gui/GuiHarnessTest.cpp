#include "GuiTestSupport.h"
#include "MessageLoopSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>

namespace
{
std::string demoProgram() { return zelk::test::builtFile ("GuiHarnessDemo"); }
} // namespace

// The harness drives a real program as a person would: window found by title, text typed,
// button clicked, screen captured, and SIGTERM ends it.
TEST (GuiHarness, DrivesARealProgramInItsOwnEnvironment)
{
    ZELK_SKIP_WITHOUT_DISPLAY();
    zelk::test::GuiProgram program;
    ASSERT_TRUE (program.start (demoProgram()));

    const auto window = program.waitForWindow ("^Zelk harness demo$");
    ASSERT_FALSE (window.empty()) << program.output();
    EXPECT_EQ (zelk::test::GuiProgram::windowTitle (window), "Zelk harness demo");

    ASSERT_TRUE (zelk::test::GuiProgram::click (window, 150, 25)); // the text field
    ASSERT_TRUE (zelk::test::GuiProgram::type (window, "typed by xdotool"));
    ASSERT_TRUE (zelk::test::GuiProgram::click (window, 60, 70)); // "Save"

    const auto saved = std::filesystem::path (program.variable ("HOME")) / "saved.txt";
    EXPECT_TRUE (zelk::test::waitUntil ([&] {
        std::ifstream in (saved);
        std::string text;
        std::getline (in, text);
        return text == "typed by xdotool";
    }));

    const auto screenshot = (program.folder() / "screen.png").string();
    EXPECT_TRUE (zelk::test::GuiProgram::screenshot (screenshot));
    EXPECT_GT (std::filesystem::file_size (screenshot), 1000u);

    program.signal (SIGTERM);
    EXPECT_TRUE (program.waitForExit (std::chrono::seconds (10)).has_value());
}

// A command that hangs is ended at its limit and fails there, with what it printed so far,
// instead of holding the test until the runner's time-out.
TEST (GuiHarness, ACommandPastItsLimitIsEndedAndFails)
{
    const auto started = std::chrono::steady_clock::now();
    const auto hung = zelk::test::runCommand ({ "sh", "-c", "echo begun; exec sleep 60" }, std::chrono::milliseconds (300));
    EXPECT_EQ (hung.status, -1);
    EXPECT_EQ (hung.output, "begun\n");
    EXPECT_LT (std::chrono::steady_clock::now() - started, std::chrono::seconds (30));

    const auto quick = zelk::test::runCommand ({ "sh", "-c", "echo done; exit 3" }, std::chrono::seconds (30));
    EXPECT_EQ (quick.status, 3);
    EXPECT_EQ (quick.output, "done\n");
}

// The wrapper ends its X server within seconds, also one that misses TERM (a busy server did,
// and a run then waited without end): a stand-in for Xvfb that ignores TERM is ended, and the
// wrapper exits with its command's status.
TEST (GuiHarness, TheWrapperEndsAServerThatIgnoresTERM)
{
    const auto source = zelk::test::sourceFolder();
    ASSERT_FALSE (source.empty()) << zelk::test::sourceFolderMissing();
    zelk::test::TemporaryFolder folder ("zelk-xvfb-standin");
    const auto bin = folder / "bin";
    std::filesystem::create_directories (bin);
    const std::pair<const char*, const char*> standIns[] = {
        { "Xvfb", "#!/usr/bin/env bash\n"
                  "trap '' TERM\n"
                  "fd=\n"
                  "while [ $# -gt 0 ]; do [ \"$1\" != -displayfd ] || fd=$2; shift; done\n"
                  "echo $$ >\"$STANDIN_PID\"\n"
                  "echo 997 >&\"$fd\"\n"
                  "while :; do sleep 0.05; done\n" },
        { "xsettingsd", "#!/bin/sh\nexit 0\n" },
        { "dump_xsettings", "#!/bin/sh\nexit 0\n" },
    };
    for (const auto& [name, text] : standIns)
    {
        std::ofstream (bin / name) << text;
        std::filesystem::permissions (bin / name, std::filesystem::perms::owner_all);
    }

    const auto pidFile = folder / "server.pid";
    const auto started = std::chrono::steady_clock::now();
    const auto run = zelk::test::runCommand ({ "env", "PATH=" + bin.string() + ":" + std::getenv ("PATH"), "STANDIN_PID=" + pidFile.string(),
                                               (source / "tests/gui/run-with-xvfb.sh").string(), "sh", "-c", "exit 3" },
                                             std::chrono::seconds (60));
    EXPECT_EQ (run.status, 3) << run.output;
    EXPECT_LT (std::chrono::steady_clock::now() - started, std::chrono::seconds (30));
    const auto pid = std::atoi (zelk::test::readFile (pidFile).c_str());
    ASSERT_GT (pid, 0);
    EXPECT_TRUE (zelk::test::waitUntil ([&] { return ::kill (pid, 0) != 0; })) << "the server still runs";
    if (::kill (pid, 0) == 0)
        ::kill (pid, SIGKILL); // not left behind by a failed run
}

TEST (GuiHarness, GivesEachProgramPrivateFolders)
{
    zelk::test::GuiProgram first, second;
    for (const char* name : { "HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "ZELKQEL_SIM_HOME", "ZELKQEL_BROADCAST_DIR" })
    {
        EXPECT_NE (first.variable (name), second.variable (name)) << name;
        EXPECT_TRUE (std::filesystem::is_directory (first.variable (name))) << name;
    }
    const auto runtime = std::filesystem::status (first.variable ("XDG_RUNTIME_DIR")).permissions();
    EXPECT_EQ (runtime, std::filesystem::perms::owner_all);
}

// A window shown by the test program itself on the bare X server: the framework's X error
// handlers keep the program alive.
TEST (GuiHarness, ShowsWindowsInProcess)
{
    ZELK_SKIP_WITHOUT_DISPLAY();
    zelk::test::treatAsStandaloneApplication();
    juce::ScopedJuceInitialiser_GUI framework;

    juce::DocumentWindow window ("Zelk in-process window", juce::Colours::black, juce::DocumentWindow::allButtons);
    window.setUsingNativeTitleBar (true);
    window.setSize (200, 100);
    window.setVisible (true);
    EXPECT_TRUE (zelk::test::pumpUntil ([&window] { return window.isOnDesktop() && window.getPeer() != nullptr; }));
    window.setMinimised (true); // on a server without a window manager
    window.setMinimised (false);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    SUCCEED();
}
