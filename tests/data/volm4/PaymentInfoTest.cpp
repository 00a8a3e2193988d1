/*
 * Covers the payment record exchanged with the payment link: its JSON in both directions, the
 * amount it allows to be charged, and its looser number getters. Reading is lenient, since members
 * of the wrong kind mostly fall back to defaults, but a tip that cannot convert rejects the
 * record. Amounts are texts counted in cents, except the tip, which is a number.
 */
#include "data/volm4/PaymentInfo.h"
#include "data/volm4/RecordJsonText.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using records_test::ParseJson;
using records_test::RoundTrip;
using records_test::WriteCompact;

// This is what a record writes when nothing was read into it. It has no final line feed; the test
// adds that when comparing.
const std::string kDefaults =
    R"({"AmountRequested":"","Card":{"Balance":"","BalanceSupported":false,"Exp_Month":"","Exp_Year":"","ID":"","Number":"","Type":""},)"
    R"("Charge":{"AmountAuthorized":"","AmountVoided":"","AuthNumber":"","CustomerReceipt":"","ResponseCode":"","SequenceNumber":"","StoreReceipt":"","TransactionState":""},)"
    R"("Customer":{"ID":"","Name":""},"Gateway":"","ID":"","Operation":"","PaymentType":"TICKET_TENDER","ProcessorInfo":{},)"
    R"("SubticketNumber":"","SystemStatus":{"ErrorCode":"","ErrorMessage":"","State":""},"TicketNumber":"","TipAmount":0,"Type":"","Version":""})";

// The members are in key order at each level, because the writer sorts them and the text must come
// back identical.
const std::string kResult =
    R"({"AmountRequested":"1000","Card":{"Balance":"2550","BalanceSupported":true,"Exp_Month":"04","Exp_Year":"27","ID":"c-1","Number":"XXXXXXXXXXXX1111","Type":"GC"},)"
    R"("Charge":{"AmountAuthorized":"1200","AmountVoided":"","AuthNumber":"A1B2","CustomerReceipt":"THANK YOU","ResponseCode":"00","SequenceNumber":"981","StoreReceipt":"STORE COPY","TransactionState":"FULL_AUTH"},)"
    R"("Customer":{"ID":"7","Name":"PAT DOE"},"Gateway":"gw","ID":"m-5","Operation":"RUN_PAYMENT_AUTO","PaymentType":"TIP","ProcessorInfo":{"Build":12,"Lanes":[1,2]},)"
    R"("SubticketNumber":"2","SystemStatus":{"ErrorCode":"SUCCESS","ErrorMessage":"","State":"PaymentResolved"},"TicketNumber":"4711","TipAmount":200,"Type":"RESP","Version":"3.1"})";

TEST(PaymentLinkRecord, RoundTripsByteForByte)
{
    const std::pair<std::string, std::string> cases[] = {
        {kResult, kResult},
        {"{}", kDefaults},
        {"null", kDefaults},
        // Members of another kind keep their defaults, as the payment link has always read them.
        {R"({"TicketNumber":4711,"Card":"visa","PaymentType":"tip","ProcessorInfo":[1],"Charge":{"AuthNumber":5}})", kDefaults},
        {R"({"TipAmount":true,"Card":{"BalanceSupported":1}})", [] {
             // The 13 replaced characters are exactly "TipAmount":0 with its quotes. A tip of true
             // converts to 1, whereas BalanceSupported given as 1 is not a boolean and stays
             // false.
             std::string text = kDefaults;
             text.replace(text.find(R"("TipAmount":0)"), 13, R"("TipAmount":1)");
             return text;
         }()},
    };
    for (const auto& [input, expected] : cases) {
        bool read = false;
        EXPECT_EQ(RoundTrip<CPaymentInfo>(input, &read), expected + "\n") << input;
        EXPECT_TRUE(read) << input;
    }
}

TEST(PaymentLinkRecord, TipAmountThatCannotConvertRejectsTheRecord)
{
    // 4294967296 is 2 to the power 32, which would turn into a tip of 0 if it were cut to 32 bits.
    for (const char* text : {R"({"TipAmount":"150"})", R"({"TipAmount":[1]})", R"({"TipAmount":4294967296})", "[]"}) {
        CPaymentInfo info;
        // The operation set here must survive, which shows that a failed read changes nothing it
        // had.
        info.SetOperation("kept");
        EXPECT_FALSE(info.FromJson(ParseJson(text))) << text;
        EXPECT_EQ(info.GetOperation(), "kept") << text;
    }
}

TEST(PaymentLinkRecord, ChargeAmountIsAWholePositiveNumberOfCentsThatFits)
{
    struct Case {
        const char* requested;
        int32_t tip;
        // Empty when there is no amount that may be charged.
        std::optional<int32_t> charge;
    };
    // The charge is the requested amount plus the tip, so 1300 and 200 give 1500. An empty request
    // counts as zero and is chargeable only through its tip. Adding 1 to 2147483647 gives no
    // charge instead of wrapping, and a negative tip is refused even though 1000 - 1 would be
    // positive.
    const Case cases[] = {
        { "1300", 200, 1500 },
        { "", 200, 200 },
        { "1", 0, 1 },
        { "2147483647", 0, 2147483647 },
        { "2147483647", 1, std::nullopt },
        { "99999999999", 0, std::nullopt },
        { "-500", 0, std::nullopt },
        { "0", 0, std::nullopt },
        { "", 0, std::nullopt },
        { "abc", 0, std::nullopt },
        { "12.50", 0, std::nullopt },
        { " 100", 0, std::nullopt },
        { "+100", 0, std::nullopt },
        { "1000", -1, std::nullopt },
        { "99999999999999999999999", 0, std::nullopt },
    };
    for (const Case& c : cases) {
        CPaymentInfo info;
        info.SetAmountRequested(c.requested);
        info.SetTipAmount(c.tip);
        EXPECT_EQ(info.GetChargeAmount(), c.charge) << '"' << c.requested << "\" + " << c.tip;
    }
}

TEST(PaymentLinkRecord, AmountsAndPaymentTypeNames)
{
    CPaymentInfo info;
    info.SetTipAmount(200);
    // A tip on its own charges the tip: the log line and the charge read the same rule.
    EXPECT_EQ(info.GetAmountWithTip(), 200);
    info.SetAmountRequested(1000);
    EXPECT_EQ(info.GetAmountWithTip(), 1200);
    // These getters take the leading digits and ignore the rest, and an empty text gives 0.
    // GetChargeAmount is stricter and refuses such texts, so the two are not interchangeable.
    info.SetAmountAuthorized("12x");
    EXPECT_EQ(info.GetAmountAuthorized(), 12);
    EXPECT_EQ(info.GetAmountVoided(), 0);
    info.SetBalance("-5");
    EXPECT_EQ(info.GetBalance(), -5);

    // A number outside the known types is stored without complaint and shows up only in the name.
    info.SetPaymentType(7);
    EXPECT_EQ(info.GetPaymentTypeName(), "UNKNOWN");
    info.SetPaymentTypeFromName("TIP");
    EXPECT_EQ(info.GetPaymentType(), CPaymentInfo::TIP);
    // Names match by exact case. An unknown name sets TICKET_TENDER and does not keep the TIP set
    // just before.
    info.SetPaymentTypeFromName("Tip");
    EXPECT_EQ(info.GetPaymentType(), CPaymentInfo::TICKET_TENDER);

    auto clone = info.Clone();
    // Changing the copy must leave the original balance at -5.
    clone->SetBalance("1");
    EXPECT_EQ(info.GetBalance(), -5);
}

} // namespace
