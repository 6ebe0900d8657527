// What the case table's checks accept and what they refuse: the screen that a
// terminal shows (a Windows build's output on a terminal is judged by it) and
// the write-error line (judged by it where the C runtime's words for the cause
// are not known in advance).

#include "checks.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

enum class Check {
    ScreenShowsSix,     // Screen(bytes) is the screen that "6" alone gives
    LfWriteErrorLine,   // IsWriteErrorLine(bytes, "\n")
    CrLfWriteErrorLine, // IsWriteErrorLine(bytes, "\r\n")
};

struct Row {
    const char *name;
    Check check;
    std::string bytes;
    bool accepted;
};

void PrintTo(const Row &row, std::ostream *os)
{
    *os << row.name << ": " << Visible(row.bytes);
}

const Row rows[] = {
    // The screen of a terminal after the bytes, against that of "6" alone.
    {"Six", Check::ScreenShowsSix, "6", true},
    {"SixAsWineWritesIt", Check::ScreenShowsSix, "\x1b[?25l6\x1b[?25h", true},
    {"SixLineFeed", Check::ScreenShowsSix, "6\n", false},
    {"SixCrLf", Check::ScreenShowsSix, "6\r\n", false},
    {"SixCrLfAsWineWritesIt", Check::ScreenShowsSix, "\x1b[?25l6\r\r\n\x1b[?25h", false},
    {"SixTwice", Check::ScreenShowsSix, "66", false},
    {"SixErased", Check::ScreenShowsSix, "6\b \b", false},
    {"SpaceSix", Check::ScreenShowsSix, " 6", false},
    {"SixSpace", Check::ScreenShowsSix, "6 ", false},
    {"Nothing", Check::ScreenShowsSix, "", false},

    // One write-error line, with the line end of the program's platform.
    {"LfLine", Check::LfWriteErrorLine, "test: write error: Broken pipe\n", true},
    {"CrLfLine", Check::CrLfWriteErrorLine, "test: write error: Invalid argument\r\n", true},
    {"CrLfLineWhereLf", Check::LfWriteErrorLine, "test: write error: Invalid argument\r\n", false},
    {"LfLineWhereCrLf", Check::CrLfWriteErrorLine, "test: write error: Broken pipe\n", false},
    {"NoPrefix", Check::LfWriteErrorLine, "write error: Broken pipe\n", false},
    {"NoPrefixCrLf", Check::CrLfWriteErrorLine, "error: Invalid argument\r\n", false},
    {"NoCause", Check::LfWriteErrorLine, "test: write error: \n", false},
    {"NoLineEnd", Check::LfWriteErrorLine, "test: write error: Broken pipe", false},
    {"SecondLine", Check::LfWriteErrorLine, "test: write error: Broken pipe\nmore\n", false},
    {"SecondLineCrLf", Check::CrLfWriteErrorLine, "test: write error: Invalid argument\r\nmore\r\n",
     false},
    {"LineBeforeIt", Check::LfWriteErrorLine, "warning\ntest: write error: Broken pipe\n", false},
    {"Empty", Check::LfWriteErrorLine, "", false},
};

class Checks : public testing::TestWithParam<Row> {};

TEST_P(Checks, AcceptOnlyWhatTheyMust)
{
    const Row &row = GetParam();
    switch (row.check) {
    case Check::ScreenShowsSix:
        EXPECT_EQ(Screen(row.bytes) == Screen("6"), row.accepted)
            << "the screen of " << Visible(row.bytes) << ":\n"
            << Screen(row.bytes) << "\nthat of \"6\":\n"
            << Screen("6");
        break;
    case Check::LfWriteErrorLine:
        EXPECT_EQ(IsWriteErrorLine(row.bytes, "\n"), row.accepted);
        break;
    case Check::CrLfWriteErrorLine:
        EXPECT_EQ(IsWriteErrorLine(row.bytes, "\r\n"), row.accepted);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, Checks, testing::ValuesIn(rows),
                         [](const testing::TestParamInfo<Row> &info) { return info.param.name; });

} // namespace
