/*
 * Keeps two tables under the root as whitespace-separated text: the watchdog table, four numbers
 * per line, loaded and stored whole, and the frozen table, pairs of surface and value searched by
 * surface. Reads go through hu::resolve, so a refused or missing path opens nothing and reads as
 * empty.
 */
#include "vwd_service.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "hu/path.h"
#include "hu/secure_path.h"

namespace {
const char kWatchdogsPath[] = "/var/run/vwd/watchdogs";
const char kFrozenPath[] = "/var/run/vwd/frozen";
}  // namespace

std::vector<VwdWatchdog> vwdLoadWatchdogs() {
    std::vector<VwdWatchdog> watchdogs;
    std::ifstream in(hu::resolve(kWatchdogsPath));
    // Reading stops at the first line whose four fields do not all parse; records before it are
    // kept.
    VwdWatchdog w{};
    while (in >> w.id >> w.surface >> w.x >> w.y) watchdogs.push_back(w);
    return watchdogs;
}

// Written aside and renamed, so a reader never sees half a table.
void vwdStoreWatchdogs(const std::vector<VwdWatchdog>& watchdogs) {
    std::string path = hu::resolveForCreate(kWatchdogsPath);
    if (path.empty()) return;
    std::string temporary = path + ".new";
    std::string table;
    for (const VwdWatchdog& w : watchdogs) {
        table += std::to_string(w.id) + ' ' + std::to_string(w.surface) + ' ' + std::to_string(w.x) + ' ' +
                 std::to_string(w.y) + '\n';
    }
    const int fd = hu::secure::createTemporary(temporary, 0644);
    if (fd < 0) return;
    const bool written = write(fd, table.data(), table.size()) == static_cast<ssize_t>(table.size());
    close(fd);
    // On a short write or failed rename the temporary file is removed and the previous table stays
    // as it was.
    if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) unlink(temporary.c_str());
}

bool vwdSurfaceFrozen(unsigned long surface, int* value) {
    std::ifstream in(hu::resolve(kFrozenPath));
    unsigned long frozen = 0;
    // Each pair read overwrites *value, so a false result can still leave the last pair's value
    // there.
    while (in >> frozen >> *value) {
        if (frozen == surface) return true;
    }
    return false;
}
