// What FlashTerm puts on the screen, read back from its captured frames under Xvfb.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <climits>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "glyph_faces.h"
#include "glyphs.h"
#include "hu/devctl.h"
#include "running_terminal.h"

namespace {

using flashterm_test::kFontPath;
using flashterm_test::RunningTerminal;

constexpr int kW = 1280;
constexpr int kH = 480;
constexpr uint32_t kBackground = 0x6E3B3B;
constexpr uint32_t kStatusLine = 0xC49191;
constexpr uint32_t kWhite = 0xFFFFFF;

uint32_t rgbAt(const hu::png::Image& frame, int x, int gl_y) {
    const uint8_t* p = frame.pixel(static_cast<unsigned>(x), frame.height - 1 - static_cast<unsigned>(gl_y));
    return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
}

// The rightmost column in [x_from, x_to) whose pixels in rows [gl_bottom, gl_top) are not
// all `plain`; -1 when there is none.
int rightmostInk(const hu::png::Image& frame, int gl_bottom, int gl_top, uint32_t plain, int x_from = 0,
                 int x_to = -1) {
    if (x_to < 0) x_to = static_cast<int>(frame.width);
    for (int x = x_to - 1; x >= x_from; --x) {
        for (int y = gl_bottom; y < gl_top; ++y) {
            if (rgbAt(frame, x, y) != plain) return x;
        }
    }
    return -1;
}

bool anyPixelOf(const hu::png::Image& frame, int x_from, int x_to, int gl_bottom, int gl_top, uint32_t rgb) {
    for (int x = x_from; x < x_to; ++x) {
        for (int y = gl_bottom; y < gl_top; ++y) {
            if (rgbAt(frame, x, y) == rgb) return true;
        }
    }
    return false;
}

// Length of the run of `rgb` starting at x = 10 in row gl_y.
int runFrom10(const hu::png::Image& frame, int gl_y, uint32_t rgb) {
    int x = 10;
    while (x < static_cast<int>(frame.width) && rgbAt(frame, x, gl_y) == rgb) ++x;
    return x - 10;
}

// Whether columns [x_from, x_to) of the rows from gl_a and from gl_b (rows_high each) match.
bool sameRows(const hu::png::Image& frame, int x_from, int x_to, int gl_a, int gl_b, int rows_high) {
    for (int y = 0; y < rows_high; ++y) {
        for (int x = x_from; x < x_to; ++x) {
            if (rgbAt(frame, x, gl_a + y) != rgbAt(frame, x, gl_b + y)) return false;
        }
    }
    return true;
}

// The lowest and highest rows in [gl_bottom, gl_top) with a pixel other than `plain` in
// columns [x_from, x_to); {-1, -1} when there is none.
std::pair<int, int> inkRows(const hu::png::Image& frame, int x_from, int x_to, int gl_bottom, int gl_top,
                            uint32_t plain) {
    std::pair<int, int> rows = {-1, -1};
    for (int y = gl_bottom; y < gl_top; ++y) {
        for (int x = x_from; x < x_to; ++x) {
            if (rgbAt(frame, x, y) == plain) continue;
            if (rows.first < 0) rows.first = y;
            rows.second = y;
            break;
        }
    }
    return rows;
}

// A font at a size as this process renders it, straight from FreeType (no atlas).
struct SizedFont {
    SizedFont(const std::string& path, int size) {
        open_faces(path.c_str());
        size_faces(size, &metrics);
    }
    ~SizedFont() { close_faces(); }
    FaceMetrics metrics;
};

// The layout, computed from the real font's metrics.
class TerminalScreen : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        load_font(kFontPath);
        rasterise_glyphs(12);
        release_font();
    }
    static int lh() { return g_glyphs.line_height; }
    static int pitch() { return lh() + 4; }
    static int rowY(int k, int height = kH) { return height - (k + 2) * pitch(); }
    static const GlyphInfo& glyph(char c) { return g_glyphs.glyphs[static_cast<unsigned char>(c)]; }
    // Right edge (exclusive) of the ink of text drawn at x.
    static int inkEnd(int x, const std::string& text) {
        return x + text_width(text.substr(0, text.size() - 1).c_str()) + glyph(text.back()).bearing_x +
               glyph(text.back()).width;
    }
    static int barLength(int width, int progress) {
        return static_cast<int>(barRoom(width) * (progress / 100.0));
    }

    static int barRoom(int width) { return width - text_width("00:00:00") - text_width("100% ") - 40; }
    static int timeX(int width = kW) { return width - 10 - text_width("00:00:00"); }
    static int valueX(int width = kW) { return timeX(width) - text_width("100% "); }

    static hu::png::Image frameAfterTick(RunningTerminal& terminal) {
        EXPECT_TRUE(terminal.nextTick());
        return terminal.frame();
    }
    // The frame of a terminal given these lines of text, one row each.
    static hu::png::Image frameOfLines(const std::vector<std::string>& lines) {
        std::string text;
        for (const std::string& line : lines) text += line + "\n";
        RunningTerminal terminal;
        if (!terminal.up()) {
            ADD_FAILURE() << terminal.log();
            return {};
        }
        EXPECT_EQ(terminal.write(text), static_cast<ssize_t>(text.size()));
        return frameAfterTick(terminal);
    }
};

TEST_F(TerminalScreen, BackgroundFillsTheCornersInTheChosenColour) {
    struct Case {
        std::vector<std::string> args;
        uint32_t background;
    } cases[] = {{{}, kBackground}, {{"-B", "123456"}, 0x123456}, {{"-B", "zz"}, kBackground}};
    for (const Case& c : cases) {
        RunningTerminal terminal(c.args);
        ASSERT_TRUE(terminal.up()) << terminal.log();
        hu::png::Image frame = frameAfterTick(terminal);
        ASSERT_EQ(frame.width, static_cast<unsigned>(kW));
        ASSERT_EQ(frame.height, static_cast<unsigned>(kH));
        for (auto [x, y] : {std::pair{0, 0}, {kW - 1, 0}, {0, kH - 1}, {kW - 1, kH - 1}}) {
            EXPECT_EQ(rgbAt(frame, x, y), c.background) << "corner " << x << "," << y;
        }
    }
}

TEST_F(TerminalScreen, StatusBandShowsOnlyFlashingTimeAndTheClockAtTheRightBeforeAnyStatus) {
    RunningTerminal terminal;
    ASSERT_TRUE(terminal.up()) << terminal.log();
    hu::png::Image frame = frameAfterTick(terminal);
    int band = kH - lh();
    // The band: x 10 to W - 10, the top LH rows; its bottom rows carry no ink.
    EXPECT_EQ(rgbAt(frame, 10, band), kStatusLine);
    EXPECT_EQ(rgbAt(frame, kW - 11, band), kStatusLine);
    EXPECT_EQ(rgbAt(frame, 15, kH - 1), kStatusLine);
    EXPECT_EQ(rgbAt(frame, 9, band), kBackground);
    EXPECT_EQ(rgbAt(frame, kW - 10, band), kBackground);
    EXPECT_EQ(rgbAt(frame, 15, band - 1), kBackground);

    int clock_x = kW - 10 - text_width("00:00:00");
    int label_x = clock_x - text_width("Flashing Time ");
    EXPECT_TRUE(anyPixelOf(frame, clock_x, kW - 10, band, kH, kWhite)) << "clock";
    EXPECT_TRUE(anyPixelOf(frame, label_x, clock_x, band, kH, kWhite)) << "label";
    EXPECT_EQ(rightmostInk(frame, band, kH, kStatusLine, 10, kW - 10), inkEnd(clock_x, "00:00:00") - 1);
    EXPECT_EQ(rightmostInk(frame, band, kH, kStatusLine, 10, label_x), -1) << "no status text";
}

TEST_F(TerminalScreen, LinesAndBarsSitInTheirRowsAndBarsGrowWithProgress) {
    RunningTerminal terminal;
    ASSERT_TRUE(terminal.up()) << terminal.log();
    const std::vector<std::string> lines = {"MM", "MMM", "MMMM"};
    ASSERT_EQ(terminal.write("MM\nMMM\nMMMM"), 11);
    const int progress[] = {0, 50, 100};
    for (int p : progress) ASSERT_EQ(terminal.addBar("b" + std::to_string(p), "BAR", p), EOK);
    hu::png::Image frame = frameAfterTick(terminal);

    for (int k = 0; k < 3; ++k) {
        int y = rowY(k);
        EXPECT_EQ(rightmostInk(frame, y, y + lh(), kBackground), inkEnd(10, lines[k]) - 1) << "line " << k;
        EXPECT_EQ(rightmostInk(frame, y + lh(), y + pitch(), kBackground), -1) << "gap above line " << k;
    }
    for (int i = 0; i < 3; ++i) {
        int y = rowY(3 + i);
        EXPECT_EQ(runFrom10(frame, y, kWhite), barLength(kW, progress[i])) << "progress " << progress[i];
        int time_x = kW - 10 - text_width("00:00:00");
        EXPECT_TRUE(anyPixelOf(frame, time_x, kW - 10, y, y + lh(), kWhite)) << "time of bar " << i;
        EXPECT_TRUE(anyPixelOf(frame, time_x - text_width("100% "), time_x, y, y + lh(), kWhite)) << "percentage";
    }
}

TEST_F(TerminalScreen, StatusTextStaysInsideItsBandAndStopsShortOfTheClock) {
    RunningTerminal terminal;
    ASSERT_TRUE(terminal.up()) << terminal.log();
    hu::png::Image plain = frameAfterTick(terminal);
    const int band = kH - lh();
    const int label_x = timeX() - text_width("Flashing Time ");

    // Accented capitals and brackets keep every row of their ink, all of it on the band.
    const std::string tall = "\xC3\x84\xC3\x89[{g";  // ÄÉ[{g in UTF-8
    ASSERT_EQ(terminal.setStatus(tall), EOK);
    hu::png::Image frame = frameAfterTick(terminal);
    int top = 0, bottom = 0;
    for (char c : std::string("\xC4\xC9[{g")) {
        top = std::max(top, glyph(c).bearing_y);
        bottom = std::min(bottom, glyph(c).bearing_y - glyph(c).height);
    }
    std::pair<int, int> ink = inkRows(frame, 20, 20 + text_width(tall.c_str()), band, kH, kStatusLine);
    EXPECT_EQ(ink.second - ink.first + 1, top - bottom) << "rows cut off";
    EXPECT_EQ(inkRows(frame, 20, 20 + text_width(tall.c_str()), band - 5, band, kBackground).first, -1)
        << "ink below the band";
    EXPECT_TRUE(sameRows(frame, label_x, kW, band, band, lh())) << "label and clock in place";
    for (int x = label_x; x < kW; ++x) {
        for (int y = band; y < kH; ++y) ASSERT_EQ(rgbAt(frame, x, y), rgbAt(plain, x, y)) << x << "," << y;
    }

    // A status too long for its place ends a space short of the label and leaves it alone.
    ASSERT_EQ(terminal.setStatus(std::string(300, 'M')), EOK);
    frame = frameAfterTick(terminal);
    int status_end = rightmostInk(frame, band, kH, kStatusLine, 10, label_x);
    EXPECT_LT(status_end, label_x - text_width(" "));
    EXPECT_GT(status_end, label_x - text_width(" ") - 2 * text_width("M"));
    for (int x = label_x; x < kW; ++x) {
        for (int y = band; y < kH; ++y) ASSERT_EQ(rgbAt(frame, x, y), rgbAt(plain, x, y)) << x << "," << y;
    }
}

TEST_F(TerminalScreen, ProgressIsDrawnAndShownWithinZeroToHundred) {
    RunningTerminal terminal;
    ASSERT_TRUE(terminal.up()) << terminal.log();
    const int32_t progress[] = {100, 150, 1000, INT32_MAX, 0, -20, INT32_MIN};
    for (int32_t p : progress) ASSERT_EQ(terminal.addBar("b" + std::to_string(p), "", p), EOK);
    hu::png::Image frame = frameAfterTick(terminal);
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(progress[i]);
        int y = rowY(i);
        bool full = progress[i] > 0;
        EXPECT_EQ(runFrom10(frame, y, kWhite), full ? barLength(kW, 100) : 0);
        // The value column shows what the 100 % or the 0 % bar shows.
        EXPECT_TRUE(sameRows(frame, valueX(), timeX(), y, rowY(full ? 0 : 4), lh()));
        EXPECT_TRUE(anyPixelOf(frame, valueX(), timeX(), y, y + lh(), kBackground)) << "value on the background";
    }
    EXPECT_NE(terminal.state().find("bar b150\t\t150\t"), std::string::npos) << "stored as received";
}

TEST_F(TerminalScreen, BarNamesReadAtAnyProgressAndStopShortOfTheValues) {
    RunningTerminal terminal;
    ASSERT_TRUE(terminal.up()) << terminal.log();
    const std::string name(12, 'M');
    ASSERT_EQ(terminal.addBar("started", name, 2), EOK);
    ASSERT_EQ(terminal.addBar("half", name, 10), EOK);
    ASSERT_EQ(terminal.addBar("long", std::string(200, 'W'), 50), EOK);
    hu::png::Image frame = frameAfterTick(terminal);
    const uint32_t kBlack = 0x000000;
    for (int k : {0, 1}) {
        int y = rowY(k);
        int band_end = 10 + barLength(kW, k == 0 ? 2 : 10);
        int name_end = inkEnd(20, name);
        ASSERT_LT(band_end, name_end);
        EXPECT_TRUE(anyPixelOf(frame, 20, band_end, y, y + lh(), kBlack)) << "name over the band in black " << k;
        EXPECT_TRUE(anyPixelOf(frame, band_end, name_end, y, y + lh(), kWhite)) << "name beside the band in white";
        EXPECT_FALSE(anyPixelOf(frame, band_end, name_end, y, y + lh(), kBlack)) << "no black on the background";
    }
    int y = rowY(2);
    int limit = valueX() - text_width(" ");
    int name_ink = rightmostInk(frame, y, y + lh(), kBackground, 10 + barLength(kW, 50), valueX());
    EXPECT_LT(name_ink, limit);
    EXPECT_GT(name_ink, limit - 2 * text_width("W"));
}

TEST_F(TerminalScreen, PercentSignsEndInOneColumn) {
    RunningTerminal terminal;
    ASSERT_TRUE(terminal.up()) << terminal.log();
    const int progress[] = {100, 45, 7, 0, 11};
    for (int p : progress) ASSERT_EQ(terminal.addBar("b" + std::to_string(p), "", p), EOK);
    hu::png::Image frame = frameAfterTick(terminal);
    int column = inkEnd(valueX(), "100%") - 1;
    for (int i = 0; i < 5; ++i) {
        int y = rowY(i);
        EXPECT_EQ(rightmostInk(frame, y, y + lh(), kBackground, valueX(), timeX()), column) << progress[i];
    }
}

TEST_F(TerminalScreen, Utf8TabsAndControlCharactersAreDrawnAsText) {
    RunningTerminal terminal;
    ASSERT_TRUE(terminal.up()) << terminal.log();
    const std::string lines[] = {
        "Gr\xC3\xBC\xC3\x9F" "e",  // UTF-8
        "Gr\xFC\xDF" "e",            // the same in Latin-1
        "A\x01\x1B\x7F" "B",        // controls between
        "AB",
        "\tB",
    };
    for (const std::string& line : lines) ASSERT_EQ(terminal.write(line + "\n"), static_cast<ssize_t>(line.size() + 1));
    hu::png::Image frame = frameAfterTick(terminal);
    EXPECT_TRUE(sameRows(frame, 0, kW, rowY(0), rowY(1), lh())) << "UTF-8 as Latin-1";
    EXPECT_EQ(rightmostInk(frame, rowY(0), rowY(0) + lh(), kBackground), inkEnd(10, lines[1]) - 1);
    EXPECT_TRUE(sameRows(frame, 0, kW, rowY(2), rowY(3), lh())) << "controls draw nothing";
    int tab_stop = 8 * text_width(" ");
    std::pair<int, int> ink = inkRows(frame, 0, 10 + tab_stop + glyph('B').bearing_x, rowY(4), rowY(4) + lh(),
                                      kBackground);
    EXPECT_EQ(ink.first, -1) << "nothing before the tab stop";
    EXPECT_EQ(rightmostInk(frame, rowY(4), rowY(4) + lh(), kBackground), inkEnd(10 + tab_stop, "B") - 1);
}

TEST_F(TerminalScreen, EveryFontGivesABandTextAndBarsAndBitmapFontsDrawCleanly) {
    // Fonts that cannot be loaded give way to the default font: text all the same.
    hu::testing::TempRoot files;
    const std::string truncated = files.path() + "/truncated.ttf";
    const std::string font = hu::testing::readFile(kFontPath);
    hu::testing::writeFile(truncated, font.substr(0, font.size() / 2));
    auto gaveWay = [](const std::string& path) { return "FreeType: '" + path + "' cannot be loaded; using the default font '"; };
    struct Case {
        std::string path;
        bool one_bit;              // every text pixel is the foreground or the background
        std::string says;          // on standard error
        bool installed = true;     // skipped when not installed
    } cases[] = {
        {"/nonexistent/missing.ttf", false, gaveWay("/nonexistent/missing.ttf"), false},
        {files.path(), false, gaveWay(files.path()), false},
        {truncated, false, gaveWay(truncated), false},
        {"/proc/self/mem", false, gaveWay("/proc/self/mem"), false},  // every read fails
        {kFontPath, false, ""},
        {"/usr/share/fonts/opentype/terminus/terminus-normal.otb", true, ""},
        {"/usr/share/fonts/X11/misc/unifont.pcf.gz", true, "has no 12-point size (error 23); using its nearest, 16 pixels\n"},
        {"/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf", false,
         "has no 12-point size (error 23); using its nearest, 109 pixels, shrunk to the asked size\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        if (c.installed && access(c.path.c_str(), R_OK) != 0) {
            std::cout << "[ SKIPPED  ] " << c.path << " is not installed (scripts/deps installs it)\n";
            continue;
        }
        RunningTerminal terminal({"-p", c.path});
        ASSERT_TRUE(terminal.up()) << terminal.log();
        ASSERT_EQ(terminal.setStatus("Status"), EOK);
        ASSERT_EQ(terminal.write("|||| H"), 6);
        ASSERT_EQ(terminal.addBar("bar", "", 100), EOK);
        hu::png::Image frame = frameAfterTick(terminal);
        EXPECT_NE(terminal.log().find(c.says), std::string::npos) << terminal.log();

        int band_bottom = kH;
        while (band_bottom > 0 && rgbAt(frame, 12, band_bottom - 1) == kStatusLine) --band_bottom;
        EXPECT_LT(band_bottom, kH) << "no status band";
        int bar_top = band_bottom - 1;
        while (bar_top >= 0 && runFrom10(frame, bar_top, kWhite) < 100) --bar_top;
        ASSERT_GE(bar_top, 0) << "no bar";
        std::pair<int, int> ink = inkRows(frame, 10, 300, bar_top + 1, band_bottom, kBackground);
        ASSERT_GE(ink.first, 0) << "no text";
        if (!c.one_bit) continue;
        // The bars of "||||" stand upright: each row of ink has the same columns, all white.
        std::vector<int> columns;
        int grey = 0;
        int crooked_rows = 0;
        for (int y = ink.first; y <= ink.second; ++y) {
            std::vector<int> row;
            for (int x = 10; x < 10 + text_width("||||"); ++x) {
                uint32_t rgb = rgbAt(frame, x, y);
                if (rgb == kBackground) continue;
                if (rgb != kWhite) ++grey;
                row.push_back(x);
            }
            if (row.empty()) continue;
            if (columns.empty()) columns = row;
            if (row != columns) ++crooked_rows;
        }
        EXPECT_EQ(grey, 0);
        EXPECT_EQ(crooked_rows, 0);
    }
}

// Lines in several scripts, each compared with another line of the same frame.
TEST_F(TerminalScreen, TextInAnyScriptIsDrawnFromAFontThatHasIt) {
    const std::vector<std::string> lines = {
        "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82",  // 0: Привет
        "??????",
        "\xE4\xB8\xAD\xE6\x96\x87",  // 2: 中文
        "\xEF\xBF\xBD\xEF\xBF\xBD",  // U+FFFD twice
        "A\xE2\x80\x8B" "B\xE2\x81\xA0\xEF\xBB\xBF",  // 4: A, zero-width space, B, word joiner, BOM
        "AB",
        "e\xCC\x81",  // 6: e and a combining acute
        "e",
        "\xF4\x8F\xBF\xBD",  // 8: U+10FFFD, in no font
        "\xEF\xBF\xBD",
    };
    struct Case {
        const char* what;
        int line;
        int other;
        bool same;
        uint32_t needs;  // a host font must have this character, else the case is skipped
    } cases[] = {
        {"Cyrillic from the font", 0, 1, false, 0},
        {"CJK from a host font", 2, 3, false, 0x4E2D},
        {"format characters take no room", 4, 5, true, 0},
        {"a character no font has: the replacement glyph", 8, 9, true, 0},
    };
    const hu::png::Image frame = frameOfLines(lines);
    ASSERT_EQ(frame.width, static_cast<unsigned>(kW));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needs != 0 && !flashterm_test::hostHasFontFor(c.needs)) {
            std::cout << "[ SKIPPED  ] no font on this host has U+" << std::hex << c.needs << std::dec << "\n";
            continue;
        }
        int y = rowY(c.line);
        EXPECT_GE(inkRows(frame, 0, kW, y, y + lh(), kBackground).first, 0) << "nothing drawn";
        EXPECT_EQ(sameRows(frame, 0, kW, y, rowY(c.other), lh()), c.same);
    }
    // The accent sits on its letter: no wider than the letter alone, with ink above it.
    EXPECT_EQ(rightmostInk(frame, rowY(6), rowY(6) + lh(), kBackground),
              rightmostInk(frame, rowY(7), rowY(7) + lh(), kBackground));
    EXPECT_GT(inkRows(frame, 0, kW, rowY(6), rowY(6) + lh(), kBackground).second,
              inkRows(frame, 0, kW, rowY(7), rowY(7) + lh(), kBackground).second);
}

// Right-to-left text is drawn in reading order, Arabic letters joined and marks placed on
// their letters, each judged against another line of the same frame.
TEST_F(TerminalScreen, RightToLeftTextReadsRightAndItsLettersJoinAndCarryTheirMarks) {
    const std::vector<std::string> lines = {
        "\xD7\x90\xD7\x91 12",                          // 0: אב 12 (right to left, a number inside)
        "\xE2\x80\xAD" "12 \xD7\x91\xD7\x90\xE2\x80\xAC",  // 1: the same forced left to right: 12 בא
        "\xD8\xA8\xD8\xA8\xD8\xA8",                    // 2: ببب, joined
        "\xD7\x91\xD6\xB8",                              // 3: ב with qamats below
        "\xD7\x91",                                        // 4: ב alone
        "A \xD7\x90\xD7\x91 12 B",                       // 5: A אב 12 B (a number inside the Hebrew)
        "\xE2\x80\xAD" "A 12 \xD7\x91\xD7\x90 B\xE2\x80\xAC",  // 6: the same forced left to right
    };
    const hu::png::Image frame = frameOfLines(lines);
    ASSERT_EQ(frame.width, static_cast<unsigned>(kW));
    auto row = [&](int k) { return std::pair{rowY(k), rowY(k) + lh()}; };

    // The visual order of right-to-left text is that of its letters reversed, with a number
    // inside kept left to right, in a right-to-left line and in a left-to-right one.
    EXPECT_GE(inkRows(frame, 0, kW, row(0).first, row(0).second, kBackground).first, 0) << "nothing drawn";
    EXPECT_TRUE(sameRows(frame, 0, kW, rowY(0), rowY(1), lh()));
    EXPECT_TRUE(sameRows(frame, 0, kW, rowY(5), rowY(6), lh())) << "in a left-to-right line";

    // Joined letters leave no empty column inside the word.
    int right = rightmostInk(frame, row(2).first, row(2).second, kBackground);
    ASSERT_GE(right, 0) << "nothing drawn";
    int gaps = 0;
    int left = 0;
    while (rightmostInk(frame, row(2).first, row(2).second, kBackground, left, left + 1) < 0) ++left;
    for (int x = left; x < right; ++x) {
        if (rightmostInk(frame, row(2).first, row(2).second, kBackground, x, x + 1) < 0) ++gaps;
    }
    EXPECT_EQ(gaps, 0) << "letters not joined";

    // The point sits under its letter: no wider, ink lower.
    EXPECT_EQ(rightmostInk(frame, row(3).first, row(3).second, kBackground),
              rightmostInk(frame, row(4).first, row(4).second, kBackground));
    EXPECT_LT(inkRows(frame, 0, kW, row(3).first, row(3).second, kBackground).first - rowY(3),
              inkRows(frame, 0, kW, row(4).first, row(4).second, kBackground).first - rowY(4));
}

// Far more characters than the atlas holds at once: those dropped come back when used again.
TEST_F(TerminalScreen, CharactersKeepTheirShapesWhenTheAtlasIsFull) {
    if (!flashterm_test::hostHasFontFor(0x4E00)) GTEST_SKIP() << "no font on this host has CJK characters";
    RunningTerminal terminal;
    ASSERT_TRUE(terminal.up()) << terminal.log();
    const std::string probe = "\xE4\xB8\x80\xE4\xB8\x81 \xD0\x96 A";  // 一丁 Ж A
    ASSERT_EQ(terminal.write(probe + "\n"), static_cast<ssize_t>(probe.size() + 1));
    hu::png::Image before = frameAfterTick(terminal);
    std::string many;
    for (uint32_t code = 0x4E10; code < 0x4E10 + 1200; ++code) {  // 1,200 CJK characters, 40 per line
        many += static_cast<char>(0xE0 | (code >> 12));
        many += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        many += static_cast<char>(0x80 | (code & 0x3F));
        if ((code - 0x4E10) % 40 == 39) many += "\n";
    }
    ASSERT_EQ(terminal.write(many), static_cast<ssize_t>(many.size()));
    ASSERT_EQ(terminal.write(probe), static_cast<ssize_t>(probe.size()));
    hu::png::Image after = frameAfterTick(terminal);
    int newest = kH / pitch() - 2;
    for (int y = 0; y < lh(); ++y) {
        for (int x = 0; x < kW / 2; ++x) {
            ASSERT_EQ(rgbAt(after, x, rowY(newest) + y), rgbAt(before, x, rowY(0) + y)) << x << "," << y;
        }
    }
}

// A screen of more different characters than the atlas holds: it is emptied while a frame is
// drawn, in the middle of a row, and every glyph still shows its own shape. Each third of the
// rows, drawn alone (few enough characters to fit), is the reference for the same rows in the
// full screen. Rows half as wide as the screen, so that no font wraps them.
TEST_F(TerminalScreen, GlyphsKeepTheirShapesWhenTheAtlasIsEmptiedWhileAFrameIsDrawn) {
    if (!flashterm_test::hostHasFontFor(0x4E00)) GTEST_SKIP() << "no font on this host has CJK characters";
    constexpr int kTall = 2 * kH;
    const int rows = kTall / pitch() - 1;
    std::vector<std::string> lines;
    uint32_t code = 0x4E10;
    for (int k = 0; k < rows; ++k) {
        std::string line;
        while (text_width((line + "\xE4\xB8\x80").c_str()) < kW / 2) {
            line += static_cast<char>(0xE0 | (code >> 12));
            line += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            line += static_cast<char>(0x80 | (code & 0x3F));
            ++code;
        }
        lines.push_back(line);
    }
    auto frameOf = [&](int from, int to) {
        RunningTerminal terminal({}, kW, kTall);
        EXPECT_TRUE(terminal.up()) << terminal.log();
        std::string text;
        for (int k = from; k < to; ++k) text += lines[k] + "\n";
        EXPECT_EQ(terminal.write(text), static_cast<ssize_t>(text.size()));
        return frameAfterTick(terminal);
    };
    const hu::png::Image whole = frameOf(0, rows);
    const int third = (rows + 2) / 3;
    for (int from = 0; from < rows; from += third) {
        const hu::png::Image alone = frameOf(from, std::min(from + third, rows));
        for (int k = from; k < std::min(from + third, rows); ++k) {
            for (int y = 0; y < lh(); ++y) {
                for (int x = 0; x < kW; ++x) {
                    ASSERT_EQ(rgbAt(whole, x, rowY(k, kTall) + y), rgbAt(alone, x, rowY(k - from, kTall) + y))
                        << "row " << k << " " << x << "," << y;
                }
            }
        }
    }
}

// Sizes whose 256 first glyphs once filled the atlas to its height, leaving no room for any
// other character (nor for the replacement glyph): each character takes its room and shows.
TEST_F(TerminalScreen, CharactersBeyondLatin1ShowAtEverySize) {
    const bool has_cjk = flashterm_test::hostHasFontFor(0x6B63);
    const std::string line = has_cjk ? "A\xD0\x91\xE6\xAD\xA3X" : "A\xD0\x91X";  // AБ正X
    for (int size : {12, 37, 38, 74, 76, 77}) {
        SCOPED_TRACE("-f " + std::to_string(size));
        int ppem = SizedFont(kFontPath, size).metrics.x_ppem;
        constexpr int kTall = 2 * kH;  // room for the three lines at every size
        RunningTerminal terminal({"-f", std::to_string(size)}, kW, kTall);
        ASSERT_TRUE(terminal.up()) << terminal.log();
        // Lines of the same height: a character no font has, then the Latin ones alone.
        const std::string text = line + "\n" + "A\xF4\x8F\xBF\xBDX\nAX\n";
        ASSERT_EQ(terminal.write(text), static_cast<ssize_t>(text.size()));
        hu::png::Image frame = frameAfterTick(terminal);
        int lh = SizedFont(kFontPath, size).metrics.line_height;
        int p = lh + 4;
        auto rightEdge = [&](int k) {
            int y = kTall - (k + 2) * p;
            return rightmostInk(frame, y, y + lh, kBackground);
        };
        ASSERT_GE(rightEdge(2), 0) << "no text";
        EXPECT_GE(rightEdge(0) - rightEdge(2), (has_cjk ? 3 : 1) * ppem / 2) << "characters beyond Latin-1 lost";
        EXPECT_GE(rightEdge(1) - rightEdge(2), ppem / 4) << "no replacement glyph";
    }
}

// A glyph wider than the em (bold fonts have many) keeps all of its ink: each glyph has a room
// of its own bitmap's size in the atlas, so no neighbour overwrites it. Every pixel of each
// glyph's rectangle is compared with the glyph's own bitmap, rendered here.
TEST_F(TerminalScreen, WideGlyphsKeepAllTheirInk) {
    const std::string text = "W W \xC3\x86 @ \xC2\xBE m";  // W W Æ @ ¾ m
    const uint32_t codes[] = {'W', ' ', 'W', ' ', 0xC6, ' ', '@', ' ', 0xBE, ' ', 'm'};
    for (const char* font : {kFontPath, "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"}) {
        for (int size : {12, 40, 77}) {
            SCOPED_TRACE(std::string(font) + " -f " + std::to_string(size));
            SizedFont reference(font, size);
            RunningTerminal terminal({"-p", font, "-f", std::to_string(size)});
            ASSERT_TRUE(terminal.up()) << terminal.log();
            ASSERT_EQ(terminal.write(text), static_cast<ssize_t>(text.size()));
            hu::png::Image frame = frameAfterTick(terminal);
            const int baseline = kH - 2 * (reference.metrics.line_height + 4) - reference.metrics.descender;
            int pen = 10;
            int wrong = 0;
            for (uint32_t code : codes) {
                RenderedGlyph glyph;
                ASSERT_TRUE(render_glyph(code, &glyph));
                for (int r = 0; r < std::min(glyph.height, glyph.bitmap_height); ++r) {
                    for (int c = 0; c < std::min(glyph.width, glyph.bitmap_width); ++c) {
                        bool ink = glyph.coverage[static_cast<size_t>(r) * glyph.bitmap_width + c] != 0;
                        bool drawn = rgbAt(frame, pen + glyph.bearing_x + c, baseline + glyph.bearing_y - 1 - r) != kBackground;
                        if (ink != drawn && ++wrong <= 3) ADD_FAILURE() << "U+" << std::hex << code << std::dec << " at " << c << "," << r;
                    }
                }
                pen += glyph.advance;
            }
            EXPECT_EQ(wrong, 0);
        }
    }
}

TEST_F(TerminalScreen, HalfWidthLaysEverythingOutInTheLeftHalf) {
    RunningTerminal terminal({"-R"});
    ASSERT_TRUE(terminal.up()) << terminal.log();
    ASSERT_EQ(terminal.addBar("full", "BAR", 100), EOK);
    hu::png::Image frame = frameAfterTick(terminal);
    const int w = kW / 2;
    EXPECT_EQ(rightmostInk(frame, 0, kH, kBackground, w), -1) << "right half is background only";
    EXPECT_EQ(rgbAt(frame, w - 11, kH - lh()), kStatusLine);
    EXPECT_EQ(rgbAt(frame, w - 10, kH - lh()), kBackground);
    EXPECT_EQ(runFrom10(frame, rowY(0), kWhite), barLength(w, 100));
}

// Every pixel of the logo frame: the image on whole pixels, centred (half a pixel rounds towards
// the bottom-left), cut where it is larger than the screen, black around it; at any width the
// screen has, each column its own.
TEST_F(TerminalScreen, LogoIsCentredOnWholePixelsAndCutToTheScreen) {
    struct Case {
        unsigned width, height;
        int screen_width, screen_height;
    } cases[] = {
        {300, 100, 1280, 480},
        {37, 29, 640, 480},      // odd margins
        {32768, 1, 1024, 480},   // the widest picture read, twice the largest texture
        {4096, 4096, 640, 480},  // the most pixels read
        // Wider than 1024 on screen: texel coordinates beyond the exact range of 16-bit floats.
        {1025, 3, 1280, 32},
        {1280, 5, 1280, 32},
        {2047, 4, 2048, 16},
        {4000, 2, 4096, 16},
    };
    // Channels name the pixel's place; blue never 0, so no texel reads as "nothing here".
    auto colour = [](unsigned x, unsigned y) {
        return (uint32_t{x & 0xFF} << 16) | (uint32_t{y & 0xFF} << 8) | (0x80 | (((x >> 8) ^ (y >> 8)) & 0x7F));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        hu::testing::TempRoot files;
        std::string logo_path = files.path() + "/logo.png";
        {
            hu::png::Image logo;
            logo.width = c.width;
            logo.height = c.height;
            logo.rgba.resize(size_t{c.width} * c.height * 4);
            for (unsigned y = 0; y < c.height; ++y) {
                for (unsigned x = 0; x < c.width; ++x) {
                    uint32_t rgb = colour(x, y);
                    uint8_t* p = &logo.rgba[(size_t{y} * c.width + x) * 4];
                    p[0] = static_cast<uint8_t>(rgb >> 16);
                    p[1] = static_cast<uint8_t>(rgb >> 8);
                    p[2] = static_cast<uint8_t>(rgb);
                    p[3] = 255;
                }
            }
            ASSERT_TRUE(hu::png::writeAtomically(logo_path, logo));
        }
        RunningTerminal terminal({"-l", logo_path, "-t", "100"}, c.screen_width, c.screen_height);
        ASSERT_TRUE(terminal.up()) << terminal.log();
        hu::png::Image frame = terminal.frame();
        ASSERT_EQ(frame.width, static_cast<unsigned>(c.screen_width));
        auto floorHalf = [](int d) { return d >= 0 ? d / 2 : -((1 - d) / 2); };
        int left = floorHalf(c.screen_width - static_cast<int>(c.width));
        int top = c.screen_height - floorHalf(c.screen_height - static_cast<int>(c.height)) - static_cast<int>(c.height);
        int wrong = 0;
        for (int y = 0; y < c.screen_height; ++y) {
            for (int x = 0; x < c.screen_width; ++x) {
                int ix = x - left;
                int iy = y - top;
                bool inside = ix >= 0 && iy >= 0 && ix < static_cast<int>(c.width) && iy < static_cast<int>(c.height);
                uint32_t expected = inside ? colour(static_cast<unsigned>(ix), static_cast<unsigned>(iy)) : 0;
                if (rgbAt(frame, x, c.screen_height - 1 - y) != expected && ++wrong <= 3) {
                    ADD_FAILURE() << "pixel " << x << "," << y << " from the top: " << std::hex
                                  << rgbAt(frame, x, c.screen_height - 1 - y) << " instead of " << expected;
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(TerminalScreen, OnlyTheNewestRowsAreShown) {
    RunningTerminal terminal;
    ASSERT_TRUE(terminal.up()) << terminal.log();
    const int rows = kH / pitch() - 1;
    const int extra = 3;
    std::string text;
    for (int i = 0; i < rows + extra; ++i) text += std::string(static_cast<size_t>(i + 1), 'M') + "\n";
    ASSERT_EQ(terminal.write(text), static_cast<ssize_t>(text.size()));
    hu::png::Image frame = frameAfterTick(terminal);
    for (int k : {0, rows - 1}) {
        std::string shown(static_cast<size_t>(k + extra + 1), 'M');
        EXPECT_EQ(rightmostInk(frame, rowY(k), rowY(k) + lh(), kBackground), inkEnd(10, shown) - 1) << "row " << k;
    }
    EXPECT_EQ(rightmostInk(frame, 0, rowY(rows - 1), kBackground), -1) << "nothing below the last row";

    // Lines that scrolled off are gone from memory too; bars are kept for their names.
    ASSERT_EQ(terminal.addBar("bar", "BAR", 1), EOK);
    ASSERT_EQ(terminal.write("after"), 5);
    ASSERT_TRUE(terminal.nextTick());
    std::string dump = terminal.state();
    size_t kept = 0;
    for (size_t at = dump.find("\nline "); at != std::string::npos; at = dump.find("\nline ", at + 1)) ++kept;
    EXPECT_EQ(kept, static_cast<size_t>(rows - 1));
    EXPECT_NE(dump.find("\nbar bar\t"), std::string::npos);
}

TEST_F(TerminalScreen, AScreenOfUnknownSizeGetsA1280By480Window) {
    setenv("HU_SCREEN_SIZE", "unknown", 1);
    RunningTerminal terminal({}, 1600, 900);
    unsetenv("HU_SCREEN_SIZE");
    ASSERT_TRUE(terminal.up()) << terminal.log();
    hu::png::Image frame = frameAfterTick(terminal);
    EXPECT_EQ(frame.width, 1280u);
    EXPECT_EQ(frame.height, 480u);
    EXPECT_NE(terminal.log().find("[FlashTerm] ERROR: SCREEN_PROPERTY_SIZE\n"), std::string::npos);
    EXPECT_NE(terminal.log().find("[FlashTerm] Viewport size got (0, 0, 1280, 480)\n"), std::string::npos);
}

}  // namespace
