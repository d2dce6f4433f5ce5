// cfgshell at a terminal as a person uses it: keys typed into a pseudo-terminal, the screen
// read back, the history file in the home directory.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "hu_testing.h"

namespace {

const std::string kUp = "\033[A", kLeft = "\033[D";

class Terminal {
public:
    explicit Terminal(const std::string& home) {
        const std::string bin = hu::testing::binPath("cfgshell");
        pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
        if (pid_ == 0) {
            setenv("HOME", home.c_str(), 1);
            setenv("TERM", "xterm", 1);
            execl(bin.c_str(), bin.c_str(), "--noconnect", static_cast<char*>(nullptr));
            _exit(127);
        }
        fcntl(master_, F_SETFL, O_NONBLOCK);
    }
    ~Terminal() {
        if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(master_);
    }

    // Types once the shell is editing a line: after its prompt, as a person does.
    void type(const std::string& keys) {
        ASSERT_TRUE(hu::testing::waitUntil([&] {
            drain();
            return editing() && screen_.size() >= 7 && screen_.compare(screen_.size() - 7, 7, "syset:>") == 0;
        })) << screen_;
        more(keys);
    }
    // Types on in the line being edited.
    void more(const std::string& keys) {
        mark_ = screen_.size();
        ASSERT_EQ(static_cast<ssize_t>(keys.size()), write(master_, keys.data(), keys.size()));
    }
    // Whether what came after the last keys typed matches pattern (waits up to 10 s).
    bool shows(const std::string& pattern) {
        const std::regex re(pattern);
        return hu::testing::waitUntil([&] {
            drain();
            return std::regex_search(screen_.substr(mark_), re);
        });
    }
    std::string since() const { return screen_.substr(mark_); }
    // The exit status once the shell has ended.
    int exitStatus() {
        int status = -1;
        if (!hu::testing::waitUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; })) return -1;
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    bool editing() const {
        struct termios mode;
        return tcgetattr(master_, &mode) == 0 && !(mode.c_lflag & ICANON);
    }
    pid_t pid() const { return pid_; }

private:
    void drain() {
        char buffer[4096];
        for (ssize_t n; (n = read(master_, buffer, sizeof buffer)) > 0;) screen_.append(buffer, static_cast<size_t>(n));
    }

    pid_t pid_ = -1;
    int master_ = -1;
    std::string screen_;
    size_t mark_ = 0;
};

TEST(LineEditingTest, EditingHistoryCompletionCtrlCAndCtrlD) {
    hu::testing::TempRoot root;
    {
        Terminal t(root.path());
        // A typing error mended with the arrow keys; the line as edited runs.
        t.type("getk EnergyMde" + kLeft + kLeft + "o\r");
        EXPECT_TRUE(t.shows(" NAME: EnergyMode\r\n")) << t.since();
        // The line again from the history, its last word replaced.
        t.type(kUp + "\x17" "VIN\r");
        EXPECT_TRUE(t.shows(" NAME: VIN\r\n")) << t.since();
        // Tab completes a key name, and a coding function after its block.
        t.type("getk Ener\t\r");
        EXPECT_TRUE(t.shows(" NAME: EnergyMode\r\n")) << t.since();
        t.type("setc HMI.COMP\t=aktiv\r");
        EXPECT_TRUE(t.shows("#SET RESULT: Non-defaults returned\r\n")) << t.since();
        // After "=", a second Tab lists the function's value names; Ctrl-C drops the line.
        t.type("setc HMI.COMPASS=\t\t");
        EXPECT_TRUE(t.shows("\nNICHT_AKTIV +AKTIV\r\n")) << t.since();
        t.more("\x03");
        EXPECT_TRUE(t.shows("\\^C\r\n")) << t.since();
        t.type(" getc HMI.COMPASS\r");  // a blank first: not kept in the history
        EXPECT_TRUE(t.shows("VALUE: AKTIV\r\n")) << t.since();
        // Ctrl-D on an empty line ends the session as exit does: no error, status 0.
        t.type("\x04");
        EXPECT_EQ(0, t.exitStatus()) << t.since();
        EXPECT_EQ(std::string::npos, t.since().find("#ERROR"));
        EXPECT_FALSE(t.editing());
    }
    {
        // The next session has the history of the last one, also for reverse search.
        Terminal t(root.path());
        t.type(kUp + "\r");
        EXPECT_TRUE(t.shows("#SET RESULT: Non-defaults returned\r\n")) << t.since();
        t.type("\x12VI\r\r");  // Ctrl-R
        EXPECT_TRUE(t.shows(" NAME: VIN\r\n")) << t.since();
        t.type("exit\r");
        EXPECT_EQ(0, t.exitStatus());
    }
    const std::string history = hu::testing::readFile(root.path() + "/.cfgshell_history");
    EXPECT_NE(std::string::npos, history.find("setc\\040HMI.COMPASS=aktiv")) << history;
    EXPECT_EQ(std::string::npos, history.find("getc")) << history;
}

// SIGTERM while a line is edited: a clean end, and the terminal is as it was before.
TEST(LineEditingTest, SigtermWhileEditingRestoresTheTerminal) {
    hu::testing::TempRoot root;
    Terminal t(root.path());
    t.type("getk");
    kill(t.pid(), SIGTERM);
    EXPECT_EQ(0, t.exitStatus());
    EXPECT_FALSE(t.editing());
}

}  // namespace
