// "/dev/FlashTerm" end to end: FlashTerm under Xvfb, fed by FlashClient and by raw messages.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "flashterm/term_msg.h"
#include "hu/path.h"
#include "running_terminal.h"

namespace {

using flashterm_test::barMessage;
using flashterm_test::dumpLines;
using flashterm_test::items;
using flashterm_test::RunningTerminal;
using hu::testing::binPath;
using hu::testing::run;

// Compared byte for byte with the terminal's standard error, so this text must change together
// with the program's usage line.
const char kTerminalUsage[] =
    "FlashTerm -p <font path> [-R] [-l <logo image>] [-t <logo time>] [-B <background color>] [-F <foreground "
    "color>] [-S <status line color>] [-P <progrss bar name color>] [-f <font size>]\n";
// It begins with a newline of its own, so after an error line the usage is set off by an empty
// line.
const char kClientUsage[] =
    "\nUsage:\nFlashClient [-w <text>] [-s <status>] [-S | -P] [-r <reference name> [-n <display name>] [-p "
    "<progress>] [-i <interval>]]\n";

// The value of the dump line starting with key ("" when absent).
std::string field(const std::string& dump, const std::string& key) {
    // A line matches only when key is followed by a space, so "status" never matches a longer key;
    // for "status Updating" the result is "Updating". An empty status also yields "", so a caller
    // that must tell it from an absent one searches the dump itself.
    for (const std::string& line : dumpLines(dump)) {
        if (line.rfind(key + " ", 0) == 0) return line.substr(key.size() + 1);
    }
    return "";
}

// Waits for the tick after now and returns its dump.
std::string stateAfterTick(RunningTerminal& terminal) {
    // EXPECT rather than ASSERT: a missed tick is recorded as a failure, but the caller still gets
    // the current dump.
    EXPECT_TRUE(terminal.nextTick());
    return terminal.state();
}

TEST(FlashTermCommandLine, BadArgumentsPrintTheErrorAndTheUsage) {
    hu::testing::TempRoot root;
    struct Case {
        std::vector<std::string> args;
        std::string err;
        int status;
    } cases[] = {
        {{"-h"}, kTerminalUsage, 0},
        {{"-x"}, std::string("Error! Unexpected option: -x\n") + kTerminalUsage, 1},
        {{"-p"}, std::string("Error! Option argument missing: -p\n") + kTerminalUsage, 1},
        {{"-p", "font.ttf", "extra"}, std::string("Error! Unexpected operand: extra\n") + kTerminalUsage, 1},
        {{"-R"}, std::string("-p <font path> is mandatory option\n") + kTerminalUsage, 1},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // Each size must be refused with the same message: zero, negative, non-numeric, trailing
    // characters, empty, too large, and a value past the range of a 32-bit int.
    for (const char* size : {"0", "-3", "abc", "12x", "", "151", "99999999999"}) {
        all.push_back({{"-p", "font.ttf", "-f", size}, std::string("Error! Invalid font size: ") + size + "\n" +
                                                           kTerminalUsage, 1});
    }
    for (const Case& c : all) {
        std::vector<std::string> argv = {binPath("FlashTerm")};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        hu::testing::RunResult result = run(argv);
        // The last argument names the failing case in the output, which for the size cases is the
        // size itself.
        EXPECT_EQ(result.exit_code, c.status) << c.args.back();
        EXPECT_EQ(result.err, c.err) << c.args.back();
    }
}

// FlashTerm run to its end on a private X server; the terminal's path must never appear.
hu::testing::RunResult runTerminalToItsEnd(const hu::testing::TempRoot& root, const std::vector<std::string>& args,
                                           const std::map<std::string, std::string>& env = {}) {
    // Each run gets its own 320 by 240 X server, handed to the child only through DISPLAY.
    hu::testing::XvfbServer xvfb(320, 240);
    std::vector<std::string> argv = {binPath("FlashTerm")};
    argv.insert(argv.end(), args.begin(), args.end());
    hu::testing::Process::Options options;
    options.env = env;
    // Set after copying env, so a caller's map can never point the terminal at another display.
    options.env["DISPLAY"] = xvfb.display();
    hu::testing::RunResult result = run(argv, "", options);
    // Checked only once the process has ended, so this also passes when the path was attached and
    // removed before exit; root.host maps the path into the temporary root.
    EXPECT_NE(access(root.host("/dev/FlashTerm").c_str(), F_OK), 0) << "path attached";
    return result;
}

std::string bigEndian(uint32_t value) {
    // Most significant byte first, as PNG stores its integers: 13 becomes the bytes 00 00 00 0D;
    // each cast keeps the low eight bits of the shifted value.
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
            static_cast<char>(value)};
}

// One PNG chunk; declared_length stands in the length field when it is not the data's.
std::string pngChunk(const std::string& type, const std::string& data, int64_t declared_length = -1) {
    // The CRC covers the type and the data but not the length field, as PNG defines it.
    std::string body = type + data;
    uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                               static_cast<uInt>(body.size())));
    // A declared length larger than the data, such as 0x7FFFFFFF over empty data, gives a chunk
    // whose CRC still matches while its length promises bytes that never come.
    return bigEndian(declared_length < 0 ? static_cast<uint32_t>(data.size()) : static_cast<uint32_t>(declared_length)) +
           body + bigEndian(crc);
}

// The signature and a header declaring width x height 8-bit RGBA pixels, then rest.
std::string declaredPng(uint32_t width, uint32_t height, const std::string& rest) {
    // Width and height go big-endian ahead of the remaining five header bytes; no image data
    // follows unless rest holds it.
    std::string header = bigEndian(width) + bigEndian(height) + std::string("\x08\x06\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + rest;
}

TEST(FlashTermStartUp, ALogoThatCannotBeLoadedEndsTheTerminalBeforeItsPathExists) {
    hu::testing::TempRoot root;
    // Every image case ends with a valid IEND chunk, so each file is well formed apart from what
    // its case leaves out or overstates.
    const std::string end = pngChunk("IEND", "");
    struct Case {
        const char* name;
        std::string content;  // none: not written
    } cases[] = {
        {"missing.png", ""},
        {"not-an-image.png", "plain text\n"},
        {"million-square.png", declaredPng(1000000, 1000000, end)},
        {"no-data.png", declaredPng(16000, 16000, end)},
        {"one-row-too-many.png", declaredPng(4096, 4097, end)},
        {"too-wide.png", declaredPng(32769, 1, end)},
        {"huge-text-chunk.png", declaredPng(1, 1, pngChunk("tEXt", "", 0x7FFFFFFF))},
        {"huge-compressed-text.png", declaredPng(1, 1, pngChunk("zTXt", "", 0x7FFFFFFF))},
        {"fifo.png", ""},
        {"fifo-with-a-writer.png", ""},  // a read would wait for its writer for ever
    };
    for (const Case& c : cases) {
        std::string logo = root.path() + "/" + c.name;
        // Empty content means the file is not written here: missing.png stays absent, and the fifo
        // cases are made below.
        if (!c.content.empty()) hu::testing::writeFile(logo, c.content);
        int writer = -1;
        if (std::string(c.name).compare(0, 4, "fifo") == 0) {
            ASSERT_EQ(mkfifo(logo.c_str(), 0600), 0);
            // On Linux, opening a fifo for reading and writing does not block, and it keeps a
            // writer present that never writes; fifo.png gets no writer at all.
            if (std::string(c.name) != "fifo.png") writer = open(logo.c_str(), O_RDWR | O_NONBLOCK);
        }
        hu::testing::RunResult result = runTerminalToItsEnd(root, {"-p", flashterm_test::kFontPath, "-l", logo});
        // The writer is closed only after the terminal has ended, so it is present for the whole
        // run.
        if (writer >= 0) close(writer);
        EXPECT_EQ(result.exit_code, 255) << c.name;
        // Whatever the cause, the failure line names the logo path as given.
        EXPECT_NE(result.err.find("img_load_file(" + logo + ") failed: "), std::string::npos) << result.err;
    }
    // A directory given as the logo must end the terminal the same way; only the exit code is
    // checked.
    hu::testing::RunResult result = runTerminalToItsEnd(root, {"-p", flashterm_test::kFontPath, "-l", root.path()});
    EXPECT_EQ(result.exit_code, 255) << "a directory";
}

TEST(FlashTermStartUp, AFontThatCannotBeLoadedGivesWayToTheDefaultFontOrTheTerminalDoesNotStart) {
    hu::testing::TempRoot files;
    const std::string missing = files.path() + "/missing.ttf";
    const std::string truncated = files.path() + "/truncated.ttf";
    // A real font cut to its first 20000 bytes: readable, but not a whole font file.
    hu::testing::writeFile(truncated, hu::testing::readFile(flashterm_test::kFontPath).substr(0, 20000));
    // Four fonts that cannot be loaded: a missing file, a directory, a truncated file and
    // /proc/self/mem. Each must fall back to the default font and go on answering calls.
    for (const std::string& font : {missing, files.path(), truncated, std::string("/proc/self/mem")}) {
        RunningTerminal terminal({"-p", font});
        ASSERT_TRUE(terminal.up()) << terminal.log();
        ASSERT_EQ(terminal.setStatus("default font"), EOK);
        EXPECT_EQ(field(stateAfterTick(terminal), "status"), "default font");
        // The log names the font path as given, before the default font's own name.
        EXPECT_NE(terminal.log().find("FreeType: '" + font + "' cannot be loaded; using the default font '"),
                  std::string::npos)
            << terminal.log();
    }
    // No default font either: a terminal without text would show nothing, so it does not start.
    const std::string no_fonts = files.path() + "/no-fonts.conf";
    // A fontconfig file with no fonts at all, passed through FONTCONFIG_FILE, leaves no default
    // font to fall back on.
    hu::testing::writeFile(no_fonts, "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n");
    hu::testing::RunResult result = runTerminalToItsEnd(files, {"-p", missing}, {{"FONTCONFIG_FILE", no_fonts}});
    // Exit status 1 here, unlike the 255 of a logo that cannot be loaded.
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.err.find("FreeType: '" + missing + "' cannot be loaded and there is no default font\n"),
              std::string::npos)
        << result.err;
    // Besides FreeType's line, the terminal states its own reason for not starting.
    EXPECT_NE(result.err.find(": no font to draw text with\n"), std::string::npos) << result.err;
}

TEST(FlashClientCommandLine, ErrorsPrintTheirLineAndExitOne) {
    hu::testing::TempRoot root;  // no terminal in it
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"-x"}, std::string("Error! Unexpected option: -x\n") + kClientUsage},
        {{"-w"}, std::string("Error! Option argument missing: -w\n") + kClientUsage},
        {{"-s", "ok", "operand"}, std::string("Error! Unexpected operand: operand\n") + kClientUsage},
        {{"-s", "ok"}, "Error! No such file or directory\n"},
        {{}, "Error! No such file or directory\n"},
    };
    // Valid options, or none, still open the terminal first, so both end with the strerror text of
    // ENOENT and no usage.
    for (const Case& c : cases) {
        std::vector<std::string> argv = {binPath("FlashClient")};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        hu::testing::RunResult result = run(argv);
        EXPECT_EQ(result.exit_code, 1);
        EXPECT_EQ(result.err, c.err);
    }
}

TEST(FlashClientCommandLine, APlainFileUnderTheTerminalsNameIsNoTerminal) {
    hu::testing::TempRoot root;
    hu::makeDirs(root.host("/dev"));
    hu::testing::writeFile(root.host("/dev/FlashTerm"), "kept\n");
    for (std::vector<std::string> args : {std::vector<std::string>{"-w", "text"}, {"-s", "status"}, {}}) {
        args.insert(args.begin(), binPath("FlashClient"));
        hu::testing::RunResult result = run(args);
        // Whatever the options, including none, the client exits 1 with the text of ENODEV, since
        // the path is not a terminal.
        EXPECT_EQ(result.exit_code, 1) << args.size();
        EXPECT_EQ(result.err, std::string("Error! ") + strerror(ENODEV) + "\n");
    }
    // The file's content is unchanged, so the client neither wrote to it nor replaced it.
    EXPECT_EQ(hu::testing::readFile(root.host("/dev/FlashTerm")), "kept\n");
}

TEST(FlashClient, SendsStatusClockTextAndABarThatStepsToHundred) {
    RunningTerminal terminal;
    ASSERT_TRUE(terminal.up()) << terminal.log();
    // One client call sets the status, starts the clock with -S, writes two lines, and adds bar
    // "boot" at 98 with an interval of 1 second.
    hu::testing::RunResult result = run({binPath("FlashClient"), "-s", "Updating", "-S", "-w", "first\nsecond", "-r",
                                         "boot", "-n", "Bootloader", "-p", "98", "-i", "1"});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.err, "");
    std::string dump = stateAfterTick(terminal);
    EXPECT_EQ(field(dump, "status"), "Updating");
    EXPECT_EQ(field(dump, "clock_running"), "1");
    ASSERT_EQ(items(dump).size(), 3u);
    EXPECT_EQ(items(dump)[0], "line first");
    EXPECT_EQ(items(dump)[1], "line second");
    // Once the client has ended, the bar already reads 100; its elapsed time is left unchecked,
    // since it depends on timing.
    EXPECT_EQ(items(dump)[2].rfind("bar boot\tBootloader\t100\t", 0), 0u) << items(dump)[2];

    // No message options: open only. An empty status clears the text; -P stops the clock.
    EXPECT_EQ(run({binPath("FlashClient")}).exit_code, 0);
    EXPECT_EQ(run({binPath("FlashClient"), "-s", "", "-S", "-P"}).exit_code, 0);
    dump = stateAfterTick(terminal);
    // field would return "" for an empty status and for an absent one alike, so the raw dump is
    // searched for the empty status line.
    EXPECT_NE(dump.find("\nstatus \n"), std::string::npos) << dump;
    EXPECT_EQ(field(dump, "clock_running"), "0");
    EXPECT_EQ(items(dump).size(), 3u);
}

TEST(FlashClient, RefusesAControlMessageTooLargeForTheTerminal) {
    RunningTerminal terminal;
    ASSERT_TRUE(terminal.up()) << terminal.log();
    // fits plus its terminating NUL is exactly TERM_MAX_PAYLOAD bytes; one more character goes
    // over by one byte.
    std::string fits(TERM_MAX_PAYLOAD - 1, 's');
    EXPECT_EQ(run({binPath("FlashClient"), "-s", fits}).exit_code, 0);
    hu::testing::RunResult result = run({binPath("FlashClient"), "-s", fits + "s"});
    EXPECT_EQ(result.exit_code, 1);
    // The client reports EMSGSIZE itself and exits 1.
    EXPECT_EQ(result.err, std::string("Error! ") + strerror(EMSGSIZE) + "\n");
    // The refused status changed nothing: the dump still shows the last one that fit.
    EXPECT_EQ(field(stateAfterTick(terminal), "status"), fits);
}

TEST(FlashTerm, BarsKeepTheirFirstProgressAndTheirTimeStopsAtHundred) {
    RunningTerminal terminal;
    ASSERT_TRUE(terminal.up()) << terminal.log();
    ASSERT_EQ(terminal.addBar("a", "Alpha", 100), EOK);
    ASSERT_EQ(terminal.addBar("b", "Beta", 10), EOK);
    ASSERT_EQ(terminal.addBar("b", "Other", 70), EOK);  // same reference: nothing changes
    // Progress for a reference that names no bar is answered with EOK and adds nothing, as the two
    // items below show.
    ASSERT_EQ(terminal.setProgress("missing", 40), EOK);
    std::string dump = stateAfterTick(terminal);
    ASSERT_EQ(items(dump).size(), 2u) << dump;
    // Alpha arrived at 100, so its elapsed time never started and is exactly 0.
    EXPECT_EQ(items(dump)[0], "bar a\tAlpha\t100\t0");
    EXPECT_EQ(items(dump)[1].rfind("bar b\tBeta\t10\t", 0), 0u) << dump;

    ASSERT_EQ(terminal.setProgress("a", 50), EOK);
    dump = stateAfterTick(terminal);
    // Two ticks after Alpha is lowered to 50, so at least one whole tick has passed with its
    // progress below 100.
    dump = stateAfterTick(terminal);
    EXPECT_EQ(items(dump)[0].rfind("bar a\tAlpha\t50\t", 0), 0u) << dump;
    EXPECT_NE(items(dump)[0], "bar a\tAlpha\t50\t0") << "counts again below 100";
}

TEST(FlashTerm, ClockPausesAndResumesWithoutGoingBack) {
    RunningTerminal terminal;
    ASSERT_TRUE(terminal.up()) << terminal.log();
    // The clock is stopped at start, so the first dump shows 0.
    EXPECT_EQ(field(stateAfterTick(terminal), "flash_seconds"), "0");
    ASSERT_EQ(terminal.setClock(1), EOK);
    // Prefixing "0" lets stoi parse a missing or empty field as 0 rather than throw; "5" becomes
    // "05", still 5.
    ASSERT_TRUE(hu::testing::waitUntil([&] { return std::stoi("0" + field(terminal.state(), "flash_seconds")) >= 2; }));
    ASSERT_EQ(terminal.setClock(0), EOK);
    // The value after the first tick since pausing is the reference, and two more ticks must leave
    // it unchanged.
    std::string held = field(stateAfterTick(terminal), "flash_seconds");
    stateAfterTick(terminal);
    EXPECT_EQ(field(stateAfterTick(terminal), "flash_seconds"), held);
    ASSERT_EQ(terminal.setClock(1), EOK);
    // One tick after resuming adds exactly one second to the held value, so the clock neither
    // restarts from 0 nor catches up on the paused time.
    EXPECT_EQ(std::stoi(field(stateAfterTick(terminal), "flash_seconds")), std::stoi(held) + 1);
}

TEST(FlashTerm, WritesTakeTextUpToTheFirstNulAndReportEveryByte) {
    RunningTerminal terminal;
    ASSERT_TRUE(terminal.up()) << terminal.log();
    // A trailing newline is dropped from the line, and so is a trailing NUL after it, while the
    // whole write is reported.
    EXPECT_EQ(terminal.write(std::string("same\n", 5)), 5);
    EXPECT_EQ(terminal.write(std::string("same\n\0", 6)), 6);
    // Bytes after the first NUL are counted as written but never shown.
    EXPECT_EQ(terminal.write(std::string("cut\0ignored", 11)), 11);
    // An empty write reports 0 and adds no line, as the three items below show.
    EXPECT_EQ(terminal.write(""), 0);
    EXPECT_EQ(items(stateAfterTick(terminal)), (std::vector<std::string>{"line same", "line same", "line cut"}));
}

TEST(FlashTerm, ContentWaitsForTheLogoTime) {
    hu::testing::TempRoot files;
    hu::png::Image logo;
    // An 8 by 8 logo with every channel at 255.
    logo.width = logo.height = 8;
    logo.rgba.assign(8 * 8 * 4, 255);
    std::string logo_path = files.path() + "/logo.png";
    ASSERT_TRUE(hu::png::writeAtomically(logo_path, logo));
    RunningTerminal terminal({"-l", logo_path, "-t", "3"});
    ASSERT_TRUE(terminal.up()) << terminal.log();
    ASSERT_EQ(terminal.setStatus("early"), EOK);
    auto status_band_shown = [&] {
        hu::png::Image frame = terminal.frame();
        // The width guard keeps the pixel read inside the frame; the red channel at (15, 0) tells
        // the status band from the all-white logo.
        return frame.width > 20 && frame.pixel(15, 0)[0] == 0xC4;
    };
    // The frame is read before the tick count: a count below 2 proves tick 3 had not come.
    bool band_early = status_band_shown();
    if (terminal.tickCount() < 2) {
        EXPECT_FALSE(band_early) << "logo until tick 3";
    }
    while (terminal.tickCount() < 3) ASSERT_TRUE(terminal.nextTick());
    EXPECT_TRUE(status_band_shown());
    // The status set while the logo showed was kept, and it appears once content is shown.
    EXPECT_EQ(field(terminal.state(), "status"), "early");
}

TEST(FlashTerm, RefusesControlMessagesThatLeaveTheirPayloadAndKeepsServing) {
    RunningTerminal terminal;
    ASSERT_TRUE(terminal.up()) << terminal.log();
    // Builds a head with the two offsets and progress 5, followed by the strings. As the cases use
    // them, the offsets count from the first string byte, so with "r\0n\0" offset 0 gives "r" and
    // offset 2 gives "n".
    auto bar = [](int32_t ref_offset, int32_t name_offset, const std::string& strings) {
        std::vector<char> message(sizeof(term_bar_msg_t));
        term_bar_msg_t head{ref_offset, name_offset, 5};
        memcpy(message.data(), &head, sizeof head);
        message.insert(message.end(), strings.begin(), strings.end());
        return message;
    };
    struct Case {
        const char* what;
        int dcmd;
        std::vector<char> payload;
        int status;
    } cases[] = {
        {"status without NUL", DCMD_TERM_SET_STATUS, {'a', 'b'}, EINVAL},
        {"empty status", DCMD_TERM_SET_STATUS, {}, EINVAL},
        {"short clock", DCMD_TERM_SET_CLOCK, {1, 0}, EINVAL},
        {"empty bar", DCMD_TERM_ADD_BAR, {}, EINVAL},
        {"bar shorter than its record", DCMD_TERM_ADD_BAR, {0, 0, 0, 0, 2, 0, 0, 0}, EINVAL},
        {"reference past the payload", DCMD_TERM_ADD_BAR, bar(100, 0, std::string("r\0n\0", 4)), EINVAL},
        {"negative reference offset", DCMD_TERM_ADD_BAR, bar(-12, 2, std::string("r\0n\0", 4)), EINVAL},
        {"name past the payload", DCMD_TERM_ADD_BAR, bar(0, 4, std::string("r\0n\0", 4)), EINVAL},
        {"name without NUL", DCMD_TERM_ADD_BAR, bar(0, 2, std::string("r\0nn", 4)), EINVAL},
        {"progress reference without NUL", DCMD_TERM_SET_PROGRESS, bar(0, 0, "rrr"), EINVAL},
        {"over-size status", DCMD_TERM_SET_STATUS, std::vector<char>(TERM_MAX_PAYLOAD + 1, 0), EMSGSIZE},
        {"unknown command", __DIOT(_DCMD_MISC, 9, int32_t), {0, 0, 0, 0}, ENOSYS},
    };
    // Every malformed message must be refused with its error number and must change nothing: the
    // dump below shows the clock off, no status, and only the valid bar.
    for (Case& c : cases) {
        // The result compared is the error number itself, with EOK on success.
        EXPECT_EQ(devctl(terminal.fd(), c.dcmd, c.payload.data(), c.payload.size(), nullptr), c.status) << c.what;
    }
    // A valid bar after all the refusals shows that the terminal is still serving.
    std::vector<char> valid = barMessage("r", "n", 5);
    EXPECT_EQ(devctl(terminal.fd(), DCMD_TERM_ADD_BAR, valid.data(), valid.size(), nullptr), EOK);
    std::string dump = stateAfterTick(terminal);
    EXPECT_EQ(field(dump, "clock_running"), "0");
    EXPECT_EQ(dump.find("\nstatus"), std::string::npos) << dump;
    // Elapsed is 1: progress 5 is below 100, and one tick has passed since the bar arrived.
    EXPECT_EQ(items(dump), (std::vector<std::string>{"bar r\tn\t5\t1"}));
}

// Clients built elsewhere send these numbers.
TEST(FlashTermControlCodes, AreTheWireValues) {
    // The literals are unsigned with the top bit set; cast to int, they give the values that the
    // command constants hold as int.
    EXPECT_EQ(static_cast<int>(0x80010501u), DCMD_TERM_SET_STATUS);
    EXPECT_EQ(static_cast<int>(0x80040502u), DCMD_TERM_SET_CLOCK);
    EXPECT_EQ(static_cast<int>(0x800c0503u), DCMD_TERM_ADD_BAR);
    EXPECT_EQ(static_cast<int>(0x800c0504u), DCMD_TERM_SET_PROGRESS);
}

}  // namespace

