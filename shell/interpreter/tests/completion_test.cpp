// What Tab offers for the text before the cursor: keywords, item names by the command's kind,
// value names after "=".
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CDorerShellCompletion.h"

namespace {

using Words = std::vector<std::string>;

TEST(CompletionTest, KeywordsItemsAndValueNames) {
    const std::string cpu = "E2P.AdjustData.TemperatureThresholds.CPU";
    const struct {
        std::string before;
        size_t wordStart;
        Words candidates;
        std::string suffix;
    } cases[] = {
        // Keywords, ignoring case as the interpreter does; a keyword with arguments gets its blank.
        {"se", 0, {"setk", "setc", "seta", "setstate"}, ""},
        {"  GETS", 2, {"getstate"}, ""},
        {"getk", 0, {"getk"}, " "},
        {"ex", 0, {"exit"}, ""},
        {"nosuch", 0, {}, ""},
        // Item names of the command's kind.
        {"getk Ener", 5, {"EnergyMode"}, ""},
        {"getkey  Ener", 8, {"EnergyMode"}, ""},
        {"setc test_cb", 5, {"test_cb_0", "test_cb_1"}, ""},
        {"dumpc test_cb_0.test_cbfunc_0_", 6,
         {"test_cb_0.test_cbfunc_0_0_1bit", "test_cb_0.test_cbfunc_0_2_5bits", "test_cb_0.test_cbfunc_0_1_2bits"}, ""},
        {"setc HMI.COMP", 5, {"HMI.COMPASS"}, ""},
        {"geta " + cpu + ".", 5, {cpu + ".low", cpu + ".medium", cpu + ".high"}, ""},
        {"check COMP", 6, {"COMPASS", "COMPASS_VIEW_DELAY_9", "COMPASS_VIEW_LEVEL", "COMPASS_VIEW_ACTIVE_9",
                           "COMPASS_VIEW_DEFAULT", "COMPASS_VIEW_SUPPORT", "COMPASS_VIEW_TYPE"}, ""},
        {"check Energy", 6, {"EnergyMode"}, ""},
        {"getk HMI", 5, {}, ""},  // a block is no key
        {"sh ls", 0, {}, ""},
        {"getstate x", 0, {}, ""},
        // Value names of the coding function after "=", in any case.
        {"setc HMI.COMPASS=", 17, {"NICHT_AKTIV", "AKTIV"}, ""},
        {"setc HMI.COMPASS=ak", 17, {"AKTIV"}, ""},
        {"check COMPASS=N", 14, {"NICHT_AKTIV"}, ""},
        {"setc test_cb_0.test_cbfunc_0_2_5bits=", 0, {}, ""},  // a function without value names
        {"setc HMI.CDMM*=", 0, {}, ""},                         // not one function
        {"getc HMI.COMPASS=", 0, {}, ""},
    };
    const CDorerShellCompletion completion;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        const hu::LineCompletion got = completion.complete(c.before);
        EXPECT_EQ(c.candidates, got.candidates);
        if (!c.candidates.empty()) {
            EXPECT_EQ(c.wordStart, got.word_start);
        }
        EXPECT_EQ(c.suffix, got.suffix);
    }
}

}  // namespace
