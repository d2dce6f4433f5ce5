// The item commands (custom keys, coding data, adjust data) in the real cfgshell, driven
// through a pipe, with and without a settings page, compared byte for byte.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DorerDataDictionary.h"
#include "dorerDefaults.h"
#include "hu_testing.h"
#include "other_user.h"
#include "pagewriter/page_image.h"
#include "pagewriter/page_writer.h"

namespace {

using hu::pagewriter::PageImage;
using hu::pagewriter::PageWriter;
using hu::testing::Process;
using hu::testing::TempRoot;

// Every answer the shell gives ends with this prompt, and the banner is followed by it too, so
// expectSessions builds its expected text from it and answers() splits output on it; because it
// starts with a newline, an answer's own text never holds that final line break.
const std::string kPrompt = "\nsyset:>";
// The shell prints this banner once at start, before the first prompt, so every expected output
// and every split of output starts with it.
const std::string kBanner = "#HW: zoq\n";

// A settings page under names of this test alone; removed at the end.
class TestPage {
public:
    // Names are made from the process id and a counter shared by all pages in the process, so
    // tests running in parallel processes and several pages in one test never meet; for example
    // the third page of process 4242 is "/hu_items_test_4242_2" with lock
    // "/hu_items_test_4242_2-lock".
    TestPage() {
        static std::atomic<int> sCount{0};
        mName = "/hu_items_test_" + std::to_string(getpid()) + "_" + std::to_string(sCount++);
        mLock = mName + "-lock";
    }
    // Both names are handed to PageWriter::remove whether or not write was ever called, so a page
    // left unwritten is cleaned up the same way.
    ~TestPage() { PageWriter::remove(mName, mLock); }
    // Each call makes a new writer for the same names and drops any earlier one; the writer is
    // kept in mWriter for the page's lifetime, and the result is whatever open reports for the
    // given bytes.
    bool write(const std::vector<uint8_t>& content) {
        mWriter.reset(new PageWriter(mName, mLock));
        return mWriter->open(content);
    }
    // The child process learns which page and lock to use only through these two environment
    // variables, so every shell or server started with these options reads this page alone.
    Process::Options options() const { return {{{"DORER_PAGE", mName}, {"DORER_PAGELOCK", mLock}}, false}; }
    const std::string& name() const { return mName; }
    const std::string& lock() const { return mLock; }

private:
    // Shared-memory names of the page and of its access object; the lock name is always the page
    // name with "-lock" added.
    std::string mName, mLock;
    // Holds the writer that created the page; it is reset on each write.
    std::unique_ptr<PageWriter> mWriter;
};

// Runs cfgshell with --noconnect, feeds the given text on standard input, and returns what it
// printed on out and err along with its exit_code, as the tests below read them.
hu::testing::RunResult shell(const std::string& input, const Process::Options& options) {
    return hu::testing::run({hu::testing::binPath("cfgshell"), "--noconnect"}, input, options);
}

// One command line and everything the shell prints for it before the next prompt.
struct Step {
    // The command as typed, without its newline; expectSessions adds the newline.
    std::string line;
    // Exactly what is printed between this command and the next prompt, without the prompt itself.
    std::string output;
};
using Session = std::vector<Step>;

// Each session in a shell of its own, ended by exit.
void expectSessions(const std::vector<Session>& sessions, const Process::Options& options) {
    // Each session gets a fresh shell, so values set in one session are never seen by the next.
    for (const Session& session : sessions) {
        // Expected output starts as banner plus prompt; for a one-step session "getk 64" it
        // becomes "#HW: zoq\n\nsyset:>#ERROR:KEY NOT FOUND \n\nsyset:>".
        std::string input, expected = kBanner + kPrompt, lines;
        for (const Step& step : session) {
            input += step.line + "\n";
            expected += step.output + kPrompt;
            // Collected only for the failure message, so a mismatch names the commands of the
            // session that produced it.
            lines += step.line + " | ";
        }
        // Since exit is appended and nothing is expected after the last prompt, exit must print
        // nothing at all; any extra text after it fails the comparison.
        EXPECT_EQ(expected, shell(input + "exit\n", options).out) << lines;
    }
}

// Layout of a getk answer: labels right-aligned to five characters, one field per line, each value
// passed in already formatted as the shell prints it.
std::string keyText(const std::string& name, const std::string& type, const std::string& id, const std::string& modifier,
                    const std::string& size, const std::string& value) {
    return " NAME: " + name + "\n TYPE: " + type + "\n   ID: " + id + "\nMODIF: " + modifier + "\n SIZE: " + size +
           "\nVALUE: " + value + "\n";
}
// Layout of a getc answer for a function inside a block: group name, address, function name, then
// the same modifier, size and value lines as a key.
std::string functionText(const std::string& name, const std::string& address, const std::string& function,
                         const std::string& modifier, const std::string& size, const std::string& value) {
    return " NAME: " + name + "\n ADDR: " + address + "\n FUNC: " + function + "\nMODIF: " + modifier +
           "\n SIZE: " + size + "\nVALUE: " + value + "\n";
}
// Layout of a getc answer for a whole coding block, which has an address but no function line.
std::string blockText(const std::string& name, const std::string& address, const std::string& modifier,
                      const std::string& size, const std::string& value) {
    return " NAME: " + name + "\n ADDR: " + address + "\nMODIF: " + modifier + "\n SIZE: " + size + "\nVALUE: " + value +
           "\n";
}
// geta prints the same six fields as getk, so the adjust layout reuses the key one.
const auto adjustText = keyText;

const std::string kSeparator = "#-------------------------------------------------------------------------------\n";
const std::string kDefaults = "Defaults returned";
const std::string kNonDefaults = "Non-defaults returned";
// Answer to a set that was taken; the modifier text matches the MODIF line that reads then show.
const std::string kAccepted = "#SET RESULT: Non-defaults returned\n";
// A refused set by size or format also prints a set result and ends with an empty line, unlike
// kBadValue, which has only the error line.
const std::string kRefusedSize = "#ERROR:INCORRECT VALUE SIZE|FORMAT #SET RESULT: Invalid size\n\n";
const std::string kRefusedId = "#ERROR:INCORRECT VALUE SIZE|FORMAT #SET RESULT: Invalid id\n\n";
const std::string kBadValue = "#ERROR:INCORRECT VALUE SIZE|FORMAT \n";
const std::string kSyntax = "#ERROR:SYNTAX ERROR \n";
const std::string kKeyNotFound = "#ERROR:KEY NOT FOUND \n";
const std::string kGroupNotFound = "#ERROR:CB DATA GROUP NOT FOUND \n";
const std::string kAdjNotFound = "#ERROR:ADJ NOT FOUND \n";
// lastres lists the failure ids of the session in the order they first occurred, each once; in
// CustomKeysWithoutPage several getk failures still give a single ERRCLN_FAILED_GETKEY.
std::string recorded(const std::string& ids) { return "#ERROR:PROXY DISCONNECTED " + ids + "\n"; }

// Keys are reached by name or by id in hex; a decimal 64, a coding function's id and a pattern all
// give KEY NOT FOUND. UInt8 values are dumped in hex and UInt16 in decimal; 256, -1 and a value
// with a leading blank are refused for a UInt8. A Bool takes 1 and dumps it as true, a string
// longer than its size is refused while one with a blank is taken, and the last session shows
// keylist matching names by pattern in sorted order.
TEST(ItemCommandsTest, CustomKeysWithoutPage) {
    TempRoot root;
    TestPage page;  // never written: every read falls back to the defaults
    // All sessions run against the same unwritten page, so each one starts from the defaults.
    expectSessions(
        {
            {{"getk VIN", keyText("VIN", "CQFBuffer", "0xf0001002", kDefaults, "0x11", "0x00")},
             {"getk 0xf0004102", keyText("ProgrammingCounter", "UInt16", "0xf0004102", kDefaults, "0x02", "0")},
             {"getk 64", kKeyNotFound},
             {"getk 0x43802808", kKeyNotFound},  // a coding function's id
             {"getk", kSyntax},
             {"getk NOSUCH*", kKeyNotFound},
             {"lastres", recorded("ERRCLN_FAILED_GETKEY")}},
            {{"dumpk TestThe*",
              "setk TestTheBool=true\n" + kSeparator +
                  "setk TestTheCQFBuffer=0x00 0x01 0x02 0x03 0x04 0x05 0x06 0x07 0x08 0x09 0x0a 0x0b 0x0c 0x0d 0x0e "
                  "0x0f\n" +
                  kSeparator + "setk TestTheCQFByteStream=0x01 0x02 0x03\n" + kSeparator + "setk TestTheCQFString=abc\n" +
                  kSeparator + "setk TestTheInt16=-2\n" + kSeparator + "setk TestTheInt32=-4\n" + kSeparator +
                  "setk TestTheInt64=-8\n" + kSeparator + "setk TestTheInt8=0xff\n" + kSeparator +
                  "setk TestTheUInt16=2\n" + kSeparator + "setk TestTheUInt32=4\n" + kSeparator +
                  "setk TestTheUInt64=8\n" + kSeparator + "setk TestTheUInt8=0x01\n" + kSeparator}},
            {{"setk EnergyMode=5", kAccepted},
             {"getk EnergyMode", keyText("EnergyMode", "UInt8", "0xf0004103", kNonDefaults, "0x01", "0x05")},
             {"setk EnergyMode=256", kRefusedSize},
             {"setk EnergyMode=-1", kRefusedSize},
             {"setk EnergyMode= 5", kRefusedSize},
             {"setk EnergyMode=0x10", kAccepted},
             {"dumpk EnergyMode", "setk EnergyMode=0x10\n"},
             {"setk 0xf0004102=0xffff", kAccepted},
             {"getk ProgrammingCounter", keyText("ProgrammingCounter", "UInt16", "0xf0004102", kNonDefaults, "0x02", "65535")},
             {"lastres", recorded("ERRCLN_FAILED_SETKEY")}},
            {{"setk FlashModeActive=yes", kRefusedSize},
             {"setk FlashModeActive=1", kAccepted},
             {"dumpk FlashModeActive", "setk FlashModeActive=true\n"},
             {"setk TestTheCQFString=abcd", kRefusedSize},
             {"setk TestTheCQFString=a c", kAccepted},
             {"dumpk TestTheCQFString", "setk TestTheCQFString=a c\n"},
             {"setk TestTheInt8=-128", kAccepted},
             {"dumpk TestTheInt8", "setk TestTheInt8=0x80\n"},
             {"setk TestTheInt64=-9223372036854775808", kAccepted},
             {"dumpk TestTheInt64", "setk TestTheInt64=-9223372036854775808\n"},
             {"setk TestTheCQFBuffer=0x01 0x03", kAccepted},
             {"dumpk TestTheCQFBuffer", "setk TestTheCQFBuffer=0x01 0x03\n"},
             {"setk TestTheCQFByteStream=0x01 0x02 0x03 0x04", kRefusedSize}},
            {{"setk EXTERNAL_MOST=1", kRefusedId},  // a mirror key is set through the item it mirrors
             {"setk BST*=1", kSyntax},
             {"setk NOSUCHKEY=1", kKeyNotFound},
             {"setk 0x43802808=1", kKeyNotFound},
             {"setk VIN", kBadValue},
             {"setk =1", kSyntax},
             {"lastres", recorded("ERRCLN_FAILED_SETKEY")}},
            {{"keylist S*", "SDARS_MPFA_STATUS\nSDARS_MPFA_VALUE\nSDARS_TRANSPORT_MODE\nSYS_DEBUG\n"},
             {"keylist V*", "V850_TestTheInt16\nV850_test_cb_1\nV850_test_cbfunc_0_2_5bits\nVIN\nVicsBeaconActive\n"},
             {"keylist Z*", kKeyNotFound},
             {"lastres", recorded("ERRCLN_FAILED_GETKEYLIST")}},
        },
        page.options());
}

// The ADDR line differs with the form of the name: HMI.COMPASS and 7.COMPASS show 0x3000, while
// COMPASS alone and its id show 0x07. Named values are matched without regard to case and dumped
// in capitals, and a plain number or a quoted name also selects a value. A number with no value
// named for it, a misspelled name, or a block given a single value are refused with kBadValue,
// while an unknown group, function or bare id gives CB DATA GROUP NOT FOUND.
TEST(ItemCommandsTest, CodingDataWithoutPage) {
    TempRoot root;
    TestPage page;
    // Shared prefix for the COMPASS sets so the dumps can be compared to it directly.
    const std::string compass = "setc HMI.COMPASS=";
    expectSessions(
        {
            {{"getc HMI.COMPASS", functionText("HMI", "0x3000", "COMPASS", kDefaults, "0x01", "NICHT_AKTIV")},
             {"getc COMPASS", functionText("HMI", "0x07", "COMPASS", kDefaults, "0x01", "NICHT_AKTIV")},
             {"getc 0x43802808", functionText("HMI", "0x07", "COMPASS", kDefaults, "0x01", "NICHT_AKTIV")},
             {"getc 7.COMPASS", functionText("HMI", "0x3000", "COMPASS", kDefaults, "0x01", "NICHT_AKTIV")},
             {"getc test_cb_1", blockText("test_cb_1", "0x01", kDefaults, "0x04", "0x00 0x00 0x00 0x00")},
             {"getc DISPLAY_PIP_CONFIG.TEMP_THRESHOLD1",
              functionText("DISPLAY_PIP_CONFIG", "0x3005", "TEMP_THRESHOLD1", kDefaults, "0x02", "WERT_1650")}},
            {{"dumpc test_cb_0.test_cbfunc_0_1_2bits", "setc test_cb_0.test_cbfunc_0_1_2bits=TEST_PARAM_0_1_0_ZERO\n"},
             {"dumpc test_cb_0.*", "setc test_cb_0.test_cbfunc_0_0_1bit=TEST_PARAM_0_0_0_OFF\n" + kSeparator +
                                       "setc test_cb_0.test_cbfunc_0_2_5bits=0x00\n" + kSeparator +
                                       "setc test_cb_0.test_cbfunc_0_1_2bits=TEST_PARAM_0_1_0_ZERO\n" + kSeparator},
             {"dumpc test_cb_?", "setc test_cb_0=0x00\n" + kSeparator + "setc test_cb_1=0x00 0x00 0x00 0x00\n" + kSeparator}},
            {{compass + "aktiv", kAccepted},
             {"dumpc HMI.COMPASS", compass + "AKTIV\n"},
             {compass + "0", kAccepted},
             {"dumpc HMI.COMPASS", compass + "NICHT_AKTIV\n"},
             {compass + "0x01", kAccepted},
             {"getc HMI.COMPASS", functionText("HMI", "0x3000", "COMPASS", kNonDefaults, "0x01", "AKTIV")},
             {compass + "\"NICHT_AKTIV\"", kAccepted},
             {"dumpc COMPASS", compass + "NICHT_AKTIV\n"},
             {compass + "2", kBadValue},
             {compass + "AKTIVE", kBadValue},
             {"setc HMI.COMPASS", kSyntax}},
            // A named value called "20" is reached by quoting; the number 20 is the byte 0x14.
            {{"setc HMI.SPEED_WARNING_OFFSET=\"20\"", kAccepted},
             {"getc HMI.SPEED_WARNING_OFFSET", functionText("HMI", "0x3000", "SPEED_WARNING_OFFSET", kNonDefaults, "0x01", "20")},
             {"dumpc HMI.SPEED_WARNING_OFFSET", "setc HMI.SPEED_WARNING_OFFSET=\"20\"\n"},
             {"setc HMI.SPEED_WARNING_OFFSET=20", kBadValue},
             {"setc HMI.SPEED_WARNING_OFFSET=5", kAccepted},
             {"dumpc HMI.SPEED_WARNING_OFFSET", "setc HMI.SPEED_WARNING_OFFSET=\"25\"\n"}},
            {{"setc test_cb_0.test_cbfunc_0_2_5bits=0x20", kRefusedSize},
             {"setc test_cb_0.test_cbfunc_0_2_5bits=0x1F", kAccepted},
             {"dumpc test_cb_0.test_cbfunc_0_2_5bits", "setc test_cb_0.test_cbfunc_0_2_5bits=0x1f\n"},
             {"setc test_cb_1=0x01 0x02 0x03", kBadValue},
             {"setc test_cb_1=0x01 0x02 0x03 0x04", kAccepted},
             {"dumpc test_cb_1", "setc test_cb_1=0x01 0x02 0x03 0x04\n"},
             {"setc DISPLAY_PIP_CONFIG.TEMP_THRESHOLD1=0x06 0x72", kAccepted},
             {"setc HMI=1", kBadValue},
             {"setc 0xE0000002=1", kGroupNotFound},
             {"lastres", recorded("ERRCLN_FAILED_SETCB")}},
            {{"setc NOSUCH.X=1", kGroupNotFound},
             {"setc HMI.NOSUCH=1", kGroupNotFound},
             {"setc HMI.CDMM*=1", kSyntax},
             {"setc test_cb_?=1", kSyntax},
             {"setc .X=1", kSyntax},
             {"setc 0x12345678=1", kGroupNotFound},
             {"getc", kSyntax},
             {"getc NOSUCH", kGroupNotFound},
             {"getc HMI.NOSUCH", kGroupNotFound},
             {"getc COMPASS.X", kGroupNotFound},
             {"lastres", recorded("ERRCLN_FAILED_SETCB,ERRCLN_FAILED_GETCB")}},
            {{"caflist test_cb_?", "test_cb_0\ntest_cb_1\n"},
             {"caflist test_cb_0.*",
              "test_cb_0.test_cbfunc_0_0_1bit\ntest_cb_0.test_cbfunc_0_2_5bits\ntest_cb_0.test_cbfunc_0_1_2bits\n"},
             {"caflist test_cb_0.*.*",
              "test_cb_0.test_cbfunc_0_0_1bit.TEST_PARAM_0_0_0_OFF=0x00\n"
              "test_cb_0.test_cbfunc_0_0_1bit.TEST_PARAM_0_0_0_ON=0x01\n"
              "test_cb_0.test_cbfunc_0_2_5bits\n"
              "test_cb_0.test_cbfunc_0_1_2bits.TEST_PARAM_0_1_0_ZERO=0x00\n"
              "test_cb_0.test_cbfunc_0_1_2bits.TEST_PARAM_0_1_1_ONE=0x01\n"
              "test_cb_0.test_cbfunc_0_1_2bits.TEST_PARAM_0_1_2_TWO=0x02\n"
              "test_cb_0.test_cbfunc_0_1_2bits.TEST_PARAM_0_1_3_THREE=0x03\n"},
             {"caflist HMI.COMPASS.aktiv", "HMI.COMPASS.AKTIV=0x01\n"},
             {"caflist DISPLAY_PIP_CONFIG.TEMP_THRESHOLD1.*", "DISPLAY_PIP_CONFIG.TEMP_THRESHOLD1.WERT_1650=0x06\n"},
             {"caflist",
              "AUDIO_TUNER_TRAFFIC\nCAF_ID\nDISPLAY_PIP_CONFIG\nECO_VERDANT\nEXBOX\nFES\nHMI\nHUD\nKOMBI\nLANGUAGE\n"
              "NAVIGATION\nSARAH\nSIGNATURE\nSYSTEM_EINSTELLUNGEN\nTELEFON_TELEMATIK_ONLINE\nTL_ID\nTOUCH_COMMAND\n"
              "test_cb_0\ntest_cb_1\n"},
             {"caflist NOSUCH", kKeyNotFound},
             {"lastres", recorded("ERRCLN_FAILED_GETCBLIST")}},
        },
        page.options());
}

// Adjust items are read by full dotted name or by id, the two forms give the same layout as keys,
// and a key id such as 0xf0001002 is not found among them. Setting is refused whenever the value
// differs from the one held; the value held is taken and answered with a Defaults result. adjlist
// matches names by pattern, including the parents of the leaves.
TEST(ItemCommandsTest, AdjustDataWithoutPage) {
    TempRoot root;
    TestPage page;
    // Prefix of the CPU thresholds, used both for names and for dump lines.
    const std::string cpu = "E2P.AdjustData.TemperatureThresholds.CPU";
    expectSessions(
        {
            {{"geta " + cpu + ".low", adjustText(cpu + ".low", "UInt16", "0x82020002", kDefaults, "0x02", "0x37 0x00")},
             {"geta 0x82080002", adjustText("E2P.AdjustData.TemperatureThresholds.FOT_Critical", "Undefined", "0x82080002",
                                            kDefaults, "0x02", "0x5f 0x00")},
             {"dumpa " + cpu + ".*", "seta " + cpu + ".low=0x37 0x00\n" + kSeparator + "seta " + cpu +
                                         ".medium=0x55 0x00\n" + kSeparator + "seta " + cpu + ".high=0x64 0x00\n" +
                                         kSeparator},
             {"dumpa E2P.AdjustData.FAN", "seta E2P.AdjustData.FAN=0xff\n"},
             {"geta", kSyntax},
             {"geta NOSUCH", kAdjNotFound},
             {"geta 0xf0001002", kAdjNotFound},
             {"lastres", recorded("ERRCLN_FAILED_GETADJ")}},
            // Adjust data is not changed from the shell: seta takes only the value it holds.
            {{"seta E2P.AdjustData.FAN=0x12", kRefusedId},
             {"seta 0x822d0001=0x12 0x13", kRefusedId},
             {"dumpa E2P.AdjustData.FAN", "seta E2P.AdjustData.FAN=0xff\n"},
             {"seta E2P.AdjustData.FAN=0xff", "#SET RESULT: Defaults returned\n"},
             {"lastres", recorded("ERRCLN_FAILED_SETADJ")},
             {"seta E2P.AdjustData.FAN=xyz", kSyntax},
             {"seta E2P.AdjustData.FAN", kBadValue},
             {"seta E2P.*=1", kSyntax},
             {"seta =1", kSyntax},
             {"seta NOSUCH=1", kAdjNotFound},
             {"seta 0xf0001002=1", kAdjNotFound},
             {"lastres", recorded("ERRCLN_FAILED_SETADJ")}},
            {{"adjlist *.low",
              "E2P.AdjustData.TemperatureThresholds.FOT.low\nE2P.AdjustData.TemperatureThresholds.AMP.low\n"
              "E2P.AdjustData.TemperatureThresholds.HDD.low\nE2P.AdjustData.TemperatureThresholds.DVD.low\n"
              "E2P.AdjustData.TemperatureThresholds.CPU.low\n"},
             {"adjlist " + cpu + "*", cpu + "\n" + cpu + ".low\n" + cpu + ".medium\n" + cpu + ".high\n" + cpu +
                                          "_Critical\n" + cpu + "_Critical.critical\n"},
             {"adjlist NOSUCH", kAdjNotFound},
             {"lastres", recorded("ERRCLN_FAILED_GETADJLIST")}},
        },
        page.options());
}

// What a set command does not take is a failure, and nothing of it is recorded: a value a
// piece of which is no byte, an id past 32 bits or with more after its digits, a key or adjust
// id given to setc, a mirror key, adjust data other than it holds.
TEST(ItemCommandsTest, NothingIsTakenInPart) {
    // Each session checks a different kind of partial input; the EnergyMode read at the end of the
    // second session shows that none of its failed sets changed anything.
    TempRoot root;
    TestPage page;
    const std::string buffer = "setk TestTheCQFBuffer=0x00 0x01 0x02 0x03 0x04 0x05 0x06 0x07 0x08 0x09 0x0a 0x0b 0x0c 0x0d 0x0e 0x0f\n";
    // Default read of EnergyMode: id 0xf0004103, which is 4026548483 in decimal, so both forms
    // give this answer. 0x1f0004103 (8321515779) is refused rather than cut to 32 bits, which
    // would hit the same key.
    const std::string energyMode = keyText("EnergyMode", "UInt8", "0xf0004103", kDefaults, "0x01", "0x00");
    expectSessions(
        {
            {{"setk TestTheCQFBuffer=1 256 3", kRefusedSize},
             {"setk TestTheCQFBuffer=x y 7", kRefusedSize},
             {"setk TestTheCQFBuffer=-1 5", kRefusedSize},
             {"setk TestTheCQFBuffer=1  0xff", kAccepted},  // two blanks: an empty piece is no piece
             {"dumpk TestTheCQFBuffer", "setk TestTheCQFBuffer=0x01 0xff\n"},
             {"setc HMI.COMPASS=0 x", kBadValue},
             {"setc test_cb_1=1 2 3 256", kBadValue},
             {"seta E2P.AdjustData.FAN=0xff x", kSyntax},
             {"lastres", recorded("ERRCLN_FAILED_SETKEY,ERRCLN_FAILED_SETCB,ERRCLN_FAILED_SETADJ")}},
            {{"getk 0xf0004103", energyMode},
             {"getk 4026548483", energyMode},
             {"getk 0x1f0004103", kKeyNotFound},
             {"getk 8321515779", kKeyNotFound},
             {"getk 0xf0004103junk", kKeyNotFound},
             {"dumpk 0xf0004103 ", "setk EnergyMode=0x00\n"},
             {"setk 0x1f0004103=9", kKeyNotFound},
             {"setk 4026548483x=9", kKeyNotFound},
             {"getc 0x143802808", kGroupNotFound},
             {"dumpc 7x", kGroupNotFound},
             {"getc 7x.COMPASS", kGroupNotFound},
             {"setc 0x100000007=0 0", kGroupNotFound},
             {"geta 0x1822d0001", kAdjNotFound},
             {"dumpa 0x822d0001-", kAdjNotFound},
             {"seta 0x822d0001z=0xff", kAdjNotFound},
             {"check 0x1f0004103=0x00", kKeyNotFound},
             {"getk EnergyMode", energyMode},
             {"lastres", recorded("ERRCLN_FAILED_GETKEY,ERRCLN_FAILED_SETKEY,ERRCLN_FAILED_GETCB,ERRCLN_FAILED_SETCB,"
                                  "ERRCLN_FAILED_GETADJ,ERRCLN_FAILED_SETADJ,ERRCLN_FAILED_CHECK")}},
            {{"setc 0x822d0001=0x12", kGroupNotFound},  // adjust data
             {"setc 0xffffff00=0x05", kGroupNotFound},  // TestTheBool
             {"setc 0xffffff0a=0x41 0x0a 0x42", kGroupNotFound},  // TestTheCQFString
             {"setc 63=0x01 0x02 0x03 0x04", kAccepted},  // a block by number
             {"setc 0x43802808=1", kAccepted},          // a function by id
             {"getk TestTheBool", keyText("TestTheBool", "Bool", "0xffffff00", kDefaults, "0x01", "true")},
             {"lastres", recorded("ERRCLN_FAILED_SETCB")}},
        },
        page.options());
    // A value not taken ends the shell with status 1, as every other failure.
    for (const char* line : {"setk EXTERNAL_MOST=1", "seta E2P.AdjustData.FAN=1", "setc 0x822d0001=0x12", "setk VIN=1 x"}) {
        // Each line gets a shell of its own with only exit after it, so the status comes from that
        // one refused set.
        const auto result = shell(std::string(line) + "\nexit\n", page.options());
        // Status 1 shows the refusal was counted as a failure even when the shell went on to run
        // exit.
        EXPECT_EQ(1, result.exit_code) << line;
    }
}

// One rule for the hexadecimal form of every signed width: the bits of that width. What dumpk
// prints is taken back with the same bytes.
TEST(ItemCommandsTest, SignedKeysTakeTheBitsOfTheirWidthInHex) {
    // Int8 values are dumped in hex and wider types in decimal; a hex form is read as the raw bits
    // of the width, so 0xffff for Int16 is -1, while a decimal beyond the signed range and any hex
    // wider than the type are refused.
    TempRoot root;
    TestPage page;
    const struct {
        // An empty dump marks a case the shell must refuse, so only one step is expected for it.
        std::string key, value, dump;  // dump empty: refused
    } cases[] = {
        {"TestTheInt8", "0x80", "0x80"},       {"TestTheInt8", "-128", "0x80"},     {"TestTheInt8", "128", ""},
        {"TestTheInt8", "0x100", ""},          {"TestTheInt8", "-129", ""},         {"TestTheInt16", "0x8000", "-32768"},
        {"TestTheInt16", "0xffff", "-1"},      {"TestTheInt16", "32768", ""},       {"TestTheInt16", "0x10000", ""},
        {"TestTheInt16", "-32768", "-32768"},  {"TestTheInt32", "0x80000000", "-2147483648"},
        {"TestTheInt32", "0x100000000", ""},   {"TestTheInt32", "2147483648", ""},
        {"TestTheInt64", "0xffffffffffffffff", "-1"},                               {"TestTheInt64", "0x10000000000000000", ""},
        {"TestTheInt64", "9223372036854775808", ""},
    };
    // One session per case, so a refused case is seen against the default and not after an earlier
    // accepted set.
    std::vector<Session> sessions;
    for (const auto& c : cases) {
        if (c.dump.empty()) {
            // A refused case is a single step whose answer must be the size refusal.
            sessions.push_back({{"setk " + c.key + "=" + c.value, kRefusedSize}});
            continue;
        }
        // For TestTheInt16 with 0xffff this is "setk TestTheInt16=-1\n".
        const std::string dump = "setk " + c.key + "=" + c.dump + "\n";
        // Set, dump, feed the dumped line back without its newline, and dump again: both dumps
        // must match, so what dumpk prints is taken back with the same bytes.
        sessions.push_back({{"setk " + c.key + "=" + c.value, kAccepted},
                            {"dumpk " + c.key, dump},
                            {dump.substr(0, dump.size() - 1), kAccepted},
                            {"dumpk " + c.key, dump}});
    }
    expectSessions(sessions, page.options());
}

// check reads an item in every form getc takes and compares all of its value: the bytes of a
// multi-byte function, a named value whole, a named value called by a number in quotes.
TEST(ItemCommandsTest, CheckComparesTheWholeValue) {
    // check gives Success only when the whole stored value equals the given one; a shorter byte
    // list, a single byte of a two-byte function, or "01" instead of a named value is reported
    // with expected and received values.
    TempRoot root;
    TestPage page;
    // The string key is stored with a zero byte in the middle, so its read shows that byte and
    // check against "A" must fail on the full length.
    ASSERT_TRUE(page.write(PageImage().add(0xFFFFFF0A, {'A', 0, 'B'}).build()));  // TestTheCQFString
    const std::string success = "#CHECK RESULT: Success\n";
    // The expected part echoes the value as typed, for example "01", while the received part is
    // the stored value as the shell formats it.
    const auto mismatch = [](const std::string& expected, const std::string& received) {
        return "#ERROR:INCORRECT VALUE SIZE|FORMAT #CHECK RESULT: expected<" + expected + "> | receive<" + received + ">\n\n";
    };
    // Built with an explicit length because a plain literal would end at the zero byte and leave
    // only "A".
    const std::string nul("A\0B", 3);
    expectSessions(
        {
            {{"check test_cbfunc_1_1_3bytes=0x00 0x00 0x00", success},
             {"check test_cb_1.test_cbfunc_1_1_3bytes=0x00 0x00 0x00", success},
             {"check test_cb_1.test_cbfunc_1_1_3bytes=0x00 0x00", mismatch("0x00 0x00", "0x00 0x00 0x00")},
             {"check TEMP_THRESHOLD1=WERT_1650", success},
             {"check TEMP_THRESHOLD1=0x06 0x72", success},
             {"check TEMP_THRESHOLD1=0x06", mismatch("0x06", "0x06 0x72")},
             {"check HMI.COMPASS=NICHT_AKTIV", success},
             {"check 7.COMPASS=NICHT_AKTIV", success},
             {"check 0x43802808=AKTIV", mismatch("0x01", "0x00")},
             {"check HMI.COMPASS=01", mismatch("01", "0x00")},
             {"check HMI.NOSUCH=0x00", kKeyNotFound},
             {"setc HMI.SPEED_WARNING_OFFSET=\"20\"", kAccepted},
             {"check HMI.SPEED_WARNING_OFFSET=\"20\"", success},
             {"check HMI.SPEED_WARNING_OFFSET=20", mismatch("20", "0x04")},
             {"getk TestTheCQFString", keyText("TestTheCQFString", "CQFString", "0xffffff0a", kNonDefaults, "0x03", nul)},
             {"check TestTheCQFString=A", mismatch("A", nul)},
             {"check E2P.AdjustData.FAN=0xff", success}},
        },
        page.options());
}

// Items on the page read as Non-defaults with the page's bytes, items absent from it read their
// defaults, and a set in the session then overrides the page for later reads. ProgrammingCounter's
// bytes 0x34 0x12 dump as 4660, which is 0x1234, and VIN's three bytes dump as exactly three.
TEST(ItemCommandsTest, ReadsComeFromThePageUnlessChangedHere) {
    TempRoot root;
    TestPage page;
    // A block of 150 zero bytes with only byte 5 set, so that only COMPASS reads differently from
    // its default.
    std::vector<uint8_t> hmi(150, 0);
    hmi[5] = 0x01;  // COMPASS
    // Adjust data of 2024 bytes of 0xFF with one byte, at index 545, changed to 0x12; geta of FAN
    // then reads 0x12.
    std::vector<uint8_t> adjust(2024, 0xFF);
    adjust[557 - 12] = 0x12;  // E2P.AdjustData.FAN
    ASSERT_TRUE(page.write(PageImage()
                               .add(0xF0004103, {0x03})                  // EnergyMode
                               .add(0xF0004102, {0x34, 0x12})            // ProgrammingCounter
                               .add(0xF0001002, {'W', 'A', 'U'})         // VIN, shorter than its size
                               .addCodingBlock(7, 0x060C, hmi)
                               .addCodingBlock(63, 0x060C, {1, 2, 3, 4})  // test_cb_1
                               .addAdjust(2, adjust)
                               .build()));
    // Used for both names and dump lines of the one adjust item changed on the page.
    const std::string fan = "E2P.AdjustData.FAN";
    expectSessions(
        {
            {{"getk EnergyMode", keyText("EnergyMode", "UInt8", "0xf0004103", kNonDefaults, "0x01", "0x03")},
             {"dumpk ProgrammingCounter", "setk ProgrammingCounter=4660\n"},
             {"dumpk VIN", "setk VIN=0x57 0x41 0x55\n"},
             {"getk FlashModeActive", keyText("FlashModeActive", "Bool", "0xf0004106", kDefaults, "0x01", "false")},
             {"setk EnergyMode=7", kAccepted},
             {"dumpk EnergyMode", "setk EnergyMode=0x07\n"}},
            {{"getc COMPASS", functionText("HMI", "0x07", "COMPASS", kNonDefaults, "0x01", "AKTIV")},
             {"getc test_cb_1", blockText("test_cb_1", "0x01", kNonDefaults, "0x04", "0x01 0x02 0x03 0x04")},
             {"dumpc test_cb_1.*", "setc test_cb_1.test_cbfunc_1_0_1byte=0x01\n" + kSeparator +
                                       "setc test_cb_1.test_cbfunc_1_1_3bytes=0x02 0x03 0x04\n" + kSeparator},
             {"getc test_cb_0", blockText("test_cb_0", "0x00", kDefaults, "0x01", "0x00")},
             {"setc HMI.COMPASS=NICHT_AKTIV", kAccepted},
             {"dumpc HMI.COMPASS", "setc HMI.COMPASS=NICHT_AKTIV\n"}},
            {{"geta " + fan, adjustText(fan, "UInt8", "0x822d0001", kNonDefaults, "0x01", "0x12")},
             {"seta " + fan + "=0x13", kRefusedId},
             {"seta " + fan + "=0x12", "#SET RESULT: Non-defaults returned\n"},
             {"dumpa " + fan, "seta " + fan + "=0x12\n"}},
        },
        page.options());
}

// A value of every item kind that differs from the defaults, fitting the item's type.
std::vector<uint8_t> keyValue(const DorerDataNode& key, uint8_t seed) {
    // Non-Bool items get as many bytes as getSize reports, each computed as seed*31 + i*7 + 0x80
    // and wrapped to a byte: seed 2 gives 0xbe, 0xc5, …. String items are instead filled with
    // letters 'A' + (seed+i) % 26 and a blank at index 1, so seed 2 with size 3 gives "C E". Bool
    // items become the single byte 0x01 whatever their size.
    std::vector<uint8_t> value(key.getSize());
    for (size_t i = 0; i < value.size(); ++i) value[i] = static_cast<uint8_t>(seed * 31 + i * 7 + 0x80);
    if (key.getValueType() == 13) {  // CQFString: printable characters, a blank among them
        for (size_t i = 0; i < value.size(); ++i) value[i] = static_cast<uint8_t>(i == 1 ? ' ' : 'A' + (seed + i) % 26);
    }
    if (key.getValueType() == 1) value.assign(1, 0x01);  // Bool: true is 0x01
    return value;
}

// Returns a page holding a value for every Key and Cb node found from the dictionary root. Each
// item gets the next seed, starting at 2, so neighbouring items differ. Mirror keys are left off
// the page, and the adjust data are 2024 bytes of i*13 wrapped to a byte.
std::vector<uint8_t> roundTripPage() {
    const DorerDataNodeRef root = DorerDataDictionary::getRoot();
    PageImage image;
    DorerDataNodeList items;
    DorerDataDictionary::findByKind(root, true, DorerDataNode::Key | DorerDataNode::Cb, items);
    uint8_t seed = 1;
    for (const DorerDataNodeRef& item : items) {
        ++seed;
        if (item->getKind() == DorerDataNode::Cb) {
            image.addCodingBlock(item->getId(), 0x060C, keyValue(*item, seed));
        } else if (!dorerDefaults_isMirrorKey(item->getId())) {  // mirror keys cannot be set
            image.add(item->getId(), keyValue(*item, seed));
        }
    }
    // Every adjust byte is set from its index, so the dumped adjust data have no long runs of one
    // value.
    std::vector<uint8_t> adjust(2024);
    for (size_t i = 0; i < adjust.size(); ++i) adjust[i] = static_cast<uint8_t>(i * 13);
    return image.addAdjust(2, adjust).build();
}

// The prompt-separated answers of a session, banner first.
std::vector<std::string> answers(const std::string& out) {
    // Splits the output at each prompt. The first part is the banner and the last is whatever
    // follows the final prompt, which is empty when exit prints nothing; "#HW: zoq\n" + prompt +
    // "a" + prompt gives {"#HW: zoq\n", "a", ""}.
    std::vector<std::string> parts;
    for (size_t from = 0;;) {
        const size_t at = out.find(kPrompt, from);
        // With no further prompt, the rest of the output is taken as the last part.
        parts.push_back(out.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) return parts;
        from = at + kPrompt.size();
    }
}

// The page is filled with non-default values, the dumpk and dumpc output is fed as input to a
// shell without a page, and a second dump from that shell must equal the first.
TEST(ItemCommandsTest, DumpsFedBackReproduceEveryKeyAndCodingBlock) {
    TempRoot root;
    TestPage page;
    ASSERT_TRUE(page.write(roundTripPage()));
    const std::string dumps = "dumpk *\ndumpc *\n";
    const std::vector<std::string> fromPage = answers(shell(dumps + "exit\n", page.options()).out);
    // Banner, dumpk answer, dumpc answer and the empty tail after the last prompt.
    ASSERT_EQ(4u, fromPage.size());

    // Without a page the shell starts from the defaults, which differ; the dumped lines set
    // every key and block (the separator lines are comments), and reads then answer from the
    // pending changes.
    TestPage none;
    const std::vector<std::string> defaults = answers(shell(dumps + "exit\n", none.options()).out);
    ASSERT_EQ(4u, defaults.size());
    // Without this difference the comparison below would pass even if the fed lines did nothing.
    EXPECT_NE(fromPage[1], defaults[1]);
    EXPECT_NE(fromPage[2], defaults[2]);

    // The dump output is used as command input as it stands, including its separator lines.
    const auto fedBack = shell(fromPage[1] + fromPage[2] + dumps + "exit\n", none.options());
    EXPECT_EQ(0, fedBack.exit_code) << fedBack.out;  // no set was refused
    const std::vector<std::string> after = answers(fedBack.out);
    // The answers end with the two dumps and the empty tail, so they are the third and second from
    // the end, whatever number of set answers precede them.
    ASSERT_GE(after.size(), 3u);
    EXPECT_EQ(fromPage[1], after[after.size() - 3]);
    EXPECT_EQ(fromPage[2], after[after.size() - 2]);
}

// Every dumpa line fed back holds the value already stored, so each one is taken and the final
// dump is unchanged.
TEST(ItemCommandsTest, AdjustDumpsFedBackAreAcceptedAndChangeNothing) {
    TempRoot root;
    TestPage page;
    ASSERT_TRUE(page.write(roundTripPage()));
    // Index 1 is the dumpa answer; at throws if the shell printed no prompt after the banner.
    const std::string dump = answers(shell("dumpa *\nexit\n", page.options()).out).at(1);
    const auto fedBack = shell(dump + "dumpa *\nexit\n", page.options());
    EXPECT_EQ(0, fedBack.exit_code);
    const std::vector<std::string> after = answers(fedBack.out);
    size_t taken = 0;
    // Adds one for each answer that is exactly the accepted set result; any refused or different
    // answer is not counted.
    for (const std::string& answer : after) taken += answer == "#SET RESULT: Non-defaults returned\n";
    EXPECT_EQ(172u, taken);  // AdjustBlock, E2P and every structure and leaf below
    // The last part is the empty tail, so the one before it is the final dumpa answer.
    EXPECT_EQ(dump, after[after.size() - 2]);
}

// The settings server stand-in on the page of the test, with its data in a directory of its own.
class Server {
public:
    // Starts sysetsrvora on the test page's names with the given data directory, and waits until
    // its standard error contains "serving" before the constructor returns; the process lives as
    // long as the Server object.
    Server(const TestPage& page, const std::string& dataDir)
        : mProcess({hu::testing::binPath("sysetsrvora"), "--data-dir=" + dataDir}, page.options()) {
        EXPECT_TRUE(hu::testing::waitUntil([this] { return mProcess.err().find("serving") != std::string::npos; }));
    }

private:
    Process mProcess;
};

// Unlike shell(), no --noconnect is passed, so this shell talks to a server started on the same
// page names.
hu::testing::RunResult connectedShell(const std::string& input, const Process::Options& options) {
    return hu::testing::run({hu::testing::binPath("cfgshell")}, input, options);
}

// Every key and coding item holds a value other than its default (values without a name,
// negative numbers, strings with a blank): its dump lines, fed to a server that holds the
// defaults and stored there, give back the same dump. Mirror keys follow the items they mirror.
TEST(ItemCommandsTest, DumpsFedBackAndStoredRestoreEveryItem) {
    // Dumps of keys, blocks and functions from a full page are fed to a server and stored. Its
    // dumps are then fed to a second server that starts from defaults, and after a store there the
    // dumps must come back unchanged.
    TempRoot root;
    TestPage source;
    ASSERT_TRUE(source.write(roundTripPage()));
    const std::string dumps = "dumpk *\ndumpc *\ndumpc *.*\n";
    const std::vector<std::string> fromPage = answers(shell(dumps + "exit\n", source.options()).out);
    // Banner, dumpk, dumpc, dumpc *.* and the empty tail.
    ASSERT_EQ(5u, fromPage.size());
    // The three dumps joined, in order, as input for the first server.
    const std::string lines = fromPage[1] + fromPage[2] + fromPage[3];

    // The first server takes the page's values; its dump is fed to a second one.
    TestPage first, second;
    std::string dumped;
    {
        // The block scope ends this server before the second one is started on other names.
        Server server(first, root.host("/first"));
        // store follows the sets so that the values are written through the server before the
        // shell exits.
        const auto fed = connectedShell(lines + "store\nexit\n", first.options());
        ASSERT_EQ(0, fed.exit_code) << fed.out << fed.err;
        const std::vector<std::string> after = answers(connectedShell(dumps + "exit\n", first.options()).out);
        ASSERT_EQ(5u, after.size());
        // Only the coding dumps are compared to the page's; the key dump of this server is carried
        // on in dumped instead.
        EXPECT_EQ(fromPage[2], after[2]);
        EXPECT_EQ(fromPage[3], after[3]);
        dumped = after[1] + after[2] + after[3];
    }
    Server server(second, root.host("/second"));
    const std::vector<std::string> defaults = answers(connectedShell(dumps + "exit\n", second.options()).out);
    ASSERT_EQ(5u, defaults.size());
    // The second server must start from different values, or the final comparison would prove
    // nothing.
    EXPECT_NE(dumped, defaults[1] + defaults[2] + defaults[3]);
    const auto fed = connectedShell(dumped + "store\nexit\n", second.options());
    // A zero status means no fed line was refused.
    EXPECT_EQ(0, fed.exit_code) << fed.out << fed.err;  // every line taken
    const std::vector<std::string> stored = answers(connectedShell(dumps + "exit\n", second.options()).out);
    ASSERT_EQ(5u, stored.size());
    EXPECT_EQ(dumped, stored[1] + stored[2] + stored[3]);
}

}  // namespace

namespace {

// A page or access object in another user's hands, or writable by others, is never read: the
// shell reads the defaults and says why once on standard error.
TEST(ItemCommandsTest, ForeignPageIsNeverRead) {
    // Changing the owner of a shared-memory object needs root, so the test is skipped otherwise.
    HU_SKIP_UNLESS_ROOT();
    // page selects the settings page itself or its access object; shown is the owner and mode text
    // the shell must print for that case.
    const struct {
        bool page;
        uid_t owner;
        mode_t mode;
        const char* shown;
    } cases[] = {
        {true, hu::testing::kNobody, 0644, "nobody (uid 65534), mode 0644"},
        {true, 0, 0666, "root (uid 0), mode 0666"},
        {false, hu::testing::kNobody, 0600, "nobody (uid 65534), mode 0600"},
        {false, 0, 0620, "root (uid 0), mode 0620"},
    };
    const std::string get = "getk ProgrammingCounter";
    const std::string defaults = keyText("ProgrammingCounter", "UInt16", "0xf0004102", kDefaults, "0x02", "0");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.page ? "page " : "access object ") + c.shown);
        // A fresh root and page per case, so a changed owner or mode never carries into the next
        // case.
        TempRoot root;
        TestPage page;
        // ProgrammingCounter is stored as 0x1234 on the page, so a read that used the page would
        // print 4660 instead of the default 0.
        ASSERT_TRUE(page.write(PageImage().add(0xF0004102, {0x34, 0x12}).build()));
        const std::string& object = c.page ? page.name() : page.lock();
        // Opens the existing object by name to change only its owner and mode; the page contents
        // stay as written.
        const int fd = shm_open(object.c_str(), O_RDWR, 0);
        ASSERT_GE(fd, 0);
        // Sets both user and group to the case's owner.
        EXPECT_EQ(0, fchown(fd, c.owner, c.owner));
        EXPECT_EQ(0, fchmod(fd, c.mode));
        close(fd);
        // Two reads in one shell, so the expected single line on standard error shows the warning
        // is given once, not per read.
        auto result = shell(get + "\n" + get + "\nexit\n", page.options());
        // Both reads answer with the defaults.
        EXPECT_EQ(kBanner + kPrompt + defaults + kPrompt + defaults + kPrompt, result.out);
        // The message names the object and its owner and mode, and standard error must hold
        // exactly this one line.
        EXPECT_EQ("cfgshell: not using shared memory object " + object + ": owner " + c.shown +
                      " (it must be owned by root and writable by its owner only)\n",
                  result.err);
    }
}

}  // namespace
