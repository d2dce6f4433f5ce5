// A root that does not exist yet, in a directory another user may write (such as /tmp): that
// user renames a tree of their own into place and away again, over and over, while the tools
// read under the root. A tool finds either nothing there or the other user's root, which it
// refuses; it never reads what that tree holds.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "hu/path.h"
#include "hu_testing.h"
#include "ipl_image.h"
#include "other_user.h"

namespace {

// What each tool would read in the other user's tree, and what it then reports: success.
void plantTree(const std::string& dir) {
    for (const char* d : {"", "/dev", "/etc", "/var", "/var/log"}) ASSERT_EQ(0, mkdir((dir + d).c_str(), 0755)) << d;
    IplCopy copies[hu::ipl::kRegionCount];
    for (IplCopy& copy : copies) copy.version = 0x130515;
    std::vector<uint8_t> flash = buildIplArea(copies);
    flash.resize(4 * flash.size(), 0xFF);
    hu::testing::writeFile(dir + "/dev/fs0", std::string(flash.begin(), flash.end()));
    hu::testing::writeFile(dir + "/etc/bootcfg", "IOC_BM_INFO=4F000000\n");
    const int mem = open((dir + "/dev/mem").c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(mem, 0);
    const uint8_t version = 2;
    ASSERT_EQ(1, pwrite(mem, &version, 1, 0x4F000008));
    close(mem);
    hu::testing::writeFile(dir + "/var/log/slog", "");
    for (const char* d : {"", "/dev", "/etc", "/var", "/var/log"}) ASSERT_TRUE(hu::testing::handToNobody(dir + d));
}

TEST(RootSwapTest, MissingRootIsNothingThereWhileAnotherUserRenamesATreeIntoPlace) {
    HU_SKIP_UNLESS_ROOT();
    hu::testing::TempRoot ours;
    ASSERT_EQ(0, chmod(ours.path().c_str(), 0755));
    const std::string shared = ours.path() + "/tmp";  // as /tmp is: anyone may add, sticky
    ASSERT_EQ(0, mkdir(shared.c_str(), 0755));
    ASSERT_EQ(0, chmod(shared.c_str(), 01777));
    const std::string root = shared + "/hu-0", bait = shared + "/bait", stop = ours.path() + "/stop";
    plantTree(bait);

    std::atomic<int> swapped{0};
    std::thread other([&] {
        swapped = hu::testing::runAsNobody([&] {
            int n = 0;
            while (access(stop.c_str(), F_OK) != 0) {
                // Fails while a root of root's is there (made by a tool's log).
                if (rename(bait.c_str(), root.c_str()) == 0 && rename(root.c_str(), bait.c_str()) == 0) ++n;
            }
            return n > 0 ? 1 : 0;
        });
    });
    // A tool's log makes a root of root's when there is none: the next run finds none again.
    auto removeRootsOwnRoot = [&] {
        struct stat st {};
        if (lstat(root.c_str(), &st) == 0 && st.st_uid == 0) hu::testing::run({"rm", "-rf", root});
    };

    const struct {
        std::vector<std::string> argv;
        int status;  // its failure status
    } kTools[] = {
        {{"iplcheck", "-p", "/dev/fs0"}, 1},
        {{"iocprotocheck"}, 3},
        {{"sloginfo"}, 1},
    };
    hu::testing::Process::Options options;
    options.env["HU_ROOT"] = root;
    unsetenv("HU_BOOTCFG");
    for (const auto& tool : kTools) {
        std::vector<std::string> argv = tool.argv;
        argv[0] = hu::testing::binPath(argv[0]);
        int refused = 0;
        for (int run = 0; run < 60; ++run) {
            auto result = hu::testing::run(argv, "", options);
            EXPECT_EQ(tool.status, result.exit_code) << tool.argv[0] << ": " << result.out << result.err;
            EXPECT_EQ("", result.out) << tool.argv[0];
            refused += result.err.find(": not using directory " + root + ": owner nobody") != std::string::npos;
            removeRootsOwnRoot();
        }
        std::printf("%s: refused the other user's root in %d of 60 runs, found nothing in the others\n",
                    tool.argv[0].c_str(), refused);
    }
    hu::testing::writeFile(stop, "");
    other.join();
    EXPECT_EQ(1, swapped.load());  // the other user did swap meanwhile
}

}  // namespace
