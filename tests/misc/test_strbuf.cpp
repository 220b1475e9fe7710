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

// Capacity after a series of appends of the given lengths: the capacity
// doubles, or grows to exactly what is needed when doubling is not enough.
TEST(Strbuf, GrowthSteps)
{
    struct Case {
        std::vector<size_t> appends;
        size_t capacity;
    } cases[] = {
        {{2047}, 2048},          // exactly fills: length + 1 == capacity
        {{2048}, 4096},          // one more: doubles
        {{3000}, 4096},
        {{7000}, 7001},          // doubling is not enough: exactly what is needed
        {{3000, 1095}, 4096},    // 4095 + 1 fits
        {{3000, 1096}, 8192},    // second doubling
        {{7000, 1}, 14002},      // twice 7001
        {{2047, 2049, 4096}, 8194}, // exactly 4097, then doubled from there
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
    EXPECT_EQ(b->capacity, 4096u);
    strbuf_free(b);
}

// A text of a million one-character pieces: the capacity changes about
// log2(1e6 / 2048) times, not once per few kilobytes; the text is whole.
TEST(Strbuf, ManySmallPiecesGrowGeometrically)
{
    strbuf *b = strbuf_create();
    int changes = 0;
    size_t capacity = b->capacity;
    for (int i = 0; i < 1000000; ++i) {
        const char piece[2] = {static_cast<char>('a' + i % 26), '\0'};
        ASSERT_EQ(strbuf_append(b, piece), 1);
        if (b->capacity != capacity) {
            ++changes;
            capacity = b->capacity;
        }
    }
    EXPECT_EQ(changes, 9); // 2048 doubled to 1048576
    EXPECT_EQ(capacity, 1048576u);
    EXPECT_EQ(strbuf_length(b), 1000000u);
    EXPECT_EQ(strbuf_text(b)[999999], static_cast<char>('a' + 999999 % 26));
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
