// One settings server per page and endpoints, and no endless wait on the page's locks: a
// second sysetsrvora refuses to start and names the running one; a lock held by a process that
// died ends the server's wait with an error that names it, and SIGTERM ends a server that waits.
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "hu_testing.h"
#include "other_user.h"
#include "pagewriter/page_writer.h"
#include "piq/QFPIQFrame.h"

namespace {

using hu::testing::Process;
using hu::testing::TempRoot;

struct SingleServerTest : ::testing::Test {
    TempRoot otherRoot;  // the endpoints of a server elsewhere
    TempRoot root;
    std::string pageName = "/sysetsrv_single_" + std::to_string(getpid()) + "_" +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::string lockName = pageName + "-lock";

    ~SingleServerTest() override { hu::pagewriter::PageWriter::remove(pageName, lockName); }

    Process::Options options(const std::string& huRoot) const {
        Process::Options o;
        o.env = {{"DORER_PAGE", pageName}, {"DORER_PAGELOCK", lockName}, {"HU_ROOT", huRoot}};
        return o;
    }
    std::unique_ptr<Process> start(const std::string& huRoot) {
        auto server = std::make_unique<Process>(std::vector<std::string>{hu::testing::binPath("sysetsrvora")},
                                                options(huRoot));
        EXPECT_TRUE(hu::testing::waitUntil([&] { return server->err().find("serving") != std::string::npos; }))
            << server->err();
        return server;
    }
};

TEST_F(SingleServerTest, SecondServerRefusesAndNamesTheFirst) {
    std::unique_ptr<Process> first = start(root.path());
    const std::string pid = "(pid " + std::to_string(first->pid()) + ")";
    const struct {
        std::string huRoot, says;
    } cases[] = {
        {root.path(), "sysetsrvora: another sysetsrvora " + pid + " serves the endpoints\n"},
        {otherRoot.path(), "sysetsrvora: another sysetsrvora " + pid + " writes the page " + pageName + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.huRoot);
        auto second = hu::testing::run({hu::testing::binPath("sysetsrvora")}, "", options(c.huRoot));
        EXPECT_EQ(1, second.exit_code);
        EXPECT_EQ(c.says, second.err);
    }
    // The first still serves its endpoint; once it has gone, a new server starts.
    EXPECT_TRUE(first->running());
    EXPECT_EQ(0, access(QFPIQFrame::endpointPath("DorerSrv").c_str(), F_OK));
    EXPECT_EQ(0, first->stop(SIGTERM));
    start(otherRoot.path());
}

// A reader that died holding the access object's lock: SIGTERM ends a server that waits for it;
// one left alone makes the access object anew once the lock has stayed taken for its bound,
// and serves, with a lock that readers can take.
TEST_F(SingleServerTest, LockHeldByADeadReaderIsMadeAnew) {
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        const int fd = shm_open(lockName.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        if (fd < 0 || ftruncate(fd, sizeof(hu::pagewriter::AccessObject)) != 0) _exit(1);
        void* address = mmap(nullptr, sizeof(hu::pagewriter::AccessObject), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (address == MAP_FAILED) _exit(1);
        auto* object = static_cast<hu::pagewriter::AccessObject*>(address);
        pthread_rwlockattr_t attributes;
        pthread_rwlockattr_init(&attributes);
        pthread_rwlockattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
        pthread_rwlock_init(&object->rwLock, &attributes);
        pthread_rwlock_rdlock(&object->rwLock);
        _exit(0);  // dies holding it
    }
    int status = -1;
    ASSERT_EQ(holder, waitpid(holder, &status, 0));
    ASSERT_EQ(0, WEXITSTATUS(status));

    Process waiting({hu::testing::binPath("sysetsrvora")}, options(root.path()));
    ASSERT_TRUE(hu::testing::waitUntil([&] {
        return access(("/dev/shm" + pageName).c_str(), F_OK) == 0;
    }));
    EXPECT_NE(0, waiting.stop(SIGTERM));
    EXPECT_EQ(std::string::npos, waiting.err().find("serving"));

    Process server({hu::testing::binPath("sysetsrvora")}, options(root.path()));
    ASSERT_TRUE(hu::testing::waitUntil([&] { return server.err().find("serving") != std::string::npos; },
                                       std::chrono::seconds(20)))
        << server.err();
    const int fd = shm_open(lockName.c_str(), O_RDWR, 0);
    ASSERT_GE(fd, 0);
    void* address = mmap(nullptr, sizeof(hu::pagewriter::AccessObject), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    ASSERT_NE(MAP_FAILED, address);
    auto* object = static_cast<hu::pagewriter::AccessObject*>(address);
    EXPECT_EQ(0, pthread_rwlock_tryrdlock(&object->rwLock));
    pthread_rwlock_unlock(&object->rwLock);
    munmap(address, sizeof(hu::pagewriter::AccessObject));
}

// Another user may read the page, and so lock it (a shared fcntl lock, an exclusive flock): the
// server starts all the same, since its one-writer lock is on an object only its user can open.
TEST_F(SingleServerTest, AnotherUsersLockOnThePageDoesNotStopTheServer) {
    HU_SKIP_UNLESS_ROOT();
    start(root.path())->stop(SIGTERM);  // the page stays for its readers
    for (const bool exclusive : {false, true}) {
        SCOPED_TRACE(exclusive ? "flock LOCK_EX" : "fcntl F_RDLCK");
        int locked[2], release[2];
        ASSERT_EQ(0, pipe(locked));
        ASSERT_EQ(0, pipe(release));
        const pid_t holder = fork();
        ASSERT_GE(holder, 0);
        if (holder == 0) {
            close(locked[0]);
            close(release[1]);
            if (setgroups(0, nullptr) != 0 || setgid(hu::testing::kNobody) != 0 || setuid(hu::testing::kNobody) != 0) _exit(1);
            const int fd = shm_open(pageName.c_str(), O_RDONLY, 0);
            struct flock shared {};
            shared.l_type = F_RDLCK;
            const bool taken = fd >= 0 && (exclusive ? flock(fd, LOCK_EX) == 0 : fcntl(fd, F_SETLK, &shared) == 0);
            if (!taken || write(locked[1], "x", 1) != 1) _exit(2);
            char byte;
            (void)!read(release[0], &byte, 1);  // holds the lock until the test lets go
            _exit(0);
        }
        close(locked[1]);
        close(release[0]);
        char byte;
        ASSERT_EQ(1, read(locked[0], &byte, 1));
        start(root.path())->stop(SIGTERM);
        close(release[1]);
        int status = -1;
        ASSERT_EQ(holder, waitpid(holder, &status, 0));
        EXPECT_EQ(0, status);
        close(locked[0]);
    }
}

// A full /dev/shm (a small one of its own, in a private mount namespace): the server and a
// reader end or go on with one clear line, never with SIGBUS, and no page without memory is
// left. 4 KiB cannot hold the page; 8 KiB holds it but not the access object beside it.
TEST_F(SingleServerTest, FullSharedMemoryIsAClearError) {
    HU_SKIP_UNLESS_ROOT();
    if (hu::testing::run({"/usr/bin/unshare", "--mount", "--propagation", "private", "true"}, "").exit_code != 0) {
        GTEST_SKIP() << "no private mount namespace here";
    }
    const std::string mountSmall = "mount -t tmpfs -o size=$1 tmpfs /dev/shm && shift && exec \"$@\"";
    for (const char* size : {"4k", "8k"}) {
        SCOPED_TRACE(size);
        auto server = hu::testing::run({"/usr/bin/unshare", "--mount", "--propagation", "private", "sh", "-c",
                                        mountSmall + "; echo \"no mount\" >&2", "sh", size,
                                        hu::testing::binPath("sysetsrvora")},
                                       "", options(root.path()));
        EXPECT_EQ(1, server.exit_code) << server.err;
        EXPECT_EQ(0u, server.err.find("sysetsrvora: cannot write the page " + pageName + ": ")) << server.err;
        EXPECT_NE(std::string::npos, server.err.find("No space left on device")) << server.err;
        EXPECT_EQ(std::string::npos, server.err.find('\n', server.err.find('\n') + 1)) << "one line: " << server.err;
        // The reader too: it reads the defaults.
        auto reader = hu::testing::run({"/usr/bin/unshare", "--mount", "--propagation", "private", "sh", "-c", mountSmall, "sh",
                                        size, hu::testing::binPath("cfgshell"), "--noconnect"},
                                       "getk EnergyMode\nexit\n", options(root.path()));
        EXPECT_EQ(0, reader.exit_code) << reader.err;
        EXPECT_NE(std::string::npos, reader.out.find("MODIF: Defaults returned")) << reader.out;
    }
}

// A page or access object made before the server by another user (its process), or writable
// by others: the server ends with an error naming the object and its owner, and never writes it.
TEST_F(SingleServerTest, ForeignPageObjectsEndTheServerWithAnError) {
    HU_SKIP_UNLESS_ROOT();
    const struct {
        bool page, nobodys;
        mode_t mode;
        const char* shown;
    } cases[] = {
        {true, true, 0644, "nobody (uid 65534), mode 0644"},
        {true, false, 0666, "root (uid 0), mode 0666"},
        {false, true, 0600, "nobody (uid 65534), mode 0600"},
        {false, false, 0622, "root (uid 0), mode 0622"},
    };
    for (const auto& c : cases) {
        const std::string& object = c.page ? pageName : lockName;
        SCOPED_TRACE(object + " " + c.shown);
        hu::pagewriter::PageWriter::remove(pageName, lockName);
        auto make = [&] {
            const int fd = shm_open(object.c_str(), O_RDWR | O_CREAT | O_EXCL, 0);
            const bool made = fd >= 0 && fchmod(fd, c.mode) == 0 && ftruncate(fd, 8192) == 0;
            if (fd >= 0) close(fd);
            return made ? 0 : 1;
        };
        ASSERT_EQ(0, c.nobodys ? hu::testing::runAsNobody(make) : make());
        auto server = hu::testing::run({hu::testing::binPath("sysetsrvora")}, "", options(root.path()));
        EXPECT_EQ(1, server.exit_code);
        EXPECT_EQ("sysetsrvora: cannot write the page " + pageName + ": not using shared memory object " + object +
                      ": owner " + c.shown + " (it must be owned by root and writable by its owner only)\n",
                  server.err);
        // Nothing was written into it.
        const int fd = shm_open(object.c_str(), O_RDONLY, 0);
        ASSERT_GE(fd, 0);
        uint8_t bytes[64] = {};
        EXPECT_EQ(static_cast<ssize_t>(sizeof bytes), pread(fd, bytes, sizeof bytes, 0));
        close(fd);
        EXPECT_EQ(std::string(sizeof bytes, '\0'), std::string(bytes, bytes + sizeof bytes));
    }
}

}  // namespace
