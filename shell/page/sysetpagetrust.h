// The page, its access object and the creation semaphore are used only while they are in the
// hands of this process's user or of root and writable by nobody else: another user of the host
// must not choose what the page says nor hold its locks.
#pragma once

// 1 when the object behind fd (called name) may be used; else 0 with errno EACCES, an ERROR
// line under function and, once per process, the reason on standard error.
int DorerPageTrust_object(const char* function, int fd, const char* name);

// The same for the named semaphore (just opened by this process).
int DorerPageTrust_semaphore(const char* function, const char* name, const void* opened);

// For an object this process may just have created: takes away the write access of others
// that the umask left to it.
void DorerPageTrust_ownWriteOnly(int fd);
