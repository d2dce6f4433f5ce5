/*
 * Writes trace lines chosen by scope name. The QF_TRACE variable, or the text passed to configure,
 * is split into entries. Each scope definition caches whether it matches and checks again only
 * when configure raises the generation. Messages become "KIND thread scope: text" lines handed to
 * a Sink. The Sink queues them for the "Trace" thread while that thread runs, and otherwise writes
 * them at once to stderr or to the file named by QF_TRACE_FILE. Setting QF_DISABLE_TRACE
 * suppresses every line, errors included.
 */
#include "qf/QFTrace.h"

#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "hu/secure_path.h"
#include "qf/CQFString.h"
#include "qf/CQFThread.h"

namespace {

struct Selection {
    std::mutex mutex;
    std::vector<std::string> entries;
    // Raised by configure so that every scope definition checks its cached answer again.
    std::atomic<int> generation{0};
    bool loaded = false;
};

Selection& selection() {
    static Selection* s = new Selection;  // lives to the very end: traces may come from exit paths
    return *s;
}

// Commas, spaces and colons all separate entries, and empty ones are dropped. For example,
// "net,io*  all" gives {"net", "io*", "all"}, and null text gives none.
void parseSelection(Selection& s, const char* text) {
    s.entries.clear();
    std::string entry;
    for (const char* p = text ? text : "";; ++p) {
        if (*p == '\0' || *p == ',' || *p == ' ' || *p == ':') {
            if (!entry.empty()) s.entries.push_back(entry);
            entry.clear();
            if (*p == '\0') break;
        } else {
            entry += *p;
        }
    }
    s.loaded = true;
}

bool selected(const char* name) {
    Selection& s = selection();
    std::lock_guard<std::mutex> lock(s.mutex);
    // The first query reads QF_TRACE unless configure has already loaded a selection.
    if (!s.loaded) parseSelection(s, std::getenv("QF_TRACE"));
    for (const std::string& e : s.entries) {
        if (e == "all" || e == name) return true;
        // A trailing '*' matches by prefix: "io*" compares the first 2 characters, so it matches
        // "io" and "iopoll". A lone "*" compares 0 characters and matches every name.
        if (!e.empty() && e.back() == '*' && std::strncmp(name, e.c_str(), e.size() - 1) == 0) return true;
    }
    return false;
}

// The transport: a queue served by the "Trace" thread while it runs.
class Sink {
public:
    void send(std::string line) {
        std::unique_lock<std::mutex> lock(mMutex);
        if (mRunning) {
            mQueue.push_back(std::move(line));
            mWake.notify_one();
            return;
        }
        // Without the thread, the line is written right here while the mutex is held.
        write(line);
    }
    bool start() {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mThread) return true;
        mThread = new CQFThread("Trace");
        // mRunning is set before the thread starts, so lines sent while it comes up are queued,
        // not written directly.
        mRunning = true;
        if (!mThread->start([this] { serve(); })) {
            mRunning = false;
            delete mThread;
            mThread = nullptr;
            return false;
        }
        return true;
    }
    void stop() {
        CQFThread* thread;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            thread = mThread;
            mThread = nullptr;
            // Only a running thread is told to stop. The notify wakes serve so that it sees
            // mStopping.
            mStopping = thread != nullptr;
            mWake.notify_one();
        }
        if (!thread) return;
        // The join happens outside the lock because serve needs the mutex to finish its last
        // drain.
        thread->join();
        delete thread;
        std::lock_guard<std::mutex> lock(mMutex);
        // mRunning stays true until the join returns, so lines sent in the meantime are queued and
        // then written here.
        mRunning = false;
        mStopping = false;
        drainLocked();
    }
    void flush() {
        std::unique_lock<std::mutex> lock(mMutex);
        // serve signals mDrained after each drain. Whatever remains, or the whole queue when no
        // thread runs, is written by the caller.
        mDrained.wait(lock, [this] { return mQueue.empty() || !mRunning; });
        drainLocked();
    }

private:
    void serve() {
        std::unique_lock<std::mutex> lock(mMutex);
        for (;;) {
            // serve keeps the mutex while writing, so send blocks during file writes.
            mWake.wait(lock, [this] { return !mQueue.empty() || mStopping; });
            drainLocked();
            mDrained.notify_all();
            if (mStopping) return;
        }
    }
    void drainLocked() {
        while (!mQueue.empty()) {
            write(mQueue.front());
            mQueue.pop_front();
        }
    }
    static void write(const std::string& line) {
        // The variable is read and the file opened for each line, so a change takes effect on the
        // next line.
        const char* path = std::getenv("QF_TRACE_FILE");
        FILE* out = stderr;
        if (path && *path) {
            // Often in /tmp, where another user may have prepared the name.
            const int fd = hu::secure::openOwnFile(path, O_WRONLY | O_CREAT | O_APPEND, 0644);
            out = fd >= 0 ? fdopen(fd, "a") : nullptr;
            if (!out) {
                const int err = errno;
                if (fd >= 0) close(fd);
                // The line is dropped, and the reason is passed to tellOnce.
                hu::secure::tellOnce(std::string("not writing the trace to ") + path + ": " + std::strerror(err));
                return;
            }
        }
        std::fwrite(line.data(), 1, line.size(), out);
        // fclose also closes the descriptor taken over by fdopen.
        if (out != stderr) std::fclose(out); else std::fflush(out);
    }

    std::mutex mMutex;
    std::condition_variable mWake, mDrained;
    std::deque<std::string> mQueue;
    CQFThread* mThread = nullptr;
    bool mRunning = false;
    bool mStopping = false;
};

Sink& sink() {
    static Sink* s = new Sink;
    return *s;
}

void sendLine(const char* kind, const CQFTraceScope& scope, const char* text) {
    std::string line = kind;
    line += ' ';
    line += CQFThread::currentName();
    line += ' ';
    line += scope.getDef().getName();
    line += ": ";
    line += text;
    // line always holds at least the kind and separators, so back() has a character. The result
    // looks like "TRACE main net: hello\n".
    if (line.back() != '\n') line += '\n';
    sink().send(std::move(line));
}

// Formats and sends one line; the callers have decided that it is wanted.
void sendFormattedLine(const char* kind, const CQFTraceScope& scope, const char* fmt, va_list args) {
    CQFString text;
    text.vformat(fmt, args);
    sendLine(kind, scope, text.getCString());
}

}  // namespace

bool CQFTraceScopeDef::isEnabled() const {
    // The environment is checked on every call, before the cached answer.
    if (QFTrace::isDisabled()) return false;
    const int generation = selection().generation.load();
    if (mGeneration.load() != generation) {
        mEnabled = selected(mName);
        mGeneration = generation;
    }
    return mEnabled;
}

void CQFTraceScope::sendMessageUnconditionally(const char* text) const {
    // Selection is skipped, but QF_DISABLE_TRACE still applies.
    if (QFTrace::isDisabled()) return;
    sendLine("TRACE", *this, text ? text : "");
}

void CQFTraceScope::sendFormattedMessage(const char* fmt, ...) const {
    if (!isEnabled()) return;
    va_list args;
    va_start(args, fmt);
    sendFormattedLine("TRACE", *this, fmt, args);
    va_end(args);
}

void CQFTraceScope::sendFormattedError(const char* fmt, ...) const {
    // Errors are sent whether or not the scope is selected.
    if (QFTrace::isDisabled()) return;
    va_list args;
    va_start(args, fmt);
    sendFormattedLine("ERROR", *this, fmt, args);
    va_end(args);
}

namespace QFTrace {

// Only presence is tested, so even an empty value disables tracing.
bool isDisabled() { return std::getenv("QF_DISABLE_TRACE") != nullptr; }

void configure(const char* text) {
    Selection& s = selection();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        // Null text rereads QF_TRACE.
        parseSelection(s, text ? text : std::getenv("QF_TRACE"));
    }
    // The counter is raised after unlocking. Each scope sees the new selection on its next
    // isEnabled.
    ++s.generation;
}

bool startThread() { return sink().start(); }
void stopThread() { sink().stop(); }
void flush() { sink().flush(); }

}  // namespace QFTrace
