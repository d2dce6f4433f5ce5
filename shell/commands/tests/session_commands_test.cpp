// Whole cfgshell sessions against the settings server stand-in sysetsrvora: storing, the
// operating state, the server administration commands, starting and stopping the server, and
// the faults where an answer cannot come. Output compared byte for byte.
#include <fcntl.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hu_testing.h"
#include "pagewriter/page_writer.h"

namespace {

using hu::testing::Process;
using hu::testing::TempRoot;

const std::string kPrompt = "\nsyset:>";
const std::string kBanner = "#HW: zoq\n";
const std::string kSeparator = "#-------------------------------------------------------------------------------\n";
const std::string kNotInFullyOperable = "Store will be execute only in 'FullyOperable' state.\n";
const std::string kDisconnected = "#ERROR:PROXY DISCONNECTED \n";

std::string connected(const std::string& state) { return "#CONNECTED\n#STATE: " + state + "\n"; }
std::string stored(const std::string& pending, const std::string& last) {
    return "#PENDING CHANGE_ID=" + pending + "\n#LAST STORED CHANGE_ID=" + last + "\n";
}
std::string energyMode(const std::string& modifier, const std::string& value) {
    return " NAME: EnergyMode\n TYPE: UInt8\n   ID: 0xf0004103\nMODIF: " + modifier + "\n SIZE: 0x01\nVALUE: " + value +
           "\n";
}
std::string partition(const std::string& storage, const std::string& status, const std::string& index,
                      const std::string& counter, const std::string& dataPos) {
    return "STORAGE: " + storage + "\n STATUS: EPartitionCondition_e" + status + "\n  INDEX: " + index +
           "\nCOUNTER: " + counter + "\nDATAPOS: " + dataPos + "\n" + kSeparator;
}

// One command line and everything the shell prints for it before the next prompt.
struct Step {
    std::string line;
    std::string output;
};
using Session = std::vector<Step>;

std::string inputOf(const Session& session) {
    std::string input;
    for (const Step& step : session) input += step.line + "\n";
    return input + "exit\n";
}

// What the shell prints for the session after the output of its start-up queue.
std::string expectedOf(const std::string& startup, const Session& session) {
    std::string expected = kBanner + startup + kPrompt;
    for (const Step& step : session) expected += step.output + kPrompt;
    return expected;
}

// A private root, page names of this test alone, and the stand-in on PATH.
class SessionTest : public ::testing::Test {
protected:
    SessionTest() {
        static std::atomic<int> sCount{0};
        mPage = "/hu_session_test_" + std::to_string(getpid()) + "_" + std::to_string(sCount++);
        const std::string bin = hu::testing::binPath("sysetsrvora");
        const char* path = std::getenv("PATH");
        mOptions.env = {{"DORER_PAGE", mPage},
                        {"DORER_PAGELOCK", mPage + "-lock"},
                        {"PATH", bin.substr(0, bin.rfind('/')) + ":" + (path ? path : "/usr/bin:/bin")}};
    }
    ~SessionTest() override {
        mServer.reset();
        hu::pagewriter::PageWriter::remove(mPage, mPage + "-lock");
    }

    void startServer(const std::vector<std::string>& switches,
                     std::chrono::milliseconds startUp = std::chrono::seconds(10)) {
        std::vector<std::string> argv = {hu::testing::binPath("sysetsrvora")};
        argv.insert(argv.end(), switches.begin(), switches.end());
        mServer.reset(new Process(argv, mOptions));
        ASSERT_TRUE(hu::testing::waitUntil([this] { return mServer->err().find("serving") != std::string::npos; },
                                           startUp))
            << mServer->err();
    }
    // Stores EnergyMode=value in a data directory through a server of its own; no page is left.
    void prepareEnergyMode(const std::string& dataDir, const std::string& value) {
        startServer({"--data-dir=" + dataDir});
        expectSession({}, connected("FullyOperable"),
                      {{"setk EnergyMode=" + value, "#SET RESULT: Non-defaults returned\n"},
                       {"store", stored("0x01", "0x01")}});
        mServer.reset();
        hu::pagewriter::PageWriter::remove(mPage, mPage + "-lock");
    }
    // Timers of the shell run at that fraction of their time.
    void scaleTime(const std::string& factor) { mOptions.env["QF_TIME_SCALE"] = factor; }

    hu::testing::RunResult shell(const std::vector<std::string>& args, const std::string& input) {
        std::vector<std::string> argv = {hu::testing::binPath("cfgshell")};
        argv.insert(argv.end(), args.begin(), args.end());
        return hu::testing::run(argv, input, mOptions);
    }
    void expectSession(const std::vector<std::string>& args, const std::string& startup, const Session& session,
                       int exitCode = 0) {
        const hu::testing::RunResult result = shell(args, inputOf(session));
        EXPECT_EQ(expectedOf(startup, session), result.out);
        EXPECT_EQ(exitCode, result.exit_code);
    }

    TempRoot mRoot;
    std::string mPage;
    Process::Options mOptions;
    std::unique_ptr<Process> mServer;
};

TEST_F(SessionTest, StoreOutsideFullyOperableIsStoredWithTheSwitch) {
    startServer({"--state=ReadOnly"});
    expectSession({}, connected("ReadOnly"),
                  {{"setk EnergyMode=5", "#SET RESULT: Non-defaults returned\n"},
                   {"store", "#PENDING CHANGE_ID=0x01\n" + kNotInFullyOperable},
                   {"getlast", "#LAST STORED CHANGE_ID=INVALID\n"},
                   {"setstate FullyOperable",
                    "#TRANSITION: 'ReadOnly'->'FullyOperable'\n#STATE: FullyOperable\n#LAST STORED CHANGE_ID=0x01\n"},
                   {"setk EnergyMode=7", "#SET RESULT: Non-defaults returned\n"},
                   {"store", stored("0x02", "0x02")},
                   {"store", stored("0x03", "0x03")},
                   {"getk EnergyMode", energyMode("Non-defaults returned", "0x07")},
                   {"check EnergyMode=0x07", "#CHECK RESULT: Success\n"},
                   {"lastres", "OK"}});
}

// Writes of a block and of its functions in any order: reads before the store show what was
// set last, and so does the page after it.
TEST_F(SessionTest, TheValueSetLastIsTheValueStored) {
    const std::string block = "setc test_cb_1=", first = "setc test_cb_1.test_cbfunc_1_0_1byte=",
                      rest = "setc test_cb_1.test_cbfunc_1_1_3bytes=";
    const struct {
        std::vector<std::string> sets;
        std::string first, rest;
    } cases[] = {
        {{first + "0x11", block + "0x22 0x00 0x00 0x00", first + "0x33"}, "0x33", "0x00 0x00 0x00"},
        {{first + "0x11", block + "0x22 0x01 0x02 0x03"}, "0x22", "0x01 0x02 0x03"},
        {{block + "0x22 0x01 0x02 0x03", rest + "0x04 0x05 0x06", first + "0x33", block + "0x44 0x01 0x02 0x03",
          first + "0x55"},
         "0x55", "0x01 0x02 0x03"},
    };
    startServer({});
    int changeId = 0;
    for (const auto& c : cases) {
        const std::string id = "0x0" + std::to_string(++changeId);
        const Session reads = {
            {"dumpc test_cb_1.*", first + c.first + "\n" + kSeparator + rest + c.rest + "\n" + kSeparator},
            {"dumpc test_cb_1", block + c.first + " " + c.rest + "\n"},
            {"getc test_cb_1.test_cbfunc_1_1_3bytes", " NAME: test_cb_1\n ADDR: 0x01\n FUNC: test_cbfunc_1_1_3bytes\nMODIF: "
                                                      "Non-defaults returned\n SIZE: 0x03\nVALUE: " + c.rest + "\n"}};
        Session session;
        for (const std::string& set : c.sets) session.push_back({set, "#SET RESULT: Non-defaults returned\n"});
        session.insert(session.end(), reads.begin(), reads.end());
        session.push_back({"store", stored(id, id)});
        expectSession({}, connected("FullyOperable"), session);
        expectSession({}, connected("FullyOperable"), reads);  // from the page
    }
}

TEST_F(SessionTest, AdministrationCommands) {
    startServer({});
    expectSession({}, connected("FullyOperable"),
                  {{"setk EnergyMode=5", "#SET RESULT: Non-defaults returned\n"},
                   {"store", stored("0x01", "0x01")},
                   {"reload", "#RELOAD RESULT: SUCCESS\n"},
                   {"versioninfo",
                    "Compiled version:\n  QFSD: 0x04\nADJUST: 0x02\n    CB: 0x60c\nStored versions:\n     ID: 0x01\n"
                    "VERSION: 0x04\n"},
                   {"storageinfo", partition("Flash", "Available", "0x00", "0x01", "0x07") +
                                       partition("Eeprom", "Available", "0x01", "0x00", "0x00") +
                                       partition("Adjust", "Available", "0x02", "0x00", "0x00") +
                                       partition("Early", "Available", "0x03", "0x00", "0x00")},
                   {"lastres", "OK"}});
}

TEST_F(SessionTest, ServerSideFailures) {
    startServer({"--fail-reload", "--io-failure"});
    expectSession({}, connected("FullyOperable"),
                  {{"reload", "#ERROR:INVALID #RELOAD RESULT: FAILURE\n\n"},
                   {"lastres", "ERRCLN_FAILED_GETRELOAD,ERRSRV_IOFAILED_RELOAD,ERRSRV_FAILED_RELOAD"},
                   {"lastres", "OK"},
                   {"storageinfo", partition("Flash", "InAccessible", "0x00", "0x00", "0x00") +
                                       partition("Eeprom", "InAccessible", "0x01", "0x00", "0x00") +
                                       partition("Adjust", "InAccessible", "0x02", "0x00", "0x00") +
                                       partition("Early", "InAccessible", "0x03", "0x00", "0x00")}});
}

// What the server refuses or does not carry out ends as a failure: its error line, its
// identifier, exit status 1. Each session has a server of its own.
TEST_F(SessionTest, FailuresEndAsFailures) {
    const struct {
        std::string name;
        std::vector<std::string> switches;
        Session session;
        int exitCode;
    } cases[] = {
        {"refused switch", {},
         {{"setstate Bogus", "#ERROR:TRIGGER STATE FAILED #TRANSITION: 'FullyOperable'->'Bogus'\n\n#STATE: FullyOperable\n"},
          {"lastres", "ERRCLN_FAILED_SETSTATE"},
          {"setstate Bogus", "#ERROR:TRIGGER STATE FAILED #TRANSITION: 'FullyOperable'->'Bogus'\n\n#STATE: FullyOperable\n"}},
         1},
        // Only a switch to "FullyOperable" waits for the stored change id of the deferred
        // store: another switch, refused or not, stores nothing.
        {"other switches after a deferred store", {"--state=ReadOnly"},
         {{"store", "#PENDING CHANGE_ID=0x01\n" + kNotInFullyOperable},
          {"setstate Fully", "#ERROR:TRIGGER STATE FAILED #TRANSITION: 'ReadOnly'->'Fully'\n\n#STATE: ReadOnly\n"},
          {"lastres", "ERRCLN_FAILED_SETSTATE"},
          {"setstate Unloaded", "#TRANSITION: 'ReadOnly'->'Unloaded'\n#STATE: Unloaded\n"},
          {"setstate FullyOperable",
           "#TRANSITION: 'Unloaded'->'FullyOperable'\n#STATE: FullyOperable\n#LAST STORED CHANGE_ID=0x01\n"},
          {"getlast", "#LAST STORED CHANGE_ID=0x01\n"},
          {"setstate ReadOnly", "#TRANSITION: 'FullyOperable'->'ReadOnly'\n#STATE: ReadOnly\n"}},
         0},
        // Taken, never reported stored: the wait ends as a failure, not with the lines of a
        // stored change.
        {"store not carried out", {"--io-failure"},
         {{"setk EnergyMode=5", "#SET RESULT: Non-defaults returned\n"},
          {"store", "#ERROR:INVALID " + stored("0x01", "INVALID") + "\n"},
          {"store", "#ERROR:INVALID " + stored("0x02", "INVALID") + "\n"},
          {"lastres", "ERRCLN_FAILED_STORE,ERRSRV_IOFAILED_STORE,ERRSRV_FAILED_STORE"},
          {"getk EnergyMode", energyMode("Non-defaults returned", "0x05")}},
         0},
        // Stored, but the page was not written: other readers would not see it.
        {"store not on the page", {"--page-failure"},
         {{"setk EnergyMode=5", "#SET RESULT: Non-defaults returned\n"},
          {"store", "#ERROR:INVALID " + stored("0x01", "0x01") + "\n"},
          {"lastres", "ERRCLN_FAILED_STORE,ERRSRV_IOFAILED_STORE"}},
         0},
        {"store refused", {"--refuse-store"},
         {{"setk EnergyMode=5", "#SET RESULT: Non-defaults returned\n"},
          {"store", "#ERROR:INVALID " + stored("INVALID", "INVALID") + "\n"}},
         1},
        {"store refused outside FullyOperable", {"--refuse-store", "--state=ReadOnly"},
         {{"store", "#ERROR:INVALID #PENDING CHANGE_ID=INVALID\n" + kNotInFullyOperable + "\n"},
          {"lastres", "ERRCLN_FAILED_STORE,ERRSRV_FAILED_STORE"}},
         0},
    };
    // The waits for a stored change id end within a second.
    scaleTime("0.05");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempRoot root;
        startServer(c.switches);
        const bool readOnly = std::find(c.switches.begin(), c.switches.end(), "--state=ReadOnly") != c.switches.end();
        const std::string state = readOnly ? "ReadOnly" : "FullyOperable";
        expectSession({}, connected(state), c.session, c.exitCode);
        mServer.reset();
    }
}

// Every service command without a connection fails at once and records its identifier.
TEST_F(SessionTest, WithoutConnection) {
    expectSession({"--noconnect"}, "",
                  {{"store", kDisconnected},
                   {"getlast", kDisconnected},
                   // The store outside "FullyOperable" makes the switch wait for a stored
                   // change id and print it; without a connection none of the three waits.
                   {"setstate FullyOperable", kDisconnected + kDisconnected + kDisconnected},
                   {"reload", kDisconnected},
                   {"versioninfo", kDisconnected},
                   {"storageinfo", kDisconnected},
                   {"lastres #",
                    "#ERROR:PROXY DISCONNECTED #ERRCLN_FAILED_STORE,ERRCLN_FAILED_GETLASTSTOREDCHANGEID,"
                    "ERRCLN_FAILED_SETSTATE,ERRCLN_FAILED_GETSTATE,ERRCLN_FAILED_GETRELOAD,ERRCLN_FAILED_GETVERSIONINFO,"
                    "ERRCLN_FAILED_GETSTORAGEINFO\n"},
                   {"sysetsrv stop", "#ERROR:INVALID \n"},
                   {"sysetsrv go", "#ERROR:SYNTAX ERROR \n"},
                   {"sysetsrv START", "#ERROR:SYNTAX ERROR \n"},
                   {"check FlashModeActive=false", "#CHECK RESULT: Success\n"},
                   {"check FlashModeActive=true",
                    "#ERROR:INCORRECT VALUE SIZE|FORMAT #CHECK RESULT: expected<true> | receive<false>\n\n"},
                   {"check EnergyMode=0", "#ERROR:INCORRECT VALUE SIZE|FORMAT #CHECK RESULT: expected<0> | receive<0x00>\n\n"},
                   {"check AMPLIFIER_VARIANT=INTERNAL", "#CHECK RESULT: Success\n"},
                   {"check AMPLIFIER_VARIANT=0x00", "#CHECK RESULT: Success\n"},
                   {"check AMPLIFIER_VARIANT=EXTERNAL",
                    "#ERROR:INCORRECT VALUE SIZE|FORMAT #CHECK RESULT: expected<0x01> | receive<0x00>\n\n"},
                   {"check AMPLIFIER_VARIANT=NOPE",
                    "#ERROR:INCORRECT VALUE SIZE|FORMAT #CHECK RESULT: expected<NOPE> | receive<0x00>\n\n"},
                   {"check AMPLIFIER_VARIANT=00",
                    "#ERROR:INCORRECT VALUE SIZE|FORMAT #CHECK RESULT: expected<00> | receive<0x00>\n\n"},
                   {"check EnergyMode", "#ERROR:SYNTAX ERROR \n"},
                   {"check NoSuchItem=1", "#ERROR:KEY NOT FOUND \n"},
                   {"check *=1", "#ERROR:KEY NOT FOUND \n"},
                   // The expected text is shown as typed, placeholder or not.
                   {"setk TestTheCQFString=abc", "#SET RESULT: Non-defaults returned\n"},
                   {"check TestTheCQFString=abc", "#CHECK RESULT: Success\n"},
                   {"check TestTheCQFString=%itemValue%",
                    "#ERROR:INCORRECT VALUE SIZE|FORMAT #CHECK RESULT: expected<%itemValue%> | receive<abc>\n\n"},
                   {"check TestTheCQFString=%expectedValue%",
                    "#ERROR:INCORRECT VALUE SIZE|FORMAT #CHECK RESULT: expected<%expectedValue%> | receive<abc>\n\n"},
                   {"sh echo from the shell", "from the shell\n"},
                   {"lastres", "#ERROR:PROXY DISCONNECTED ERRCLN_FAILED_SYSETSRV,ERRCLN_FAILED_CHECK\n"},
                   // An empty list without the action log is reported too.
                   {"lastres", "#ERROR:PROXY DISCONNECTED OK\n"}},
                  0);
}

// A store the server refuses, or never answers, leaves its changes pending: the store after
// the server's restart sends them, and a fresh server reads them back from its storage.
TEST_F(SessionTest, ChangesOfAFailedStoreAreSentByTheNextStore) {
    // Short enough for the unanswered store's time limit, long enough for every stored change
    // id to arrive before the shell stops waiting for it.
    scaleTime("0.2");
    struct SFault {
        std::string mSwitch;
        std::string mStoreOutput;
        std::string mNextChangeId;  // a server that does not answer still stores
    };
    const std::vector<SFault> faults = {
        {"--refuse-store", "#ERROR:INVALID " + stored("INVALID", "INVALID") + "\n", "0x01"},
        {"--no-answer=store", "#ERROR:INVALID #STORE NOT ANSWERED\n\n", "0x02"},
    };
    for (const SFault& fault : faults) {
        SCOPED_TRACE(fault.mSwitch);
        TempRoot root;
        expectSession({"--noconnect"}, "",
                      {{"sysetsrv start=" + fault.mSwitch, "#SERVER STARTED\n"},
                       {"sysetsrv start", "#ERROR:INVALID \n"},
                       {"connect", connected("FullyOperable")},
                       {"setk EnergyMode=5", "#SET RESULT: Non-defaults returned\n"},
                       {"store", fault.mStoreOutput},
                       {"sysetsrv restart", "#SERVER STARTED\n"},
                       {"connect", connected("FullyOperable")},
                       // A round trip, so that the stored change id the server sends to a
                       // reconnected shell is in before the store waits for its own.
                       {"reload", "#RELOAD RESULT: SUCCESS\n"},
                       {"store", stored(fault.mNextChangeId, fault.mNextChangeId)},
                       {"sysetsrv stop", "#SERVER UNLOAD\n"},
                       {"sysetsrv restart", "#SERVER STARTED\n"},
                       {"connect", connected("FullyOperable")},
                       {"getk EnergyMode", energyMode("Non-defaults returned", "0x05")}},
                      1);
        startServer({});
        expectSession({}, connected("FullyOperable"), {{"getk EnergyMode", energyMode("Non-defaults returned", "0x05")}});
        mServer.reset();
    }
}

// Requests whose answer never comes end with their error line once the time limit has passed,
// and leave nothing behind that would hold back the next command.
TEST_F(SessionTest, UnansweredRequestsEnd) {
    scaleTime("0.02");
    startServer({"--no-answer=reload", "--no-answer=versioninfo", "--no-answer=trigger", "--no-answer=actionlog"});
    expectSession({}, connected("FullyOperable"),
                  {{"reload", "#ERROR:ADMINISTRATION REQUEST FAILED #REQUEST RELOAD\n\n"},
                   {"versioninfo", "#ERROR:ADMINISTRATION REQUEST FAILED #REQUEST VERSIONINFO\n\n"},
                   {"setstate ReadOnly", "#ERROR:TRIGGER STATE FAILED #TRANSITION: 'FullyOperable'->'ReadOnly'\n\n"
                                         "#STATE: ReadOnly\n"},
                   {"lastres",
                    "#ERROR:ADMINISTRATION REQUEST FAILED "
                    "ERRCLN_FAILED_GETRELOAD,ERRCLN_FAILED_GETVERSIONINFO,ERRCLN_FAILED_SETSTATE\n"},
                   {"getstate", "#STATE: ReadOnly\n"}},
                  0);
}

// A server that ends on its own is never reported as serving: one that ends within the start's
// wait (another serves the page, or it refuses its arguments) fails the start with how it
// ended and leaves nothing to stop; one that ends later fails the stop the same way.
TEST_F(SessionTest, AServerThatEndedIsNoServer) {
    // The children of the shell named sysetsrvora (the shell is sh's parent).
    const std::string killServer =
        "sh for d in /proc/[0-9]*; do [ \"$(cat $d/comm 2>/dev/null)\" = sysetsrvora ] && "
        "[ \"$(cut -d' ' -f4 $d/stat)\" = $PPID ] && kill -KILL ${d#/proc/}; done; true";
    startServer({});
    expectSession({"--noconnect"}, "",
                  {{"sysetsrv start", "#ERROR:INVALID #SERVER ENDED: exit status 1\n\n"},
                   {"sysetsrv stop", "#ERROR:INVALID \n"},
                   {"lastres", "#ERROR:PROXY DISCONNECTED ERRCLN_FAILED_SYSETSRV\n"},
                   {"sysetsrv restart=--bogus", "#ERROR:INVALID #SERVER ENDED: exit status 2\n\n"},
                   {"lastres", "#ERROR:PROXY DISCONNECTED ERRCLN_FAILED_SYSETSRV\n"}},
                  0);
    mServer.reset();
    expectSession({"--noconnect"}, "",
                  {{"sysetsrv start", "#SERVER STARTED\n"},
                   {killServer, ""},
                   {"sysetsrv stop", "#ERROR:INVALID #SERVER ENDED: signal 9\n\n"},
                   {"sysetsrv stop", "#ERROR:INVALID \n"},
                   {"sysetsrv start", "#SERVER STARTED\n"},
                   {"sysetsrv stop", "#SERVER UNLOAD\n"}},
                  1);
}

// Ctrl-C (SIGINT) while a command waits for the server gives up that wait with a line that
// says what the server may still do, records the command's failure and keeps the shell; at
// no wait it changes nothing in a running command.
TEST_F(SessionTest, InterruptGivesUpTheWaitAndKeepsTheShell) {
    const struct {
        std::string noAnswer, line, output, recorded;
    } cases[] = {
        {"store", "store",
         "#ERROR:INVALID #INTERRUPTED: the server may still store the changes; the next store sends them again\n\n",
         "ERRCLN_FAILED_STORE"},
        {"trigger", "setstate ReadOnly",
         "#ERROR:TRIGGER STATE FAILED #INTERRUPTED: the server may still switch to 'ReadOnly'\n\n#STATE: ReadOnly\n",
         "ERRCLN_FAILED_SETSTATE"},
        {"reload", "reload",
         "#ERROR:ADMINISTRATION REQUEST FAILED #INTERRUPTED: the server may still carry out the request\n\n",
         "ERRCLN_FAILED_GETRELOAD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        TempRoot root;
        startServer({"--no-answer=" + c.noAnswer});
        Process::Options options = mOptions;
        options.pipe_stdin = true;
        Process p({hu::testing::binPath("cfgshell")}, options);
        p.writeStdin("setk EnergyMode=5\n" + c.line + "\n");
        const std::string before = kBanner + connected("FullyOperable") + kPrompt + "#SET RESULT: Non-defaults returned\n" + kPrompt;
        ASSERT_TRUE(hu::testing::waitUntil([&] { return p.out() == before; })) << p.out();
        // The request is on its way (its answer never comes); the interrupt ends the wait.
        usleep(200000);
        kill(p.pid(), SIGINT);
        ASSERT_TRUE(hu::testing::waitUntil([&] { return p.out() == before + c.output + kPrompt; }, std::chrono::seconds(5)))
            << p.out();
        p.writeStdin("lastres\ngetk EnergyMode\nexit\n");
        EXPECT_EQ(0, WEXITSTATUS(p.wait()));
        EXPECT_EQ(before + c.output + kPrompt + c.recorded + kPrompt + energyMode("Non-defaults returned", "0x05") +
                      kPrompt,
                  p.out());
        mServer.reset();
    }
}

// Takes the page's creation semaphore in a child process that ends without posting it.
void leaveCreationLockTaken(const std::string& name) {
    const pid_t child = fork();
    if (child == 0) {
        sem_t* semaphore = sem_open(name.c_str(), O_CREAT, 0600, 1);
        _exit(semaphore != SEM_FAILED && sem_wait(semaphore) == 0 ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_EQ(0, status);
}

// Takes the page's access lock in a child process that ends without giving it back.
void leaveAccessLockTaken(const std::string& lockName, bool write) {
    const pid_t child = fork();
    if (child == 0) {
        const int fd = shm_open(lockName.c_str(), O_RDWR, 0);
        void* address = fd >= 0 ? mmap(nullptr, sizeof(hu::pagewriter::AccessObject), PROT_READ | PROT_WRITE,
                                       MAP_SHARED, fd, 0)
                                : MAP_FAILED;
        if (address == MAP_FAILED) _exit(1);
        auto* object = static_cast<hu::pagewriter::AccessObject*>(address);
        _exit((write ? pthread_rwlock_wrlock(&object->rwLock) : pthread_rwlock_rdlock(&object->rwLock)) == 0 ? 0 : 2);
    }
    int status = -1;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_EQ(0, status);
}

// A process that died holding the page's access lock (a reader's or a writer's) or its creation
// semaphore stops neither a store nor a server started afterwards: the server makes them anew
// (after each has stayed taken for its bound of 5 s), and other readers see the stored value.
TEST_F(SessionTest, ALockLeftByADeadProcessDoesNotStopTheServer) {
    const std::string creationLock = mPage + "-create";
    mOptions.env["DORER_PAGECREATELOCK"] = creationLock;
    startServer({});
    leaveAccessLockTaken(mPage + "-lock", false);
    expectSession({}, connected("FullyOperable"),
                  {{"setk EnergyMode=5", "#SET RESULT: Non-defaults returned\n"}, {"store", stored("0x01", "0x01")}});
    expectSession({"--noconnect"}, "", {{"getk EnergyMode", energyMode("Non-defaults returned", "0x05")}});
    mServer.reset();
    leaveAccessLockTaken(mPage + "-lock", true);
    leaveCreationLockTaken(creationLock);
    startServer({}, std::chrono::seconds(30));
    expectSession({}, connected("FullyOperable"),
                  {{"setk EnergyMode=6", "#SET RESULT: Non-defaults returned\n"}, {"store", stored("0x02", "0x02")}});
    expectSession({"--noconnect"}, "", {{"getk EnergyMode", energyMode("Non-defaults returned", "0x06")}});
    sem_unlink(creationLock.c_str());
}

// After a reconnection the shell shows the new server's state, and a store waits for its own
// change id to be stored, not for the first value the new server reports.
TEST_F(SessionTest, ReconnectionShowsTheNewServer) {
    expectSession({"--noconnect"}, "",
                  {{"sysetsrv start", "#SERVER STARTED\n"},
                   {"connect", connected("FullyOperable")},
                   {"setk EnergyMode=5", "#SET RESULT: Non-defaults returned\n"},
                   {"store", stored("0x01", "0x01")},
                   {"sysetsrv restart=--state=ReadOnly", "#SERVER STARTED\n"},
                   {"connect", connected("ReadOnly")},
                   {"getstate", "#STATE: ReadOnly\n"},
                   {"sysetsrv restart", "#SERVER STARTED\n"},
                   {"connect", connected("FullyOperable")},
                   {"setk EnergyMode=6", "#SET RESULT: Non-defaults returned\n"},
                   {"store", stored("0x02", "0x02")},
                   {"sysetsrv stop", "#SERVER UNLOAD\n"},
                   {"getstate", kDisconnected}},
                  1);
}

// A change the server took but had not stored when it went away (SIGTERM or SIGKILL) is
// neither lost nor given a change id twice: the next server keeps it and counts on, and the
// shell, which cannot know what the next server has, sends it again with the next store.
TEST_F(SessionTest, AcceptedChangesOutliveTheServer) {
    const struct {
        int signal;
        bool sameData;  // false: the next server has lost the data of the first
        std::string nextChangeId;
    } cases[] = {{SIGTERM, true, "0x02"}, {SIGKILL, true, "0x02"}, {SIGKILL, false, "0x01"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.signal << c.sameData);
        const std::string data = mRoot.host("/data_" + std::to_string(c.signal) + (c.sameData ? "" : "_lost"));
        startServer({"--state=ReadOnly", "--data-dir=" + data});
        Process::Options options = mOptions;
        options.pipe_stdin = true;
        Process shell({hu::testing::binPath("cfgshell")}, options);
        shell.writeStdin("setk EnergyMode=5\nstore\n");
        ASSERT_TRUE(hu::testing::waitUntil([&] { return shell.out().find(kNotInFullyOperable + kPrompt) != std::string::npos; }));
        mServer->stop(c.signal);
        startServer({"--data-dir=" + data + (c.sameData ? "" : "_again")});
        shell.writeStdin("connect\nreload\nstore\nexit\n");
        EXPECT_EQ(0, WEXITSTATUS(shell.wait()));
        EXPECT_EQ(expectedOf(connected("ReadOnly"), {{"setk EnergyMode=5", "#SET RESULT: Non-defaults returned\n"},
                                                     {"store", "#PENDING CHANGE_ID=0x01\n" + kNotInFullyOperable},
                                                     {"connect", connected("FullyOperable")},
                                                     {"reload", "#RELOAD RESULT: SUCCESS\n"},
                                                     {"store", stored(c.nextChangeId, c.nextChangeId)}}),
                  shell.out());
        mServer.reset();
        startServer({"--data-dir=" + data + (c.sameData ? "" : "_again")});
        expectSession({}, connected("FullyOperable"), {{"getk EnergyMode", energyMode("Non-defaults returned", "0x05")}});
        mServer.reset();
    }
}

// The server goes away while a request waits for its answer: the change made before it stays
// pending, and the first store to the restarted server sends it.
TEST_F(SessionTest, ServerKilledDuringRequest) {
    const struct {
        std::string line, noAnswer, output, error;
    } cases[] = {
        {"store", "store", kDisconnected, "ERRCLN_FAILED_STORE"},
        {"reload", "reload", "#ERROR:ADMINISTRATION REQUEST FAILED #REQUEST RELOAD\n\n",
         "ERRCLN_FAILED_GETRELOAD"},
        // The state of the server that went away is not shown; the next connection tells the
        // new server's.
        {"setstate ReadOnly", "trigger",
         "#ERROR:TRIGGER STATE FAILED #TRANSITION: 'FullyOperable'->'ReadOnly'\n\n" + kDisconnected,
         "ERRCLN_FAILED_SETSTATE,ERRCLN_FAILED_GETSTATE"},
    };
    for (const auto& request : cases) {
        SCOPED_TRACE(request.line);
        // A server of its own data each time: the killed one may have carried the request out.
        const std::string data = mRoot.host("/data_" + request.noAnswer);
        startServer({"--no-answer=" + request.noAnswer, "--data-dir=" + data});
        Process::Options options = mOptions;
        options.pipe_stdin = true;
        Process shell({hu::testing::binPath("cfgshell")}, options);
        ASSERT_TRUE(hu::testing::waitUntil([&] { return shell.out().find(kPrompt) != std::string::npos; }));
        shell.writeStdin("setk EnergyMode=5\n" + request.line + "\n");
        ASSERT_TRUE(hu::testing::waitUntil(
            [&] { return mServer->err().find(request.noAnswer + " carried out, not answered") != std::string::npos; }));
        mServer->stop(SIGKILL);
        // The request ends without its server; only then the new one comes, so that the shell's
        // reconnection cannot answer for the old server.
        ASSERT_TRUE(hu::testing::waitUntil([&] { return shell.out().find(request.output + kPrompt) != std::string::npos; }));
        startServer({"--data-dir=" + data + "_again"});
        shell.writeStdin("connect\nreload\nstore\nlastres\nexit\n");
        EXPECT_EQ(0, WEXITSTATUS(shell.wait()));
        const std::string expected = expectedOf(connected("FullyOperable"),
                                                {{"setk EnergyMode=5", "#SET RESULT: Non-defaults returned\n"},
                                                 {request.line, request.output},
                                                 {"connect", connected("FullyOperable")},
                                                 {"reload", "#RELOAD RESULT: SUCCESS\n"},
                                                 {"store", stored("0x01", "0x01")},
                                                 {"lastres", request.error}});
        EXPECT_EQ(expected, shell.out());
        mServer.reset();
        startServer({"--data-dir=" + data + "_again"});
        expectSession({}, connected("FullyOperable"), {{"getk EnergyMode", energyMode("Non-defaults returned", "0x05")}});
        mServer.reset();
    }
}

}  // namespace

// The shell reads the page of the server it talks to: a running shell reads the page of a new
// server that made the page's objects anew (both, or only the access object, whose counter
// starts again), once it has connected to it.
TEST_F(SessionTest, PageOfANewServerIsRead) {
    const std::string first = mRoot.host("/data_first"), second = mRoot.host("/data_second");
    prepareEnergyMode(first, "5");
    prepareEnergyMode(second, "7");
    for (bool pageToo : {true, false}) {
        SCOPED_TRACE(pageToo);
        startServer({"--data-dir=" + first});
        Process::Options options = mOptions;
        options.pipe_stdin = true;
        Process shell({hu::testing::binPath("cfgshell")}, options);
        shell.writeStdin("getk EnergyMode\n");
        const std::string firstValue = energyMode("Non-defaults returned", "0x05");
        ASSERT_TRUE(hu::testing::waitUntil([&] { return shell.out().find(firstValue) != std::string::npos; }));
        mServer.reset();
        hu::pagewriter::PageWriter::remove(pageToo ? mPage : mPage + "-lock", mPage + "-lock");
        startServer({"--data-dir=" + second});
        shell.writeStdin("connect\ngetk EnergyMode\n");
        shell.closeStdin();
        EXPECT_EQ(0, WEXITSTATUS(shell.wait()));
        EXPECT_EQ(expectedOf(connected("FullyOperable"),
                             {{"getk EnergyMode", firstValue},
                              {"connect", connected("FullyOperable")},
                              {"getk EnergyMode", energyMode("Non-defaults returned", "0x07")}}),
                  shell.out());
        mServer.reset();
    }
}

// A shell started before its server attaches to the server's page once there is one.
TEST_F(SessionTest, ShellStartedBeforeTheServerReadsItsPage) {
    const std::string data = mRoot.host("/data");
    prepareEnergyMode(data, "5");
    expectSession({"--noconnect"}, "",
                  {{"getk EnergyMode", energyMode("Defaults returned", "0x00")},
                   {"sysetsrv start=--data-dir=" + data, "#SERVER STARTED\n"},
                   {"connect", connected("FullyOperable")},
                   {"getk EnergyMode", energyMode("Non-defaults returned", "0x05")}});
}

// Right after the service dropped and made again its connections, a store in "FullyOperable"
// says so: whenever it finds the store service back, it knows the state too (a store that
// comes too early finds no service).
TEST_F(SessionTest, StoreAfterAReconnectionTellsTheServersState) {
    for (const char* pause : {"0.05", "0.08", "0.1", "0.12", "0.15", "0.3"}) {
        SCOPED_TRACE(pause);
        TempRoot root;
        startServer({"--drop-after=1"});
        const hu::testing::RunResult r =
            shell({}, std::string("reload\nsh sleep ") + pause + "\nstore\n");
        EXPECT_EQ(std::string::npos, r.out.find(kNotInFullyOperable)) << r.out;
        const bool stored = r.out.find("#LAST STORED CHANGE_ID=") != std::string::npos;
        EXPECT_TRUE(stored || r.out.find(kPrompt + kDisconnected) != std::string::npos) << r.out;
        mServer.reset();
    }
}
