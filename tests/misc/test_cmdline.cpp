// Tests of the arguments part of a command line.
#include <gtest/gtest.h>

#include <string>

#include "cmdline.h"

TEST(Cmdline, Arguments)
{
    // Blanks before the arguments are dropped but trailing ones stay, and an unclosed quote leaves
    // no arguments.
    struct Case {
        const char *line, *arguments;
    } cases[] = {
        {"prog.exe a b", "a b"},
        {"prog.exe", ""},
        {"", ""},
        {"prog.exe \t  -x  ", "-x  "},
        {"prog.exe\t-x", "-x"},
        {"\"C:\\Program Files\\prog.exe\" -x \"y z\"", "-x \"y z\""},
        {"\"C:\\a b\\prog.exe\"-x", "-x"},
        {"\"\" -x", "-x"},
        {"\"never closed -x", ""},
        {"   -x", "-x"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(std::string(cmdline_arguments(c.line)), c.arguments) << c.line;
}

TEST(Cmdline, PointsIntoTheLine)
{
    const char line[] = "prog a";
    // "prog" and the blank fill indices 0 to 4, so the result must be line + 5 itself, not a copy.
    EXPECT_EQ(cmdline_arguments(line), line + 5);
}
