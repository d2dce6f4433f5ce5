// Target paths ("/dev/FlashTerm", "/dev/slog", ...) live under one host directory, the root,
// so that every test and demo has its own world. The root and every directory used under it
// must belong to this user or root and be writable by nobody else (hu/secure_path.h): a path
// through any other is refused with one line on standard error.
#pragma once

#include <string>

namespace hu {

// The root directory: $HU_ROOT; when unset or empty, $XDG_RUNTIME_DIR/hu, else /tmp/hu-<uid>.
std::string root();

// The host path that stands for target_path; a relative path is returned unchanged. The root is
// opened once and checked as opened, and the path reaches through that open directory, so what is
// used is what was checked, whatever another user later puts at the root's name. "" with errno
// when there is nothing to reach: ENOENT when there is no root (not looked for by name again),
// EACCES when the root or a directory below it on the way is refused.
std::string resolve(const std::string& target_path);

// Like resolve(), and creates the missing root (then opened and checked the same way) and the
// missing parent directories of the result.
std::string resolveForCreate(const std::string& target_path);

// The name a person knows a path by that resolve() gave (the root's name in place of its open
// directory), for messages.
std::string shown(const std::string& host_path);

// mkdir -p: new directories get 0755, a root chosen by default 0700. True when the directory
// exists afterwards and every directory checked on the way may be used: those at or below the
// root, those it made, and host_dir itself.
bool makeDirs(const std::string& host_dir);

}  // namespace hu
