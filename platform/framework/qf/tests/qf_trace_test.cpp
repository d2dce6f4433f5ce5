// Trace selection and output, the system log and assertions, through the real logger.
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hu/slog_record.h"
#include "hu_testing.h"
#include "qf/QFAssert.h"
#include "qf/QFSyslog.h"
#include "qf/QFTrace.h"

namespace {

using hu::testing::TempRoot;

// Both names share "sys_data_" and differ after it, so the selections below can tell exact names,
// prefixes and "all" apart.
const CQFTraceScopeDef kShellScope("sys_data_systemsettings_shell_CDorerShellMain");
const CQFTraceScopeDef kLogScope("sys_data_systemsettings2_log");

class TraceTest : public ::testing::Test {
protected:
    // Each test traces to its own temporary file with tracing enabled.
    void SetUp() override {
        mFile = mRoot.path() + "/trace.txt";
        setenv("QF_TRACE_FILE", mFile.c_str(), 1);
        unsetenv("QF_DISABLE_TRACE");
    }
    void TearDown() override {
        // An empty selection switches every scope off again, so the next test starts from nothing.
        QFTrace::configure("");
        unsetenv("QF_TRACE_FILE");
    }
    // Flushes pending lines first, so the file holds every line sent so far.
    std::string lines() {
        QFTrace::flush();
        return hu::testing::readFile(mFile);
    }
    TempRoot mRoot;
    std::string mFile;
};

// A selection is a comma-separated list of exact names or prefixes ending in "*", or "all"; an
// empty one enables no scope.
TEST_F(TraceTest, SelectionByNamePrefixOrAll) {
    struct Case {
        const char* selection;
        bool shell, log;
    } cases[] = {
        {"", false, false},
        {"sys_data_systemsettings2_log", false, true},
        {"other, sys_data_systemsettings_shell_*", true, false},
        {"all", true, true},
        {"sys_data_*", true, true},
    };
    for (const Case& c : cases) {
        QFTrace::configure(c.selection);
        // A scope's state follows the latest configure call, not the selection when it was
        // constructed.
        EXPECT_EQ(c.shell, kShellScope.isEnabled()) << c.selection;
        EXPECT_EQ(c.log, kLogScope.isEnabled()) << c.selection;
    }
}

TEST_F(TraceTest, LinesOnlyForEnabledScopesErrorsAlwaysInOrderThroughTheThread) {
    // Only the log scope is selected: the shell scope's message is dropped, but its error is still
    // written.
    QFTrace::configure("sys_data_systemsettings2_log");
    ASSERT_TRUE(QFTrace::startThread());
    CQFTraceScope(kShellScope, "f").sendFormattedMessage("hidden %d", 1);
    // The message's own trailing newline is not doubled in the file.
    CQFTraceScope(kLogScope, "f").sendFormattedMessage("CDorerShellNotificationConsumer::%s() : %s\n", "f", "shown");
    CQFTraceScope(kShellScope, "f").sendFormattedError("broken %d", 2);
    // Stopping the trace thread before reading makes sure every queued line has been written, in
    // send order.
    QFTrace::stopThread();
    EXPECT_EQ(
        "TRACE <unnamed> sys_data_systemsettings2_log: CDorerShellNotificationConsumer::f() : shown\n"
        "ERROR <unnamed> sys_data_systemsettings_shell_CDorerShellMain: broken 2\n",
        lines());
}

TEST_F(TraceTest, DisabledTraceWritesNothingAtAll) {
    QFTrace::configure("all");
    // Setting QF_DISABLE_TRACE, even to an empty value, overrides the "all" selection and silences
    // errors and unconditional messages as well.
    setenv("QF_DISABLE_TRACE", "", 1);
    EXPECT_TRUE(QFTrace::isDisabled());
    EXPECT_FALSE(kShellScope.isEnabled());
    CQFTraceScope(kShellScope, "f").sendFormattedError("error");
    CQFTraceScope(kShellScope, "f").sendMessageUnconditionally("message");
    unsetenv("QF_DISABLE_TRACE");
    EXPECT_EQ("", lines());
}

// Starts the logger binary and waits until its /dev/slog appears under the temporary root before
// logging anything.
TEST(QFSyslogTest, AssertionsAndLogLinesReachTheLogger) {
    TempRoot root;
    hu::testing::Process logger({hu::testing::binPath("slogger")});
    ASSERT_TRUE(hu::testing::waitUntil([&] { return access(root.host("/dev/slog").c_str(), F_OK) == 0; }));
    std::vector<SQFAssertion> seen;
    // The observer sees only assertions, not plain log lines, so it collects two entries.
    QFAssert::setObserver([&](const SQFAssertion& a) { seen.push_back(a); });
    QFSyslog::logMsg(0, 5, "application %s started", "x");
    // A full assertion is logged with severity 1 as "ASSERTION source:line: text (value)"; the
    // cheap one carries only source and line.
    doAssert(68, "NDorerShellResources", "Undefined EState value.", 7);
    doCheapAssert(345, "cfgshellMain");
    QFAssert::setObserver(nullptr);

    std::vector<hu::slog::Record> records;
    // The logger writes on its own, so the file is polled until three records are there.
    ASSERT_TRUE(hu::testing::waitUntil([&] {
        records = hu::slog::readFile(root.host("/var/log/slog"));
        return records.size() >= 3;
    }));
    EXPECT_EQ("application x started", records[0].text);
    EXPECT_EQ(5, records[0].severity);
    EXPECT_EQ("ASSERTION NDorerShellResources:68: Undefined EState value. (7)", records[1].text);
    EXPECT_EQ(1, records[1].severity);
    EXPECT_EQ("ASSERTION cfgshellMain:345", records[2].text);
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ(68, seen[0].mLine);
    EXPECT_EQ("7", seen[0].mValue);
    EXPECT_EQ("cfgshellMain", seen[1].mSource);
}

}  // namespace
