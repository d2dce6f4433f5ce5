// What the programs keep under their root is theirs: the root chosen by default is private, a
// directory in another user's hands (or open to others) is refused with one line naming it, its
// owner and its mode, and no file is written through a link left at its name.
#include <fcntl.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <string>

#include "hu/devctl.h"
#include "hu/interrupt_line.h"
#include "hu/journal.h"
#include "hu/path.h"
#include "hu/physmem.h"
#include "hu/secure_path.h"
#include "hu/slog.h"
#include "hu/trace.h"
#include "hu_testing.h"
#include "other_user.h"

namespace {

using hu::testing::TempRoot;

// Sets or unsets an environment variable for a scope.
class EnvScope {
public:
    EnvScope(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) previous_ = old, had_ = true;
        value != nullptr ? setenv(name, value, 1) : unsetenv(name);
    }
    ~EnvScope() { had_ ? setenv(name_, previous_.c_str(), 1) : unsetenv(name_); }

private:
    const char* name_;
    std::string previous_;
    bool had_ = false;
};

mode_t modeOf(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

std::string refusal(const std::string& what, const std::string& owner, const char* mode) {
    return "not using " + what + ": owner " + owner + ", mode " + mode +
           " (it must be owned by root and writable by its owner only)";
}

TEST(SecurePathTest, RootChosenByDefaultIsPrivate) {
    TempRoot runtime;  // stands for $XDG_RUNTIME_DIR
    EnvScope noRoot("HU_ROOT", nullptr);
    {
        EnvScope xdg("XDG_RUNTIME_DIR", runtime.path().c_str());
        EXPECT_EQ(runtime.path() + "/hu", hu::root());
        // A client finds nothing there; a server makes the root, private.
        errno = 0;
        EXPECT_EQ("", hu::resolve("/var/log/trace"));
        EXPECT_EQ(ENOENT, errno);
        EXPECT_NE(0, access((runtime.path() + "/hu").c_str(), F_OK));
        EXPECT_EQ(runtime.path() + "/hu/var/log/trace", hu::shown(hu::resolveForCreate("/var/log/trace")));
        EXPECT_EQ(0700u, modeOf(runtime.path() + "/hu"));
        EXPECT_EQ(0755u, modeOf(runtime.path() + "/hu/var/log"));
    }
    EnvScope noXdg("XDG_RUNTIME_DIR", nullptr);
    EXPECT_EQ("/tmp/hu-" + std::to_string(geteuid()), hu::root());
    // An explicit root keeps working as given; what is made below it is 0755.
    TempRoot explicitRoot;
    EXPECT_EQ(explicitRoot.path() + "/dev/x", hu::shown(hu::resolveForCreate("/dev/x")));
    EXPECT_EQ(0755u, modeOf(explicitRoot.path() + "/dev"));
}

// Every directory the programs use under the root, in another user's hands or writable by
// others: a server (resolveForCreate) and a client (resolve, hu_open) refuse it.
TEST(SecurePathTest, ForeignOrOpenDirectoriesAreRefusedWithTheirLine) {
    HU_SKIP_UNLESS_ROOT();
    const char* dirs[] = {"", "/dev", "/dev/irq", "/etc", "/etc/rmx", "/var/log", "/var/run/piq", "/var/run/vwd",
                          "/var/sysetsrv"};
    const struct {
        const char* how;
        std::function<bool(const std::string&)> apply;
        const char* owner;
        const char* mode;
    } kinds[] = {
        {"nobody's", hu::testing::handToNobody, "nobody (uid 65534)", "0755"},
        {"group-writable", [](const std::string& d) { return chmod(d.c_str(), 0775) == 0; }, "root (uid 0)", "0775"},
        {"writable by all", [](const std::string& d) { return chmod(d.c_str(), 01777) == 0; }, "root (uid 0)", "1777"},
    };
    for (const char* dir : dirs) {
        for (const auto& kind : kinds) {
            SCOPED_TRACE(std::string(kind.how) + " " + (*dir ? dir : "root"));
            TempRoot root;
            const std::string host = root.path() + dir;
            ASSERT_TRUE(hu::makeDirs(host));
            ASSERT_EQ(0, chmod(host.c_str(), 0755));
            ASSERT_TRUE(kind.apply(host));
            const std::string line = refusal("directory " + host, kind.owner, kind.mode);
            EXPECT_EQ(line, hu::secure::directoryProblem(host));

            ::testing::internal::CaptureStderr();
            errno = 0;
            EXPECT_EQ("", hu::resolveForCreate(std::string(dir) + "/new/file"));
            EXPECT_EQ(EACCES, errno);
            EXPECT_EQ("", hu::resolve(std::string(dir) + "/file"));
            EXPECT_EQ(-1, hu_open((std::string(dir) + "/file").c_str(), O_RDONLY));
            EXPECT_EQ(EACCES, errno);
            // Told once, however often asked.
            EXPECT_EQ(std::string(program_invocation_short_name) + ": " + line + "\n",
                      ::testing::internal::GetCapturedStderr());
            EXPECT_FALSE(hu::makeDirs(host + "/new"));
            EXPECT_NE(0, access((host + "/new").c_str(), F_OK));
        }
    }
}

TEST(SecurePathTest, RootThatIsAnotherUsersLinkIsRefused) {
    HU_SKIP_UNLESS_ROOT();
    TempRoot target;
    const std::string link = target.path() + ".link";
    ASSERT_EQ(0, symlink(target.path().c_str(), link.c_str()));
    ASSERT_TRUE(hu::testing::handToNobody(link));
    EnvScope root("HU_ROOT", link.c_str());
    EXPECT_EQ(refusal("the link " + link, "nobody (uid 65534)", "0777"), hu::secure::directoryProblem(link));
    EXPECT_EQ("", hu::resolveForCreate("/dev/slog"));
    EXPECT_NE(0, access((target.path() + "/dev").c_str(), F_OK));
    unlink(link.c_str());
}

// Every file the platform writes under the root, with a link (nobody's) left at its name in a
// directory that may be used: the file the link points to stays as it was.
TEST(SecurePathTest, NoFileIsWrittenThroughALink) {
    HU_SKIP_UNLESS_ROOT();
    const struct {
        const char* target;
        std::function<void()> write;
    } writers[] = {
        {"/var/log/slog.fallback", [] { slogf(8, 2, "a record for the fallback"); }},
        {"/var/log/trace", [] { trace_logf(1, "a trace line"); }},
        {"/var/log/vwd.journal", [] { hu::journal::append("/var/log/vwd.journal", "a call"); }},
        {"/dev/mem", [] { EXPECT_EQ(MAP_FAILED, mmap_device_memory(nullptr, 4096, PROT_READ | PROT_WRITE, 0, 0x1000)); }},
        {"/dev/irq/7.level", [] { hu::irq::assertLine(7); }},
    };
    for (const auto& writer : writers) {
        SCOPED_TRACE(writer.target);
        TempRoot root;
        const std::string victim = root.path() + "/victim";
        hu::testing::writeFile(victim, "as it was\n");
        ASSERT_EQ(0, chmod(victim.c_str(), 0600));
        const std::string host = hu::resolveForCreate(writer.target);
        ASSERT_EQ(0, symlink(victim.c_str(), host.c_str()));
        ASSERT_TRUE(hu::testing::handToNobody(host));
        writer.write();
        EXPECT_EQ("as it was\n", hu::testing::readFile(victim));
        EXPECT_EQ(0600u, modeOf(victim));
    }
}

TEST(SecurePathTest, TemporaryFileReplacesWhatWasLeftAtItsName) {
    HU_SKIP_UNLESS_ROOT();
    TempRoot root;
    const std::string victim = root.path() + "/victim", temporary = root.path() + "/file.tmp";
    hu::testing::writeFile(victim, "as it was\n");
    ASSERT_EQ(0, symlink(victim.c_str(), temporary.c_str()));
    ASSERT_TRUE(hu::testing::handToNobody(temporary));
    const int fd = hu::secure::createTemporary(temporary, 0600);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(3, write(fd, "new", 3));
    close(fd);
    EXPECT_EQ("as it was\n", hu::testing::readFile(victim));
    EXPECT_EQ("new", hu::testing::readFile(temporary));
    EXPECT_EQ(0600u, modeOf(temporary));
}

// A POSIX object made by another user, or writable by others, is named with its owner.
TEST(SecurePathTest, ForeignOrOpenObjectsAreRefused) {
    HU_SKIP_UNLESS_ROOT();
    const std::string name = "/hu_secure_test_" + std::to_string(getpid());
    const struct {
        bool nobodys;
        mode_t mode;
        const char* owner;
        const char* shown;
    } cases[] = {
        {true, 0644, "nobody (uid 65534)", "0644"},
        {false, 0666, "root (uid 0)", "0666"},
        {false, 0620, "root (uid 0)", "0620"},
        {false, 0600, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown != nullptr ? c.shown : "own");
        auto make = [&] {
            const int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0);
            sem_t* semaphore = sem_open(name.c_str(), O_CREAT | O_EXCL, 0, 1);
            const bool made = fd >= 0 && fchmod(fd, c.mode) == 0 && semaphore != SEM_FAILED &&
                              chmod(("/dev/shm/sem." + name.substr(1)).c_str(), c.mode) == 0;
            if (fd >= 0) close(fd);
            if (semaphore != SEM_FAILED) sem_close(semaphore);
            return made ? 0 : 1;
        };
        ASSERT_EQ(0, c.nobodys ? hu::testing::runAsNobody(make) : make());
        const int fd = shm_open(name.c_str(), O_RDONLY, 0);
        struct stat st {};
        ASSERT_EQ(0, fstat(fd, &st));
        close(fd);
        EXPECT_EQ(c.owner ? refusal("shared memory object " + name, c.owner, c.shown) : "",
                  hu::secure::objectProblem("shared memory object", name, st));
        sem_t* semaphore = sem_open(name.c_str(), 0);
        ASSERT_NE(SEM_FAILED, semaphore);
        EXPECT_EQ(c.owner ? refusal("semaphore " + name, c.owner, c.shown) : "",
                  hu::secure::semaphoreProblem(name, semaphore));
        sem_close(semaphore);
        shm_unlink(name.c_str());
        sem_unlink(name.c_str());
    }
}

// What was opened is checked: a name gone after the open, or taken by another semaphore, is
// refused, not passed as fine.
TEST(SecurePathTest, ASemaphoreIsCheckedAsOpened) {
    const std::string name = "/hu_secure_sem_opened_" + std::to_string(getpid());
    sem_t* opened = sem_open(name.c_str(), O_CREAT | O_EXCL, 0600, 1);
    ASSERT_NE(SEM_FAILED, opened);
    EXPECT_EQ("", hu::secure::semaphoreProblem(name, opened));
    ASSERT_EQ(0, sem_unlink(name.c_str()));
    EXPECT_EQ("not using semaphore " + name + ": it vanished while it was opened",
              hu::secure::semaphoreProblem(name, opened));
    sem_t* other = sem_open(name.c_str(), O_CREAT | O_EXCL, 0600, 1);
    ASSERT_NE(SEM_FAILED, other);
    EXPECT_EQ("not using semaphore " + name + ": another one took its name while it was opened",
              hu::secure::semaphoreProblem(name, opened));
    EXPECT_EQ("", hu::secure::semaphoreProblem(name, other));
    sem_close(other);
    sem_close(opened);
    sem_unlink(name.c_str());
}

}  // namespace

namespace {

// Only a regular file is opened, handed back blocking; a FIFO (with or without a writer) never
// holds the caller, and a missing file says so.
TEST(SecurePathTest, OpenRegularTakesOnlyARegularFile) {
    hu::testing::TempRoot root;
    const std::string file = root.path() + "/file", fifo = root.path() + "/fifo";
    hu::testing::writeFile(file, "x");
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    const int fd = hu::secure::openRegular(file, O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(0, fcntl(fd, F_GETFL) & O_NONBLOCK);
    close(fd);
    const int writer = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    for (const std::string& path : {fifo, root.path()}) {
        EXPECT_EQ(-1, hu::secure::openRegular(path, O_RDONLY)) << path;
        EXPECT_EQ(EINVAL, errno) << path;
    }
    close(writer);
    EXPECT_EQ(-1, hu::secure::openRegular(fifo, O_RDONLY));
    EXPECT_EQ(-1, hu::secure::openRegular(root.path() + "/missing", O_RDONLY));
    EXPECT_EQ(ENOENT, errno);
}

}  // namespace
