/*
 * Test support around real processes. TempRoot makes a mkdtemp directory and points HU_ROOT and
 * the semaphore name at it; its destructor deletes both and restores the environment. Process
 * forks and execs a binary with stdout and stderr captured in files under hu::root(), optionally
 * with a stdin pipe. It caches the wait status once the child is reaped and reads /proc for memory
 * and CPU figures. run, waitUntil and waitForServer build on these by polling every few
 * milliseconds within a bound.
 */
#include "hu_testing.h"

#include <fcntl.h>
#include <semaphore.h>
#include <ftw.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "hu/devctl.h"
#include "hu/path.h"
#include "hu/secure_path.h"

extern char** environ;

namespace hu::testing {
namespace {

// Used with FTW_DEPTH, so entries are removed before their directory.
int removeEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

int exitCodeOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // Shell convention: death by SIGKILL (9) reads as 137.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// Numbers captures within this process; the pid in the name separates processes.
int g_capture_counter = 0;

// Example: "a\nb\nc\n" with count 2 gives "b\nc\n"; a text with fewer lines comes back whole.
std::string lastLines(const std::string& text, size_t count) {
    size_t start = text.size();
    if (start > 0 && text[start - 1] == '\n') --start;  // the last line's own break
    for (size_t lines = 0; start > 0; --start) {
        if (text[start - 1] == '\n' && ++lines == count) break;
    }
    return text.substr(start);
}

}  // namespace

TempRoot::TempRoot() {
    char pattern[] = "/tmp/hu-test-XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    // Example: "/tmp/hu-test-abc123" gives "/hu-test-abc123-create-lock"; a POSIX semaphore name
    // has one leading slash and no other.
    create_lock_ = "/" + path_.substr(path_.rfind('/') + 1) + "-create-lock";
    setEnv("HU_ROOT", path_);
    setEnv("DORER_PAGECREATELOCK", create_lock_);
    // A test looks at refusals in its own process and goes on; a program ends at the line.
    hu::secure::keepGoingAfterRefusals();
}

TempRoot::~TempRoot() {
    // FTW_PHYS removes links themselves, never what they point to.
    nftw(path_.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    sem_unlink(create_lock_.c_str());
    // Restored newest first, so a variable set twice gets its first value back.
    for (auto it = replaced_.rbegin(); it != replaced_.rend(); ++it) {
        if (it->second) {
            setenv(it->first.c_str(), it->second->c_str(), 1);
        } else {
            unsetenv(it->first.c_str());
        }
    }
}

void TempRoot::setEnv(const std::string& name, const std::string& value) {
    const char* old = std::getenv(name.c_str());
    replaced_.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
    setenv(name.c_str(), value.c_str(), 1);
}

std::string binPath(const std::string& name) {
    if (const char* bin = std::getenv("HU_BIN")) return std::string(bin) + "/" + name;
    char self[4096];
    // readlink does not terminate, so n bytes are used. On failure dir is ".", rfind finds no
    // slash, and the result is "./name".
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string dir = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string(".");
    return dir.substr(0, dir.rfind('/')) + "/" + name;
}

Process::Process(const std::vector<std::string>& argv, const Options& options) {
    std::string dir = hu::root() + "/proc-out";
    hu::makeDirs(dir);
    // Example: "<root>/proc-out/1234-1", then the .out and .err names.
    std::string stem = dir + "/" + std::to_string(getpid()) + "-" + std::to_string(++g_capture_counter);
    out_path_ = stem + ".out";
    err_path_ = stem + ".err";

    int in_pipe[2] = {-1, -1};
    // Both ends are close-on-exec; dup2 clears the flag on stdin in the child, so the write end
    // never reaches the child and closing it gives EOF.
    if (options.pipe_stdin && pipe2(in_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");

    std::vector<std::string> env_strings;
    // Inherited entries whose key is in options.env are dropped, so the given value replaces them.
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry = *e;
        std::string key = entry.substr(0, entry.find('='));
        if (options.env.count(key) == 0) env_strings.push_back(entry);
    }
    for (const auto& [key, value] : options.env) env_strings.push_back(key + "=" + value);
    std::vector<char*> envp, args;
    for (auto& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    // Everything execve needs is built before fork, so the child only opens, duplicates and execs.
    std::vector<std::string> argv_copy = argv;
    for (auto& s : argv_copy) args.push_back(s.data());
    args.push_back(nullptr);

    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        int out = open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int in = options.pipe_stdin ? in_pipe[0] : open("/dev/null", O_RDONLY);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        // execve does not search PATH, so argv[0] must be a path; failure exits 127.
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    if (options.pipe_stdin) {
        // The read end stays only in the child.
        close(in_pipe[0]);
        stdin_fd_ = in_pipe[1];
    }
}

Process::~Process() {
    // stdin is closed first so a child reading it sees EOF. Each stop waits up to the default 30 s
    // before SIGKILL follows.
    closeStdin();
    if (running()) stop(SIGTERM);
    if (running()) stop(SIGKILL);
}

bool Process::running() {
    // The status is cached once reaped, since a child can be waited for only once; a waitpid error
    // reads as not running and leaves status_ -1.
    if (status_ != -1 || pid_ <= 0) return false;
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
        status_ = status;
        return false;
    }
    return r == 0;
}

void Process::writeStdin(const std::string& text) {
    size_t done = 0;
    // Loops over partial writes and retries EINTR; any other error ends the write silently.
    while (stdin_fd_ >= 0 && done < text.size()) {
        ssize_t n = write(stdin_fd_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
}

void Process::closeStdin() {
    if (stdin_fd_ >= 0) close(stdin_fd_);
    stdin_fd_ = -1;
}

int Process::stop(int sig) {
    if (running()) kill(pid_, sig);
    return wait();
}

int Process::wait(std::chrono::milliseconds timeout) {
    // status_ stays -1 when the child has not ended within timeout.
    waitUntil([this] { return !running(); }, timeout);
    return status_;
}

std::string Process::out() const { return readFile(out_path_); }

namespace {
// std::stol skips the tab and blanks and stops at " kB": "VmHWM:\t  1234 kB" gives 1234. A
// vanished process, or one with no such line, gives -1.
long statusKiB(pid_t pid, const std::string& field) {
    std::istringstream status(readFile("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(field.size()));
    }
    return -1;
}
}  // namespace

long Process::peakResidentKiB() const { return statusKiB(pid_, "VmHWM:"); }
long Process::residentKiB() const { return statusKiB(pid_, "VmRSS:"); }

long Process::cpuTicks() const {
    std::string stat = readFile("/proc/" + std::to_string(pid_) + "/stat");
    // The name in parentheses may hold blanks: fields are counted after its closing one.
    size_t end = stat.rfind(')');
    if (end == std::string::npos) return -1;
    // end + 2 skips ") "; the next field is number 3, so utime and stime are fields 14 and 15.
    std::istringstream fields(stat.substr(end + 2));
    std::string field;
    long utime = -1, stime = -1;
    for (int n = 3; fields >> field && n <= 15; ++n) {
        if (n == 14) utime = std::stol(field);
        if (n == 15) stime = std::stol(field);
    }
    return utime < 0 || stime < 0 ? -1 : utime + stime;
}
std::string Process::err() const { return readFile(err_path_); }

void Process::reportFailure(const std::string& what) {
    std::ostringstream report;
    report << what << ": process " << pid_;
    // running() may reap the child here, filling status_.
    if (running()) {
        report << " still runs";
    } else {
        report << " ended with status " << exitCodeOf(status_);
    }
    report << "\n--- last lines of its standard output:\n" << lastLines(out(), 20)
           << "\n--- last lines of its standard error:\n" << lastLines(err(), 20) << "\n";
    std::cerr << report.str();
}

RunResult run(const std::vector<std::string>& argv, const std::string& input, const Process::Options& options) {
    Process::Options with_stdin = options;
    // A pipe is forced so the input can be written and then closed, which gives the child EOF.
    with_stdin.pipe_stdin = true;
    Process process(argv, with_stdin);
    process.writeStdin(input);
    process.closeStdin();
    int status = process.wait(std::chrono::seconds(60));
    RunResult result;
    // A child still running after 60 s reads as -1 and is stopped by the destructor.
    result.exit_code = status == -1 ? -1 : exitCodeOf(status);
    result.out = process.out();
    result.err = process.err();
    return result;
}

// ready() runs at least once, even with a zero timeout.
bool waitUntil(const std::function<bool()>& ready, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!ready()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

namespace {
// The server counts as answering when an open at the path succeeds.
bool serverAnswers(const std::string& target_path) {
    int fd = hu_open(target_path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    hu_close(fd);
    return true;
}
}  // namespace

bool waitForServer(const std::string& target_path, std::chrono::milliseconds timeout) {
    return waitUntil([&] { return serverAnswers(target_path); }, timeout);
}

bool waitForServer(const std::string& target_path, Process& server, std::chrono::milliseconds timeout) {
    bool up = false;
    // The assignment records whether the last check reached the server, and polling ends early
    // once the server process has ended.
    waitUntil([&] { return (up = serverAnswers(target_path)) || !server.running(); }, timeout);
    if (!up) server.reportFailure("no server answered at " + target_path);
    return up;
}

std::string readFile(const std::string& host_path) {
    // A file that cannot be opened reads as empty.
    std::ifstream in(host_path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void writeFile(const std::string& host_path, const std::string& content) {
    std::ofstream out(host_path, std::ios::binary | std::ios::trunc);
    out << content;
}

}  // namespace hu::testing
