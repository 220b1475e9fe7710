// Tests of the growing string buffer.
#include <gtest/gtest.h>

#include <string>

#include "strbuf.h"

TEST(Strbuf, NewBufferIsEmptyWith2048)
{
    strbuf *b = strbuf_create();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->capacity, 2048u);
    EXPECT_EQ(strbuf_length(b), 0u);
    EXPECT_STREQ(strbuf_text(b), "");
    strbuf_free(b);
    strbuf_free(nullptr);
}

// Capacity after a series of appends of the given lengths.
TEST(Strbuf, GrowthSteps)
{
    struct Case {
        std::vector<size_t> appends;
        size_t capacity;
    } cases[] = {
        {{2047}, 2048},          // exactly fills: length + 1 == capacity
        {{2048}, 6144},          // one more: grows by 4096
        {{3000}, 6144},
        {{7000}, 7001},          // 2048 + 4096 is not enough: exactly what is needed
        {{3000, 3143}, 6144},    // 6143 + 1 fits
        {{3000, 3144}, 10240},   // second growth by 4096
        {{7000, 1}, 11097},      // 7001 + 4096
    };
    for (const auto &c : cases) {
        strbuf *b = strbuf_create();
        std::string expect;
        for (size_t n : c.appends) {
            std::string piece(n, 'a' + static_cast<char>(expect.size() % 26));
            ASSERT_EQ(strbuf_append(b, piece.c_str()), 1);
            expect += piece;
        }
        EXPECT_EQ(b->capacity, c.capacity) << "after " << c.appends.size() << " appends";
        EXPECT_EQ(strbuf_length(b), expect.size());
        EXPECT_EQ(std::string(strbuf_text(b)), expect);
        strbuf_free(b);
    }
}

TEST(Strbuf, PrintfAppendsFormattedText)
{
    strbuf *b = strbuf_create();
    EXPECT_EQ(strbuf_printf(b, "%s=%d;", "a", 1), 1);
    EXPECT_EQ(strbuf_printf(b, "%.2f", 2.5), 1);
    EXPECT_STREQ(strbuf_text(b), "a=1;2.50");
    EXPECT_EQ(strbuf_length(b), 8u);
    strbuf_free(b);
}

// A formatted piece longer than 1023 characters is appended whole.
TEST(Strbuf, PrintfLongPieceIsWhole)
{
    strbuf *b = strbuf_create();
    std::string big(3000, 'z');
    EXPECT_EQ(strbuf_printf(b, "[%s]", big.c_str()), 1);
    EXPECT_EQ(std::string(strbuf_text(b)), "[" + big + "]");
    EXPECT_EQ(b->capacity, 6144u);
    strbuf_free(b);
}

TEST(Strbuf, NullArgumentsFail)
{
    strbuf *b = strbuf_create();
    EXPECT_EQ(strbuf_append(nullptr, "x"), 0);
    EXPECT_EQ(strbuf_append(b, nullptr), 0);
    EXPECT_EQ(strbuf_printf(nullptr, "x"), 0);
    EXPECT_EQ(strbuf_text(nullptr), nullptr);
    EXPECT_EQ(strbuf_length(nullptr), 0u);
    EXPECT_STREQ(strbuf_text(b), "");
    strbuf_free(b);
}
