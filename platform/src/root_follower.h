// Whether HU_ROOT names another root than when last asked: what a process keeps for a root (an
// open file, a resolved path, a connection) belongs to that root alone. The caller serialises
// the calls.
#pragma once

#include <cstdlib>
#include <string>

namespace hu {

class RootFollower {
public:
    // True at the first call, and whenever HU_ROOT has changed (or been set or unset) since the
    // call before.
    bool moved() {
        const char* root = std::getenv("HU_ROOT");
        if (asked_ && (root != nullptr) == set_ && (root == nullptr || root_ == root)) return false;
        asked_ = true;
        set_ = root != nullptr;
        root_ = set_ ? root : "";
        return true;
    }

private:
    bool asked_ = false;
    bool set_ = false;
    std::string root_;
};

}  // namespace hu
