// Whole frames against reference images kept beside this test, so that any change of the
// layout shows. FLASHTERM_GOLDEN_UPDATE=1 writes the frames as the new references instead;
// look at them before keeping them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "golden_frame.h"
#include "hu/devctl.h"
#include "running_terminal.h"

namespace {

using flashterm_test::items;
using flashterm_test::RunningTerminal;

constexpr int kW = 640;
constexpr int kH = 240;
// Software rendering may shade a few edge pixels differently from build to build.
constexpr int kChannelTolerance = 32;
constexpr int kAllowedDifferingPixels = 64;

struct Scene {
    const char* name;
    std::function<void(RunningTerminal&)> send;
    std::vector<std::string> items;  // the state at the frame: bars below 100 % have counted one second
    uint32_t needs = 0;              // a host font must have this character, else the scene is skipped
};

// Pixels whose channels differ by more than the tolerance; -1 when the sizes differ.
int differingPixels(const hu::png::Image& a, const hu::png::Image& b) {
    if (a.width != b.width || a.height != b.height) return -1;
    int count = 0;
    for (unsigned y = 0; y < a.height; ++y) {
        for (unsigned x = 0; x < a.width; ++x) {
            for (int c = 0; c < 3; ++c) {
                if (std::abs(int{a.pixel(x, y)[c]} - int{b.pixel(x, y)[c]}) > kChannelTolerance) {
                    ++count;
                    break;
                }
            }
        }
    }
    return count;
}

void write(RunningTerminal& t, const std::string& text) {
    ASSERT_EQ(t.write(text), static_cast<ssize_t>(text.size()));
}

void send(RunningTerminal& t, const std::vector<std::pair<std::string, int32_t>>& bars) {
    for (const auto& [ref, progress] : bars) ASSERT_EQ(t.addBar(ref, ref + " image", progress), EOK);
}

// Writing the system image (Russian, Chinese); accents precomposed beyond Latin-1 and combining.
const char kCyrillic[] =
    "\xD0\x97\xD0\xB0\xD0\xBF\xD0\xB8\xD1\x81\xD1\x8C \xD0\xBE\xD0\xB1\xD1\x80\xD0\xB0\xD0\xB7\xD0\xB0 "
    "\xD1\x81\xD0\xB8\xD1\x81\xD1\x82\xD0\xB5\xD0\xBC\xD1\x8B";
const char kChinese[] = "\xE6\xAD\xA3\xE5\x9C\xA8\xE5\x86\x99\xE5\x85\xA5\xE7\xB3\xBB\xE7\xBB\x9F"
                        "\xE6\x98\xA0\xE5\x83\x8F\xEF\xBC\x8C\xE8\xAF\xB7\xE5\x8B\xBF\xE5\x85\xB3"
                        "\xE9\x97\xAD\xE7\x94\xB5\xE6\xBA\x90";
const char kAccented[] = "Ti\xE1\xBA\xBFng Vi\xE1\xBB\x87t, \xC5\x81\xC3\xB3" "d\xC5\xBA; combining: "
                         "e\xCC\x81 a\xCC\x80 o\xCC\x82 n\xCC\x83 u\xCC\x88";

const Scene kScenes[] = {
    {"normal",
     [](RunningTerminal& t) {
         ASSERT_EQ(t.setStatus("Flashing unit 3 of 5"), EOK);
         write(t, "Erasing flash...\nWriting the bootloader");
         send(t, {{"Boot", 100}, {"Application", 45}, {"Data", 7}});
     },
     {"line Erasing flash...", "line Writing the bootloader", "bar Boot\tBoot image\t100\t0",
      "bar Application\tApplication image\t45\t1", "bar Data\tData image\t7\t1"}},
    {"hard-cases",
     [](RunningTerminal& t) {
         ASSERT_EQ(t.setStatus("\xC3\x9C" "bertragung l\xC3\xA4uft: Steuerger\xC3\xA4t 3 von 5, bitte nicht ausschalten"),
                   EOK);
         write(t, "Gr\xC3\xBC\xC3\x9F" "e, na\xC3\xAFve caf\xC3\xA9\tTab, Latin-1 \xFC\n");
         send(t, {{"Over", 150}, {"Started", 2}, {"Below", -20}});
         ASSERT_EQ(t.addBar("Long", "A name much too long for its row, running into the values", 60), EOK);
     },
     {"line Gr\xC3\xBC\xC3\x9F" "e, na\xC3\xAFve caf\xC3\xA9\tTab, Latin-1 \xFC", "bar Over\tOver image\t150\t0",
      "bar Started\tStarted image\t2\t1", "bar Below\tBelow image\t-20\t1",
      "bar Long\tA name much too long for its row, running into the values\t60\t1"}},
    {"cyrillic",
     [](RunningTerminal& t) {
         ASSERT_EQ(t.setStatus("\xD0\x9F\xD1\x80\xD0\xBE\xD1\x88\xD0\xB8\xD0\xB2\xD0\xBA\xD0\xB0"), EOK);
         write(t, kCyrillic);
         send(t, {{"Boot", 100}});
     },
     {std::string("line ") + kCyrillic, "bar Boot\tBoot image\t100\t0"}},
    {"cjk",
     [](RunningTerminal& t) {
         write(t, kChinese);
         send(t, {{"System", 45}});
     },
     {std::string("line ") + kChinese, "bar System\tSystem image\t45\t1"},
     0x5199},
    {"accented",
     [](RunningTerminal& t) { write(t, kAccented); },
     {std::string("line ") + kAccented}},
};

TEST(TerminalGoldenFrame, FramesMatchTheirReferences) {
    for (const Scene& scene : kScenes) {
        SCOPED_TRACE(scene.name);
        if (scene.needs != 0 && !flashterm_test::hostHasFontFor(scene.needs)) {
            std::cout << "[ SKIPPED  ] " << scene.name << ": no font on this host has U+" << std::hex << scene.needs
                      << std::dec << " (scripts/deps installs one)\n";
            continue;
        }
        RunningTerminal terminal({}, kW, kH);
        ASSERT_TRUE(terminal.up()) << terminal.log();
        // Right after a tick the next is a second away: every message lands before it.
        ASSERT_TRUE(terminal.nextTick());
        scene.send(terminal);
        ASSERT_TRUE(terminal.nextTick());
        std::string state = terminal.state();
        hu::png::Image frame = terminal.frame();
        ASSERT_EQ(terminal.state(), state) << "a tick came while the frame was read";
        ASSERT_EQ(items(state), scene.items);

        hu::png::Image expected;
        if (!flashterm_test::readReferenceFrame(scene.name, frame, &expected)) continue;
        const int differing = differingPixels(frame, expected);
        if (differing < 0 || differing > kAllowedDifferingPixels) {
            flashterm_test::failAgainstReference(scene.name, frame, differing);
        }
    }
}

}  // namespace
