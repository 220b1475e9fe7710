// The model engine's last error: delivered, absent, cut to the buffer.
#include "hcrb32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// Three answers are told apart: 1 with an empty text and number 0 when no error is held, 0 when
// one is delivered, -1 for an unusable argument.
TEST(HcrbLastError, DeliveredAbsentAndBadArguments)
{
    char buf[HCRB_ERROR_TEXT_MAX + 2];
    unsigned short number = 7;
    hcrb_ResetLastError();
    EXPECT_EQ(HCErrorGetLast(buf, HCRB_ERROR_TEXT_MAX, &number), 1);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(number, 0);

    hcrb_SetLastError(65535, "field not found");
    EXPECT_EQ(HCErrorGetLast(buf, HCRB_ERROR_TEXT_MAX, &number), 0);
    EXPECT_STREQ(buf, "field not found");
    EXPECT_EQ(number, 65535);
    // Asking again gives the same error: it stays until the next one.
    EXPECT_EQ(HCErrorGetLast(buf, HCRB_ERROR_TEXT_MAX, &number), 0);

    EXPECT_EQ(HCErrorGetLast(nullptr, 10, &number), -1);
    EXPECT_EQ(HCErrorGetLast(buf, 0, &number), -1);
    EXPECT_EQ(HCErrorGetLast(buf, 10, nullptr), -1);
    // A null text still counts as an error: the answer is 0 with an empty text, not the 1 of an
    // absent error.
    hcrb_SetLastError(1, nullptr);
    EXPECT_EQ(HCErrorGetLast(buf, 10, &number), 0);
    EXPECT_STREQ(buf, "");
    hcrb_ResetLastError();
}

TEST(HcrbLastError, TextIsCutToTheBufferAndTheLimit)
{
    std::string longText(400, 'e');
    hcrb_SetLastError(2, longText.c_str());
    char small[6];
    unsigned short number = 0;
    EXPECT_EQ(HCErrorGetLast(small, sizeof small, &number), 0);
    EXPECT_STREQ(small, "eeeee");
    // 512 bytes would hold all 400 letters, so this cut comes from the engine's own limit, and the
    // short read before left the kept text whole.
    char big[512];
    EXPECT_EQ(HCErrorGetLast(big, sizeof big, &number), 0);
    EXPECT_EQ(strlen(big), static_cast<size_t>(HCRB_ERROR_TEXT_MAX));
    hcrb_ResetLastError();
}
