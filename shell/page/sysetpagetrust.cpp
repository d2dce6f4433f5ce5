/*
 * Checks the page's objects through hu::secure, whose problem functions return an empty string
 * when an object may be used and otherwise the reason it may not; refuse turns that string into
 * the 1/0 result, logging and setting EACCES only on a refusal.
 */
#include "sysetpagetrust.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "hu/secure_path.h"
#include "sysetpagelog.h"

namespace {

int refuse(const char* function, const std::string& problem) {
    if (problem.empty()) return 1;
    DorerPageLog_write(DORER_PAGE_LOG_ERROR, function, "%s", problem.c_str());
    hu::secure::tellOnce(problem);
    errno = EACCES;
    return 0;
}

}  // namespace

int DorerPageTrust_object(const char* function, int fd, const char* name) {
    struct stat info {};
    if (fstat(fd, &info) != 0) return refuse(function, std::string("cannot check ") + name);
    return refuse(function, hu::secure::objectProblem("shared memory object", name, info));
}

int DorerPageTrust_semaphore(const char* function, const char* name, const void* opened) {
    return refuse(function, hu::secure::semaphoreProblem(name, opened));
}

void DorerPageTrust_ownWriteOnly(int fd) {
    struct stat info {};
    if (fstat(fd, &info) == 0 && info.st_uid == geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        // Only objects owned by the effective user are changed; the group and other write bits are
        // cleared, and the rest of the mode, with the special bits of 07777, is kept.
        fchmod(fd, info.st_mode & ~(S_IWGRP | S_IWOTH) & 07777);
    }
}
