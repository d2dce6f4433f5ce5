// Paths and file handles.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "hu_testing.h"
#include "qf/CQFFileHandle.h"
#include "qf/CQFPath.h"

namespace {

// Each case canonifies an absolute or empty path: doubled slashes and "." vanish, ".." drops the
// component before it, and ".." at the root stays at the root, so "/../x" gives "/x".
TEST(CQFPathTest, CanonifyAndValidity) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"/a//b/./c/../d", "/a/b/d"},
        {"/../x", "/x"},
        {"/", "/"},
        {"", ""},
    };
    for (const Case& c : cases) {
        CQFPath p{CQFString(c.in)};
        EXPECT_EQ(CQFString(c.out), p.canonify().getString()) << c.in;
    }
    char cwd[4096];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    // A relative path is canonified against the process's working directory, so "sub/file" becomes
    // that directory followed by "/sub/file".
    CQFPath relative{CQFString("sub/file")};
    EXPECT_EQ(CQFString(std::string(cwd) + "/sub/file"), relative.canonify().getString());
    EXPECT_FALSE(CQFPath().isValid());
    // A default path is invalid, and so is this absolute one of 301 bytes.
    EXPECT_FALSE(CQFPath(CQFString("/" + std::string(300, 'n'))).isValid());
    EXPECT_TRUE(CQFPath(CQFString("/tmp/x")).isValid());
}

TEST(CQFFileHandleTest, TargetFlagsCreateTruncateWriteClose) {
    hu::testing::TempRoot root;
    const std::string path = root.path() + "/out.txt";
    // The old contents are longer than what is written, so reading back exactly "fresh" shows that
    // the open truncated the file.
    hu::testing::writeFile(path, "old contents that are long");
    CQFFileHandle file;
    EXPECT_EQ(-1, file.getDescriptor());
    ASSERT_TRUE(file.open(CQFPath(CQFString(path)), 0x302));  // read-write, create, truncate
    EXPECT_EQ(5, file.write("fresh", 5, -1));
    EXPECT_TRUE(file.close());
    EXPECT_EQ(-1, file.getDescriptor());
    // Closing a handle that is already closed reports failure.
    EXPECT_FALSE(file.close());
    EXPECT_EQ("fresh", hu::testing::readFile(path));
    // Create does not make missing directories, so this open fails and leaves the handle closed,
    // and writes on it return -1.
    EXPECT_FALSE(file.open(CQFPath(CQFString(root.path() + "/missing/dir/x")), 0x302));
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(-1, file.write("x", 1));
}

}  // namespace
