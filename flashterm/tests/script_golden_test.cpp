// Whole frames of right-to-left text and of text with marks against reference images kept
// beside this test, at zero tolerance where they were made: shaping and ordering must not drift
// unseen. Built for the unit's CPU, Mesa's software renderer rounds a blended edge pixel by one
// level of a channel otherwise; that much, and no more, is let through there.
// FLASHTERM_GOLDEN_UPDATE=1 writes the frames as the new references; look at them first.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "golden_frame.h"
#include "hu/devctl.h"
#include "running_terminal.h"

namespace {

using flashterm_test::RunningTerminal;

struct Scene {
    const char* name;
    std::function<void(RunningTerminal&)> send;
};

void write(RunningTerminal& t, const std::string& text) {
    ASSERT_EQ(t.write(text), static_cast<ssize_t>(text.size()));
}

const Scene kScenes[] = {
    {"right-to-left",
     [](RunningTerminal& t) {
         // "Updating the system"; "Step 3 of 5: Bootloader (IFS)"; "Writing the system image, do
         // not switch the unit off"; a bar "Applications".
         ASSERT_EQ(t.setStatus("\xD7\x9E\xD7\xA2\xD7\x93\xD7\x9B\xD7\x9F \xD7\x9E\xD7\xA2\xD7\xA8\xD7\x9B\xD7\xAA"),
                   EOK);
         write(t, "\xD7\xA9\xD7\x9C\xD7\x91 3 \xD7\x9E\xD7\xAA\xD7\x95\xD7\x9A 5: Bootloader (IFS)\n"
                  "\xD8\xAC\xD8\xA7\xD8\xB1\xD9\x8D \xD9\x83\xD8\xAA\xD8\xA7\xD8\xA8\xD8\xA9 \xD8\xB5\xD9\x88\xD8\xB1\xD8\xA9 "
                  "\xD8\xA7\xD9\x84\xD9\x86\xD8\xB8\xD8\xA7\xD9\x85\xD8\x8C \xD9\x84\xD8\xA7 \xD8\xAA\xD8\xB7\xD9\x81\xD8\xA6 "
                  "\xD8\xA7\xD9\x84\xD8\xAC\xD9\x87\xD8\xA7\xD8\xB2");
         ASSERT_EQ(t.addBar("app", "\xD8\xA7\xD9\x84\xD8\xAA\xD8\xB7\xD8\xA8\xD9\x8A\xD9\x82\xD8\xA7\xD8\xAA", 45), EOK);
     }},
    {"marks",
     [](RunningTerminal& t) {
         // Hebrew with its vowel points, Arabic with its short vowels.
         write(t, "\xD7\xA9\xD6\xB8\xD7\x81\xD7\x9C\xD7\x95\xD6\xB9\xD7\x9D \xD7\xA2\xD6\xB2\xD7\x9C\xD6\xB5\xD7\x99"
                  "\xD7\x9B\xD6\xB6\xD7\x9D\n"
                  "\xD9\x85\xD9\x8E\xD8\xB1\xD9\x92\xD8\xAD\xD9\x8E\xD8\xA8\xD9\x8B\xD8\xA7 \xD8\xA8\xD9\x90\xD9\x83\xD9\x8F"
                  "\xD9\x85\xD9\x92");
     }},
};

#if defined(__x86_64__) || defined(__i386__)
constexpr int kBlendRounding = 0;
#else
constexpr int kBlendRounding = 1;
#endif

// Pixels whose colour differs by more than the blend's rounding; -1 when the sizes differ.
int differingPixels(const hu::png::Image& a, const hu::png::Image& b) {
    if (a.width != b.width || a.height != b.height) return -1;
    int count = 0;
    for (unsigned y = 0; y < a.height; ++y) {
        for (unsigned x = 0; x < a.width; ++x) {
            const uint8_t* p = a.pixel(x, y);
            const uint8_t* q = b.pixel(x, y);
            bool same = true;
            for (int c = 0; c < 3; ++c) same = same && std::abs(int{p[c]} - int{q[c]}) <= kBlendRounding;
            count += same ? 0 : 1;
        }
    }
    return count;
}

TEST(TerminalScriptGoldenFrame, FramesMatchTheirReferencesExactly) {
    for (const Scene& scene : kScenes) {
        SCOPED_TRACE(scene.name);
        RunningTerminal terminal({}, 640, 240);
        ASSERT_TRUE(terminal.up()) << terminal.log();
        // Right after a tick the next is a second away: every message lands before it.
        ASSERT_TRUE(terminal.nextTick());
        scene.send(terminal);
        ASSERT_TRUE(terminal.nextTick());
        hu::png::Image frame = terminal.frame();

        hu::png::Image expected;
        if (!flashterm_test::readReferenceFrame(scene.name, frame, &expected)) continue;
        const int differing = differingPixels(frame, expected);
        if (differing != 0) flashterm_test::failAgainstReference(scene.name, frame, differing);
    }
}

}  // namespace
