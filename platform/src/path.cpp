#include "hu/path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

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

// False (told once, errno EACCES) when dir may not be used; a program ends there.
bool usable(const std::string& dir) {
    const std::string problem = secure::directoryProblem(dir);
    if (problem.empty()) return true;
    secure::refuse(problem);
    errno = EACCES;
    return false;
}

// Every existing directory from the root down to the parent of host_path.
bool parentsUsable(const std::string& top, const std::string& host_path) {
    for (size_t slash = top.size(); slash != std::string::npos; slash = host_path.find('/', slash + 1)) {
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

std::string resolve(const std::string& target_path) {
    if (target_path.empty() || target_path[0] != '/') return target_path;
    const std::string top = root();
    const std::string host = top + target_path;
    return parentsUsable(top, host) ? host : std::string();
}

namespace {

// mkdir -p; refused tells whether it failed on a directory that may not be used.
bool makeDirsChecked(const std::string& host_dir, bool& refused) {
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
        const bool checked = made || pos == std::string::npos || isAtOrBelow(partial, top);
        if (checked && !usable(partial)) {
            refused = true;
            return false;
        }
    }
    struct stat st {};
    return stat(host_dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool makeDirs(const std::string& host_dir) {
    bool refused = false;
    return makeDirsChecked(host_dir, refused);
}

// A directory that cannot be made leaves the use of the path to fail on its own.
std::string resolveForCreate(const std::string& target_path) {
    std::string host = resolve(target_path);
    size_t slash = host.rfind('/');
    bool refused = false;
    if (slash != std::string::npos && slash > 0 && !makeDirsChecked(host.substr(0, slash), refused) && refused) {
        errno = EACCES;
        return {};
    }
    return host;
}

}  // namespace hu
