// sysetsrvora: the settings server stand-in. Owns the shared settings page, serves the settings
// service interfaces and keeps the stored settings in the data directory until SIGTERM.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "catalogue_rules.h"
#include "pagewriter/page_writer.h"
#include "piq/QFPIQFrame.h"
#include "failing_storage.h"
#include "hu/path.h"
#include "partition_storage.h"
#include "server_options.h"
#include "service_binding.h"
#include "settings_server.h"

using namespace hu::sysetsrv;

namespace {

std::string environment(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : fallback;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "sysetsrvora: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    ServerOptions options;
    std::string error;
    if (!parseServerOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
        std::fprintf(stderr, "sysetsrvora: %s\n%s", error.c_str(), serverUsage());
        return 2;
    }
    if (options.help) {
        std::fputs(serverUsage(), stdout);
        return 0;
    }

    signal(SIGPIPE, SIG_IGN);

    // One server per endpoints (and, in the page writer, per page): a second one would take
    // them over from the first while its clients still talk to it.
    const std::string endpoint = QFPIQFrame::endpointPath("DorerSrv");
    if (endpoint.empty()) return fail("cannot use the directory of the service endpoints");
    const std::string endpointLock = endpoint + ".lock";
    const int endpointLockFd = open(endpointLock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    const pid_t running = endpointLockFd >= 0 ? hu::pagewriter::lockForThisProcess(endpointLockFd) : -1;
    if (running > 0) return fail("another sysetsrvora (pid " + std::to_string(running) + ") serves the endpoints");
    if (running != 0) return fail("cannot lock " + endpointLock);

    CatalogueRules rules;
    PartitionStorage storage(options.dataDirectory);
    if (!storage.prepare(error)) return fail(error);
    const std::string pageName = environment("DORER_PAGE", "/sysetpage");
    const std::string lockName = environment("DORER_PAGELOCK", "/sysetpage-lock");
    hu::pagewriter::PageWriter page(pageName, lockName);

    const pthread_t mainThread = pthread_self();
    ServiceBinding binding(options, [mainThread] { pthread_kill(mainThread, SIGUSR1); });
    FailingStorage failingStorage(storage);
    IServerStorage& serverStorage =
        options.faults.storageIoFailure ? static_cast<IServerStorage&>(failingStorage) : storage;
    SettingsServer server(rules, serverStorage, page, binding);
    if (!server.start(options.initialState, error)) {
        if (page.holder() != 0) {
            return fail("another sysetsrvora (pid " + std::to_string(page.holder()) + ") writes the page " + pageName);
        }
        return fail("cannot write the page " + pageName + ": " + error);
    }
    if (options.faults.pageFailure) server.failPageWrites();
    // Until here SIGTERM ends the server at once, also while it waits for the page's locks.
    // From here every thread inherits the mask; the main thread takes the signals with sigwait,
    // so a request being handled always runs to its end.
    sigset_t signals;
    sigemptyset(&signals);
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGUSR1}) sigaddset(&signals, sig);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // Taken before serving: from then on a client's request may change it on the serving thread.
    const std::string startState = server.operatingState();
    if (!binding.start(server)) return fail("cannot serve the service endpoints");
    std::fprintf(stderr, "sysetsrvora: serving \"DorerSrv\" and \"DorerPageProxy\"; page %s, data %s, state %s\n",
                 pageName.c_str(), hu::shown(options.dataDirectory).c_str(), startState.c_str());

    for (;;) {
        int sig = 0;
        if (sigwait(&signals, &sig) != 0) continue;
        if (sig != SIGUSR1) break;
        std::fprintf(stderr, "sysetsrvora: dropping the client connections (--drop-after)\n");
        if (!binding.dropConnections()) return fail("cannot serve \"DorerSrv\" again");
    }
    binding.stop();
    std::fprintf(stderr, "sysetsrvora: stopped\n");
    return 0;
}
