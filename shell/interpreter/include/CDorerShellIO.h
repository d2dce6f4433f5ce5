// The worker thread's side of the interpreter: the read job (one line from standard input)
// and the write job (one result), and the events they send back to the component thread.
#pragma once

#include <cstdio>

#include "CDorerShellResult.h"
#include "DorerShellParser.h"
#include "qf/CQFEvent.h"
#include "qf/CQFFileHandle.h"
#include "qf/CQFJobExecutor.h"

namespace hu {
class LineEditor;
}

class CDorerShellReadEvent : public CQFInternalEvent {
public:
    QF_DECLARE_EVENT_CLASS(CDorerShellReadEvent)
    // What the input gave: a line with a command (mResult; an unknown keyword is one too), a
    // blank line, or the end of the input.
    enum EKind { eCommand, eBlank, eEndOfInput };
    explicit CDorerShellReadEvent(const SDorerShellParseResult& result) : mKind(eCommand), mResult(result) {}
    explicit CDorerShellReadEvent(EKind kind) : mKind(kind) {}
    EKind mKind;
    SDorerShellParseResult mResult;
};

class CDorerShellWriteEvent : public CQFInternalEvent {
public:
    QF_DECLARE_EVENT_CLASS(CDorerShellWriteEvent)
    explicit CDorerShellWriteEvent(bool success) : mSuccess(success ? 1 : 0) {}
    uint8_t mSuccess;
};

// Reads one line and hands it to the interpreter, or tells it that the input has ended. With a
// line editor (at a terminal) the line is edited there after the prompt text given.
class CDorerShellReadJob : public CQFJob {
public:
    explicit CDorerShellReadJob(hu::LineEditor* editor = nullptr, const char* prompt = "")
        : mEditor(editor), mPrompt(prompt) {}
    bool work() override;

private:
    bool workEdited();

    hu::LineEditor* mEditor;
    const char* mPrompt;
};

// Prints the result (ok) or the error line (not ok; always on standard output); a result
// goes into the output file while one is open. Sends CDorerShellWriteEvent.
class CDorerShellWriteJob : public CQFJob {
public:
    CDorerShellWriteJob(const CDorerShellResult& result, bool ok, CQFFileHandle& outFile)
        : mResult(result), mOk(ok), mOutFile(outFile) {}
    bool work() override;

private:
    CDorerShellResult mResult;
    bool mOk;
    CQFFileHandle& mOutFile;
};

// Hands one input line to the interpreter (on the component thread): a line with a command,
// a blank line (a new prompt at once), or a line with a NUL byte, refused as a syntax error.
void sendDorerShellLine(const CQFString& line);
// Tells the interpreter that the input has ended (also Ctrl-D on an empty line at a
// terminal): the session ends as exit ends it.
void sendDorerShellEndOfInput();

enum class EDorerShellInput {
    eLine,         // a line was read (also a last one without a newline)
    eEnd,          // end of input (or a read error) with nothing read
    eInterrupted,  // a signal interrupted the read (the worker is being stopped)
};
// Reads one line from in, whole whatever its length and bytes: the newline and then one
// carriage return before it are dropped; from the first line of the input (first) also a UTF-8
// byte-order mark.
EDorerShellInput readDorerShellLine(FILE* in, CQFString& line, bool first = false);
