// Other users of the host are not trusted: what the programs keep under their root and in
// POSIX objects must be in the hands of their own user or of root, and no file there is written
// through a link.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace hu::secure {

// True when only this process's user or root can change what st describes: owned by one of
// them and writable by nobody else.
bool trusted(const struct stat& st);

// "" when dir may be relied on, or when it does not exist or is no directory; otherwise one line naming it (as
// `shown`, the name a person knows it by), its owner and its mode. A link counts only when it, too, belongs to
// this user or root.
std::string directoryProblem(const std::string& dir, const std::string& shown);
inline std::string directoryProblem(const std::string& dir) { return directoryProblem(dir, dir); }

// "" when the object st describes may be used; otherwise one line naming it (kind: what it is,
// such as "shared memory object"), its owner and its mode.
std::string objectProblem(const char* kind, const std::string& name, const struct stat& st);

// objectProblem() of the named semaphore this process opened at opened (what sem_open gave). A
// name that no longer leads to what was opened (gone, or another object put in its place
// between the open and this look) is a problem too.
std::string semaphoreProblem(const std::string& name, const void* opened);

// Writes line to standard error, after the program's name, once per process.
void tellOnce(const std::string& line);

// A refused root or directory: tells line as tellOnce does and ends the process at once with
// the refusal status, so nothing after the refusal is done or said. Returns only in a process
// that keeps going after refusals (tests that look at them in process).
void refuse(const std::string& line);
// The exit status of a refusal: 1 unless a program's own usage gives failures another.
void setRefusalStatus(int status);
void keepGoingAfterRefusals();

// open() of a file the program writes: never through a link at its name.
int openNoFollow(const std::string& host_path, int flags, mode_t mode);

// open() of a file the program writes outside its root, where another user may have prepared
// its name (/tmp): never through a link, and only the user's own regular file with no other
// name, or a character device of the user's or root's (a terminal, /dev/null), which nobody
// else can make. O_TRUNC empties the file only once it is accepted. -1 with errno (a link:
// ELOOP, or EACCES where the system refuses it first; EPERM: a file not the user's own).
int openOwnFile(const std::string& path, int flags, mode_t mode);

// open() of a file that must be a regular one: a FIFO, a terminal or a device opened to be
// read would hold the program (for ever, without a writer) or never end. Opened without
// waiting, checked, and handed back blocking as usual. -1 with errno: the open's own (ENOENT:
// there is none), or EINVAL when it is no regular file.
int openRegular(const std::string& path, int flags, mode_t mode = 0);

// Creates a temporary file for writing, exclusively; a leftover of an earlier run is removed
// first (at most once). -1 with errno on failure.
int createTemporary(const std::string& host_path, mode_t mode);

}  // namespace hu::secure
