// A busy client's request round trip to a server holding thousands of idle connections, beside
// the same round trip to an equal server holding none (the floor): idle connections must cost
// the busy ones next to nothing.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "hu/devctl.h"
#include "hu_testing.h"
#include "probe_protocol.h"
#include "rounds.h"

namespace {

// The number of connections left open and unused on the crowded server.
constexpr int kIdle = 2000;

// Both stay -1 until main opens them; the benchmarks only read them.
int g_quiet = -1;
int g_crowded = -1;

void roundTrips(benchmark::State& state, int fd) {
    int32_t value = 0;
    for (auto _ : state) {
        // A failing devctl marks the benchmark with an error, but the loop still runs to its end.
        if (devctl(fd, PROBE_INCREMENT, &value, sizeof value, nullptr) != EOK) state.SkipWithError("devctl");
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_RoundTripBesideIdleConnections(benchmark::State& state) { roundTrips(state, g_crowded); }
BENCHMARK(BM_RoundTripBesideIdleConnections)->UseRealTime();

void BM_RoundTripAlone(benchmark::State& state) { roundTrips(state, g_quiet); }
BENCHMARK(BM_RoundTripAlone)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    // 2 × 2000 + 256 = 4256 descriptors, capped at the hard limit. The limit is raised before the
    // servers start, so they inherit it.
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 2 * kIdle + 256);
    setrlimit(RLIMIT_NOFILE, &limit);  // the servers inherit it

    hu::testing::TempRoot root;
    hu::testing::Process quiet({hu::testing::binPath("probe_server"), "/dev/probe-quiet"});
    hu::testing::Process crowded({hu::testing::binPath("probe_server"), "/dev/probe-crowded"});
    if (!hu::testing::waitForServer("/dev/probe-quiet", quiet) ||
        !hu::testing::waitForServer("/dev/probe-crowded", crowded)) {
        fprintf(stderr, "the probe servers did not come up\n");
        return 1;
    }
    g_quiet = hu_open("/dev/probe-quiet", O_RDWR);
    g_crowded = hu_open("/dev/probe-crowded", O_RDWR);
    std::vector<int> idle;
    // These read-only connections are never used after opening; they stay open through every round
    // and are closed only after.
    for (int i = 0; i < kIdle; ++i) idle.push_back(hu_open("/dev/probe-crowded", O_RDONLY));
    if (g_quiet < 0 || g_crowded < 0 || std::count(idle.begin(), idle.end(), -1) > 0) {
        fprintf(stderr, "could not open the connections\n");
        return 1;
    }
    // The pair is run together so that the crowded round trip is set beside its floor.
    int status = hu::bench::runRounds(argc, argv, {"BM_RoundTripBesideIdleConnections", "BM_RoundTripAlone"},
                                      {{"BM_RoundTripBesideIdleConnections", "BM_RoundTripAlone"}});
    for (int fd : idle) hu_close(fd);
    return status;
}
