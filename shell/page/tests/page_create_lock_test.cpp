// The creation semaphore's name and what the attach's diagnosis copies of it.
#include <fcntl.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "hu_testing.h"
#include "sysetpagedebug.h"
#include "sysetshaccobj.h"

namespace {

using hu::testing::TempRoot;

bool semaphoreExists(const std::string& name) {
    // Flags 0 open only an existing semaphore and never create one.
    sem_t* semaphore = sem_open(name.c_str(), 0);
    if (semaphore == SEM_FAILED) return false;
    sem_close(semaphore);
    return true;
}

TEST(PageCreateLockTest, NamedByTheEnvironmentAndEveryTestRootHasItsOwn) {
    TempRoot root;
    const std::string name = DorerPage_createLockName();
    {
        TempRoot other;
        EXPECT_NE(name, DorerPage_createLockName());
    }
    EXPECT_EQ(name, DorerPage_createLockName());

    // The attach below creates the semaphore on first use; before it, the root's name must not
    // exist yet.
    EXPECT_FALSE(semaphoreExists(name));
    const std::string lock = "/hu_create_lock_test_" + std::to_string(getpid());
    DorerShAccObj* object = nullptr;
    ASSERT_EQ(0, DorerShAccObj_attach(lock.c_str(), &object));
    EXPECT_TRUE(semaphoreExists(name));
    munmap(object, sizeof *object);
    shm_unlink(lock.c_str());

    // An empty variable and an unset one both fall back to the default name.
    for (const char* unnamed : {"", static_cast<const char*>(nullptr)}) {
        if (unnamed != nullptr) setenv("DORER_PAGECREATELOCK", unnamed, 1);
        else unsetenv("DORER_PAGECREATELOCK");
        EXPECT_STREQ("/sysetpage-create-lock", DorerPage_createLockName());
    }
    // Puts the root's name back, so later code under this root uses its own semaphore again.
    setenv("DORER_PAGECREATELOCK", name.c_str(), 1);
}

TEST(PageDebugSnapshotTest, CopiesWhatTheSemaphoreObjectHoldsAndZeroesTheWordsItLacks) {
    struct {
        sem_t semaphore;
        uint32_t beyond[6];
    } padded;
    // The 0xA5 fill tells copied words from zeroed ones.
    std::memset(&padded, 0xA5, sizeof padded);
    DorerPageDebugContext context;
    DorerPageDebug_contextInit(&context);
    DorerPageDebug_snapshot(&context, "n", &padded.semaphore);

    // The number of the six 32-bit words that lie inside sem_t. With a 16-byte sem_t, words 0 to 3
    // are copied and 4 and 5 must be zero; with a 32-byte one, all six are copied.
    const size_t inside = std::min<size_t>(6, sizeof(sem_t) / sizeof(uint32_t));
    for (size_t word = 0; word < 6; ++word) {
        EXPECT_EQ(word < inside ? 0xA5A5A5A5u : 0u, context.snapshots[0].semWords[word]) << word;
    }
}

}  // namespace
