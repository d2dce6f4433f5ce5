// Line editing at a terminal: the usual editing keys, a history kept in a file in the user's
// home, reverse search (Ctrl-R) and Tab completion from a provider the program gives. The
// terminal is in editing mode only while read() runs; between reads it is as the program
// found it. One thread at a time may call read().
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace hu {

// What may stand at the cursor: the word being completed begins at word_start of the text
// before the cursor and may become any of the candidates (each begins with that word).
struct LineCompletion {
    size_t word_start = 0;
    std::vector<std::string> candidates;
    std::string suffix;  // added after a word completed to the only candidate
};

class LineCompletionProvider {
public:
    virtual ~LineCompletionProvider() = default;
    // Called on the reading thread for every Tab.
    virtual LineCompletion complete(const std::string& before_cursor) const = 0;
};

class LineEditor {
public:
    struct Options {
        const char* program = "";           // the name the editing library reports itself with
        const char* history_file = nullptr;  // a name in the user's home; none: history for this session only
        int history_size = 1000;             // lines kept, oldest dropped first
        const LineCompletionProvider* completion = nullptr;  // none: Tab does nothing
    };

    enum class Result {
        Line,         // Enter: the line, without its newline
        Interrupted,  // Ctrl-C: the line typed so far is dropped
        EndOfInput,   // Ctrl-D on an empty line, or the terminal has gone
        Failed,       // the read failed, such as when a signal interrupted it
    };

    // Sets the program's character classes to the user's locale, so that what is typed at the
    // terminal reaches the line whole; in the plain C locale, which knows no byte above 127,
    // the terminal is taken to send UTF-8. Call it at start-up, before other threads run.
    static void useTerminalCharacters();

    // The history file and the editor's settings (~/.editrc, or $EDITRC) are read only when
    // they are regular files (one line on standard error otherwise). Each line kept is added to
    // the history file as it is then, so sessions side by side keep each other's lines.
    // Null when in or out is not a terminal or the editor cannot be set up; the caller then
    // reads in its plain way.
    static std::unique_ptr<LineEditor> open(FILE* in, FILE* out, const Options& options);
    ~LineEditor();
    LineEditor(const LineEditor&) = delete;
    LineEditor& operator=(const LineEditor&) = delete;

    // Shows prompt (one line; the caller prints any newline before it) and edits one line.
    // A line that is not empty and does not begin with a blank goes into the history.
    Result read(const char* prompt, std::string& line);

    struct Impl;

private:
    explicit LineEditor(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace hu
