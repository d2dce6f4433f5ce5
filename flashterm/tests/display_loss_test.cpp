// FlashTerm when its X server goes away under it: it ends at once with one line naming the
// display, and no client waits on it meanwhile or afterwards.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "hu/devctl.h"
#include "running_terminal.h"

namespace {

using flashterm_test::RunningTerminal;
using Clock = std::chrono::steady_clock;

// Generous: the loss is noticed at the next tick, a second away at most.
constexpr auto kNoticed = std::chrono::seconds(5);
constexpr auto kAMoment = std::chrono::seconds(3);

TEST(TerminalDisplayLoss, EndsWithOneLineNamingTheDisplayAndHoldsNoClient) {
    hu::testing::TempRoot files;
    const std::string logo = files.path() + "/logo.png";
    hu::png::Image image;
    image.width = image.height = 2;
    image.rgba.assign(16, 0xFF);
    ASSERT_TRUE(hu::png::writeAtomically(logo, image));
    struct Case {
        int sig;
        std::vector<std::string> args;
    } cases[] = {
        {SIGTERM, {}},
        {SIGKILL, {}},
        {SIGKILL, {"-l", logo, "-t", "100"}},  // the logo stays: no frame is drawn meanwhile
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.sig)) + (c.args.empty() ? "" : ", with a logo"));
        RunningTerminal terminal(c.args);
        ASSERT_TRUE(terminal.up()) << terminal.log();
        ASSERT_TRUE(terminal.nextTick());
        ASSERT_EQ(terminal.addBar("bar", "Bar", 10), EOK);
        Clock::time_point lost = Clock::now();
        terminal.stopDisplay(c.sig);

        // A client busy at that moment is answered or refused, not held.
        Clock::time_point asked = Clock::now();
        terminal.setProgress("bar", 20);
        EXPECT_LT(Clock::now() - asked, kAMoment);

        int status = terminal.waitForExit(std::chrono::duration_cast<std::chrono::milliseconds>(kNoticed));
        ASSERT_NE(status, -1) << "still running after the display went away\n" << terminal.log();
        EXPECT_LT(Clock::now() - lost, kNoticed);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 1);
        const std::string line = "FlashTerm: lost the X display " + terminal.display() + " (its server has gone); ending\n";
        std::string errors = terminal.errors();
        ASSERT_GE(errors.size(), line.size()) << errors;
        EXPECT_EQ(errors.substr(errors.size() - line.size()), line) << errors;
        EXPECT_EQ(errors.find("lost the X display"), errors.rfind("lost the X display")) << "said once";

        // Afterwards a call fails at once.
        asked = Clock::now();
        EXPECT_NE(terminal.setStatus("anyone there?"), EOK);
        EXPECT_LT(Clock::now() - asked, kAMoment);
    }
}

}  // namespace
