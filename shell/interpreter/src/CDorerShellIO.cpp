#include "CDorerShellIO.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "NDorerShellResources.h"
#include "hu/line_editor.h"
#include "qf/QFOperatingSystem.h"

namespace {

constexpr uint32_t kPollMs = 200;

// Lets the terminal deliver what was typed: a short switch to non-canonical mode without
// echo, a look at the waiting characters (FIONREAD: the host's tcischars), and back to the
// modes found, so that the terminal is left as it was, also when the shell ends. False when a
// call failed.
bool refreshTerminal(int fd) {
    struct termios found;
    if (tcgetattr(fd, &found) == -1) return false;
    struct termios mode = found;
    mode.c_iflag &= ~static_cast<tcflag_t>(IXON | BRKINT | PARMRK);
    mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHOE | ECHOK | ECHONL);
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &mode) == -1) return false;
    int waiting = 0;
    const bool queried = ioctl(fd, FIONREAD, &waiting) != -1;
    const bool restored = tcsetattr(fd, TCSANOW, &found) != -1;
    return queried && restored;
}

}  // namespace

EDorerShellInput readDorerShellLine(FILE* in, CQFString& line, bool first) {
    // Byte by byte, so that a NUL byte stays part of its line.
    std::string text;
    int c;
    while ((c = std::getc(in)) != EOF && c != '\n') text.push_back(static_cast<char>(c));
    const bool ended = c == EOF;
    const bool interrupted = ended && std::ferror(in) && errno == EINTR;
    std::clearerr(in);
    if (ended && (interrupted || text.empty())) {
        line = CQFString();
        return interrupted ? EDorerShellInput::eInterrupted : EDorerShellInput::eEnd;
    }
    // A script saved with CRLF line ends, or by an editor that marks UTF-8 with a byte-order mark.
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (first && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    line = CQFString(text);
    return EDorerShellInput::eLine;
}

void sendDorerShellLine(const CQFString& line) {
    SDorerShellParseResult result;
    if (line.str().find('\0') != std::string::npos) {
        // No command: the unknown command's syntax error, never a line joined with the next.
        (new CDorerShellReadEvent(result))->send();
    } else if (parseCommandLine(line, result)) {
        (new CDorerShellReadEvent(result))->send();
    } else {
        (new CDorerShellReadEvent(CDorerShellReadEvent::eBlank))->send();
    }
}

void sendDorerShellEndOfInput() { (new CDorerShellReadEvent(CDorerShellReadEvent::eEndOfInput))->send(); }

bool CDorerShellReadJob::work() {
    if (mEditor) return workEdited();
    // Asked once: standard input stays the same file for the life of the process, and a
    // script's lines should not cost a terminal query each.
    static const bool atTerminal = isatty(STDIN_FILENO) != 0;
    if (atTerminal && !refreshTerminal(STDIN_FILENO)) {
        QFOperatingSystem::sleepMs(kPollMs);
        return false;
    }
    // Only the worker thread reads.
    static bool firstLine = true;
    CQFString line;
    switch (readDorerShellLine(stdin, line, firstLine)) {
        case EDorerShellInput::eLine:
            firstLine = false;
            sendDorerShellLine(line);
            return true;
        case EDorerShellInput::eEnd: sendDorerShellEndOfInput(); return true;
        case EDorerShellInput::eInterrupted: break;
    }
    return false;
}

// A dropped line is asked for again at once (the editor shows the prompt anew); a failed read
// after the usual pause.
bool CDorerShellReadJob::workEdited() {
    std::string text;
    switch (mEditor->read(mPrompt, text)) {
        case hu::LineEditor::Result::Line: sendDorerShellLine(CQFString(text)); return true;
        case hu::LineEditor::Result::Interrupted:
            std::printf("\n");  // as before every prompt
            return false;
        case hu::LineEditor::Result::EndOfInput: sendDorerShellEndOfInput(); return true;
        case hu::LineEditor::Result::Failed: break;
    }
    QFOperatingSystem::sleepMs(kPollMs);
    return false;
}

namespace {

void printErrorLine(EShellErrorCode error, const CQFString& data) {
    CQFString errorLine("#ERROR:%error% %data%\n");
    errorLine.replaceAll("%error%", NDorerShellResources::toString(error));
    errorLine.replaceAll("%data%", data);
    // Whole texts: a value may hold a NUL byte.
    std::fwrite(errorLine.getCString(), 1, errorLine.getByteLength(), stdout);
}

}  // namespace

bool CDorerShellWriteJob::work() {
    CQFString output;
    if (mOk) {
        output = mResult.mData;
    } else {
        printErrorLine(static_cast<EShellErrorCode>(mResult.mError), mResult.mData);
    }
    bool success = true;
    if (mOutFile.isOpen() && !output.isEmpty()) {
        success = mOutFile.write(output.getCString(), output.getByteLength(), -1) ==
                  static_cast<long>(output.getByteLength());
        // Not lost in silence: the text goes on the terminal in the error line.
        if (!success) printErrorLine(eShellInvalid, output);
    } else {
        std::fwrite(output.getCString(), 1, output.getByteLength(), stdout);
    }
    (new CDorerShellWriteEvent(success))->send();
    return true;
}
