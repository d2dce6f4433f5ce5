// Records from slogf/vslogf through the logger daemon, and the fallback without one.
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "hu/path.h"
#include "hu/slog.h"
#include "hu/slog_record.h"
#include "hu/unix_socket.h"
#include "hu_testing.h"
#include "other_user.h"

namespace {

using hu::testing::Process;
using hu::testing::TempRoot;

// Milliseconds since start.
int64_t msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

std::vector<hu::slog::Record> waitForRecords(const std::string& path, size_t count) {
    std::vector<hu::slog::Record> records;
    hu::testing::waitUntil([&] {
        records = hu::slog::readFile(path);
        return records.size() >= count;
    });
    return records;
}

TEST(SloggerTest, RecordsArriveCompleteInOrderWithOpcodeAndSeverity) {
    TempRoot root;
    Process logger({hu::testing::binPath("slogger")});
    ASSERT_TRUE(hu::testing::waitUntil([&] { return access(root.host("/dev/slog").c_str(), F_OK) == 0; }));

    EXPECT_GT(slogf(8, _SLOG_DEBUG1, "hd-dec:%s %d", "init", 5), 0);
    errno = 1234;
    slogf(20000, _SLOG_ERROR, "iocprotocheck: line one\nline two \\ end");
    EXPECT_EQ(1234, errno);  // logging leaves errno alone
    std::string long_text(3000, 'a');
    slogf(0x100002, _SLOG_WARNING, "%s", long_text.c_str());

    auto records = waitForRecords(root.host("/var/log/slog"), 3);
    ASSERT_EQ(3u, records.size());
    EXPECT_EQ(8, records[0].opcode);
    EXPECT_EQ(_SLOG_DEBUG1, records[0].severity);
    EXPECT_EQ("hd-dec:init 5", records[0].text);
    EXPECT_EQ(getpid(), records[0].pid);
    EXPECT_EQ(20000, records[1].opcode);
    EXPECT_EQ("iocprotocheck: line one\nline two \\ end", records[1].text);
    EXPECT_EQ(0x100002, records[2].opcode);
    EXPECT_EQ(std::string(kSlogMaxText, 'a'), records[2].text);
}

TEST(SloggerTest, ConcurrentThreadsEachDeliverWholeRecords) {
    TempRoot root;
    Process logger({hu::testing::binPath("slogger")});
    ASSERT_TRUE(hu::testing::waitUntil([&] { return access(root.host("/dev/slog").c_str(), F_OK) == 0; }));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 50; ++i) slogf(8, _SLOG_INFO, "thread %d record %d", t, i);
        });
    }
    for (auto& thread : threads) thread.join();
    auto records = waitForRecords(root.host("/var/log/slog"), 200);
    ASSERT_EQ(200u, records.size());
    std::vector<int> next(4, 0);
    for (const auto& r : records) {
        int t = -1, i = -1;
        ASSERT_EQ(2, sscanf(r.text.c_str(), "thread %d record %d", &t, &i)) << r.text;
        EXPECT_EQ(next[t]++, i);  // each thread's records in its own order
    }
}

TEST(SloggerTest, WithoutALoggerRecordsGoToTheFallbackFile) {
    TempRoot root;
    EXPECT_GT(slogf(8, _SLOG_INFO, "nobody listens"), 0);
    auto records = hu::slog::readFile(hu::slog::fallbackPath());
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ("nobody listens", records[0].text);

    // The file kept open between records is given up once it has lost its name, and each
    // HU_ROOT has its own.
    ASSERT_EQ(0, unlink(hu::slog::fallbackPath().c_str()));
    EXPECT_GT(slogf(8, _SLOG_INFO, "after removal"), 0);
    records = hu::slog::readFile(hu::slog::fallbackPath());
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ("after removal", records[0].text);
    TempRoot other;
    EXPECT_GT(slogf(8, _SLOG_INFO, "another root"), 0);
    records = hu::slog::readFile(hu::slog::fallbackPath());
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ("another root", records[0].text);
}

// A logger that starts while a process logs without one is found without the process being
// told anything: its records go to the fallback file until then, and none is lost or doubled.
TEST(SloggerTest, ALoggerThatStartsLaterTakesTheRecordsAndNoneIsLost) {
    TempRoot root;
    ASSERT_GT(slogf(8, _SLOG_INFO, "record 0"), 0);
    Process logger({hu::testing::binPath("slogger")});
    ASSERT_TRUE(hu::testing::waitUntil([&] { return access(root.host("/dev/slog").c_str(), F_OK) == 0; }));
    // The logger's name is looked at again every 20 ms: its first record comes well within a second.
    const auto found = std::chrono::steady_clock::now();
    int sent = 1;
    ASSERT_TRUE(hu::testing::waitUntil([&] {
        EXPECT_GT(slogf(8, _SLOG_INFO, "record %d", sent++), 0);
        return !hu::slog::readFile(root.host("/var/log/slog")).empty();
    }));
    EXPECT_LT(msSince(found), 1000);
    auto records = hu::slog::readFile(hu::slog::fallbackPath());
    const size_t in_fallback = records.size();
    auto logged = waitForRecords(root.host("/var/log/slog"), static_cast<size_t>(sent) - in_fallback);
    records.insert(records.end(), logged.begin(), logged.end());
    ASSERT_EQ(static_cast<size_t>(sent), records.size());
    for (int i = 0; i < sent; ++i) EXPECT_EQ("record " + std::to_string(i), records[i].text);
}

// A fallback file that cannot be opened fails its records (none is said to be written) and is
// tried again after a pause, not for every record; once it can be, records land in it again.
TEST(SloggerTest, AnUnwritableFallbackFailsItsRecordsAndIsTriedAgainLater) {
    TempRoot root;
    const std::string fallback = hu::slog::fallbackPath();
    ASSERT_TRUE(hu::makeDirs(fallback));  // a directory at its name
    EXPECT_EQ(-1, slogf(8, _SLOG_INFO, "lost"));
    const auto failed = std::chrono::steady_clock::now();
    ASSERT_EQ(0, rmdir(fallback.c_str()));
    EXPECT_EQ(-1, slogf(8, _SLOG_INFO, "lost too")) << "tried again at once";
    ASSERT_TRUE(hu::testing::waitUntil([] { return slogf(8, _SLOG_INFO, "written again") > 0; }));
    EXPECT_LT(msSince(failed), 2500) << "tried again after its pause of a second";
    auto records = hu::slog::readFile(fallback);
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ("written again", records[0].text);
}

// A logger that stops reading holds a sender up once (half a second), not for every record,
// and loses nothing: what it could not take is in the fallback file. Once it has taken a record
// again, the next time it stops holds the sender up once more.
TEST(SloggerTest, AStoppedLoggerDoesNotStopItsSenders) {
    TempRoot root;
    Process logger({hu::testing::binPath("slogger")});
    ASSERT_TRUE(hu::testing::waitUntil([&] { return access(root.host("/dev/slog").c_str(), F_OK) == 0; }));
    constexpr int kRecords = 100;
    int sent = 0;
    for (int episode = 0; episode < 2; ++episode) {
        SCOPED_TRACE(episode);
        ASSERT_EQ(0, kill(logger.pid(), SIGSTOP));
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kRecords; ++i) ASSERT_GT(slogf(8, _SLOG_INFO, "record %d", sent++), 0);
        const int64_t took = msSince(start);
        EXPECT_GE(took, 450) << "the sender waited for the logger";
        EXPECT_LT(took, 3000) << "and only once";
        ASSERT_EQ(0, kill(logger.pid(), SIGCONT));
        // The logger takes records again: one sent now reaches it.
        const size_t logged = hu::slog::readFile(root.host("/var/log/slog")).size();
        ASSERT_TRUE(hu::testing::waitUntil([&] {
            EXPECT_GT(slogf(8, _SLOG_INFO, "record %d", sent++), 0);
            return hu::slog::readFile(root.host("/var/log/slog")).size() > logged;
        }));
    }
    std::vector<hu::slog::Record> records;
    ASSERT_TRUE(hu::testing::waitUntil([&] {
        records = hu::slog::readFile(hu::slog::fallbackPath());
        auto logged = hu::slog::readFile(root.host("/var/log/slog"));
        records.insert(records.end(), logged.begin(), logged.end());
        return records.size() >= static_cast<size_t>(sent);
    }));
    std::vector<int> seen(static_cast<size_t>(sent), 0);
    for (const auto& r : records) {
        int i = -1;
        ASSERT_EQ(1, sscanf(r.text.c_str(), "record %d", &i)) << r.text;
        ++seen.at(static_cast<size_t>(i));
    }
    EXPECT_EQ(std::vector<int>(static_cast<size_t>(sent), 1), seen);
}

// A new HU_ROOT means another logger: it is looked for at the next record, however recently the
// last root was looked at.
TEST(SloggerTest, AnotherRootsLoggerIsFoundAtOnce) {
    TempRoot root, withLogger;
    Process::Options options;
    options.env["HU_ROOT"] = withLogger.path();
    Process logger({hu::testing::binPath("slogger")}, options);
    ASSERT_TRUE(hu::testing::waitUntil([&] { return access(withLogger.host("/dev/slog").c_str(), F_OK) == 0; }));
    ASSERT_EQ(0, setenv("HU_ROOT", root.path().c_str(), 1));
    EXPECT_GT(slogf(8, _SLOG_INFO, "no logger here"), 0);
    ASSERT_EQ(0, setenv("HU_ROOT", withLogger.path().c_str(), 1));
    EXPECT_GT(slogf(8, _SLOG_INFO, "for the logger"), 0);
    const auto logged = waitForRecords(withLogger.host("/var/log/slog"), 1);
    ASSERT_EQ(1u, logged.size());
    EXPECT_EQ("for the logger", logged[0].text);
    EXPECT_EQ(1u, hu::slog::readFile(root.host("/var/log/slog.fallback")).size());
}

TEST(SloggerTest, ForeignDatagramsAreIgnored) {
    EXPECT_FALSE(hu::slog::decode("junk", 4).has_value());
    EXPECT_FALSE(hu::slog::parseLine("not a record").has_value());
}

// Each record is one line a terminal shows as written: nothing in the text can move the
// cursor, change colours or end the line, and the line reads back as the same record.
TEST(SloggerTest, LinesAreReadableAndReadBackUnchanged) {
    struct Case {
        int64_t time_ns;
        std::string text;
        std::string line;
    };
    const Case cases[] = {
        {1, "plain text", "0.000000001 pid=7 opcode=0x8 severity=6 plain text"},
        {-1, "  two blanks first", "-0.000000001 pid=7 opcode=0x8 severity=6   two blanks first"},
        {-1500000000, "a\nb\tc\rd\\e", "-1.500000000 pid=7 opcode=0x8 severity=6 a\\nb\\tc\\rd\\\\e"},
        {INT64_MIN, "\x1b[2J\x07\x7f", "-9223372036.854775808 pid=7 opcode=0x8 severity=6 \\x1b[2J\\x07\\x7f"},
        {INT64_MAX, "\xc2\x9b" "31m \xff\xc3", "9223372036.854775807 pid=7 opcode=0x8 severity=6 \\xc2\\x9b31m \\xff\\xc3"},
        {0, "gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x99\x82 \\x41",
         "0.000000000 pid=7 opcode=0x8 severity=6 gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x99\x82 \\\\x41"},
        {0, "\xed\xa0\x80\xe0\x80\xaf", "0.000000000 pid=7 opcode=0x8 severity=6 \\xed\\xa0\\x80\\xe0\\x80\\xaf"},
    };
    for (const Case& c : cases) {
        hu::slog::Record record{c.time_ns, 7, 8, 6, c.text};
        std::string line = hu::slog::formatLine(record);
        EXPECT_EQ(c.line, line);
        auto back = hu::slog::parseLine(line);
        ASSERT_TRUE(back.has_value()) << line;
        EXPECT_EQ(c.time_ns, back->time_ns) << line;
        EXPECT_EQ(c.text, back->text) << line;
    }
    EXPECT_FALSE(hu::slog::parseLine("0.-00000001 pid=7 opcode=0x8 severity=6 x").has_value());
}

// A datagram past what the logger takes is written cut, and says so.
TEST(SloggerTest, ARecordPastTheLimitIsCutWithAMark) {
    TempRoot root;
    Process logger({hu::testing::binPath("slogger")});
    ASSERT_TRUE(hu::testing::waitUntil([&] { return access(root.host("/dev/slog").c_str(), F_OK) == 0; }));
    constexpr size_t kLimit = 64 * 1024;
    for (size_t size : {kLimit, kLimit + 1000}) {
        hu::slog::Record record{0, 1, 8, 6, std::string(size - hu::slog::kWireHeaderSize - 1, 'x')};
        std::vector<char> datagram = hu::slog::encode(record);
        int fd = hu::unix_socket::connectTo(root.host("/dev/slog"), SOCK_DGRAM);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(static_cast<ssize_t>(datagram.size()), send(fd, datagram.data(), datagram.size(), 0));
        close(fd);
    }
    auto records = waitForRecords(root.host("/var/log/slog"), 2);
    ASSERT_EQ(2u, records.size());
    EXPECT_EQ(std::string(kLimit - hu::slog::kWireHeaderSize - 1, 'x'), records[0].text);
    EXPECT_EQ(std::string(kLimit - hu::slog::kWireHeaderSize, 'x') + " [cut: 66536 bytes sent, 65536 kept]",
              records[1].text);
}

}  // namespace

namespace {

// The log file with a link (nobody's) at its name, in a directory of root's or of nobody's:
// the logger refuses to start (naming the directory when it is not to be trusted), and the
// file linked to stays as it was.
TEST(SloggerTest, NeverWritesThroughAPlantedLink) {
    HU_SKIP_UNLESS_ROOT();
    for (const bool foreignDirectory : {false, true}) {
        SCOPED_TRACE(foreignDirectory ? "nobody's var/log" : "root's var/log");
        TempRoot root;
        const std::string victim = root.path() + "/victim", log = root.path() + "/var/log";
        hu::testing::writeFile(victim, "as it was\n");
        ASSERT_EQ(0, chmod(victim.c_str(), 0600));
        ASSERT_TRUE(hu::makeDirs(log));
        ASSERT_EQ(0, symlink(victim.c_str(), (log + "/slog").c_str()));
        ASSERT_TRUE(hu::testing::handToNobody(log + "/slog"));
        if (foreignDirectory) {
            ASSERT_TRUE(hu::testing::handToNobody(log));
        }

        auto logger = hu::testing::run({hu::testing::binPath("slogger")}, "", {});
        EXPECT_EQ(1, logger.exit_code);
        const std::string said = foreignDirectory ? "slogger: not using directory " + log +
                                                        ": owner nobody (uid 65534), mode 0755 (it must be owned "
                                                        "by root and writable by its owner only)\n"
                                                  : "slogger: cannot open " + log + "/slog: Too many levels of "
                                                                                    "symbolic links\n";
        EXPECT_EQ(said, logger.err.substr(0, said.size()));
        EXPECT_EQ("as it was\n", hu::testing::readFile(victim));
        EXPECT_NE(0, access(root.host("/dev/slog").c_str(), F_OK));
    }
}

}  // namespace
