// The read job's line reader: lines of any length and any bytes whole, the newline and one
// carriage return before it dropped, a last line without one still read, the end of input
// told apart.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "CDorerShellIO.h"

namespace {

TEST(LineReaderTest, ReadsLinesOfAnyLengthWholeAndTellsTheEnd) {
    const std::string longLine(99, 'a'), longerLine(100, 'b'), longestLine(250, 'c');
    std::string input = longLine + "\n" + longerLine + "\n\n" + longestLine + "\nlast";
    FILE* in = fmemopen(input.data(), input.size(), "r");
    ASSERT_NE(nullptr, in);
    CQFString line;
    for (const std::string& expected : {longLine, longerLine, std::string(), longestLine, std::string("last")}) {
        ASSERT_EQ(EDorerShellInput::eLine, readDorerShellLine(in, line));
        EXPECT_EQ(expected, line.str());
    }
    EXPECT_EQ(EDorerShellInput::eEnd, readDorerShellLine(in, line));
    EXPECT_TRUE(line.isEmpty());
    std::fclose(in);
}

// A NUL byte stays in its line (the interpreter refuses the line) and never joins two lines;
// only one carriage return at the end goes.
TEST(LineReaderTest, NulBytesStayInTheirLineAndOneTrailingReturnGoes) {
    const std::string input("sh echo A\0B\nsh echo C\r\n\0\nx\r\r\n\r\nend\r", 35);
    FILE* in = fmemopen(const_cast<char*>(input.data()), input.size(), "r");
    ASSERT_NE(nullptr, in);
    CQFString line;
    for (const std::string& expected : {std::string("sh echo A\0B", 11), std::string("sh echo C"), std::string(1, '\0'),
                                        std::string("x\r"), std::string(), std::string("end")}) {
        ASSERT_EQ(EDorerShellInput::eLine, readDorerShellLine(in, line));
        EXPECT_EQ(expected, line.str());
    }
    EXPECT_EQ(EDorerShellInput::eEnd, readDorerShellLine(in, line));
    std::fclose(in);
}

}  // namespace
