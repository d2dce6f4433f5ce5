/*
 * Path helpers. canonify makes a path absolute against the working directory and resolves "." and
 * ".." textually, without looking at the file system. isValid checks the lengths the host allows.
 */
#include "qf/CQFPath.h"

#include <limits.h>
#include <unistd.h>

#include <string>
#include <vector>

CQFPath& CQFPath::canonify() {
    if (mPath.isEmpty()) return *this;
    std::string path = mPath.str();
    if (path[0] != '/') {
        char cwd[PATH_MAX];
        // If getcwd fails, the relative path is resolved as if it started at the root.
        if (getcwd(cwd, sizeof cwd)) path = std::string(cwd) + "/" + path;
    }
    std::vector<std::string> parts;
    size_t from = 0;
    while (from <= path.size()) {
        size_t slash = path.find('/', from);
        if (slash == std::string::npos) slash = path.size();
        const std::string part = path.substr(from, slash - from);
        // A ".." at the root is dropped: "/a/../../b" becomes "/b".
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        from = slash + 1;
    }
    std::string result;
    for (const std::string& p : parts) result += "/" + p;
    // A path that resolves to nothing, such as "/..", becomes "/".
    mPath = CQFString(result.empty() ? std::string("/") : result);
    return *this;
}

bool CQFPath::isValid() const {
    const std::string& path = mPath.str();
    if (path.empty() || path.size() >= PATH_MAX) return false;
    size_t from = 0;
    while (from < path.size()) {
        size_t slash = path.find('/', from);
        if (slash == std::string::npos) slash = path.size();
        // Each piece between slashes may have at most NAME_MAX bytes, and the whole path must be
        // shorter than PATH_MAX.
        if (slash - from > NAME_MAX) return false;
        from = slash + 1;
    }
    return true;
}
