/*
 * Reports failed assertions and fatal errors. Each assertion becomes one text line that goes to
 * the system log at severity 1, to the trace as an error under the "sys_kestrel_assert" scope, and
 * then to the observer if one is set. A fatal error takes the same two outputs, then flushes the
 * trace and aborts. The observer lives in a function-local static guarded by its own mutex, so
 * setObserver and reports may run on different threads.
 */
#include "qf/QFAssert.h"

#include <cstdlib>
#include <mutex>

#include "qf/CQFString.h"
#include "qf/QFSyslog.h"
#include "qf/QFTrace.h"

namespace {

const CQFTraceScopeDef kScope("sys_kestrel_assert");

std::mutex& observerMutex() {
    static std::mutex m;
    return m;
}
std::function<void(const SQFAssertion&)>& observer() {
    static std::function<void(const SQFAssertion&)> o;
    return o;
}

// The observer runs with the mutex held, so it must not call QFAssert::setObserver.
void report(const SQFAssertion& assertion, const CQFString& text) {
    QFSyslog::logMsg(0, 1, "%s", text.getCString());
    CQFTraceScope(kScope, "doAssert").sendFormattedError("%s", text.getCString());
    std::lock_guard<std::mutex> lock(observerMutex());
    if (observer()) observer()(assertion);
}

}  // namespace

void doAssert(int line, const char* source, const char* message, long long value) {
    // The value is printed in decimal, e.g. -1 becomes "-1", and passed on to the string overload.
    doAssert(line, source, message, CQFString().format("%lld", value).getCString());
}

void doAssert(int line, const char* source, const char* message, const char* value) {
    // Null pointers become empty strings, so doAssert(12, "a.cpp", "x>0", "-1") logs "ASSERTION
    // a.cpp:12: x>0 (-1)" and a null message gives "ASSERTION a.cpp:12:  (-1)".
    SQFAssertion a{line, source ? source : "", message ? message : "", value ? value : ""};
    report(a, CQFString().format("ASSERTION %s:%d: %s (%s)", a.mSource.c_str(), line, a.mMessage.c_str(),
                                 a.mValue.c_str()));
}

void doCheapAssert(int line, const char* source) {
    SQFAssertion a{line, source ? source : "", "", ""};
    report(a, CQFString().format("ASSERTION %s:%d", a.mSource.c_str(), line));
}

void doFatalError(int line, const char* source, const char* message) {
    CQFString text;
    text.format("FATAL ERROR %s:%d: %s", source ? source : "", line, message ? message : "");
    QFSyslog::logMsg(0, 1, "%s", text.getCString());
    CQFTraceScope(kScope, "doFatalError").sendFormattedError("%s", text.getCString());
    // Lines still queued for the trace thread would be lost at abort, so they are written out
    // first.
    QFTrace::flush();
    std::abort();
}

namespace QFAssert {

// Passing an empty function turns the observer off.
void setObserver(std::function<void(const SQFAssertion&)> o) {
    std::lock_guard<std::mutex> lock(observerMutex());
    observer() = std::move(o);
}

}  // namespace QFAssert
