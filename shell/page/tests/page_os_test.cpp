// The operating-system wrappers and lock functions of the page code: interrupted calls retried
// with one WARNING, failures logged with errno (which logging leaves alone), the log line form.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hu/slog_record.h"
#include "hu_testing.h"
#include "other_user.h"
#include "qf/CQFTimer.h"
#include "sysetpageos.h"
#include "sysetshaccobj.h"

namespace {

using hu::testing::Process;
using hu::testing::TempRoot;

// Fails the first `failures` calls with EINTR, then calls through.
int g_interruptions = 0;
int interruptedClose(int fd) {
    if (g_interruptions > 0) {
        --g_interruptions;
        errno = EINTR;
        return -1;
    }
    return close(fd);
}
int interruptedFtruncate(int fd, off_t size) {
    if (g_interruptions > 0) {
        --g_interruptions;
        errno = EINTR;
        return -1;
    }
    return ftruncate(fd, size);
}
int badPost(sem_t*) {
    errno = EBADF;
    return -1;
}

struct PageOsTest : ::testing::Test {
    TempRoot root;
    Process logger{{hu::testing::binPath("slogger")}};
    std::string prefix;

    void SetUp() override {
        ASSERT_TRUE(hu::testing::waitUntil([&] { return access(root.host("/dev/slog").c_str(), F_OK) == 0; }));
        prefix = "[DorerPage V=1.3,D=0,PID=" + std::to_string(getpid()) +
                 ",TID=" + std::to_string(gettid()) + ",F=";
    }
    void TearDown() override { DorerPageOs_resetCalls(); }

    std::vector<hu::slog::Record> records(size_t count) {
        std::vector<hu::slog::Record> found;
        hu::testing::waitUntil([&] {
            found = hu::slog::readFile(root.host("/var/log/slog"));
            return found.size() >= count;
        });
        return found;
    }
};

TEST_F(PageOsTest, InterruptedCallsAreRetriedWithOneWarning) {
    int fd = memfd_create("page_os_test", 0);
    ASSERT_GE(fd, 0);
    g_interruptions = 3;
    DorerPageOs_calls().ftruncate = interruptedFtruncate;
    EXPECT_EQ(1, SYSETPAGE_RESIZE_SHARED_MEMORY(fd, 64));
    g_interruptions = 1;
    DorerPageOs_calls().close = interruptedClose;
    EXPECT_EQ(1, SYSETPAGE_CLOSE_SHARED_MEMORY(fd));

    std::vector<hu::slog::Record> logged = records(2);
    ASSERT_EQ(2u, logged.size());
    EXPECT_EQ(prefix + "SYSETPAGE_RESIZE_SHARED_MEMORY()] WARNING: SYSETPAGE_EINTR_COND", logged[0].text);
    EXPECT_EQ(prefix + "SYSETPAGE_CLOSE_SHARED_MEMORY()] WARNING: SYSETPAGE_COND_EINTR", logged[1].text);
    EXPECT_EQ(0x100002, logged[1].opcode);
    EXPECT_EQ(3, logged[1].severity);
}

TEST_F(PageOsTest, FailuresAreLoggedAndErrnoSurvivesTheLogging) {
    DorerPageOs_calls().semPost = badPost;
    errno = 0;
    EXPECT_EQ(0, DORER_UNLOCK_SEMAPHORE(nullptr));
    EXPECT_EQ(EBADF, errno);

    std::string missing = "/hu_page_os_test_missing_" + std::to_string(getpid());
    EXPECT_EQ(-1, SYSETPAGE_OPEN_SHARED_MEMORY_RWRITE(missing.c_str()));
    EXPECT_EQ(ENOENT, errno);
    EXPECT_EQ(-1, SYSETPAGE_CREATE_SHARED_MEMORY("/no/slashes/inside"));
    EXPECT_EQ(-1, SYSETPAGE_OPEN_SHARED_MEMORY_RONLY(nullptr));

    std::vector<hu::slog::Record> logged = records(4);
    ASSERT_EQ(4u, logged.size());
    EXPECT_EQ(prefix + "DORER_UNLOCK_SEMAPHORE()] ERROR: sem_post(): failed with <9|Bad file descriptor>",
              logged[0].text);
    EXPECT_EQ(2, logged[0].severity);
    EXPECT_EQ(prefix + "SYSETPAGE_OPEN_SHARED_MEMORY_RWRITE()] WARNING: shm_open('" + missing +
                  "'): failed as shared memory object does not exist, to be created",
              logged[1].text);
    EXPECT_EQ(0u, logged[2].text.find(prefix + "SYSETPAGE_CREATE_SHARED_MEMORY()] ERROR: "
                                               "shm_open('/no/slashes/inside'): failed with <"))
        << logged[2].text;
    EXPECT_EQ(0u, logged[3].text.find(prefix + "SYSETPAGE_OPEN_SHARED_MEMORY_RONLY()] ERROR: shm_open('NULL')"))
        << logged[3].text;
}

TEST_F(PageOsTest, LockTimeOutsAreAbsoluteSecondsAndFailuresAreLogged) {
    DorerShAccObj object;
    ASSERT_EQ(0, DorerShAccObj_init(&object));
    EXPECT_EQ(0u, object.changeCounter);
    ASSERT_EQ(0, DorerShAccObj_timedLockROnly(&object, -1));
    EXPECT_EQ(0, DorerShAccObj_timedLockROnly(&object, 0));  // readers share
    EXPECT_EQ(ETIMEDOUT, DorerShAccObj_timedLockWrite(&object, 0));
    EXPECT_EQ(0, DorerShAccObj_unlock(&object));
    EXPECT_EQ(0, DorerShAccObj_unlock(&object));
    EXPECT_EQ(0, DorerShAccObj_timedLockWrite(&object, 1));
    EXPECT_EQ(0, DorerShAccObj_unlock(&object));

    std::vector<hu::slog::Record> logged = records(1);
    ASSERT_EQ(1u, logged.size());
    EXPECT_EQ(prefix + "DorerShAccObj_timedLockWrite()] ERROR: pthread_rwlock_timedwrlock(): failed with <" +
                  std::to_string(ETIMEDOUT) + "|" + strerror(ETIMEDOUT) + ">",
              logged[0].text);
    pthread_rwlock_destroy(&object.rwLock);
}

// A semaphore whose holder died is never posted: the wait gives up, and the attach names the
// creation semaphore it could not take.
TEST_F(PageOsTest, SemaphoreWaitsEndAndTheAttachNamesTheSemaphore) {
    QFTimeScale::set(0.2);  // one second
    const std::string name = "/page_os_test_" + std::to_string(getpid());
    sem_t* held = sem_open(name.c_str(), O_CREAT | O_EXCL, 0600, 0);  // taken by no one alive
    ASSERT_NE(SEM_FAILED, held);
    sem_unlink(name.c_str());
    EXPECT_EQ(0, DORER_WAIT_FOR_UNLOCK_SEMAPHORE(held));
    EXPECT_EQ(ETIMEDOUT, errno);
    sem_close(held);

    DorerPageOs_calls().semWait = [](sem_t*) {
        errno = ETIMEDOUT;
        return -1;
    };
    DorerShAccObj* object = nullptr;
    EXPECT_EQ(-1, DorerShAccObj_attachImplRelease("/page_os_test_never_made", &object));
    EXPECT_EQ(ETIMEDOUT, errno);
    EXPECT_EQ(nullptr, object);
    QFTimeScale::set(1);

    std::vector<hu::slog::Record> logged = records(3);
    ASSERT_EQ(3u, logged.size());
    EXPECT_EQ(prefix + "DORER_WAIT_FOR_UNLOCK_SEMAPHORE()] ERROR: sem_wait(): failed with <" +
                  std::to_string(ETIMEDOUT) + "|" + strerror(ETIMEDOUT) + ">",
              logged[0].text);
    EXPECT_EQ(prefix + "DorerShAccObj_attachImplRelease()] ERROR: semaphore '" + DorerPage_createLockName() +
                  "' not free within 1 s",
              logged[2].text);
}

// A semaphore made by another user (its process), or open to others, is not used: the open
// fails with EACCES and an ERROR line naming it and its owner.
TEST_F(PageOsTest, ForeignSemaphoreIsRefused) {
    HU_SKIP_UNLESS_ROOT();
    const struct {
        bool nobodys;
        mode_t mode;
        const char* shown;
    } cases[] = {
        {true, 0600, "nobody (uid 65534), mode 0600"},
        {false, 0666, "root (uid 0), mode 0666"},
    };
    const std::string name = "/page_os_test_foreign_" + std::to_string(getpid());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        auto make = [&] {
            sem_t* semaphore = sem_open(name.c_str(), O_CREAT | O_EXCL, 0600, 1);
            if (semaphore == SEM_FAILED) return 1;
            sem_close(semaphore);
            return chmod(("/dev/shm/sem." + name.substr(1)).c_str(), c.mode) == 0 ? 0 : 1;
        };
        ASSERT_EQ(0, c.nobodys ? hu::testing::runAsNobody(make) : make());
        errno = 0;
        EXPECT_EQ(SEM_FAILED, DORER_OPEN_SEMAPHORE(name.c_str()));
        EXPECT_EQ(EACCES, errno);
        sem_unlink(name.c_str());
    }
    std::vector<hu::slog::Record> logged = records(2);
    ASSERT_EQ(2u, logged.size());
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(prefix + "DORER_OPEN_SEMAPHORE()] ERROR: not using semaphore " + name + ": owner " + cases[i].shown +
                      " (it must be owned by root and writable by its owner only)",
                  logged[i].text);
    }
}

TEST_F(PageOsTest, MissingObjectIsFatal) {
    EXPECT_DEATH(DorerShAccObj_unlock(nullptr), "FATAL ERROR sysetshaccobj:[0-9]+: Shared object pointer is NULL.");
    EXPECT_DEATH(DorerShAccObj_attach("/x", nullptr), "Pointer to shared object pointer is NULL");
}

// A refresh looks the page's two names up only when the watch on the object directory tells
// of a change to one of them: made, renamed or removed, each told once; other names do not
// count. A forked child watches on its own and takes nothing from its parent.
TEST(PageNameWatchTest, TellsEachChangeToEitherNameOnceAndOnlyThose) {
    const std::string stem = "/hu_watch_" + std::to_string(getpid());
    const std::string page = stem + "_page", lock = stem + "_lock", other = stem + "_other";
    const auto changed = [&] { return DorerPageOs_namesMayHaveChanged(page.c_str(), lock.c_str()); };
    const auto make = [](const std::string& name) { close(shm_open(name.c_str(), O_CREAT | O_RDWR, 0600)); };
    changed();  // from here on the watch exists
    EXPECT_FALSE(changed());
    make(page);
    EXPECT_TRUE(changed());
    EXPECT_FALSE(changed());
    make(other);
    EXPECT_FALSE(changed());
    ASSERT_EQ(0, rename(("/dev/shm" + page).c_str(), ("/dev/shm" + lock).c_str()));
    EXPECT_TRUE(changed());
    shm_unlink(lock.c_str());
    EXPECT_TRUE(changed());
    EXPECT_FALSE(changed());

    const pid_t child = fork();
    if (child == 0) {
        const bool first = changed();  // a watch of its own: nothing it may have missed is assumed
        make(lock);
        _exit(first && changed() && !changed() ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    EXPECT_EQ(0, status);
    EXPECT_TRUE(changed()) << "the child's change is told to the parent too";

    // Names that cannot be in the directory cannot be watched: always looked up.
    EXPECT_TRUE(DorerPageOs_namesMayHaveChanged("/a/b", lock.c_str()));
    EXPECT_TRUE(DorerPageOs_namesMayHaveChanged("/a/b", lock.c_str()));
    for (const std::string& name : {page, lock, other}) shm_unlink(name.c_str());
}

}  // namespace
