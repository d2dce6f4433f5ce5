// cfgshell at a terminal as a person uses it: keys typed into a pseudo-terminal, the screen
// read back, the history file in the home directory.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <sys/stat.h>

#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hu_testing.h"

namespace {

const std::string kUp = "\033[A", kLeft = "\033[D";

class Terminal {
public:
    explicit Terminal(const std::string& home, const std::vector<std::string>& args = {"--noconnect"},
                      const std::map<std::string, std::string>& env = {}) {
        std::vector<std::string> argv = {hu::testing::binPath("cfgshell")};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> pointers;
        for (std::string& a : argv) pointers.push_back(&a[0]);
        pointers.push_back(nullptr);
        pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
        if (pid_ == 0) {
            setenv("HOME", home.c_str(), 1);
            setenv("TERM", "xterm", 1);
            for (const auto& variable : env) setenv(variable.first.c_str(), variable.second.c_str(), 1);
            execv(pointers[0], pointers.data());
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
    const std::string& screen() const { return screen_; }
    // The exit status once the shell has ended.
    int exitStatus() {
        int status = -1;
        if (!hu::testing::waitUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; })) return -1;
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // Types once the shell prompts, editing or not (a command that waits has the terminal in
    // its usual mode).
    void typeAtPrompt(const std::string& keys) {
        ASSERT_TRUE(hu::testing::waitUntil([&] {
            drain();
            return screen_.size() >= 7 && screen_.compare(screen_.size() - 7, 7, "syset:>") == 0;
        })) << screen_;
        more(keys);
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

// What a person types beyond ASCII reaches the command byte for byte, in a UTF-8 locale and in
// the plain C locale (the terminal is taken to send UTF-8), and comes back from the history.
TEST(LineEditingTest, CharactersBeyondAsciiReachTheCommandWhole) {
    for (const char* locale : {"C.UTF-8", "C"}) {
        SCOPED_TRACE(locale);
        hu::testing::TempRoot root;
        const std::string file = root.path() + "/\xC3\xBC" "ber\xE6\xAD\xA3.txt";  // über正.txt
        {
            Terminal t(root.path(), {"--noconnect"}, {{"LC_ALL", locale}});
            t.type("sh echo A\xD0\x91\xE6\xAD\xA3X \xD7\xA9\xD7\x9C\r");  // AБ正X של
            EXPECT_TRUE(t.shows("\r\nA\xD0\x91\xE6\xAD\xA3X \xD7\xA9\xD7\x9C\r\n")) << t.since();
            t.type("out " + file + "\r");
            EXPECT_TRUE(t.shows("syset:>")) << t.since();
            t.type("setk TestTheCQFString=\xC3\xA9" "1\r");  // é1
            t.type("exit\r");
            EXPECT_EQ(0, t.exitStatus()) << t.since();
        }
        EXPECT_EQ("#FILE OPENED\n#SET RESULT: Non-defaults returned\n", hu::testing::readFile(file));
        Terminal t(root.path(), {"--noconnect"}, {{"LC_ALL", locale}});
        t.type(kUp + kUp + kUp + kUp + "\r");  // the sh line again, from the history file
        EXPECT_TRUE(t.shows("\r\nA\xD0\x91\xE6\xAD\xA3X \xD7\xA9\xD7\x9C\r\n")) << t.since();
        t.type("exit\r");
        EXPECT_EQ(0, t.exitStatus());
    }
}

// A history file or editor settings that are not a regular file (a FIFO, with or without a
// writer, a directory, a link to a FIFO) are left alone with one line; the session goes on.
TEST(LineEditingTest, FilesThatAreNotRegularAreLeftAlone) {
    for (const char* name : {".cfgshell_history", ".editrc"}) {
        for (const std::string shape : {"fifo", "fifo with a writer", "directory", "link to a fifo"}) {
            SCOPED_TRACE(std::string(name) + ": " + shape);
            hu::testing::TempRoot root;
            const std::string path = root.path() + "/" + name;
            if (shape == "directory") {
                ASSERT_EQ(0, mkdir(path.c_str(), 0700));
            } else if (shape == "link to a fifo") {
                ASSERT_EQ(0, mkfifo((root.path() + "/fifo").c_str(), 0600));
                ASSERT_EQ(0, symlink("fifo", path.c_str()));
            } else {
                ASSERT_EQ(0, mkfifo(path.c_str(), 0600));
            }
            const int writer = shape == "fifo with a writer" ? open(path.c_str(), O_RDWR | O_NONBLOCK) : -1;
            Terminal t(root.path());
            t.type("sh echo still here\r");
            EXPECT_TRUE(t.shows("still here\r\n")) << t.since();
            t.type("exit\r");
            EXPECT_EQ(0, t.exitStatus());
            EXPECT_NE(std::string::npos, t.screen().find("not a regular file")) << t.screen();
            if (writer >= 0) close(writer);
        }
    }
}

// Two sessions side by side: neither loses the lines of the other when it saves its own; the
// editor's settings file is read.
TEST(LineEditingTest, SessionsSideBySideKeepEachOthersLinesAndEditrcIsRead) {
    hu::testing::TempRoot root;
    std::ofstream(root.path() + "/.editrc") << "bind ^X ed-delete-prev-word\n";
    {
        Terminal a(root.path()), b(root.path());
        a.type("sh echo from a\r");
        EXPECT_TRUE(a.shows("\nfrom a\r\n")) << a.since();
        b.type("sh echo from b\r");
        EXPECT_TRUE(b.shows("\nfrom b\r\n")) << b.since();
        b.type("sh echo bound by editrc junk\x18\r");
        EXPECT_TRUE(b.shows("\nbound by editrc\r\n")) << b.since();
        a.type("exit\r");
        b.type("exit\r");
        EXPECT_EQ(0, a.exitStatus());
        EXPECT_EQ(0, b.exitStatus());
    }
    const std::string history = hu::testing::readFile(root.path() + "/.cfgshell_history");
    for (const char* line : {"sh\\040echo\\040from\\040a", "sh\\040echo\\040from\\040b", "exit"}) {
        EXPECT_NE(std::string::npos, history.find(line)) << line << " in " << history;
    }
}

// A signal at the prompt: SIGINT leaves the session as it is (the editor's Ctrl-C drops a line);
// SIGQUIT and SIGHUP end it through its shutdown, with the terminal as it was before.
TEST(LineEditingTest, SignalsAtThePromptLeaveTheTerminalAsItWas) {
    for (int sig : {SIGINT, SIGQUIT, SIGHUP, SIGTERM}) {
        SCOPED_TRACE(sig);
        hu::testing::TempRoot root;
        Terminal t(root.path());
        t.type("foo");
        kill(t.pid(), sig);
        if (sig == SIGINT) {
            t.more("\x15sh echo after\r");
            EXPECT_TRUE(t.shows("after\r\n")) << t.since();
            t.type("exit\r");
        }
        EXPECT_EQ(0, t.exitStatus());
        EXPECT_FALSE(t.editing());
    }
}

// Ctrl-C while a command waits for the settings service (here a connect without a time
// limit): the wait is given up with one line, the failure is recorded, the shell goes on.
TEST(LineEditingTest, CtrlCEndsAWaitAndKeepsTheShell) {
    hu::testing::TempRoot root;
    Terminal t(root.path(), {"--noconnect", "--connectwait=0"});
    t.type("connect\r");
    ASSERT_TRUE(t.shows("waiting for the settings service")) << t.since();
    t.more("\x03");
    EXPECT_TRUE(t.shows("#ERROR:PROXY DISCONNECTED #INTERRUPTED: the shell goes on without the settings service and "
                        "connects when it comes\r\n"))
        << t.since();
    t.typeAtPrompt("lastres\r");
    EXPECT_TRUE(t.shows("ERRCLN_FAILED_CONNECT")) << t.since();
    t.type("exit\r");
    EXPECT_EQ(0, t.exitStatus());
}

}  // namespace
