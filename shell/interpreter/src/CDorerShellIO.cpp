#include "CDorerShellIO.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "NDorerShellResources.h"
#include "hu/line_editor.h"
#include "qf/QFOperatingSystem.h"

namespace {

constexpr uint32_t kPollMs = 200;
constexpr size_t kLineStep = 100;

// Lets the terminal deliver what was typed: a short switch to non-canonical mode without
// echo, a look at the waiting characters (FIONREAD: the host's tcischars), and back to
// canonical mode with echo. False when a call failed.
bool refreshTerminal(int fd) {
    struct termios mode;
    if (tcgetattr(fd, &mode) == -1) return false;
    mode.c_iflag &= ~static_cast<tcflag_t>(IXON | BRKINT | PARMRK);
    mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHOE | ECHOK | ECHONL);
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &mode) == -1) return false;
    int waiting = 0;
    const bool queried = ioctl(fd, FIONREAD, &waiting) != -1;
    mode.c_oflag |= OPOST;
    mode.c_lflag |= ISIG | ICANON | ECHO | ECHOE | ECHOK | ECHONL;
    const bool restored = tcsetattr(fd, TCSANOW, &mode) != -1;
    return queried && restored;
}

// The end of input ends the session as "exit" does.
void sendEndOfInput() {
    SDorerShellParseResult result;
    parseCommandLine(CQFString("exit"), result);
    (new CDorerShellReadEvent(result))->send();
}

// Sends a line that holds a command to the component thread; false for any other line.
bool sendCommandLine(const CQFString& line) {
    SDorerShellParseResult result;
    if (line.isEmpty() || !parseCommandLine(line, result)) return false;
    (new CDorerShellReadEvent(result))->send();
    return true;
}

}  // namespace

bool readDorerShellLine(FILE* in, CQFString& line) {
    std::vector<char> buffer(kLineStep, '\0');
    size_t length = 0;
    bool readAny = false;
    for (;;) {
        if (buffer.size() - length < kLineStep) buffer.resize(buffer.size() + kLineStep, '\0');
        if (!std::fgets(buffer.data() + length, static_cast<int>(buffer.size() - length), in)) break;
        readAny = true;
        length += std::strlen(buffer.data() + length);
        if (length > 0 && buffer[length - 1] == '\n') {
            --length;
            break;
        }
    }
    // At the end of input (or after an interruption) the next read starts afresh.
    if (std::feof(in) || std::ferror(in)) std::clearerr(in);
    line = CQFString(buffer.data(), length);
    return readAny;
}

bool CDorerShellReadJob::work() {
    if (mEditor) return workEdited();
    if (isatty(STDIN_FILENO) && !refreshTerminal(STDIN_FILENO)) {
        QFOperatingSystem::sleepMs(kPollMs);
        return false;
    }
    CQFString line;
    readDorerShellLine(stdin, line);
    if (sendCommandLine(line)) return true;
    QFOperatingSystem::sleepMs(kPollMs);
    return false;
}

// A line without a command, and a dropped one, are asked for again at once (the editor shows
// the prompt anew); a failed read after the usual pause.
bool CDorerShellReadJob::workEdited() {
    std::string text;
    switch (mEditor->read(mPrompt, text)) {
        case hu::LineEditor::Result::Line: return sendCommandLine(CQFString(text.c_str()));
        case hu::LineEditor::Result::Interrupted:
            std::printf("\n");  // as before every prompt
            return false;
        case hu::LineEditor::Result::EndOfInput: sendEndOfInput(); return true;
        case hu::LineEditor::Result::Failed: break;
    }
    QFOperatingSystem::sleepMs(kPollMs);
    return false;
}

bool CDorerShellWriteJob::work() {
    CQFString output;
    if (mOk) {
        output = mResult.mData;
    } else {
        CQFString errorLine("#ERROR:%error% %data%\n");
        errorLine.replaceAll("%error%", NDorerShellResources::toString(static_cast<EShellErrorCode>(mResult.mError)));
        errorLine.replaceAll("%data%", mResult.mData);
        // Whole texts: a value may hold a NUL byte.
        std::fwrite(errorLine.getCString(), 1, errorLine.getByteLength(), stdout);
    }
    bool success = true;
    if (mOutFile.isOpen() && !output.isEmpty()) {
        success = mOutFile.write(output.getCString(), output.getByteLength(), -1) ==
                  static_cast<long>(output.getByteLength());
    } else {
        std::fwrite(output.getCString(), 1, output.getByteLength(), stdout);
    }
    (new CDorerShellWriteEvent(success))->send();
    return true;
}
