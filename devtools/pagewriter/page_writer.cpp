#include "pagewriter/page_writer.h"

#include <fcntl.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>

#include "hu/reserved_size.h"
#include "hu/secure_path.h"

namespace hu::pagewriter {

namespace {

template <class Call>
int retryOnEintr(Call call) {
    int result;
    do {
        result = call();
    } while (result != 0 && errno == EINTR);
    return result;
}

uint32_t now() { return static_cast<uint32_t>(time(nullptr)); }

// The moment a wait for a lock shared with the readers gives up.
timespec lockDeadline() {
    timespec until{};
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_sec += kDorerLockWaitSeconds;
    return until;
}

// "" when the object behind fd may be used: another user's page or lock is never written.
std::string problemOf(int fd, const std::string& name) {
    struct stat info {};
    if (fstat(fd, &info) != 0) return "cannot check " + name + ": " + std::strerror(errno);
    return hu::secure::objectProblem("shared memory object", name, info);
}

// The signals that end a process.
sigset_t endingSignals() {
    sigset_t ending;
    sigemptyset(&ending);
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) sigaddset(&ending, sig);
    return ending;
}

}  // namespace

// Holds the creation semaphore for a scope. A holder that died never posts it: the wait ends.
// Another user's semaphore is not waited for (problem() says why). The signals that end a
// process are held back from the wait on until the semaphore is posted, so that a process
// stopped meanwhile gives it back first instead of leaving every other user of the page to
// wait out the bound; one that comes during the wait still ends it, at the next short slice.
class CreationLock {
public:
    CreationLock() : semaphore_(sem_open(DorerPage_createLockName(), O_CREAT, 0600, 1)) {
        if (semaphore_ == SEM_FAILED) {
            problem_ = std::string("cannot open semaphore ") + DorerPage_createLockName() + ": " + std::strerror(errno);
            return;
        }
        problem_ = hu::secure::semaphoreProblem(DorerPage_createLockName(), semaphore_);
        if (!problem_.empty()) return;
        const sigset_t ending = endingSignals();
        pthread_sigmask(SIG_BLOCK, &ending, &previous_mask_);
        held_ = waitInSlices(ending);
        if (!held_) pthread_sigmask(SIG_SETMASK, &previous_mask_, nullptr);
    }
    ~CreationLock() {
        if (held_) retryOnEintr([&] { return sem_post(semaphore_); });
        if (semaphore_ != SEM_FAILED) sem_close(semaphore_);
        if (held_) pthread_sigmask(SIG_SETMASK, &previous_mask_, nullptr);  // one that came meanwhile acts now
    }
    CreationLock(const CreationLock&) = delete;
    CreationLock& operator=(const CreationLock&) = delete;
    bool held() const { return held_; }
    const std::string& problem() const { return problem_; }

private:
    // The bounded wait, in slices of 20 ms; between two, an ending signal that came is let through.
    bool waitInSlices(const sigset_t& ending) {
        const timespec until = lockDeadline();
        for (;;) {
            timespec slice{};
            clock_gettime(CLOCK_REALTIME, &slice);
            slice.tv_nsec += 20000000;
            if (slice.tv_nsec >= 1000000000) {
                slice.tv_nsec -= 1000000000;
                ++slice.tv_sec;
            }
            const bool last =
                slice.tv_sec > until.tv_sec || (slice.tv_sec == until.tv_sec && slice.tv_nsec >= until.tv_nsec);
            if (retryOnEintr([&] { return sem_timedwait(semaphore_, last ? &until : &slice); }) == 0) return true;
            if (errno != ETIMEDOUT || last) return false;
            sigset_t pending;
            sigpending(&pending);
            for (int sig = 1; sig < NSIG; ++sig) {
                if (sigismember(&ending, sig) == 1 && sigismember(&pending, sig) == 1) {
                    pthread_sigmask(SIG_SETMASK, &previous_mask_, nullptr);
                    pthread_sigmask(SIG_BLOCK, &ending, nullptr);
                    break;
                }
            }
        }
    }

    sem_t* semaphore_;
    std::string problem_;
    bool held_ = false;
    sigset_t previous_mask_{};
};

namespace {


// "" when the semaphore is held, else why not.
std::string creationLockError(const CreationLock& lock) {
    if (!lock.problem().empty()) return lock.problem();
    if (lock.held()) return std::string();
    return std::string("creation semaphore ") + DorerPage_createLockName() + " not taken within " +
           std::to_string(kDorerLockWaitSeconds) + " s: " + std::strerror(errno);
}

bool initialise(AccessObject* object) {
    pthread_rwlockattr_t attributes;
    pthread_rwlockattr_init(&attributes);
    pthread_rwlockattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
    int result = pthread_rwlock_init(&object->rwLock, &attributes);
    pthread_rwlockattr_destroy(&attributes);
    object->changeCounter = 0;
    object->timeStamp = now();
    return result == 0;
}

}  // namespace

PageWriter::PageWriter(std::string pageName, std::string lockName, size_t pageSize)
    : pageName_(std::move(pageName)), lockName_(std::move(lockName)), pageSize_(std::max(pageSize, kPageSize)) {}

PageWriter::~PageWriter() {
    if (page_ != nullptr) munmap(page_, pageSize_);
    if (access_ != nullptr) munmap(access_, sizeof(AccessObject));
    if (pageFd_ >= 0) close(pageFd_);
    if (writerFd_ >= 0) close(writerFd_);
}

pid_t lockForThisProcess(int fd) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fcntl(fd, F_SETLK, &lock) == 0) return 0;
    if (errno != EACCES && errno != EAGAIN) return -1;
    if (fcntl(fd, F_GETLK, &lock) != 0 || lock.l_type == F_UNLCK) return -1;
    return lock.l_pid;
}

bool PageWriter::fail(const std::string& what) {
    error_ = what + ": " + std::strerror(errno);
    return false;
}

bool PageWriter::openPage(const std::vector<uint8_t>& content) {
    if (page_ != nullptr) return true;
    if (content.size() > pageSize_) {
        error_ = "content of " + std::to_string(content.size()) + " bytes exceeds the page";
        return false;
    }
    bool created = true;
    int fd = shm_open(pageName_.c_str(), O_RDWR | O_CREAT | O_EXCL, 0644);
    if (fd < 0 && errno == EEXIST) {
        created = false;
        fd = shm_open(pageName_.c_str(), O_RDWR, 0);
    }
    if (fd < 0) return fail("shm_open " + pageName_);
    if (!created && !(error_ = problemOf(fd, pageName_)).empty()) {
        close(fd);
        return false;
    }
    if (!takeWriterLock()) {
        close(fd);
        return false;
    }
    struct stat info {};
    const off_t size = std::max(static_cast<off_t>(pageSize_), fstat(fd, &info) == 0 ? info.st_size : 0);
    if (retryOnEintr([&] { return resizeReserved(fd, size); }) != 0) {
        const int saved = errno;
        close(fd);
        if (created) shm_unlink(pageName_.c_str());  // no page without its memory is left behind
        errno = saved;
        return fail("reserve " + std::to_string(size) + " bytes for " + pageName_);
    }
    void* address = mmap(nullptr, pageSize_, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (address == MAP_FAILED) {
        const int saved = errno;
        close(fd);
        errno = saved;
        return fail("map " + pageName_);
    }
    pageFd_ = fd;
    page_ = static_cast<uint8_t*>(address);
    if (created && !content.empty()) std::memcpy(page_, content.data(), content.size());
    return true;
}

bool PageWriter::takeWriterLock() {
    // One writer per page. The lock is on an object of the writer's own that nobody else may
    // open: every user may read the page, and so lock it.
    const std::string name = writerLockName(pageName_);
    const int fd = shm_open(name.c_str(), O_RDWR | O_CREAT, 0600);
    if (fd < 0) return fail("shm_open " + name);
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        close(fd);
        return fail("check " + name);
    }
    error_ = hu::secure::objectProblem("shared memory object", name, info);
    if (error_.empty() && (info.st_mode & 077) != 0 && fchmod(fd, 0600) != 0) {
        error_ = "cannot make " + name + " private";
    }
    if (!error_.empty()) {
        close(fd);
        return false;
    }
    // The lock goes with this descriptor, kept open while this process writes the page.
    holder_ = lockForThisProcess(fd);
    if (holder_ != 0) {
        close(fd);
        if (holder_ < 0) return fail("lock " + name);
        error_ = "page " + pageName_ + " is written by another process (pid " + std::to_string(holder_) + ")";
        return false;
    }
    writerFd_ = fd;
    return true;
}

std::string PageWriter::writerLockName(const std::string& pageName) { return pageName + "-writer"; }

bool PageWriter::openAccessObject() {
    if (access_ != nullptr) return true;
    const std::unique_ptr<CreationLock> lock = takeCreationLock();
    error_ = creationLockError(*lock);
    return error_.empty() && openAccessObjectLocked(false);
}

bool PageWriter::openAccessObjectLocked(bool anew) {
    bool created = false;
    int fd = anew ? -1 : shm_open(lockName_.c_str(), O_RDWR, 0);
    if (anew || (fd < 0 && errno == ENOENT)) {
        fd = shm_open(lockName_.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        created = fd >= 0;
        if (created && retryOnEintr([&] { return resizeReserved(fd, sizeof(AccessObject)); }) != 0) {
            const int saved = errno;
            close(fd);
            shm_unlink(lockName_.c_str());  // half made: the next attempt makes it whole
            errno = saved;
            return fail("reserve " + std::to_string(sizeof(AccessObject)) + " bytes for " + lockName_);
        }
    }
    if (fd < 0) return fail("shm_open " + lockName_);
    if (!created && !(error_ = problemOf(fd, lockName_)).empty()) {
        close(fd);
        return false;
    }
    void* address = mmap(nullptr, sizeof(AccessObject), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    int saved = errno;
    close(fd);
    errno = saved;
    if (address == MAP_FAILED) return fail("map " + lockName_);
    access_ = static_cast<AccessObject*>(address);
    if (created && !initialise(access_)) return fail("initialise " + lockName_);
    return true;
}

std::unique_ptr<CreationLock> PageWriter::takeCreationLock() const {
    std::unique_ptr<CreationLock> lock(new CreationLock);
    // Not posted for the whole bound: its holder died with it. Only the page's one writer
    // (it has the page open) makes it anew; a reader waiting on the old one gives up at its
    // bound and finds the new one next time.
    if (lock->held() || !lock->problem().empty() || page_ == nullptr) return lock;
    lock.reset();
    sem_unlink(DorerPage_createLockName());
    lock.reset(new CreationLock);
    return lock;
}

bool PageWriter::renewAccessObject() {
    const std::unique_ptr<CreationLock> lock = takeCreationLock();
    error_ = creationLockError(*lock);
    if (!error_.empty()) return false;
    const uint32_t counter = access_->changeCounter;
    munmap(access_, sizeof(AccessObject));
    access_ = nullptr;
    // The name goes first: a reader that looks now finds the new object or none, never the old.
    if (shm_unlink(lockName_.c_str()) != 0 && errno != ENOENT) return fail("remove " + lockName_);
    if (!openAccessObjectLocked(true)) return false;
    access_->changeCounter = counter;  // readers compare it with the page they copied last
    return true;
}

bool PageWriter::write(const std::vector<uint8_t>& content, bool announce) {
    if (page_ == nullptr || access_ == nullptr) {
        error_ = "page or access object not open";
        return false;
    }
    if (content.size() > pageSize_) {
        error_ = "content of " + std::to_string(content.size()) + " bytes exceeds the page";
        return false;
    }
    // A process that died holding the lock never gives it back (a live reader holds it for one
    // copy of the page): this process, the page's one writer, makes the access object anew.
    timespec until = lockDeadline();
    int result = pthread_rwlock_timedwrlock(&access_->rwLock, &until);
    if (result == ETIMEDOUT) {
        if (!renewAccessObject()) return false;
        until = lockDeadline();
        result = pthread_rwlock_timedwrlock(&access_->rwLock, &until);
    }
    if (result != 0) {
        error_ = "write lock of " + lockName_ + " not taken within " + std::to_string(kDorerLockWaitSeconds) +
                 " s: " + std::strerror(result);
        return false;
    }
    if (!content.empty()) std::memcpy(page_, content.data(), content.size());
    std::memset(page_ + content.size(), 0, pageSize_ - content.size());
    if (announce) {
        ++access_->changeCounter;
        access_->timeStamp = now();
    }
    pthread_rwlock_unlock(&access_->rwLock);
    return true;
}

uint32_t PageWriter::changeCounter() const { return access_ != nullptr ? access_->changeCounter : 0; }

uint32_t PageWriter::timeStamp() const { return access_ != nullptr ? access_->timeStamp : 0; }

void PageWriter::remove(const std::string& pageName, const std::string& lockName) {
    shm_unlink(pageName.c_str());
    shm_unlink(lockName.c_str());
    shm_unlink(writerLockName(pageName).c_str());
}

}  // namespace hu::pagewriter
