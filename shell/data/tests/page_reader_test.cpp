// The page reader between a writer process (this test) and reader processes (probes): who
// creates the access object, when the copy is refreshed, and the attach failures.
#include <fcntl.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include <gtest/gtest.h>

#include "page_test_support.h"
#include "pagewriter/page_image.h"
#include "test_defaults.h"

namespace {

using hu::pagewriter::PageImage;
using hu::pagewriter::PageWriter;
using page_test::Logger;
using page_test::Names;
using page_test::Probe;

// Builds a page holding only the VIN item with the string's bytes; version 2 gives a page whose
// header check fails.
std::vector<uint8_t> pageWithVin(const std::string& vin, uint8_t version = 1) {
    return PageImage().add(test_defaults::kVin, std::vector<uint8_t>(vin.begin(), vin.end())).build(version);
}

// Lower-case, two hex digits per byte, the form in which the probe reports values; byte holds two
// digits and the NUL.
std::string hexOf(const std::string& text) {
    std::string hex;
    char byte[3];
    for (unsigned char c : text) {
        snprintf(byte, sizeof byte, "%02x", c);
        hex += byte;
    }
    return hex;
}

// The probe command that reads the VIN item, whose id is f0001002; the answer is "read <code> <hex
// bytes>".
std::string readVin() { return "read f0001002 0 11"; }

// A size of -1 means the access object could not be opened.
struct AccessObjectView {
    off_t size = -1;
    uint32_t changeCounter = 0, timeStamp = 0;
};

// Only the AccessObject header is mapped, read-only, to take its counter and timestamp. The size
// comes from fstat of the whole object. Closing fd right after mmap keeps the mapping valid.
AccessObjectView viewAccessObject(const std::string& name) {
    AccessObjectView view;
    int fd = shm_open(name.c_str(), O_RDONLY, 0);
    if (fd < 0) return view;
    struct stat info {};
    fstat(fd, &info);
    view.size = info.st_size;
    void* address = mmap(nullptr, sizeof(hu::pagewriter::AccessObject), PROT_READ, MAP_SHARED, fd, 0);
    close(fd);
    if (address == MAP_FAILED) return view;
    auto* object = static_cast<const hu::pagewriter::AccessObject*>(address);
    view.changeCounter = object->changeCounter;
    view.timeStamp = object->timeStamp;
    munmap(address, sizeof(hu::pagewriter::AccessObject));
    return view;
}

// What a writer that starts again does to the access object the readers keep mapped.
void restartCounter(const std::string& name) {
    // The counter is written to 0 through a writable mapping, with no lock taken, as a restarted
    // writer would leave it.
    int fd = shm_open(name.c_str(), O_RDWR, 0);
    ASSERT_GE(fd, 0);
    void* address = mmap(nullptr, sizeof(hu::pagewriter::AccessObject), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    ASSERT_NE(MAP_FAILED, address);
    static_cast<hu::pagewriter::AccessObject*>(address)->changeCounter = 0;
    munmap(address, sizeof(hu::pagewriter::AccessObject));
}

TEST(PageReaderTest, FirstReaderCreatesTheAccessObjectAndOthersMapIt) {
    hu::testing::TempRoot root;
    Names names;
    PageWriter writer(names.page, names.lock);
    ASSERT_TRUE(writer.openPage(pageWithVin("FIRST")));

    uint32_t before = static_cast<uint32_t>(time(nullptr));
    Probe first;
    // The writer has only opened the page and no access object yet, so this first attach creates
    // one.
    EXPECT_EQ("attach 0", first.ask("attach " + names.page + " " + names.lock));
    AccessObjectView created = viewAccessObject(names.lock);
    // The object is a pthread rwlock plus 8 bytes, with the counter starting at 0.
    EXPECT_EQ(static_cast<off_t>(sizeof(pthread_rwlock_t) + 8), created.size);
    EXPECT_EQ(0u, created.changeCounter);
    // The timestamp is the creation time in seconds, so it lies between the times taken before the
    // attach and after it.
    EXPECT_GE(created.timeStamp, before);
    EXPECT_LE(created.timeStamp, static_cast<uint32_t>(time(nullptr)));
    EXPECT_EQ("read 0 " + hexOf("FIRST"), first.ask(readVin()));

    // The writer and a second reader map the existing object: one lock, one counter.
    ASSERT_TRUE(writer.openAccessObject()) << writer.error();
    ASSERT_TRUE(writer.write(pageWithVin("SECOND")));
    Probe second;
    EXPECT_EQ("attach 0", second.ask("attach " + names.page + " " + names.lock));
    EXPECT_EQ("read 0 " + hexOf("SECOND"), second.ask(readVin()));
    EXPECT_EQ(1u, viewAccessObject(names.lock).changeCounter);

    // A second attach while attached only refreshes.
    EXPECT_EQ("attach 0", first.ask("attach " + names.page + " " + names.lock));
    EXPECT_EQ("read 0 " + hexOf("SECOND"), first.ask(readVin()));
}

TEST(PageReaderTest, UpdateCopiesOnlyAfterTheCounterMoves) {
    hu::testing::TempRoot root;
    Logger logger(root);
    Names names;
    PageWriter writer(names.page, names.lock);
    ASSERT_TRUE(writer.open(pageWithVin("OLD")));
    Probe reader;
    ASSERT_EQ("attach 0", reader.ask("attach " + names.page + " " + names.lock));

    // With false the counter does not move: the update that follows leaves the old copy in place.
    ASSERT_TRUE(writer.write(pageWithVin("NEW"), false));
    EXPECT_EQ("update 0", reader.ask("update"));
    EXPECT_EQ("read 0 " + hexOf("OLD"), reader.ask(readVin()));

    ASSERT_TRUE(writer.write(pageWithVin("NEW")));
    EXPECT_EQ("update 0", reader.ask("update"));
    EXPECT_EQ("read 0 " + hexOf("NEW"), reader.ask(readVin()));

    // A copy that fails the header check: 8, and the copy reads as a page of another version.
    ASSERT_TRUE(writer.write(pageWithVin("BAD", 2)));
    // The copy fails the header check: update answers 8, and reads of that copy answer 3 with no
    // bytes.
    EXPECT_EQ("update 8", reader.ask("update"));
    EXPECT_EQ("read 3 ", reader.ask(readVin()));
    logger.waitFor("DorerPageGetLib init failed. DorerPage version mismatch.");
    std::vector<hu::slog::Record> records = logger.records();
    auto found = std::find_if(records.begin(), records.end(),
                              [](const auto& r) { return r.text == "DorerPage version = 2, lookup table size = 6"; });
    ASSERT_NE(records.end(), found);
    EXPECT_EQ(0x100002, found->opcode);
    EXPECT_EQ(5, found->severity);
}

// A writer that starts again counts from 0 on the same access object: its writes are news.
TEST(PageReaderTest, CounterThatWentBackIsCopiedAtOnce) {
    hu::testing::TempRoot root;
    Names names;
    PageWriter writer(names.page, names.lock);
    ASSERT_TRUE(writer.open(pageWithVin("OLD")));
    Probe reader;
    ASSERT_EQ("attach 0", reader.ask("attach " + names.page + " " + names.lock));
    // Three writes leave the reader's last seen counter higher than the one the restarted writer
    // reaches next.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(writer.write(pageWithVin("BEFORE")));
    EXPECT_EQ("update 0", reader.ask("update"));
    EXPECT_EQ("read 0 " + hexOf("BEFORE"), reader.ask(readVin()));

    restartCounter(names.lock);
    ASSERT_TRUE(writer.write(pageWithVin("AFTER")));
    // The restarted writer's counter is 1, below what the reader saw, yet the reader still copies:
    // a counter that changed counts as new, not only one that grew.
    ASSERT_EQ(1u, writer.changeCounter());
    EXPECT_EQ("update 0", reader.ask("update"));
    EXPECT_EQ("read 0 " + hexOf("AFTER"), reader.ask(readVin()));
}

// A new writer that made the page and the access object anew (the old ones removed): the
// reader copies from the new ones, whatever their counter.
TEST(PageReaderTest, ObjectsMadeAnewAreFollowed) {
    hu::testing::TempRoot root;
    Names names;
    Probe reader;
    {
        PageWriter first(names.page, names.lock);
        ASSERT_TRUE(first.open(pageWithVin("FIRST")));
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(first.write(pageWithVin("FIRST")));
        ASSERT_EQ("attach 0", reader.ask("attach " + names.page + " " + names.lock));
        EXPECT_EQ("read 0 " + hexOf("FIRST"), reader.ask(readVin()));
    }
    PageWriter::remove(names.page, names.lock);
    // With both objects gone, update still answers 0 and the reader keeps serving its last copy.
    EXPECT_EQ("update 0", reader.ask("update"));  // gone: the last copy stays
    EXPECT_EQ("read 0 " + hexOf("FIRST"), reader.ask(readVin()));

    PageWriter second(names.page, names.lock);
    ASSERT_TRUE(second.open(pageWithVin("SECOND")));
    ASSERT_TRUE(second.write(pageWithVin("SECOND")));
    EXPECT_EQ("update 0", reader.ask("update"));
    EXPECT_EQ("read 0 " + hexOf("SECOND"), reader.ask(readVin()));
    // The reader uses the new access object: the new writer's counter moves its copy.
    ASSERT_TRUE(second.write(pageWithVin("THIRD")));
    EXPECT_EQ("update 0", reader.ask("update"));
    EXPECT_EQ("read 0 " + hexOf("THIRD"), reader.ask(readVin()));
}

// A reader that found no page attaches at its next read once the page exists.
TEST(PageReaderTest, AccessorThatFoundNoPageAttachesWhenItAppears) {
    hu::testing::TempRoot root;
    Names names;
    Probe reader;
    EXPECT_EQ("accessor attached=0", reader.ask("accessor " + names.page + " " + names.lock));
    // Without a page, get falls back to the default (code 5, byte 00). The next get attaches on
    // its own once the writer has created the page, with no attach or update in between.
    EXPECT_EQ("get 5 00", reader.ask("get f0001002"));
    PageWriter writer(names.page, names.lock);
    ASSERT_TRUE(writer.open(pageWithVin("LATE")));
    EXPECT_EQ("get 0 " + hexOf("LATE"), reader.ask("get f0001002"));
}

// A writer that died holding the access object's lock: the refresh gives up after its time,
// names the lock, and the reader goes on without the page; the user is told once.
TEST(PageReaderTest, LockHeldByADeadWriterEndsTheWaitAndLeavesThePage) {
    hu::testing::TempRoot root;
    Logger logger(root);
    Names names;
    PageWriter writer(names.page, names.lock);
    ASSERT_TRUE(writer.open(pageWithVin("VIN")));
    // The probe runs with QF_TIME_SCALE set to 0.2, while its log still speaks of 1 s.
    Probe reader(std::map<std::string, std::string>{{"QF_TIME_SCALE", "0.2"}});
    ASSERT_EQ("accessor attached=1", reader.ask("accessor " + names.page + " " + names.lock));
    ASSERT_EQ("get 0 " + hexOf("VIN"), reader.ask("get f0001002"));

    // The child takes the write lock and exits without releasing it. A pthread rwlock is not freed
    // when its holder dies, so the lock stays held. _exit keeps the child from running the
    // parent's exit handlers.
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        const int fd = shm_open(names.lock.c_str(), O_RDWR, 0);
        void* address = mmap(nullptr, sizeof(hu::pagewriter::AccessObject), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (address == MAP_FAILED) _exit(1);
        pthread_rwlock_wrlock(&static_cast<hu::pagewriter::AccessObject*>(address)->rwLock);
        _exit(0);  // dies holding it
    }
    int status = -1;
    ASSERT_EQ(holder, waitpid(holder, &status, 0));
    // Exit status 0 means the child mapped the object; 1 means the mapping failed.
    ASSERT_EQ(0, WEXITSTATUS(status));

    // Both refreshes return. After them, get gives the default and read answers 5, yet the logger
    // and stderr each show the message only once.
    EXPECT_EQ("aupdate", reader.ask("aupdate"));
    EXPECT_EQ("get 5 00", reader.ask("get f0001002"));
    EXPECT_EQ("aupdate", reader.ask("aupdate"));
    EXPECT_EQ("read 5 ", reader.ask(readVin()));
    logger.waitFor("not free within 1 s");
    EXPECT_EQ(1u, logger.texts("ERROR: lock of '" + names.lock + "' not free within 1 s").size());
    const std::string told = "cfgshell: the settings page's lock '" + names.lock +
                             "' was not free in time: reading the defaults\n";
    EXPECT_EQ(told, reader.process().err());
}

TEST(PageReaderTest, CreationSemaphoreHeldByADeadProcessEndsTheAttach) {
    hu::testing::TempRoot root;  // its own creation semaphore: no other test waits on it
    Logger logger(root);
    Names names;
    PageWriter writer(names.page, names.lock);
    ASSERT_TRUE(writer.open(pageWithVin("VIN")));

    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        // A POSIX named semaphore stays taken after its holder exits. Starting it at 1 and waiting
        // once leaves it at 0 for every later attach.
        sem_t* semaphore = sem_open(DorerPage_createLockName(), O_CREAT, 0600, 1);
        if (semaphore == SEM_FAILED || sem_wait(semaphore) != 0) _exit(1);
        _exit(0);  // dies holding it
    }
    int status = -1;
    ASSERT_EQ(holder, waitpid(holder, &status, 0));
    ASSERT_EQ(0, WEXITSTATUS(status));

    Probe reader(std::map<std::string, std::string>{{"QF_TIME_SCALE", "0.2"}});
    // The accessor gives up after its wait, stays detached and answers with defaults.
    EXPECT_EQ("accessor attached=0", reader.ask("accessor " + names.page + " " + names.lock));
    EXPECT_EQ("get 5 00", reader.ask("get f0001002"));
    logger.waitFor("not free within 1 s");
    EXPECT_EQ(1u, logger.texts(std::string("ERROR: semaphore '") + DorerPage_createLockName() + "' not free within 1 s").size());
    const std::string told = std::string("cfgshell: the settings page's lock '") + DorerPage_createLockName() +
                             "' was not free in time: reading the defaults\n";
    EXPECT_EQ(told, reader.process().err());
}

TEST(PageReaderTest, EmptyPageNameFailsAndALaterValidAttachSucceeds) {
    hu::testing::TempRoot root;
    Names names;
    PageWriter writer(names.page, names.lock);
    ASSERT_TRUE(writer.open(pageWithVin("VIN")));
    Probe reader;
    // With "-" as the page argument the attach answers 11, and the update that follows answers 5.
    // A later attach with real names still succeeds.
    EXPECT_EQ("attach 11", reader.ask("attach - " + names.lock));
    EXPECT_EQ("update 5", reader.ask("update"));
    EXPECT_EQ("attach 0", reader.ask("attach " + names.page + " " + names.lock));
    EXPECT_EQ("read 0 " + hexOf("VIN"), reader.ask(readVin()));
}

TEST(PageReaderTest, MissingPageGives5AndTheWarningAndLeavesTheAccessObjectAlone) {
    hu::testing::TempRoot root;
    Logger logger(root);
    Names names;
    Probe reader;
    // A missing page gives 5, and the access object is never created: its view keeps size -1.
    EXPECT_EQ("attach 5", reader.ask("attach " + names.page + " " + names.lock));
    EXPECT_EQ(-1, viewAccessObject(names.lock).size);

    std::string text = page_test::pagePrefix(reader.process().pid());
    logger.waitFor("to be created");
    std::vector<hu::slog::Record> records = logger.records();
    // Exactly one record is written: a warning whose text starts with the prefix built from the
    // probe's pid and names the failed shm_open of the page.
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(0x100002, records[0].opcode);
    EXPECT_EQ(3, records[0].severity);
    EXPECT_EQ(0u, records[0].text.find(text)) << records[0].text;
    EXPECT_NE(std::string::npos,
              records[0].text.find(",F=SYSETPAGE_OPEN_SHARED_MEMORY_RONLY()] WARNING: shm_open('" + names.page +
                                   "'): failed as shared memory object does not exist, to be created"))
        << records[0].text;
}

TEST(PageReaderTest, PageSmallerThanTheCopyIsRefused) {
    hu::testing::TempRoot root;
    Names names;
    // The page is made by hand with only 100 bytes, fewer than the reader copies, and the attach
    // refuses it with the same 5 as a missing page.
    int fd = shm_open(names.page.c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(0, ftruncate(fd, 100));
    close(fd);
    Probe reader;
    EXPECT_EQ("attach 5", reader.ask("attach " + names.page + " " + names.lock));
}

}  // namespace
