// Whole frames against the reference images in golden/ (FLASHTERM_GOLDEN_DIR, set by the
// build): shared by the golden tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "hu/png_file.h"

namespace flashterm_test {

// The reference frame of scene into expected; false when there is nothing to compare: with
// FLASHTERM_GOLDEN_UPDATE=1 the frame is written as the new reference (look at it first).
inline bool readReferenceFrame(const std::string& scene, const hu::png::Image& frame, hu::png::Image* expected) {
    const std::string reference = std::string(FLASHTERM_GOLDEN_DIR) + "/" + scene + ".png";
    const char* update = std::getenv("FLASHTERM_GOLDEN_UPDATE");
    if (update != nullptr && std::string(update) == "1") {
        EXPECT_TRUE(hu::png::writeAtomically(reference, frame)) << reference;
        return false;
    }
    const bool read = hu::png::read(reference, expected);
    EXPECT_TRUE(read) << reference;
    return read;
}

// A failure naming the reference and the frame drawn, kept for a look.
inline void failAgainstReference(const std::string& scene, const hu::png::Image& frame, int differing) {
    const std::string actual = ::testing::TempDir() + "flashterm-" + scene + "-actual.png";
    hu::png::writeAtomically(actual, frame);
    ADD_FAILURE() << differing << " pixels differ from " << FLASHTERM_GOLDEN_DIR << "/" << scene
                  << ".png; this frame: " << actual;
}

}  // namespace flashterm_test
