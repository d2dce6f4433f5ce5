#include "hu/line_editor.h"

#include <fcntl.h>
#include <histedit.h>
#include <langinfo.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "hu/secure_path.h"

namespace hu {

struct LineEditor::Impl {
    ~Impl() {
        if (el) el_end(el);
        if (history) history_end(history);
    }

    EditLine* el = nullptr;
    History* history = nullptr;
    FILE* out = nullptr;
    std::string program;
    std::string prompt;
    std::string history_path;  // empty: this session's history is not kept
    int history_size = 0;
    const LineCompletionProvider* completion = nullptr;
    bool interrupted = false;
    // The line and cursor after a Tab that left a choice open: a Tab on the same state lists it.
    std::string open_choice;
};

namespace {

using Impl = LineEditor::Impl;

Impl& implOf(EditLine* el) {
    void* data = nullptr;
    el_get(el, EL_CLIENTDATA, &data);
    return *static_cast<Impl*>(data);
}

char* promptOf(EditLine* el) { return const_cast<char*>(implOf(el).prompt.c_str()); }

std::string homeFile(const char* name) {
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        const struct passwd* user = getpwuid(getuid());
        home = user ? user->pw_dir : nullptr;
    }
    if (!home || !*home) return std::string();
    return std::string(home) + "/" + name;
}

enum class FileKind { Missing, Regular, Other };

// What path names, found without waiting: a FIFO or a terminal opened to be read would hold
// the program before its first prompt.
FileKind kindOf(const std::string& path) {
    const int fd = hu::secure::openRegular(path, O_RDONLY);
    if (fd < 0) return errno == ENOENT ? FileKind::Missing : FileKind::Other;
    close(fd);
    return FileKind::Regular;
}

// A file the editor reads at start-up (history, key bindings): a missing one is nothing to
// read, anything but a regular file is left alone with one line.
bool readable(const Impl& impl, const std::string& path, const char* what) {
    switch (kindOf(path)) {
        case FileKind::Regular: return true;
        case FileKind::Missing: return false;
        case FileKind::Other: break;
    }
    std::fprintf(stderr, "%s: not using the %s %s: not a regular file that can be read\n", impl.program.c_str(), what,
                 path.c_str());
    return false;
}

// The history file as it is now, with line added: what other sessions saved since this one
// started stays (each session saving only its own history would drop theirs). Sessions that
// save at the same moment take turns on the file's lock.
void appendToHistoryFile(Impl& impl, const std::string& line) {
    const int fd = hu::secure::openRegular(impl.history_path, O_RDWR | O_CREAT, 0600);
    if (fd < 0) {
        std::fprintf(stderr, "%s: not keeping the history in %s: %s\n", impl.program.c_str(), impl.history_path.c_str(),
                     errno == EINVAL ? "not a regular file" : std::strerror(errno));
        impl.history_path.clear();
        return;
    }
    while (flock(fd, LOCK_EX) == -1 && errno == EINTR) {
    }
    History* merged = history_init();
    if (merged) {
        HistEvent event;
        history(merged, &event, H_SETSIZE, impl.history_size);
        history(merged, &event, H_SETUNIQUE, 1);
        history(merged, &event, H_LOAD, impl.history_path.c_str());
        history(merged, &event, H_ENTER, line.c_str());
        history(merged, &event, H_SAVE, impl.history_path.c_str());
        history_end(merged);
    }
    close(fd);  // and its lock
}

// The characters (not bytes) of a text in the locale's encoding: the editor deletes characters.
int characterCount(const std::string& text) {
    std::mbstate_t state{};
    const char* source = text.c_str();
    const size_t count = std::mbsrtowcs(nullptr, &source, 0, &state);
    return static_cast<int>(count == static_cast<size_t>(-1) ? text.size() : count);
}

std::string lineState(EditLine* el) {
    const LineInfo* info = el_line(el);
    return std::string(info->buffer, info->lastchar) + '\0' + std::to_string(info->cursor - info->buffer);
}

std::string commonPrefix(const std::vector<std::string>& words) {
    std::string common = words.front();
    for (const std::string& w : words) {
        size_t n = 0;
        while (n < common.size() && n < w.size() && common[n] == w[n]) ++n;
        common.resize(n);
    }
    return common;
}

int terminalColumns(FILE* out) {
    struct winsize size = {};
    if (ioctl(fileno(out), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

// The candidates in columns, down first, as ls lists names.
void listCandidates(FILE* out, const std::vector<std::string>& words) {
    size_t width = 0;
    for (const std::string& w : words) width = std::max(width, w.size());
    width += 2;
    const size_t columns = std::max<size_t>(1, static_cast<size_t>(terminalColumns(out)) / width);
    const size_t rows = (words.size() + columns - 1) / columns;
    std::fputc('\n', out);
    for (size_t r = 0; r < rows; ++r) {
        std::string row;
        for (size_t c = 0; c < columns; ++c) {
            const size_t i = c * rows + r;
            if (i >= words.size()) break;
            row += words[i];
            if ((c + 1) * rows + r < words.size()) row.append(width - words[i].size(), ' ');
        }
        std::fprintf(out, "%s\n", row.c_str());
    }
    std::fflush(out);
}

// Tab: completes the word at the cursor as far as the candidates agree; a second Tab that
// brings nothing new lists them.
unsigned char onComplete(EditLine* el, int) {
    Impl& impl = implOf(el);
    if (!impl.completion) return CC_REFRESH_BEEP;
    const LineInfo* info = el_line(el);
    const std::string before(info->buffer, info->cursor);
    const LineCompletion completion = impl.completion->complete(before);
    if (completion.candidates.empty() || completion.word_start > before.size()) return CC_REFRESH_BEEP;
    const std::string word = before.substr(completion.word_start);
    const bool only = completion.candidates.size() == 1;
    const std::string common = commonPrefix(completion.candidates) + (only ? completion.suffix : std::string());
    const bool progress = common.size() > word.size() || (only && common != word);
    if (progress) {
        el_deletestr(el, characterCount(word));
        if (el_insertstr(el, common.c_str()) == -1) return CC_REFRESH_BEEP;
    }
    if (only) {
        impl.open_choice.clear();
        return CC_REFRESH;
    }
    const std::string state = lineState(el);
    if (!progress && state == impl.open_choice) {
        listCandidates(impl.out, completion.candidates);
        return CC_REDISPLAY;
    }
    impl.open_choice = state;
    return progress ? CC_REFRESH : CC_REFRESH_BEEP;
}

// Ctrl-C: shows where the line was dropped and ends it as Enter does; read() drops it.
unsigned char onInterrupt(EditLine* el, int) {
    implOf(el).interrupted = true;
    const LineInfo* info = el_line(el);
    el_cursor(el, static_cast<int>(info->lastchar - info->cursor));
    el_insertstr(el, "^C");
    el_push(el, "\n");
    return CC_REFRESH;
}

void bind(EditLine* el, const char* keys, const char* function) { el_set(el, EL_BIND, keys, function, nullptr); }

}  // namespace

void LineEditor::useTerminalCharacters() {
    std::setlocale(LC_CTYPE, "");
    if (std::strcmp(nl_langinfo(CODESET), "ANSI_X3.4-1968") == 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

std::unique_ptr<LineEditor> LineEditor::open(FILE* in, FILE* out, const Options& options) {
    if (!isatty(fileno(in)) || !isatty(fileno(out))) return nullptr;
    std::unique_ptr<Impl> impl(new Impl);
    impl->out = out;
    impl->program = options.program;
    impl->history_size = std::max(1, options.history_size);
    impl->completion = options.completion;
    impl->history = history_init();
    impl->el = el_init(options.program, in, out, stderr);
    if (!impl->history || !impl->el) return nullptr;

    HistEvent event;
    history(impl->history, &event, H_SETSIZE, impl->history_size);
    history(impl->history, &event, H_SETUNIQUE, 1);
    if (options.history_file) impl->history_path = homeFile(options.history_file);
    if (!impl->history_path.empty()) {
        const FileKind kind = kindOf(impl->history_path);
        if (kind == FileKind::Regular) {
            history(impl->history, &event, H_LOAD, impl->history_path.c_str());
        } else if (kind == FileKind::Other) {
            readable(*impl, impl->history_path, "history file");
            impl->history_path.clear();
        }
    }

    EditLine* el = impl->el;
    el_set(el, EL_CLIENTDATA, impl.get());
    el_set(el, EL_EDITOR, "emacs");
    el_set(el, EL_PROMPT, promptOf);
    el_set(el, EL_HIST, history, impl->history);
    // Ctrl-C reaches the editor as a key while a line is edited instead of stopping the program.
    el_set(el, EL_SETTY, "-d", "-isig", nullptr);
    // The wide form keeps the (static) names; the narrow one copies them and never frees the copies.
    el_wset(el, EL_ADDFN, L"hu-complete", L"Complete the word at the cursor", onComplete);
    el_wset(el, EL_ADDFN, L"hu-interrupt", L"Drop the line", onInterrupt);
    bind(el, "^I", "hu-complete");
    bind(el, "^C", "hu-interrupt");
    bind(el, "^R", "em-inc-search-prev");
    bind(el, "^U", "vi-kill-line-prev");
    bind(el, "^W", "ed-delete-prev-word");
    // Home, End and Delete as the common terminals send them (the terminal's own description
    // binds its variant already).
    for (const char* home : {"\033[H", "\033OH", "\033[1~", "\033[7~"}) bind(el, home, "ed-move-to-beg");
    for (const char* end : {"\033[F", "\033OF", "\033[4~", "\033[8~"}) bind(el, end, "ed-move-to-end");
    bind(el, "\033[3~", "ed-delete-next-char");
    // The user's own settings, as every program on this library reads them.
    const char* editrc = std::getenv("EDITRC");
    const std::string settings = editrc && *editrc ? std::string(editrc) : homeFile(".editrc");
    if (!settings.empty() && readable(*impl, settings, "editor settings")) el_source(el, settings.c_str());
    return std::unique_ptr<LineEditor>(new LineEditor(std::move(impl)));
}

LineEditor::LineEditor(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

LineEditor::~LineEditor() = default;

LineEditor::Result LineEditor::read(const char* prompt, std::string& line) {
    Impl& impl = *impl_;
    impl.prompt = prompt;
    impl.interrupted = false;
    impl.open_choice.clear();
    el_resize(impl.el);  // the window may have changed since the last line
    int count = 0;
    errno = 0;
    const char* text = el_gets(impl.el, &count);
    if (impl.interrupted) return Result::Interrupted;
    if (!text) {
        if (count == -1 && errno != EIO && errno != ENXIO) return Result::Failed;
        // Ctrl-D (or a terminal that has gone): the next output starts on a line of its own.
        std::fputc('\n', impl.out);
        std::fflush(impl.out);
        return Result::EndOfInput;
    }
    line.assign(text, static_cast<size_t>(std::max(count, 0)));
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (!line.empty() && line[0] != ' ' && line[0] != '\t') {
        HistEvent event;
        history(impl.history, &event, H_ENTER, line.c_str());
        // Saved at once: a session may end without saying goodbye.
        if (!impl.history_path.empty()) appendToHistoryFile(impl, line);
    }
    return Result::Line;
}

}  // namespace hu
