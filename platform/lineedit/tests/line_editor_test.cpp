// The line editor on a pseudo-terminal: the keys a person types, what read() returns, the
// history file, and Tab completion from a provider.
#include <fcntl.h>
#include <pty.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "hu/line_editor.h"
#include "hu_testing.h"

// The terminal library keeps a copy of one capability for every terminal set-up after the
// first; these tests set up one editor per case, a program sets up one.
extern "C" const char* __lsan_default_suppressions() { return "leak:_nc_trim_sgr0\n"; }

namespace {

using hu::LineEditor;
using Result = LineEditor::Result;

const std::string kUp = "\033[A", kLeft = "\033[D", kHome = "\033[H", kEnd = "\033[F", kDelete = "\033[3~";

// A terminal whose keyboard is the test: keys are typed once the editor has put the terminal
// into its editing mode, as a person types after the prompt.
class Terminal {
public:
    Terminal() {
        if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) std::abort();
        fcntl(master_, F_SETFL, O_NONBLOCK);
        in_ = fdopen(slave_, "r");
        out_ = fdopen(dup(slave_), "w");
    }
    ~Terminal() {
        std::fclose(in_);
        std::fclose(out_);
        close(master_);
    }
    FILE* in() const { return in_; }
    FILE* out() const { return out_; }

    Result type(LineEditor& editor, const std::string& keys, std::string& line) {
        Result result = Result::Failed;
        std::atomic<bool> done{false};
        line.clear();
        std::thread reader([&] {
            result = editor.read("> ", line);
            done = true;
        });
        EXPECT_TRUE(hu::testing::waitUntil([&] {
            drain();
            struct termios mode;
            return tcgetattr(slave_, &mode) == 0 && !(mode.c_lflag & ICANON);
        }));
        EXPECT_EQ(static_cast<ssize_t>(keys.size()), write(master_, keys.data(), keys.size()));
        EXPECT_TRUE(hu::testing::waitUntil([&] {
            drain();
            return done.load();
        })) << keys;
        reader.join();
        drain();
        return result;
    }
    std::string line(LineEditor& editor, const std::string& keys) {
        std::string text;
        EXPECT_EQ(Result::Line, type(editor, keys, text)) << keys;
        return text;
    }
    const std::string& screen() const { return screen_; }
    void setColumns(unsigned short columns) {
        struct winsize size = {};
        size.ws_row = 24;
        size.ws_col = columns;
        ioctl(master_, TIOCSWINSZ, &size);
    }

private:
    void drain() {
        char buffer[4096];
        for (ssize_t n; (n = read(master_, buffer, sizeof buffer)) > 0;) screen_.append(buffer, static_cast<size_t>(n));
    }

    int master_ = -1, slave_ = -1;
    FILE* in_ = nullptr;
    FILE* out_ = nullptr;
    std::string screen_;
};

class LineEditorTest : public ::testing::Test {
protected:
    void SetUp() override { setenv("HOME", root_.path().c_str(), 1); }

    std::unique_ptr<LineEditor> open(int historySize = 1000, const hu::LineCompletionProvider* completion = nullptr) {
        LineEditor::Options options;
        options.program = "test";
        options.history_file = ".test_history";
        options.history_size = historySize;
        options.completion = completion;
        return LineEditor::open(terminal_.in(), terminal_.out(), options);
    }
    std::string historyFile() { return hu::testing::readFile(root_.path() + "/.test_history"); }

    hu::testing::TempRoot root_;
    Terminal terminal_;
};

TEST_F(LineEditorTest, OnlyATerminalGetsAnEditor) {
    FILE* file = std::tmpfile();
    ASSERT_NE(nullptr, file);
    EXPECT_EQ(nullptr, LineEditor::open(file, terminal_.out(), {}));
    EXPECT_EQ(nullptr, LineEditor::open(terminal_.in(), file, {}));
    std::fclose(file);
}

TEST_F(LineEditorTest, EditingKeys) {
    auto editor = open();
    ASSERT_TRUE(editor);
    const std::pair<std::string, std::string> cases[] = {
        {"bc\x01" "a\x05" "d\r", "abcd"},                 // Ctrl-A, Ctrl-E
        {"bc" + kHome + "a" + kEnd + "d\r", "abcd"},      // Home, End
        {"abd" + kLeft + "c\r", "abcd"},                  // arrow
        {"xabcd" + kHome + kDelete + "\r", "abcd"},       // Delete
        {"abcx\x7f" "d\r", "abcd"},                       // Backspace
        {"abcdxyz" + kLeft + kLeft + kLeft + "\x0b\r", "abcd"},  // Ctrl-K: to the end
        {"xyz abcd" + kLeft + kLeft + kLeft + kLeft + "\x15\r", "abcd"},  // Ctrl-U: to the start
        {"abcd xyz\x17\x7f\r", "abcd"},                   // Ctrl-W: the word before
        {"abcd\x04\r", "abcd"},                           // Ctrl-D at the end of a line: nothing
    };
    for (const auto& c : cases) EXPECT_EQ(c.second, terminal_.line(*editor, c.first)) << c.first;
}

TEST_F(LineEditorTest, CtrlCDropsTheLineAndCtrlDOnAnEmptyLineEnds) {
    auto editor = open();
    ASSERT_TRUE(editor);
    std::string line;
    EXPECT_EQ(Result::Interrupted, terminal_.type(*editor, "half a line\x03", line));
    EXPECT_NE(std::string::npos, terminal_.screen().find("^C"));
    EXPECT_EQ("next", terminal_.line(*editor, "next\r"));
    EXPECT_EQ(Result::EndOfInput, terminal_.type(*editor, "\x04", line));
    // Neither a dropped line nor the end is history.
    EXPECT_EQ("next", terminal_.line(*editor, kUp + kUp + "\r"));
}

TEST_F(LineEditorTest, HistoryIsKeptBoundedAcrossEditorsWithoutBlankLedLines) {
    {
        auto editor = open(3);
        ASSERT_TRUE(editor);
        for (const char* typed : {"one\r", "two\r", " secret\r", "\r", "three\r", "three\r", "four\r"})
            terminal_.line(*editor, typed);
    }
    const std::string saved = historyFile();
    EXPECT_EQ(std::string::npos, saved.find("one"));  // the fourth line pushed the first out
    EXPECT_EQ(std::string::npos, saved.find("secret"));
    auto editor = open(3);
    ASSERT_TRUE(editor);
    EXPECT_EQ("four", terminal_.line(*editor, kUp + "\r"));
    // The line just entered again counts once; three back is the oldest kept, and so is further.
    EXPECT_EQ("two", terminal_.line(*editor, kUp + kUp + kUp + "\r"));
    EXPECT_EQ("three", terminal_.line(*editor, kUp + kUp + kUp + kUp + kUp + "\r"));
    EXPECT_EQ("four", terminal_.line(*editor, "\x12ou\r\r"));  // Ctrl-R: reverse search
}

// Offers the words of a fixed table that begin with the last word typed.
class TableCompletion : public hu::LineCompletionProvider {
public:
    hu::LineCompletion complete(const std::string& before) const override {
        hu::LineCompletion c;
        const size_t blank = before.rfind(' ');
        c.word_start = blank == std::string::npos ? 0 : blank + 1;
        const std::string word = before.substr(c.word_start);
        for (const char* w : {"alpha", "alpine", "beta", "Gamma", "\xC3\xBC" "ber", "\xC3\xBC" "berall", "dog1", "dog2",
                              "dog3", "dog4", "dog5"}) {
            if (strncasecmp(w, word.c_str(), word.size()) == 0) c.candidates.push_back(w);
        }
        c.suffix = "=";
        return c;
    }
};

TEST_F(LineEditorTest, TabCompletesAsFarAsTheCandidatesAgreeAndASecondTabLists) {
    LineEditor::useTerminalCharacters();  // the candidates beyond ASCII are UTF-8
    TableCompletion completion;
    auto editor = open(1000, &completion);
    ASSERT_TRUE(editor);
    const std::pair<std::string, std::string> cases[] = {
        {"x b\t\r", "x beta="},    // one candidate: the word and the suffix
        {"x al\t\r", "x alp"},     // several: as far as they agree
        {"x GA\t\r", "x Gamma="},  // the candidate's own spelling
        {"x z\t\r", "x z"},        // none: unchanged
        {"x alph\tx\r", "x alpha=x"},
        // The word typed is replaced by characters, not bytes: "üb" is two of them.
        {"x \xC3\xBC" "b\t\r", "x \xC3\xBC" "ber"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.second, terminal_.line(*editor, c.first)) << c.first;
    EXPECT_EQ(std::string::npos, terminal_.screen().find("alpine"));
    EXPECT_EQ("x alp", terminal_.line(*editor, "x al\t\t\r"));
    EXPECT_TRUE(std::regex_search(terminal_.screen(), std::regex("\nalpha +alpine\r?\n"))) << terminal_.screen();
    // Five in a terminal 20 columns wide: three columns of two rows, filled down first.
    terminal_.setColumns(20);
    EXPECT_EQ("x dog", terminal_.line(*editor, "x dog\t\t\r"));
    EXPECT_TRUE(std::regex_search(terminal_.screen(), std::regex("\ndog1 +dog3 +dog5\r?\ndog2 +dog4\r?\n")))
        << terminal_.screen();
}

}  // namespace
