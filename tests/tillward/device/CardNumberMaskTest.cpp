/*
 * Runs a table of numbers through MaskCardNumber: 16 digits keep the first six and last four,
 * while ten or fewer come back as that many stars.
 */
#include "tillward/device/CardNumberMask.h"

#include <gtest/gtest.h>

namespace {

TEST(CardNumberMaskTest, ShowsOnlyTheFirstSixAndLastFour)
{
    struct Case {
        const char* number;
        const char* shown;
    };
    const Case cases[] = {
        { "6000123412341234", "600012******1234" },
        { "12345678901", "123456*8901" },
        { "1234567890", "**********" },
        { "1234", "****" },
        { "", "" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MaskCardNumber(c.number, "test"), c.shown) << c.number;
    }
}

}  // namespace
