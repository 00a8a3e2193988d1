/*
 * Pins how cent counts held in an int become decimal texts and come back, how two such texts are
 * subtracted, and which names the prompt types carry. The conversions are tested as tables of
 * input and expected result, where an empty optional stands for a text that must not be read. The
 * loops stream the input into the failure message, so a failing row names itself.
 */
#include "data/volm4/MoneyText.h"
#include "data/volm4/PaymentPrompt.h"
#include "data/volm4/VOLM4_Ticket.h"
#include "utilities/JsonRead.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <optional>
#include <string>

namespace {

TEST(MoneyText, FormatsCentsWithSignUnitsAndTwoDigits)
{
    // The row for -5 matters because -5 / 100 is 0, which carries no sign: the minus has to be
    // written apart from the units. INT_MIN is here because its positive counterpart does not fit
    // an int.
    const std::pair<int, const char*> cases[] = {
        {0, "0.00"},      {5, "0.05"},     {100, "1.00"},           {-105, "-1.05"},
        {-5, "-0.05"},    {123456, "1234.56"}, {INT_MAX, "21474836.47"}, {INT_MIN, "-21474836.48"},
    };
    for (const auto& [cents, text] : cases)
        EXPECT_EQ(FormatCents(cents), text) << cents;
}

// Money is read exactly or not at all: a text the stall cannot read is no amount, never a zero.
TEST(MoneyText, ReadsOnlyWellFormedAmountsAndReadsThemExactly)
{
    // One or two digits must follow the point, so "8.5" is 850 cents while "12." and "12" are
    // unreadable. The last row is the 17-digit text of the double nearest 8.05.
    const std::pair<const char*, std::optional<int>> cases[] = {
        { "1.05", 105 }, { "-1.05", -105 }, { "-0.50", -50 }, { "0.05", 5 },   { "12.34", 1234 },
        { "8.5", 850 },  { "-1.5", -150 },  { "0.00", 0 },    { "-0.00", 0 },  { "08.00", 800 },
        { "1.234", {} }, { "1.999", {} },   { "12.", {} },    { "12", {} },    { "8", {} },
        { "1.2.3", {} }, { "", {} },        { "ab.cd", {} },  { "12.ab", {} }, { "8,00", {} },
        { "$8.00", {} }, { " 8.00", {} },   { "8.00 ", {} },  { "+3.25", {} }, { ".50", {} },
        { "-.50", {} },  { "--1.00", {} },  { "-", {} },      { "1.-5", {} },  { "8.0500000000000007", {} },
    };
    for (const auto& [text, cents] : cases) {
        EXPECT_EQ(ReadCents(text), cents) << '"' << text << '"';
    }
}

// An amount beyond the 32-bit range is no amount the stall can charge: neither capped nor wrapped.
TEST(MoneyText, AnAmountPastTheRangeOfCentsIsUnreadable)
{
    // "21474836.48" is 2147483648 cents, one more than INT_MAX, while the same digits with a minus
    // are exactly INT_MIN and so still readable.
    const std::pair<const char*, std::optional<int>> cases[] = {
        { "99999999999.99", {} }, { "-99999999999.99", {} },  { "21474837.00", {} },       { "21474836.48", {} },
        { "-21474836.49", {} },   { "21474836.47", INT_MAX }, { "-21474836.48", INT_MIN },
    };
    for (const auto& [text, cents] : cases) {
        EXPECT_EQ(ReadCents(text), cents) << '"' << text << '"';
    }
}

// The store may send an amount as a JSON number; the ticket keeps the number's text, and only a number whose
// text is an exact amount reads as one.
TEST(MoneyText, AnAmountDueSentAsAJsonNumberReadsOnlyWhenItsTextIsExact)
{
    // 8.5 and 8.25 are exact in binary and keep short texts. 8.05 is not, so its text grows too
    // many decimals to be an amount. The integer 8 has no decimal point in its text and is refused
    // too.
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"8.5", 850}, {"8.25", 825}, {"-0.5", -50}, {"8", {}}, {"8.05", {}}, {"8.1", {}}, {"1e3", 100000},
        {"null", {}}, {"true", {}},
    };
    for (const auto& [number, cents] : cases) {
        Json::Value json;
        ASSERT_TRUE(ParseJsonText(std::string(R"({"AmountDue":)") + number + "}", json)) << number;
        CVOLM4_Ticket ticket;
        ASSERT_TRUE(ticket.FromJson(json)) << number;
        EXPECT_EQ(ReadCents(ticket.GetAmountDue()), cents) << number << " read as \"" << ticket.GetAmountDue() << '"';
    }
}

TEST(MoneyText, ReadGivesBackEveryFormattedAmount)
{
    // The counter is 64 bits wide because the step past INT_MAX would overflow an int. The step
    // shares no factor with 100, so the samples run through all hundred cent endings.
    for (int64_t cents = INT_MIN; cents <= INT_MAX; cents += 65521)
        ASSERT_EQ(ReadCents(FormatCents(static_cast<int>(cents))), cents);
    for (int cents : {INT_MIN, INT_MIN + 1, -100, -1, 0, 1, 99, 100, INT_MAX})
        EXPECT_EQ(ReadCents(FormatCents(cents)), cents);
}

TEST(MoneyText, SubtractsMoneyTexts)
{
    EXPECT_EQ(SubtractMoneyTexts("10.00", "0.75"), "9.25");
    EXPECT_EQ(SubtractMoneyTexts("0.50", "1.00"), "-0.50");
    // An empty text counts as zero in a subtraction, although ReadCents refuses it.
    EXPECT_EQ(SubtractMoneyTexts("", ""), "0.00");
    // The exact result would be 2147483648 cents, which does not fit; the expected text stays at
    // the largest amount instead of wrapping to a negative one.
    EXPECT_EQ(SubtractMoneyTexts("21474836.47", "-0.01"), "21474836.47");
}

TEST(PaymentPromptType, NamesAreTheScreensOwnTexts)
{
    const std::pair<int, const char*> cases[] = {
        {0, "None"},
        {5, "SWIPE_PROMPT_PREVIOUS_PAYMENT_VOIDED_MOBILE_CODE"},
        {16, "Partially Paid Increased Amount Due Mobile off"},
        {26, "VOIDING"},
        {28, "DISCONNECTED_PARTIALLY_PAID"},
        {29, "Unsupported Prompt Type"},
        {-1, "Unsupported Prompt Type"},
        {INT_MIN, "Unsupported Prompt Type"},
    };
    // The names are C strings, so EXPECT_STREQ is needed to compare characters; EXPECT_EQ would
    // compare addresses.
    for (const auto& [type, name] : cases)
        EXPECT_STREQ(GetPaymentPromptTypeName(type), name) << type;
}

} // namespace
