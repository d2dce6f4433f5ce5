/*
 * Runs FlashTerm under its own Xvfb, with its frame capture and state dump pointed at files in a
 * temporary root, and opens one descriptor on /dev/FlashTerm. Client calls go out as writes and
 * devctl messages on that descriptor, while state() and frame() read the dumped files back. The
 * constructor must have made up() true first: otherwise fd_ is -1. The free helpers split a dump
 * into lines and items, ask fc-list about host fonts and build bar records.
 */
#include "running_terminal.h"

#include <fcntl.h>

#include <cstdio>
#include <cstring>

#include "flashterm/term_msg.h"
#include "hu/devctl.h"

namespace flashterm_test {

const char kFontPath[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

RunningTerminal::RunningTerminal(const std::vector<std::string>& extra_args, int width, int height)
    : xvfb_(width, height) {
    // Without a display no process starts, and up_ stays false.
    if (xvfb_.display().empty()) return;
    std::vector<std::string> argv = {hu::testing::binPath("FlashTerm"), "-p", kFontPath};
    argv.insert(argv.end(), extra_args.begin(), extra_args.end());
    hu::testing::Process::Options options;
    options.env = {{"DISPLAY", xvfb_.display()},
                   {"HU_SCREEN_CAPTURE", framePath()},
                   {"FLASHTERM_STATE_DUMP", root_.host("/state.txt")}};
    terminal_ = std::make_unique<hu::testing::Process>(argv, options);
    up_ = hu::testing::waitForServer("/dev/FlashTerm", *terminal_);
    if (up_) fd_ = hu_open("/dev/FlashTerm", O_RDWR);
    // up_ ends true only when the open succeeded; when the server never came up, fd_ is still -1
    // and up_ turns false.
    up_ = fd_ >= 0;
}

RunningTerminal::~RunningTerminal() {
    if (fd_ >= 0) hu_close(fd_);
}

std::string RunningTerminal::state() const { return hu::testing::readFile(root_.host("/state.txt")); }

int RunningTerminal::tickCount() const {
    std::string dump = state();
    // 11 is the length of "tick_count ", and the dump must begin with it; an empty dump, as before
    // the first tick, counts 0.
    return dump.rfind("tick_count ", 0) == 0 ? std::stoi(dump.substr(11)) : 0;
}

bool RunningTerminal::nextTick() {
    // The count is taken before waiting, so only a tick after this call ends the wait.
    int seen = tickCount();
    return hu::testing::waitUntil([&] { return tickCount() > seen; });
}

hu::png::Image RunningTerminal::frame() const {
    hu::png::Image image;
    hu::png::read(framePath(), &image);
    return image;
}

ssize_t RunningTerminal::write(const std::string& bytes) { return hu_write(fd_, bytes.data(), bytes.size()); }

int RunningTerminal::setStatus(const std::string& text) {
    // The length counts the terminating NUL.
    return devctl(fd_, DCMD_TERM_SET_STATUS, const_cast<char*>(text.c_str()), text.size() + 1, nullptr);
}

int RunningTerminal::setClock(int32_t running) {
    return devctl(fd_, DCMD_TERM_SET_CLOCK, &running, sizeof running, nullptr);
}

int RunningTerminal::addBar(const std::string& ref, const std::string& name, int32_t progress) {
    std::vector<char> message = barMessage(ref, name, progress);
    return devctl(fd_, DCMD_TERM_ADD_BAR, message.data(), message.size(), nullptr);
}

int RunningTerminal::setProgress(const std::string& ref, int32_t progress) {
    // The ref doubles as the name here.
    std::vector<char> message = barMessage(ref, ref, progress);
    return devctl(fd_, DCMD_TERM_SET_PROGRESS, message.data(), message.size(), nullptr);
}

// Splits on '\n' with no empty line after a final newline: "a\n\nb\n" gives {"a", "", "b"}.
std::vector<std::string> dumpLines(const std::string& dump) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < dump.size()) {
        size_t end = dump.find('\n', at);
        if (end == std::string::npos) end = dump.size();
        lines.push_back(dump.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

std::vector<std::string> items(const std::string& dump) {
    std::vector<std::string> found;
    for (const std::string& line : dumpLines(dump)) {
        if (line.rfind("line ", 0) == 0 || line.rfind("bar ", 0) == 0) found.push_back(line);
    }
    return found;
}

bool hostHasFontFor(uint32_t code) {
    char charset[32];
    // A fontconfig pattern in hex, e.g. 0x5199 gives ":charset=5199"; fc-list prints one line per
    // matching font, so empty output means none.
    snprintf(charset, sizeof charset, ":charset=%x", static_cast<unsigned>(code));
    hu::testing::RunResult result = hu::testing::run({"/usr/bin/fc-list", charset, "file"});
    return result.exit_code == 0 && !result.out.empty();
}

std::vector<char> barMessage(const std::string& ref, const std::string& name, int32_t progress) {
    // The record is this header, then ref and name, each with its NUL; the header holds ref's
    // length including that NUL. Ref "Boot" and name "Boot image" add 5 + 11 bytes.
    term_bar_msg_t head{0, static_cast<int32_t>(ref.size() + 1), progress};
    std::vector<char> message(sizeof head);
    memcpy(message.data(), &head, sizeof head);
    message.insert(message.end(), ref.c_str(), ref.c_str() + ref.size() + 1);
    message.insert(message.end(), name.c_str(), name.c_str() + name.size() + 1);
    return message;
}

}  // namespace flashterm_test
