#include "hu/path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "hu/secure_path.h"

namespace hu {

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::string withoutTrailingSlashes(std::string dir) {
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

bool isAtOrBelow(const std::string& path, const std::string& dir) {
    return path == dir || (path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 &&
                           (dir == "/" || path[dir.size()] == '/'));
}

// A root as this process opened it: everything under it is reached through the descriptor
// ("/proc/self/fd/<fd>/..."), so what is used is the directory that was checked, whatever is
// later put at its name. Kept open for the process's life: paths made from it stay valid.
struct OpenRoot {
    std::string name;
    int fd;
    std::string prefix;  // "/proc/self/fd/<fd>"
    dev_t dev;
    ino_t ino;
};

std::mutex g_roots_mutex;
std::vector<OpenRoot> g_roots;

// The name a person knows for a path made from an open root.
std::string shownLocked(const std::string& path) {
    for (const OpenRoot& r : g_roots) {
        if (isAtOrBelow(path, r.prefix)) return r.name + path.substr(r.prefix.size());
    }
    return path;
}

// False (told once, errno EACCES) when dir may not be used; a program ends there.
bool usable(const std::string& dir) {
    const std::string problem = secure::directoryProblem(dir, shownLocked(dir));
    if (problem.empty()) return true;
    secure::refuse(problem);
    errno = EACCES;
    return false;
}

// Opens the root directory and checks what was opened; -1 with errno (EACCES: refused, told).
// A link at the root's name is followed only when it, too, belongs to this user or root.
int openRoot(const std::string& name, struct stat* st) {
    int fd = open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ELOOP) {
        const std::string problem = secure::directoryProblem(name, name);
        if (!problem.empty()) {
            secure::refuse(problem);
            errno = EACCES;
            return -1;
        }
        fd = open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    if (fd < 0) return -1;
    if (fstat(fd, st) != 0 || !secure::trusted(*st)) {
        secure::refuse(secure::objectProblem("directory", name, *st));
        close(fd);
        errno = EACCES;
        return -1;
    }
    return fd;
}

// mkdir -p; refused tells whether it failed on a directory that may not be used. Checked are
// the directories it made, host_dir itself, and those at or below `checked_from`.
bool makeDirsChecked(const std::string& host_dir, const std::string& checked_from, bool& refused) {
    refused = false;
    const std::string top = root();
    const bool rootByDefault = environment("HU_ROOT").empty();
    size_t pos = 0;
    while (pos != std::string::npos) {
        pos = host_dir.find('/', pos + 1);
        const std::string partial = host_dir.substr(0, pos);
        if (partial.empty()) continue;
        const mode_t mode = rootByDefault && partial == top ? 0700 : 0755;
        bool made = mkdir(partial.c_str(), mode) == 0;
        if (!made && errno != EEXIST) return false;
        const bool checked = made || pos == std::string::npos || isAtOrBelow(partial, checked_from);
        if (checked && !usable(partial)) {
            refused = true;
            return false;
        }
    }
    struct stat st {};
    return stat(host_dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The prefix for the root named now; "" with errno when it cannot be used (ENOENT: there is
// none, and `create` is false). Under g_roots_mutex.
std::string rootPrefix(bool create) {
    const std::string name = root();
    struct stat st {};
    const bool exists = stat(name.c_str(), &st) == 0;
    if (exists) {
        for (const OpenRoot& r : g_roots) {
            if (r.name != name || r.dev != st.st_dev || r.ino != st.st_ino) continue;
            // Still in the right hands: its owner may have changed them since.
            if (fstat(r.fd, &st) == 0 && secure::trusted(st)) return r.prefix;
            secure::refuse(secure::objectProblem("directory", name, st));
            errno = EACCES;
            return {};
        }
    } else if (!create) {
        errno = ENOENT;  // nothing there: not looked for again by name
        return {};
    } else {
        bool refused = false;
        if (!makeDirsChecked(name, name, refused)) return {};
    }
    const int fd = openRoot(name, &st);
    if (fd < 0) return {};
    g_roots.push_back({name, fd, "/proc/self/fd/" + std::to_string(fd), st.st_dev, st.st_ino});
    return g_roots.back().prefix;
}

// Every existing directory from the root down to the parent of host_path.
bool parentsUsable(const std::string& top, const std::string& host_path) {
    for (size_t slash = host_path.find('/', top.size()); slash != std::string::npos;
         slash = host_path.find('/', slash + 1)) {
        if (!usable(host_path.substr(0, slash))) return false;
    }
    return true;
}

}  // namespace

std::string root() {
    std::string dir = environment("HU_ROOT");
    if (dir.empty()) {
        const std::string runtime = environment("XDG_RUNTIME_DIR");
        dir = !runtime.empty() ? runtime + "/hu" : "/tmp/hu-" + std::to_string(geteuid());
    }
    return withoutTrailingSlashes(dir);
}

std::string shown(const std::string& host_path) {
    std::lock_guard<std::mutex> lock(g_roots_mutex);
    return shownLocked(host_path);
}

std::string resolve(const std::string& target_path) {
    if (target_path.empty() || target_path[0] != '/') return target_path;
    std::lock_guard<std::mutex> lock(g_roots_mutex);
    const std::string top = rootPrefix(false);
    if (top.empty()) return {};
    const std::string host = top + target_path;
    return parentsUsable(top, host) ? host : std::string();
}

bool makeDirs(const std::string& host_dir) {
    std::lock_guard<std::mutex> lock(g_roots_mutex);
    // Below an open root, what is below it; by name, the root and what is below it.
    std::string checked_from = root();
    for (const OpenRoot& r : g_roots) {
        if (isAtOrBelow(host_dir, r.prefix)) checked_from = r.prefix;
    }
    bool refused = false;
    return makeDirsChecked(host_dir, checked_from, refused);
}

// A directory that cannot be made leaves the use of the path to fail on its own.
std::string resolveForCreate(const std::string& target_path) {
    if (target_path.empty() || target_path[0] != '/') return target_path;
    std::lock_guard<std::mutex> lock(g_roots_mutex);
    const std::string top = rootPrefix(true);
    if (top.empty()) return {};
    const std::string host = top + target_path;
    size_t slash = host.rfind('/');
    bool refused = false;
    if (slash > top.size() && !makeDirsChecked(host.substr(0, slash), top, refused) && refused) {
        errno = EACCES;
        return {};
    }
    return host;
}

}  // namespace hu
