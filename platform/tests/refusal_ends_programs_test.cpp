// A program refused its root (another user's) or a directory under it says so in one line and
// stops there, with its failure status: no second line about what it then could not do, no
// "success" after it.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "hu/path.h"
#include "hu_testing.h"
#include "other_user.h"
#include "xvfb_server.h"

namespace {

struct Program {
    std::vector<std::string> argv;
    int status;  // its failure status
};

// Each program with arguments that make it reach its root first.
const Program kPrograms[] = {
    {{"slogger"}, 1},
    {{"sloginfo"}, 1},
    {{"iplcheck"}, 1},
    {{"iplcheck", "-d", "130601", "-p", "/dev/fs0"}, 1},
    {{"adv748x_chip"}, 1},
    {{"adv748xctl", "get", "io", "00"}, 1},
    {{"hdrx-adv748x"}, 1},
    {{"hddec-client", "source", "0", "0"}, 1},
    {{"plugctl", "--Q"}, 255},
    {{"plugctl", "--nsomething", "-q"}, 255},
    {{"vwdtool", "add", "1", "2", "3", "4"}, 1},
    {{"vwdtool", "info"}, 1},
    {{"iocprotocheck"}, 3},  // its status is the protocol version; 3 is its error
    {{"FlashClient", "-s", "status"}, 1},
    {{"FlashTerm", "-p", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"}, 1},
    {{"sysetsrvora"}, 1},
    {{"cfgshell"}, 1},
};

TEST(RefusalEndsProgramsTest, EveryProgramStopsAtTheLineRefusingItsRoot) {
    HU_SKIP_UNLESS_ROOT();
    hu::testing::XvfbServer xvfb(640, 480);
    ASSERT_FALSE(xvfb.display().empty());
    hu::testing::Process::Options options;
    options.env["DISPLAY"] = xvfb.display();
    // Another user's root, and one of root's that its group may write.
    const struct {
        bool nobodys;
        mode_t mode;
        const char* said;
    } kRoots[] = {{true, 0755, "owner nobody (uid 65534), mode 0755"}, {false, 0775, "owner root (uid 0), mode 0775"}};
    hu::testing::TempRoot ours;  // the test's own, for what it keeps of the programs' output
    for (const auto& kind : kRoots) {
        const std::string root = ours.path() + (kind.nobodys ? "/nobodys" : "/open");
        ASSERT_TRUE(hu::makeDirs(root));
        ASSERT_EQ(0, chmod(root.c_str(), kind.mode));
        if (kind.nobodys) {
            ASSERT_TRUE(hu::testing::handToNobody(root));
        }
        options.env["HU_ROOT"] = root;
        for (const Program& p : kPrograms) {
            SCOPED_TRACE(p.argv[0] + " " + kind.said);
            std::vector<std::string> argv = p.argv;
            argv[0] = hu::testing::binPath(argv[0]);
            auto result = hu::testing::run(argv, "", options);
            EXPECT_EQ(p.status, result.exit_code);
            EXPECT_EQ(p.argv[0] + ": not using directory " + root + ": " + kind.said +
                          " (it must be owned by root and writable by its owner only)\n",
                      result.err);
            // Only what a program says before it needs its root: FlashTerm's display set-up.
            std::istringstream out(result.out);
            for (std::string line; std::getline(out, line);) EXPECT_EQ(0u, line.rfind("[FlashTerm] ", 0)) << line;
        }
    }
}

}  // namespace
