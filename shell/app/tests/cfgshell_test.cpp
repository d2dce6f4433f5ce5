// cfgshell as a whole process: sessions through a pipe and through a pseudo-terminal, exit
// statuses, output redirection, the start-up logs and traces, its threads.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <termios.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hu/slog_record.h"
#include "hu_testing.h"
#include "other_user.h"

namespace {

using hu::testing::Process;
using hu::testing::TempRoot;

const std::string kPrompt = "\nsyset:>";
const std::string kBanner = "#HW: zoq\n";

hu::testing::RunResult shell(const std::vector<std::string>& args, const std::string& input,
                             const Process::Options& options = {}) {
    std::vector<std::string> argv{hu::testing::binPath("cfgshell")};
    argv.insert(argv.end(), args.begin(), args.end());
    return hu::testing::run(argv, input, options);
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The 28 command lines of the listing, from "dumpk" to "exit".
std::vector<std::string> commandLines(const std::string& output) {
    std::vector<std::string> lines = splitLines(output), commands;
    bool in = false;
    for (const std::string& l : lines) {
        if (l.rfind("dumpk", 0) == 0) in = true;
        if (in) commands.push_back(l);
        if (in && l.rfind("exit", 0) == 0) break;
    }
    return commands;
}

TEST(CfgshellTest, PipeSessionBannerPromptListingUnknownCommentExit) {
    TempRoot root;
    auto r = shell({"--noconnect"}, "?\nfoo bar\n#note\n   \nexit\n");
    EXPECT_EQ(1, r.exit_code);  // the unknown command was recorded
    ASSERT_EQ(0u, r.out.find(kBanner + kPrompt + "The SystemSettings Component shell, command line format is:\n"
                                                 "cfgshell [ --noconnect ] [ --help ] [ --setstate=<state> ]\n"));
    EXPECT_NE(std::string::npos,
              r.out.find("--help             - prints a brief info about command line options.\n\n"
                         "Most commands support wild-card symbols: '*', '?'; sets: [a-z], '!' negation.\n\n"
                         "dumpk       - Dump custom key as 'setk' command with arguments, syntax: dumpk[ey] "
                         "{<key_name>|<key_id>}.\n"));
    const std::vector<std::string> commands = commandLines(r.out);
    ASSERT_EQ(28u, commands.size());
    // One line per command, its keyword padded to one column; the longest keyword fills it.
    std::set<std::string> keywords;
    for (const std::string& line : commands) {
        EXPECT_EQ(" - ", line.substr(11, 3)) << line;
        const std::string keyword = line.substr(0, line.find(' '));
        EXPECT_TRUE(keywords.insert(keyword).second) << "listed twice: " << keyword;
    }
    for (const char* line : {"versioninfo - Get current version info, syntax: versioninfo",
                             "?           - Print list of avaliable commands"}) {
        EXPECT_NE(commands.end(), std::find(commands.begin(), commands.end(), line)) << line;
    }
    // After the listing: the error line of the unknown command, the comment's bare prompt,
    // the blank line's prompt, and no prompt after exit.
    const std::string tail = "exit        - Finish session and exit from this shell\n" + kPrompt +
                             "#ERROR:SYNTAX ERROR \n" + kPrompt + kPrompt + kPrompt;
    ASSERT_GE(r.out.size(), tail.size());
    EXPECT_EQ(tail, r.out.substr(r.out.size() - tail.size()));
}

TEST(CfgshellTest, ExitStatusFollowsTheErrorList) {
    struct Case {
        const char* input;
        int status;
        const char* output;  // after the banner and the first prompt
    } cases[] = {
        {"exit\n", 0, ""},
        {"help\nexit\n", 1, "#ERROR:SYNTAX ERROR \n\nsyset:>"},
        {"hel\nhelp\nlastres pre:\nexit\n", 0,
         "#ERROR:SYNTAX ERROR \n\nsyset:>#ERROR:SYNTAX ERROR \n\nsyset:>"
         "#ERROR:PROXY DISCONNECTED pre:ERRCLN_BADCOMMAND\n\nsyset:>"},
        {"GETK 5\nlastres\nexit\n", 0,
         "#ERROR:KEY NOT FOUND \n\nsyset:>#ERROR:PROXY DISCONNECTED ERRCLN_FAILED_GETKEY\n\nsyset:>"},
        // Without the action log the empty list is reported too, after its prefix.
        {"lastres\nlastres pfx:\nexit\n", 0,
         "#ERROR:PROXY DISCONNECTED OK\n\nsyset:>#ERROR:PROXY DISCONNECTED pfx:OK\n\nsyset:>"},
        {"sh echo hi\nexit\n", 0, "hi\n\nsyset:>"},  // records nothing
    };
    for (const Case& c : cases) {
        TempRoot root;
        auto r = shell({"--noconnect"}, c.input);
        EXPECT_EQ(c.status, r.exit_code) << c.input;
        EXPECT_EQ(kBanner + kPrompt + c.output, r.out) << c.input;
    }
}

TEST(CfgshellTest, ExitOnErrorEndsAfterTheFirstFailingLine) {
    TempRoot root;
    auto r = shell({"--noconnect", "--exitonerrorANDMORE"}, "#ok\nfoo\n?\nexit\n");
    EXPECT_EQ(1, r.exit_code);
    EXPECT_EQ(kBanner + kPrompt + kPrompt + "#ERROR:SYNTAX ERROR \n", r.out);
}

TEST(CfgshellTest, OptionPrefixesAndHelpAtStartUp) {
    TempRoot root;
    // "--noconnectX" counts as "--noconnect", "--hel" counts as nothing, "--help" lists.
    auto r = shell({"--noconnectX", "--hel", "--setstate="}, "exit\n");
    EXPECT_EQ(0, r.exit_code);
    EXPECT_EQ(kBanner + kPrompt, r.out);
    auto help = shell({"--noconnect", "--help"}, "exit\n");
    EXPECT_EQ(0, help.exit_code);
    EXPECT_EQ(0u, help.out.find(kBanner + "The SystemSettings Component shell"));
    EXPECT_EQ(28u, commandLines(help.out).size());
}

TEST(CfgshellTest, OutRedirectsResultsButNeverErrorLines) {
    TempRoot root;
    const std::string file = root.path() + "/out.txt";
    hu::testing::writeFile(file, "stale contents\n");
    const std::string input = "out " + file + "\n?\nfoo\nout " + root.path() + "/./out.txt\nout\n#\nexit\n";
    auto r = shell({"--noconnect"}, input);
    EXPECT_EQ(1, r.exit_code);
    // The terminal: the error line and "#FILE CLOSED" only.
    EXPECT_EQ(kBanner + kPrompt + kPrompt + kPrompt + "#ERROR:SYNTAX ERROR \n" + kPrompt + kPrompt + "#FILE CLOSED\n" +
                  kPrompt + kPrompt,
              r.out);
    const std::string written = hu::testing::readFile(file);
    EXPECT_EQ(0u, written.find("#FILE OPENED\nThe SystemSettings Component shell"));
    EXPECT_EQ(std::string::npos, written.find("stale"));
    EXPECT_EQ(28u, commandLines(written).size());
    const std::string end = "exit        - Finish session and exit from this shell\n#FILE OPENED\n";
    EXPECT_EQ(end, written.substr(written.size() - end.size()));
}

TEST(CfgshellTest, OutFailuresAreInvalid) {
    TempRoot root;
    auto r = shell({"--noconnect"}, "out\nout " + root.path() + "/no/such/dir/x\nlastres\nexit\n");
    EXPECT_EQ(0, r.exit_code);
    EXPECT_EQ(kBanner + kPrompt + "#ERROR:INVALID \n" + kPrompt + "#ERROR:INVALID \n" + kPrompt +
                  "#ERROR:PROXY DISCONNECTED ERRCLN_FAILED_OUT\n" + kPrompt,
              r.out);
}

// What the shell writes outside its root, named in a directory anyone may add to (/tmp, which
// here does not protect links): the other user's link, or their own file, at that name is
// refused; neither what the link points to nor their file is written. Its own file is emptied.
TEST(CfgshellTest, OutAndTraceFileRefuseWhatAnotherUserPrepared) {
    HU_SKIP_UNLESS_ROOT();
    TempRoot root;
    ASSERT_EQ(0, chmod(root.path().c_str(), 0755));
    const std::string shared = root.path() + "/tmp", victim = root.path() + "/victim";
    ASSERT_EQ(0, mkdir(shared.c_str(), 01777));
    ASSERT_EQ(0, chmod(shared.c_str(), 01777));
    const std::string out = shared + "/out", trace = shared + "/trace";
    const struct {
        const char* prepared;
        std::function<int()> prepare;  // as the other user
    } cases[] = {
        {"a link to root's file",
         [&] { return symlink(victim.c_str(), out.c_str()) | symlink(victim.c_str(), trace.c_str()); }},
        {"the other user's own file",
         [&] {
             hu::testing::writeFile(out, "theirs\n");
             hu::testing::writeFile(trace, "theirs\n");
             return chmod(out.c_str(), 0666) | chmod(trace.c_str(), 0666);
         }},
    };
    Process::Options options;
    options.env["QF_TRACE"] = "sys_data_systemsettings_shell_CDorerShell";
    options.env["QF_TRACE_FILE"] = trace;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prepared);
        hu::testing::writeFile(victim, "root's only\n");
        ASSERT_EQ(0, chmod(victim.c_str(), 0600));
        ASSERT_EQ(0, hu::testing::runAsNobody(c.prepare));
        struct stat before {};
        ASSERT_EQ(0, lstat(out.c_str(), &before));

        auto r = shell({"--noconnect"}, "out " + out + "\n?\nlastres\nexit\n", options);
        EXPECT_EQ(0u, r.out.rfind(kBanner + kPrompt + "#ERROR:INVALID \n", 0)) << r.out;
        EXPECT_NE(std::string::npos, r.out.find("ERRCLN_FAILED_OUT")) << r.out;
        EXPECT_EQ(0u, r.err.find("cfgshell: not writing the trace to " + trace + ": ")) << r.err;
        EXPECT_EQ("root's only\n", hu::testing::readFile(victim));
        struct stat after {};
        ASSERT_EQ(0, lstat(out.c_str(), &after));
        EXPECT_EQ(before.st_size, after.st_size);
        EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
        unlink(out.c_str());
        unlink(trace.c_str());
    }
    // With the names free the shell makes its own files, and empties its own file again.
    hu::testing::writeFile(out, "stale\n");
    auto r = shell({"--noconnect"}, "out " + out + "\n?\nexit\n", options);
    EXPECT_EQ(std::string::npos, hu::testing::readFile(out).find("stale"));
    EXPECT_EQ(0u, hu::testing::readFile(out).find("#FILE OPENED\n"));
    EXPECT_NE("", hu::testing::readFile(trace));
    EXPECT_EQ("", r.err);
}

// Each expected text appears in lines after the one before.
void expectInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& expected) {
    size_t from = 0;
    for (const std::string& e : expected) {
        size_t at = from;
        while (at < lines.size() && lines[at].find(e) == std::string::npos) ++at;
        EXPECT_LT(at, lines.size()) << "missing or out of order: " << e;
        if (at < lines.size()) from = at + 1;
    }
}

std::vector<std::string> linesOf(const std::vector<std::string>& lines, const std::string& thread) {
    std::vector<std::string> selected;
    for (const std::string& l : lines) {
        if (l.find(" " + thread + " ") != std::string::npos) selected.push_back(l);
    }
    return selected;
}

TEST(CfgshellTest, StartUpAndShutdownLogsAndTracesInOrder) {
    TempRoot root;
    Process logger({hu::testing::binPath("slogger")});
    ASSERT_TRUE(hu::testing::waitUntil([&] { return access(root.host("/dev/slog").c_str(), F_OK) == 0; }));
    const std::string traceFile = root.path() + "/trace.txt";
    Process::Options options;
    options.env["QF_TRACE"] = "sys_kestrel_appbase_application_base_QFApplication,sys_data_systemsettings_shell_CDorerShell";
    options.env["QF_TRACE_FILE"] = traceFile;
    auto r = shell({"--noconnect", "extra"}, "exit\n", options);
    EXPECT_EQ(0, r.exit_code);

    std::vector<std::string> logs;
    ASSERT_TRUE(hu::testing::waitUntil([&] {
        logs.clear();
        for (const auto& record : hu::slog::readFile(root.host("/var/log/slog"))) logs.push_back(record.text);
        return !logs.empty() && logs.back().find("terminating application") != std::string::npos;
    }));
    expectInOrder(logs, {"application cfgshell started (watchdog is disabled)", "Kestrelv2 version is NoVersion",
                         "starting startup sequence", "starting watchdog thread", "initializing trace environment",
                         "Sequence result: 'Success'", "terminating application with exit code 0"});
    EXPECT_EQ(0u, logs.back().find("terminating application with exit code 0"));

    // The main thread runs the sequence; the root component boots on "CfgShell" in between.
    const std::vector<std::string> traces = splitLines(hu::testing::readFile(traceFile));
    expectInOrder(linesOf(traces, "MainThread"), {
        "TRACE MainThread sys_kestrel_appbase_application_base_QFApplication: starting PIQ receiver thread",
        "starting PIQ sender thread",
        "starting service threads",
        "starting with root component Root:0 1",
        "starting application",
        "startup sequence finished. Waiting for shutdown/restart request",
        "starting shutdown sequence",
        "terminating service threads",
        "terminating piq sender thread",
        "terminating the TCP piq receiver thread",
        "terminating piq receiver thread",
        "terminating trace thread",
        "terminating watchdog thread",
        "shutdown sequence finished",
        "terminating application with exit code 0",
    });
    expectInOrder(linesOf(traces, "CfgShell"), {
        "TRACE CfgShell sys_data_systemsettings_shell_CDorerShell: CDorerShell::requestBoot()",
        "CDorerShell::requestBoot() : bootParam [0] = --noconnect ",
        "CDorerShell::requestBoot() : bootParam [1] = extra ",
    });
    expectInOrder(traces, {"starting application", "CDorerShell::requestBoot()", "starting shutdown sequence"});
}

// The folders of a process's threads under /proc.
std::vector<std::string> threadFolders(pid_t pid) {
    std::vector<std::string> folders;
    const std::string dir = "/proc/" + std::to_string(pid) + "/task";
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] != '.') folders.push_back(dir + "/" + e->d_name);
        }
        closedir(d);
    }
    return folders;
}

std::set<std::string> threadNames(pid_t pid) {
    std::set<std::string> names;
    for (const std::string& folder : threadFolders(pid)) {
        std::ifstream in(folder + "/comm");
        std::string name;
        if (std::getline(in, name)) names.insert(name);
    }
    return names;
}

TEST(CfgshellTest, ThreadsAndNoTraceThreadWhenTraceIsDisabled) {
    for (bool disabled : {false, true}) {
        TempRoot root;
        Process::Options options;
        options.pipe_stdin = true;
        if (disabled) options.env["QF_DISABLE_TRACE"] = "";
        Process p({hu::testing::binPath("cfgshell"), "--noconnect"}, options);
        ASSERT_TRUE(hu::testing::waitUntil([&] { return p.out().find(kPrompt) != std::string::npos; }));
        std::set<std::string> expected{"cfgshell", "Watchdog", "PIQSend", "PIQReceive", "PIQTCPReceive", "CfgShell",
                                       "DorerShellFileI"};
        if (!disabled) expected.insert("Trace");
        EXPECT_TRUE(hu::testing::waitUntil([&] { return threadNames(p.pid()) == expected; })) << disabled;
        // SIGTERM while the worker waits for input: a clean end.
        EXPECT_EQ(0, WEXITSTATUS(p.stop(SIGTERM)));
        const std::string fallback = hu::testing::readFile(root.host("/var/log/slog.fallback"));
        EXPECT_EQ(disabled, fallback.find("initializing trace environment") == std::string::npos);
    }
}

// Each thread's name with the CPUs it may run on ("0-1", "1", ...).
std::map<std::string, std::string> threadCpus(pid_t pid) {
    std::map<std::string, std::string> cpus;
    for (const std::string& folder : threadFolders(pid)) {
        std::ifstream in(folder + "/status");
        std::string name, line;
        while (std::getline(in, line)) {
            if (line.rfind("Name:\t", 0) == 0) name = line.substr(6);
            if (line.rfind("Cpus_allowed_list:\t", 0) == 0) cpus[name] = line.substr(19);
        }
    }
    return cpus;
}

std::vector<std::string> children(pid_t pid) {
    std::vector<std::string> found;
    for (const std::string& folder : threadFolders(pid)) {
        std::ifstream in(folder + "/children");
        for (std::string child; in >> child;) found.push_back(child);
    }
    return found;
}

bool isOneCpu(const std::string& list) {
    return !list.empty() && list.find_first_not_of("0123456789") == std::string::npos;
}

// A line passes between the shell's threads, each waiting for the other: they share one CPU.
// What the shell starts runs on every CPU the shell was given.
TEST(CfgshellTest, ThreadsShareOneCpuAndWhatTheyStartHasTheShellsCpus) {
    const std::string given = threadCpus(getpid()).begin()->second;
    if (isOneCpu(given)) GTEST_SKIP() << "a single CPU: nothing to keep together";
    TempRoot root;
    Process::Options options;
    options.pipe_stdin = true;
    Process p({hu::testing::binPath("cfgshell"), "--noconnect"}, options);
    ASSERT_TRUE(hu::testing::waitUntil([&] { return threadCpus(p.pid()).count("DorerShellFileI") == 1; }));
    const std::map<std::string, std::string> cpus = threadCpus(p.pid());
    const std::string cpu = cpus.at("CfgShell");
    EXPECT_TRUE(isOneCpu(cpu)) << cpu;
    // The main thread has the process's name, which is not its own alone; the threads it started have its CPU.
    for (const char* name : {"DorerShellFileI", "PIQReceive", "PIQSend", "Watchdog"}) EXPECT_EQ(cpu, cpus.at(name)) << name;

    p.writeStdin("sh grep Cpus_allowed_list: /proc/self/status\n");
    EXPECT_TRUE(hu::testing::waitUntil([&] { return p.out().find("Cpus_allowed_list:\t" + given + "\n") != std::string::npos; }))
        << p.out();
    EXPECT_EQ(cpus, threadCpus(p.pid())) << "the shell's own threads stay where they were";

    p.writeStdin("sysetsrv start\n");
    ASSERT_TRUE(hu::testing::waitUntil([&] { return p.out().find("#SERVER STARTED\n") != std::string::npos; }));
    std::map<std::string, std::string> server;
    for (const std::string& child : children(p.pid())) {
        server = threadCpus(std::stoi(child));
        if (server.count("sysetsrvora")) break;
    }
    EXPECT_EQ(given, server["sysetsrvora"]);
    p.writeStdin("sysetsrv stop\n");
    EXPECT_TRUE(hu::testing::waitUntil([&] { return p.out().find("#SERVER UNLOAD\n") != std::string::npos; }));
}

// Reads from the terminal's master side until text has arrived (up to 10 s).
bool readUntil(int master, std::string& seen, const std::string& text) {
    return hu::testing::waitUntil([&] {
        struct pollfd p = {master, POLLIN, 0};
        while (poll(&p, 1, 0) > 0) {
            char buf[4096];
            const ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) break;
            seen.append(buf, static_cast<size_t>(n));
        }
        return seen.find(text) != std::string::npos;
    });
}

TEST(CfgshellTest, TerminalSession) {
    TempRoot root;
    int master = -1;
    const std::string bin = hu::testing::binPath("cfgshell");
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        execl(bin.c_str(), bin.c_str(), "--noconnect", static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string seen;
    ASSERT_TRUE(readUntil(master, seen, "#HW: zoq\r\n\r\nsyset:>")) << seen;
    ASSERT_EQ(2, write(master, "?\n", 2));
    EXPECT_TRUE(readUntil(master, seen, "exit        - Finish session and exit from this shell\r\n\r\nsyset:>")) << seen;
    ASSERT_EQ(4, write(master, "foo\n", 4));
    EXPECT_TRUE(readUntil(master, seen, "foo\r\n#ERROR:SYNTAX ERROR \r\n\r\nsyset:>")) << seen;  // typed text echoes
    ASSERT_EQ(5, write(master, "exit\n", 5));
    int status = -1;
    ASSERT_TRUE(hu::testing::waitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }));
    EXPECT_EQ(1, WEXITSTATUS(status));
    close(master);
}

// Without a settings server a script does not hang: connect gives up after its limit (here
// 1 s at a fifth of its time), the script goes on and ends with exit status 1. At a terminal
// the shell keeps waiting and says so once.
TEST(CfgshellTest, WithoutAServerAScriptEndsAndATerminalWaits) {
    TempRoot root;
    Process::Options options;
    options.env = {{"QF_TIME_SCALE", "0.2"}};
    const std::string disconnected = "#ERROR:PROXY DISCONNECTED \n";
    auto r = shell({"--connectwait=1"}, "getstate\nlastres\ngetstate\nexit\n", options);
    EXPECT_EQ(kBanner + disconnected + disconnected + kPrompt + disconnected + kPrompt +
                  "#ERROR:PROXY DISCONNECTED ERRCLN_FAILED_CONNECT,ERRCLN_FAILED_GETSTATE\n" + kPrompt + disconnected +
                  kPrompt,
              r.out);
    EXPECT_EQ(1, r.exit_code);
    EXPECT_EQ(std::string::npos, r.err.find("waiting"));

    int master = -1;
    const std::string bin = hu::testing::binPath("cfgshell");
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setenv("QF_TIME_SCALE", "0.2", 1);
        execl(bin.c_str(), bin.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string seen;
    ASSERT_TRUE(readUntil(master, seen, "cfgshell: waiting for the settings service\r\n")) << seen;
    EXPECT_EQ(std::string::npos, seen.find("PROXY DISCONNECTED"));
    EXPECT_EQ(0, waitpid(pid, nullptr, WNOHANG));
    kill(pid, SIGTERM);
    int status = -1;
    ASSERT_TRUE(hu::testing::waitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }));
    close(master);

    // A limit given on the command line holds at a terminal too.
    const pid_t bounded = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(bounded, 0);
    if (bounded == 0) {
        setenv("QF_TIME_SCALE", "0.2", 1);
        execl(bin.c_str(), bin.c_str(), "--connectwait=1", static_cast<char*>(nullptr));
        _exit(127);
    }
    seen.clear();
    EXPECT_TRUE(readUntil(master, seen, "#ERROR:PROXY DISCONNECTED \r\n")) << seen;
    kill(bounded, SIGTERM);
    ASSERT_TRUE(hu::testing::waitUntil([&] { return waitpid(bounded, &status, WNOHANG) == bounded; }));
    EXPECT_EQ(1, WEXITSTATUS(status));  // the failed connect was recorded
    close(master);
}

// A script ends with its input, as exit ends it; each line is one command whatever bytes it
// holds; blank lines prompt again.
TEST(CfgshellTest, ScriptLinesAndTheEndOfInput) {
    struct Case {
        std::string input;
        int status;
        std::string output;  // after the banner and the first prompt
    } cases[] = {
        {"", 0, ""},
        {"getstate\n", 1, "#ERROR:PROXY DISCONNECTED \n" + kPrompt},
        {"sh echo last", 0, "last\n" + kPrompt},
        // A NUL byte makes its line a syntax error and never joins it with the next.
        {std::string("sh echo A\0B\nsh echo C\n", 22), 1, "#ERROR:SYNTAX ERROR \n" + kPrompt + "C\n" + kPrompt},
        {std::string("\0sh echo A\nsh echo C\n", 21), 1, "#ERROR:SYNTAX ERROR \n" + kPrompt + "C\n" + kPrompt},
        // One carriage return before the newline is no part of the line; tabs separate.
        {"setk EnergyMode=5\r\nsh echo X\r\r\n", 0,
         "#SET RESULT: Non-defaults returned\n" + kPrompt + "X\r\n" + kPrompt},
        {"sh\techo\tT\n", 0, "T\n" + kPrompt},
        {"\n   \n\t\n\r\nexit\n", 0, kPrompt + kPrompt + kPrompt + kPrompt},
        // A UTF-8 byte-order mark before the first line is no part of it; before a later one it is.
        {"\xEF\xBB\xBFsh echo B\r\n\xEF\xBB\xBFsh echo C\n", 1, "B\n" + kPrompt + "#ERROR:SYNTAX ERROR \n" + kPrompt},
        {"\xEF\xBB\xBF\nsh echo after\n", 0, kPrompt + "after\n" + kPrompt},
        {"\xEF\xBB\n", 1, "#ERROR:SYNTAX ERROR \n" + kPrompt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.input));
        TempRoot root;
        auto r = shell({"--noconnect"}, c.input);
        EXPECT_EQ(c.status, r.exit_code);
        EXPECT_EQ(kBanner + kPrompt + c.output, r.out);
    }
}

// sh never reads the script: its command's standard input is not the shell's.
TEST(CfgshellTest, ShellCommandsLeaveTheScriptAlone) {
    TempRoot root;
    std::string input = "sh head -c 100 | od -c\n";
    for (int i = 0; i < 200; ++i) input += "#" + std::string(40, 'x') + "\n";  // beyond 4 KiB
    input += "sh echo end\n";
    auto r = shell({"--noconnect"}, input);
    EXPECT_EQ(0, r.exit_code);
    std::string expected = kBanner + kPrompt + "0000000\n" + kPrompt;
    for (int i = 0; i < 200; ++i) expected += kPrompt;
    EXPECT_EQ(expected + "end\n" + kPrompt, r.out);
}

// A write into the out file that fails is an error: the text goes on the terminal in its error
// line, out's identifier is recorded, and later results go to the terminal.
TEST(CfgshellTest, OutputThatCannotBeWrittenIsAnError) {
    TempRoot root;
    auto r = shell({"--noconnect"}, "out /dev/full\ncheck FlashModeActive=false\nlastres\nout /dev/full\n");
    EXPECT_EQ(1, r.exit_code);
    EXPECT_EQ(kBanner + kPrompt + "#ERROR:INVALID #FILE OPENED\n\n" + kPrompt + "#CHECK RESULT: Success\n" + kPrompt +
                  "#ERROR:PROXY DISCONNECTED ERRCLN_FAILED_OUT\n" + kPrompt + "#ERROR:INVALID #FILE OPENED\n\n" + kPrompt,
              r.out);
}

// Standard output that takes nothing more is an error too: one line on standard error, and
// the exit status says so, also after lastres has emptied the error list.
TEST(CfgshellTest, StandardOutputThatCannotBeWrittenIsAnError) {
    const struct {
        std::string name, redirection, reason;
    } cases[] = {
        {"full device", "\"$0\" --noconnect >/dev/full", "No space left on device"},
        // The reader has gone (SIGPIPE ignored, as a supervisor may start the shell).
        {"closed pipe", "trap '' PIPE; { \"$0\" --noconnect; echo \"status $?\" >&2; } | head -c 1 >/dev/null",
         "Broken pipe"},
        {"closed descriptor", "\"$0\" --noconnect >&-", "Bad file descriptor"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempRoot root;
        auto r = hu::testing::run({"/bin/sh", "-c", c.redirection + "; echo \"status $?\" >&2", hu::testing::binPath("cfgshell")},
                                  "sh sleep 0.3\nsh echo more\nlastres\nsh echo more\nexit\n");
        const std::string line = "cfgshell: cannot write to standard output: " + c.reason + "\n";
        EXPECT_EQ(0u, r.err.find(line)) << r.err;
        EXPECT_EQ(std::string::npos, r.err.find(line, 1)) << "said once: " << r.err;
        EXPECT_NE(std::string::npos, r.err.find("status 1\n")) << r.err;
    }
}

TEST(CfgshellTest, MalformedConnectWaitIsRefused) {
    for (const std::string value : {"abc", "-1", "0.5", "", "86401", "1x"}) {
        SCOPED_TRACE(value);
        TempRoot root;
        auto r = shell({"--noconnect", "--connectwait=" + value}, "exit\n");
        EXPECT_EQ(1, r.exit_code);
        EXPECT_EQ("", r.out);
        EXPECT_EQ(0u, r.err.find("cfgshell: --connectwait= takes whole seconds from 0 to 86400, not '" + value +
                                 "'\nThe SystemSettings Component shell, command line format is:\n"))
            << r.err;
        EXPECT_NE(std::string::npos, r.err.find("\n--connectwait=<seconds> - ")) << r.err;
    }
    TempRoot root;
    auto r = shell({"--noconnect", "--connectwait=86400"}, "exit\n");
    EXPECT_EQ(0, r.exit_code);
    EXPECT_EQ(kBanner + kPrompt, r.out);
}

// However the shell ends, its exit status tells whether errors were recorded.
TEST(CfgshellTest, TerminationSignalEndsWithTheErrorListsStatus) {
    TempRoot root;
    Process::Options options;
    options.pipe_stdin = true;
    Process p({hu::testing::binPath("cfgshell"), "--noconnect"}, options);
    p.writeStdin("foo\n");
    ASSERT_TRUE(hu::testing::waitUntil([&] { return p.out().find("#ERROR:SYNTAX ERROR \n" + kPrompt) != std::string::npos; }));
    EXPECT_EQ(1, WEXITSTATUS(p.stop(SIGTERM)));
}

// A server the shell started ends with the shell, however the shell is ended.
TEST(CfgshellTest, AServerTheShellStartedEndsWithIt) {
    for (int sig : {SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(sig);
        TempRoot root;
        const std::string page = "/hu_cfgshell_server_end_" + std::to_string(getpid()) + "_" + std::to_string(sig);
        const std::string bin = hu::testing::binPath("sysetsrvora");
        Process::Options options;
        options.pipe_stdin = true;
        options.env = {{"DORER_PAGE", page},
                       {"DORER_PAGELOCK", page + "-lock"},
                       {"PATH", bin.substr(0, bin.rfind('/')) + ":/usr/bin:/bin"}};
        Process p({hu::testing::binPath("cfgshell"), "--noconnect"}, options);
        p.writeStdin("sysetsrv start\n");
        ASSERT_TRUE(hu::testing::waitUntil([&] { return p.out().find("#SERVER STARTED\n") != std::string::npos; }))
            << p.out();
        const std::vector<std::string> started = children(p.pid());
        ASSERT_EQ(1u, started.size());
        const pid_t server = std::stoi(started.front());
        p.stop(sig);
        EXPECT_NE(0, kill(server, 0)) << "the server still runs";
        for (const std::string& name : {page, page + "-lock", page + "-writer"}) shm_unlink(name.c_str());
    }
}

// At a terminal: Ctrl-D on an empty line ends the session, sh's command keeps the terminal,
// and the terminal's modes are as they were when the shell has ended.
TEST(CfgshellTest, TerminalEndsWithCtrlDAndKeepsItsModes) {
    TempRoot root;
    int master = -1;
    const std::string bin = hu::testing::binPath("cfgshell");
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        struct termios mode;
        tcgetattr(STDIN_FILENO, &mode);
        mode.c_iflag |= IXON | BRKINT;
        mode.c_lflag &= ~static_cast<tcflag_t>(ECHONL);
        tcsetattr(STDIN_FILENO, TCSANOW, &mode);
        execl(bin.c_str(), bin.c_str(), "--noconnect", static_cast<char*>(nullptr));
        _exit(127);
    }
    const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    std::string seen;
    ASSERT_TRUE(readUntil(master, seen, "#HW: zoq\r\n\r\nsyset:>")) << seen;
    ASSERT_EQ(4, write(master, "foo\n", 4));
    ASSERT_TRUE(readUntil(master, seen, "#ERROR:SYNTAX ERROR \r\n\r\nsyset:>")) << seen;
    ASSERT_EQ(40, write(master, "sh tty -s && echo on a terminal || echo\n", 40));
    EXPECT_TRUE(readUntil(master, seen, "on a terminal\r\n\r\nsyset:>")) << seen;
    ASSERT_EQ(1, write(master, "\x04", 1));
    int status = -1;
    ASSERT_TRUE(hu::testing::waitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }));
    EXPECT_EQ(1, WEXITSTATUS(status));
    struct termios after;
    ASSERT_EQ(0, tcgetattr(terminal, &after));
    EXPECT_EQ(IXON | BRKINT, after.c_iflag & (IXON | BRKINT));
    EXPECT_EQ(0u, after.c_lflag & ECHONL);
    close(terminal);
    close(master);
}

}  // namespace
