// The directory name watch: each change to either name is told once, other names are not,
// lost events and a vanished directory are, and nothing waits.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "hu/name_watch.h"
#include "hu_testing.h"

namespace {

// The watched directory lies under the temporary root, and the watch is opened on it at once.
// Tests check that watch is not -1 before using it.
struct NameWatchTest : ::testing::Test {
    NameWatchTest() : dir(root.path() + "/watched") {
        mkdir(dir.c_str(), 0700);
        watch = hu::nameWatchOpen(dir.c_str());
    }
    ~NameWatchTest() override { hu::nameWatchClose(watch); }

    // Opens with O_CREAT and closes straight away. This creates an empty file, or leaves an
    // existing file's content as it is.
    void make(const std::string& name) { close(open((dir + "/" + name).c_str(), O_CREAT | O_WRONLY, 0600)); }
    // Gives 1 if anything touched either name since the last call, 0 if nothing did, and -1 once
    // the directory is gone. Several changes still give 1.
    int drain() { return hu::nameWatchDrain(watch, "page", "page-lock"); }

    hu::testing::TempRoot root;
    std::string dir;
    int watch = -1;
};

TEST_F(NameWatchTest, TellsEachChangeToEitherNameOnce) {
    ASSERT_GE(watch, 0);
    EXPECT_EQ(0, drain());  // nothing waits: no block
    // The cases run in order and build on each other. "page" made first is renamed to "old", which
    // then becomes "page-lock" and is removed, so reordering them breaks the later ones.
    const struct {
        const char* what;
        std::function<void(NameWatchTest&)> change;
        int told;
    } cases[] = {
        {"made", [](NameWatchTest& t) { t.make("page"); }, 1},
        {"another name made", [](NameWatchTest& t) { t.make("pager"); }, 0},
        {"renamed away", [](NameWatchTest& t) { std::rename((t.dir + "/page").c_str(), (t.dir + "/old").c_str()); }, 1},
        {"renamed into",
         [](NameWatchTest& t) { std::rename((t.dir + "/old").c_str(), (t.dir + "/page-lock").c_str()); }, 1},
        {"removed", [](NameWatchTest& t) { unlink((t.dir + "/page-lock").c_str()); }, 1},
        {"both at once", [](NameWatchTest& t) { t.make("page"); t.make("page-lock"); }, 1},
        {"written, not renamed", [](NameWatchTest& t) { std::ofstream(t.dir + "/page") << "x"; }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.change(*this);
        EXPECT_EQ(c.told, drain());
        EXPECT_EQ(0, drain()) << "told once";
    }
}

// More events than the queue holds, none naming either name: what was lost may have.
TEST_F(NameWatchTest, LostEventsCountAsAChange) {
    ASSERT_GE(watch, 0);
    // Falls back to 16384 when the kernel limit cannot be read.
    int queued = 16384;
    if (FILE* limit = std::fopen("/proc/sys/fs/inotify/max_queued_events", "r")) {
        if (std::fscanf(limit, "%d", &queued) != 1) queued = 16384;
        std::fclose(limit);
    }
    // The loop runs queued/2 + 1 rounds, each with a create and an unlink. With 16384 that is 8193
    // rounds and at least 16386 events, past what the queue holds.
    for (int i = 0; i <= queued / 2; ++i) {
        make("other");
        unlink((dir + "/other").c_str());
    }
    // The overflow is reported as one change because the lost events might have named "page".
    EXPECT_EQ(1, drain());
    EXPECT_EQ(0, drain());
}

TEST_F(NameWatchTest, AGoneDirectoryEndsTheWatchAndAMissingOneHasNone) {
    ASSERT_GE(watch, 0);
    ASSERT_EQ(0, rmdir(dir.c_str()));
    // Removing the watched directory ends the watch, so draining gives -1 rather than 0.
    EXPECT_EQ(-1, drain());
    EXPECT_EQ(-1, hu::nameWatchOpen(dir.c_str()));
    // This path is never created, so the open fails just like the one on the removed directory.
    EXPECT_EQ(-1, hu::nameWatchOpen((root.path() + "/file-not-dir").c_str()));
}

}  // namespace
