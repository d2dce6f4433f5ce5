// The dispatch layer under many clients: idle connections, a full descriptor table, and
// clients that arm a notification and go away. Bounded in count and time.
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "hu/devctl.h"
#include "hu/slog.h"
#include "hu/slog_record.h"
#include "hu/unix_socket.h"
#include "hu_testing.h"
#include "probe_protocol.h"

using hu::testing::Process;
using hu::testing::TempRoot;

namespace {

constexpr int kIdle = 2000;

// Room for the idle connections in this process and in the server it starts.
void raiseDescriptorLimit() {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_cur < 2 * kIdle + 256) limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 2 * kIdle + 256);
    setrlimit(RLIMIT_NOFILE, &limit);
}

class DispatchLoadTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(hu::testing::waitForServer("/dev/probe", server_)); }

    // A connection the server has to take, with its open request sent and its reply not read.
    int waitingOpen() {
        int fd = hu::unix_socket::connectTo(root_.host("/dev/probe"), SOCK_SEQPACKET);
        _io_connect open_msg{_IO_CONNECT, 0, _IO_FLAG_RD | _IO_FLAG_WR, 0, 0};
        if (fd >= 0) send(fd, &open_msg, sizeof open_msg, 0);
        return fd;
    }

    // The descriptor limit under which pid has exactly `room` free descriptor numbers.
    static rlim_t limitLeaving(pid_t pid, int room) {
        std::set<int> used;
        DIR* dir = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
        while (dir != nullptr) {
            dirent* entry = readdir(dir);
            if (entry == nullptr) break;
            if (entry->d_name[0] != '.') used.insert(std::atoi(entry->d_name));
        }
        if (dir != nullptr) closedir(dir);
        int limit = 0;
        for (int free_seen = 0; free_seen < room; ++limit) free_seen += used.count(limit) == 0;
        return static_cast<rlim_t>(limit);
    }

    TempRoot root_;
    bool limit_raised_ = (raiseDescriptorLimit(), true);
    Process server_{{hu::testing::binPath("probe_server")}};
};

// Thousands of idle connections leave a busy client served (what they cost it is measured by
// bench/dispatch) and do not keep a new one waiting once they close together.
TEST_F(DispatchLoadTest, IdleConnectionsDoNotSlowTheBusyOnes) {
    int busy = hu_open("/dev/probe", O_RDWR);
    ASSERT_GE(busy, 0);
    std::vector<int> idle;
    for (int i = 0; i < kIdle; ++i) {
        int fd = hu_open("/dev/probe", O_RDONLY);
        ASSERT_GE(fd, 0) << "idle connection " << i << ": " << strerror(errno);
        idle.push_back(fd);
    }
    for (int32_t i = 0; i < 2000; ++i) {
        int32_t value = i;
        ASSERT_EQ(EOK, devctl(busy, PROBE_INCREMENT, &value, sizeof value, nullptr));
        ASSERT_EQ(value, i + 1);
    }

    // All of them go at once; a new client is served while the server takes the hang-ups.
    for (int fd : idle) hu_close(fd);
    auto start = std::chrono::steady_clock::now();
    auto newcomer = std::async(std::launch::async, [] {
        int fd = hu_open("/dev/probe", O_RDWR);
        int32_t value = 1;
        int status = fd >= 0 ? devctl(fd, PROBE_INCREMENT, &value, sizeof value, nullptr) : errno;
        if (fd >= 0) hu_close(fd);
        return status;
    });
    ASSERT_EQ(newcomer.wait_for(std::chrono::seconds(1)), std::future_status::ready);
    std::chrono::duration<double, std::milli> waited = std::chrono::steady_clock::now() - start;
    std::printf("new client served %.1f ms after %d connections closed\n", waited.count(), kIdle);
    EXPECT_EQ(newcomer.get(), EOK);
    hu_close(busy);
}

// With its descriptor table full the server neither spins nor stops serving its clients,
// says so once, and takes the waiting clients as descriptors come free.
TEST_F(DispatchLoadTest, FullDescriptorTableIsWaitedOutWithoutSpinning) {
    int busy = hu_open("/dev/probe", O_RDWR);
    ASSERT_GE(busy, 0);
    // Two more connections fit, then the table is full.
    rlimit full{limitLeaving(server_.pid(), 2), 0};
    rlimit previous{};
    ASSERT_EQ(0, prlimit(server_.pid(), RLIMIT_NOFILE, nullptr, &previous));
    full.rlim_max = previous.rlim_max;
    ASSERT_EQ(0, prlimit(server_.pid(), RLIMIT_NOFILE, &full, nullptr));

    constexpr int kWaiting = 6;
    std::vector<int> waiting;
    for (int i = 0; i < kWaiting; ++i) waiting.push_back(waitingOpen());
    auto answered = [](int fd) {
        hu::wire::ReplyHeader reply{};
        return recv(fd, &reply, sizeof reply, MSG_DONTWAIT) == static_cast<ssize_t>(sizeof reply);
    };
    std::vector<bool> served(kWaiting, false);
    auto count_served = [&] {
        int n = 0;
        for (int i = 0; i < kWaiting; ++i) n += served[i] = served[i] || answered(waiting[i]);
        return n;
    };
    ASSERT_TRUE(hu::testing::waitUntil([&] { return count_served() == 2; }));

    // Refused clients keep waiting; the server sleeps meanwhile.
    long before = server_.cpuTicks();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    long used = server_.cpuTicks() - before;
    std::printf("server at the descriptor limit: %ld of %ld clock ticks in one second\n", used,
                sysconf(_SC_CLK_TCK));
    EXPECT_LT(used, sysconf(_SC_CLK_TCK) / 5);
    EXPECT_EQ(count_served(), 2);
    int32_t value = 5;
    EXPECT_EQ(EOK, devctl(busy, PROBE_INCREMENT, &value, sizeof value, nullptr));
    EXPECT_EQ(6, value);

    // Each closed connection lets one waiting client in at once: the pause of the full table
    // ends when a descriptor frees, not when it runs out (up to a second by then).
    auto admittedWithin = [&](int expected) {
        const auto closed = std::chrono::steady_clock::now();
        const bool admitted = hu::testing::waitUntil([&] { return count_served() == expected; });
        return admitted && std::chrono::steady_clock::now() - closed < std::chrono::milliseconds(400);
    };
    hu_close(busy);
    EXPECT_TRUE(admittedWithin(3));
    for (int admitted = 3; admitted < kWaiting; ++admitted) {
        for (int i = 0; i < kWaiting; ++i) {
            if (served[i] && waiting[i] >= 0) {
                close(waiting[i]);
                waiting[i] = -1;
                break;
            }
        }
        EXPECT_TRUE(admittedWithin(admitted + 1)) << admitted;
    }

    size_t refusals = 0;
    for (const auto& r : hu::slog::readFile(hu::slog::fallbackPath())) {
        refusals += r.text.find("/dev/probe: descriptor table full") != std::string::npos;
    }
    EXPECT_EQ(refusals, 1u);
    for (int i = 0; i < kWaiting; ++i) {
        if (waiting[i] >= 0) close(waiting[i]);
    }
}

// Clients that arm a notification and go away leave no entry behind; one still connected keeps its own.
TEST_F(DispatchLoadTest, NotificationsDieWithTheirConnection) {
    int stays = hu_open("/dev/probe", O_RDWR);
    ASSERT_GE(stays, 0);
    int armed = -1;
    EXPECT_EQ(EOK, devctl(stays, PROBE_ARMED_COUNT, nullptr, 0, &armed));
    EXPECT_EQ(armed, INT_MAX);
    for (int i = 0; i < 2000; ++i) {
        int fd = hu_open("/dev/probe", O_RDONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(0, ionotify(fd, _NOTIFY_ACTION_POLLARM, _NOTIFY_COND_OBAND, nullptr));
        hu_close(fd);
    }
    EXPECT_EQ(EOK, devctl(stays, PROBE_ARMED_COUNT, nullptr, 0, &armed));
    EXPECT_EQ(armed, INT_MAX);

    ASSERT_EQ(0, ionotify(stays, _NOTIFY_ACTION_POLLARM, _NOTIFY_COND_OBAND, nullptr));
    int other = hu_open("/dev/probe", O_RDWR);
    ASSERT_GE(other, 0);
    ASSERT_EQ(0, ionotify(other, _NOTIFY_ACTION_POLLARM, _NOTIFY_COND_OBAND, nullptr));
    hu_close(other);
    EXPECT_EQ(EOK, devctl(stays, PROBE_ARMED_COUNT, nullptr, 0, &armed));
    EXPECT_EQ(armed, 1);
    EXPECT_EQ(EOK, devctl(stays, PROBE_RAISE_OBAND, nullptr, 0, nullptr));
    EXPECT_EQ(_NOTIFY_COND_OBAND, hu_notify_take(stays, 10000));
    hu_close(stays);
}

}  // namespace
