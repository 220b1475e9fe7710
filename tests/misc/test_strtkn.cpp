// Tests of the tokenizer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "strtkn.h"

namespace {

std::vector<std::string> tokens(const std::string &text, const char *delimiters)
{
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back('\0');
    std::vector<std::string> out;
    for (char *t = strtkn_next(buf.data(), delimiters); t; t = strtkn_next(nullptr, delimiters))
        out.emplace_back(t);
    return out;
}

} // namespace

TEST(Strtkn, Table)
{
    using V = std::vector<std::string>;
    struct Case {
        const char *text;
        const char *delimiters;
        V want;
    } cases[] = {
        {"a \"b c\" d", " ", V{"a", "b c", "d"}},
        {"a,,b", ",", V{"a", "", "b"}},
        {"\t a  \t b", " ", V{"a", "b"}},             // leading blanks and tabs skipped
        {"a\tb c", " ", V{"a\tb", "c"}},              // a tab inside a token stays
        {" a", ",", V{" a"}},                            // not skipped without a leading blank
        {"a,", ",", V{"a"}},
        {"", " ", V{}},
        {"'x,y',z", ",", V{"x,y", "z"}},                 // single quotes group too
        {"\"it's\" q", " ", V{"it's", "q"}},             // the other quote is ordinary inside
        {"ab\"c d\"e f", " ", V{"abc de", "f"}},         // quoted part inside a token
        {"^A", " ", V{"\x01"}},
        {"^?", " ", V{"\x7f"}},
        {"^a^[", " ", V{"\x01\x1b"}},
        {"\\E", " ", V{"\x1b"}},
        {"\\t\\n\\a\\b\\f\\r\\v", " ", V{"\t\n\a\b\f\r\v"}},
        {"a\\ b c", " ", V{"a b", "c"}},                 // an escaped delimiter
        {"\\\"x\\\"", " ", V{"\"x\""}},                  // escaped quotes are characters
        {"x^@y", " ", V{"xy"}},                          // a value of 0 is dropped
        {"a\\", " ", V{"a"}},                            // a lone backslash at the end
        {"\"a b", " ", V{"a b"}},                        // an unclosed quote runs to the end
    };
    for (const auto &c : cases)
        EXPECT_EQ(tokens(c.text, c.delimiters), c.want) << c.text;
}

TEST(Strtkn, ContinuesAndEnds)
{
    char text[] = "one two";
    EXPECT_STREQ(strtkn_next(text, " "), "one");
    EXPECT_STREQ(strtkn_next(nullptr, " "), "two");
    EXPECT_EQ(strtkn_next(nullptr, " "), nullptr);
    EXPECT_EQ(strtkn_next(nullptr, " "), nullptr);
}
