// The settings server's side of the shared settings page: it owns the page object, creates the
// access object (a process-shared read-write lock, a change counter and a time stamp, created
// under the semaphore "/sysetpage-create-lock" like every reader does), and rewrites the page
// under the write lock, then increments the change counter and refreshes the time stamp. No
// wait for the semaphore or the lock is endless (kDorerLockWaitSeconds).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sysetpagelayout.h"

namespace hu::pagewriter {

constexpr size_t kPageSize = kDorerPageSize;
using AccessObject = DorerShAccObj;

// Takes a write lock (fcntl, the whole file) on fd for this process: 0 when taken, the pid of
// the process holding it otherwise, -1 when that cannot be told. The lock ends with the
// process, or when it closes any descriptor of the file.
pid_t lockForThisProcess(int fd);

class PageWriter {
public:
    PageWriter(std::string pageName, std::string lockName, size_t pageSize = kPageSize);
    ~PageWriter();  // unmaps; the objects stay for the readers
    PageWriter(const PageWriter&) = delete;
    PageWriter& operator=(const PageWriter&) = delete;

    // Creates (or opens) the page object with at least the page size. A page this call creates
    // starts with content (zero beyond it): no reader can map it before. Only one process
    // writes a page: false, with holder() set, while another process has it open here.
    bool openPage(const std::vector<uint8_t>& content = {});
    // Opens the access object, or creates and initialises it (counter 0, time now).
    bool openAccessObject();
    bool open(const std::vector<uint8_t>& content = {}) { return openPage(content) && openAccessObject(); }

    // Replaces the page content (the rest of the page becomes zero) under the write lock (when the
    // lock stays taken for the whole bound, its holder died with it: the access object is made
    // anew, its change counter kept, and the write goes on under the new lock); with
    // announce, increments the change counter and refreshes the time stamp, so readers copy it.
    // False when the content does not fit or the objects are not open.
    bool write(const std::vector<uint8_t>& content, bool announce = true);

    uint32_t changeCounter() const;
    // The pid of the process that writes the page when openPage refused it, else 0.
    pid_t holder() const { return holder_ > 0 ? holder_ : 0; }
    uint32_t timeStamp() const;
    const std::string& error() const { return error_; }

    // Removes the objects' names (readers that have them mapped keep them).
    static void remove(const std::string& pageName, const std::string& lockName);
    // The object whose lock makes one process the page's writer: private to the writer's user.
    static std::string writerLockName(const std::string& pageName);

private:
    bool fail(const std::string& what);
    // With the creation semaphore held: opens the access object or creates it (anew: always a
    // new one, the old name being gone).
    bool openAccessObjectLocked(bool anew);
    bool renewAccessObject();
    std::unique_ptr<class CreationLock> takeCreationLock() const;

    std::string pageName_, lockName_;
    size_t pageSize_;
    bool takeWriterLock();

    int pageFd_ = -1;
    int writerFd_ = -1;  // holds this process's lock as the page's one writer
    pid_t holder_ = 0;
    uint8_t* page_ = nullptr;
    AccessObject* access_ = nullptr;
    std::string error_;
};

}  // namespace hu::pagewriter
