/*
 * Runs customer service messages through JSON and back, and checks the text, the rejected inputs
 * and the setters that touch more than one member. Expected texts are mostly derived from the text
 * of a new message by replacing one member. One test follows a request that is answered with the
 * same object: read, swap the two ends, set type and success, write. The last test covers how the
 * customer profile and the customer ID depend on each other.
 */
#include "data/volm4/CustomerServiceMessage.h"
#include "data/volm4/CustomerTicket.h"
#include "data/volm4/CustomerTransaction.h"
#include "data/volm4/RecordJsonText.h"

#include <gtest/gtest.h>

#include <string>

namespace customer_service_message_test {

namespace {

using records_test::ParseJson;
using records_test::RoundTrip;
using records_test::WriteCompact;

std::string Nested(const Json::Value& value)
{
    std::string text = WriteCompact(value);
    text.pop_back();
    return text;
}

// Scalar members are written even when empty, while the nested records appear only when they are
// held. CustomerCheckoutReason starts at 1, not 0.
const std::string kNewMessage =
    R"({"Bus":"","CustomerCheckoutReason":1,"CustomerID":"","ErrCode":0,"ErrMsg":"","For":"","From":"","GiftcardNumber":"","RefID":0,"SubTicketID":"","Success":false,"TipAmount":"","To":"","Type":""})";

// The new message with one member's text replaced.
std::string NewMessageWith(const std::string& from, const std::string& to)
{
    std::string text = kNewMessage;
    // Only the first occurrence is replaced. The searched text must exist in kNewMessage,
    // otherwise find returns npos and replace throws std::out_of_range.
    text.replace(text.find(from), from.size(), to);
    return text;
}

TEST(CustomerServiceMessage, RoundTripsByteForByte)
{
    const std::string ticket = Nested(CCustomerTicket().ToJson());
    const std::string transaction = Nested(CCustomerTransaction().ToJson());
    // RefID 9007199254740993 is 2^53 + 1, which a double cannot hold exactly, so it comes back
    // unchanged only if it stays an integer throughout.
    const std::string full =
        R"({"Bus":"WORK","CustomerCheckoutReason":3,"CustomerID":"c-9","CustomerInfo":{"FirstName":"Pat","ID":"c-9","LastName":"Doe","Message":"Welcome back","ProfilePictureUrl":"http://127.0.0.1/p.png"},)"
        R"("ErrCode":0,"ErrMsg":"No active ticket in stall","For":"PROPOSE TIP","From":"QRN_CUSTOMER_SRVC","GiftcardNumber":"6006","RefID":9007199254740993,"SubTicketID":"2","Success":true,"Ticket":)"
        + ticket + R"(,"TipAmount":"1.50","To":"RetailModule","Transaction":)" + transaction + R"(,"Type":"RQST","VisitStatus":{"ActiveTransactionIndex":1,"PaymentProcessing":true,"RedButtonPressed":false,"Ticket":)"
        + ticket + R"(,"Transactions":[)" + transaction + "," + transaction + R"(]}})";
    // ErrCode 2.7 is cut to 2 and Success 1 becomes true. Reading a profile with ID "c-1" leaves
    // CustomerID empty, unlike SetCustomerInfo. In the last pair the transaction list is empty, so
    // neither the list nor ActiveTransactionIndex 3 is written back; substr removes the closing
    // brace to append the visit status.
    const std::pair<std::string, std::string> cases[] = {
        {full, full},
        {"{}", kNewMessage},
        {R"({"RefID":9223372036854775807})", NewMessageWith(R"("RefID":0)", R"("RefID":9223372036854775807)")},
        // Read signed, written unsigned.
        {R"({"RefID":-1})", NewMessageWith(R"("RefID":0)", R"("RefID":18446744073709551615)")},
        // What the stall writes it reads back.
        {R"({"RefID":18446744073709551615})", NewMessageWith(R"("RefID":0)", R"("RefID":18446744073709551615)")},
        {R"({"Success":1,"ErrCode":2.7,"CustomerCheckoutReason":0})",
         R"({"Bus":"","CustomerCheckoutReason":0,"CustomerID":"","ErrCode":2,"ErrMsg":"","For":"","From":"","GiftcardNumber":"","RefID":0,"SubTicketID":"","Success":true,"TipAmount":"","To":"","Type":""})"},
        {R"({"CustomerInfo":{"ID":"c-1"}})",
         NewMessageWith(R"("CustomerID":"")",
                        R"("CustomerID":"","CustomerInfo":{"FirstName":"","ID":"c-1","LastName":"","Message":"","ProfilePictureUrl":""})")},
        {R"({"VisitStatus":{"ActiveTransactionIndex":3,"Transactions":[]}})",
         kNewMessage.substr(0, kNewMessage.size() - 1) + R"(,"VisitStatus":{"PaymentProcessing":false,"RedButtonPressed":false}})"},
    };
    for (const auto& [input, expected] : cases) {
        bool read = false;
        EXPECT_EQ(RoundTrip<CCustomerServiceMessage>(input, &read), expected + "\n") << input;
        EXPECT_TRUE(read) << input;
    }
}

TEST(CustomerServiceMessage, MalformedMessagesAreRejected)
{
    // Text members take nothing but text: numbers and null fail. The two large numbers lie one
    // past their range, 4294967296 being 2^32 and 18446744073709551616 being 2^64, while 2^64 - 1
    // is accepted in the round trip above.
    const char* cases[] = {
        R"({"To":5})",
        R"({"From":null})",
        R"({"TipAmount":1.5})",
        R"({"Success":"true"})",
        R"({"ErrCode":"0"})",
        R"({"CustomerCheckoutReason":4294967296})",
        R"({"RefID":18446744073709551616})",
        R"({"RefID":"1"})",
        R"({"CustomerInfo":"Pat"})",
        R"({"CustomerInfo":{"FirstName":7}})",
        R"({"Transaction":[]})",
        R"({"Ticket":3})",
        R"({"VisitStatus":{"Transactions":{}}})",
        R"({"VisitStatus":{"Transactions":[1]}})",
        R"({"VisitStatus":{"ActiveTransactionIndex":"1"}})",
        R"({"VisitStatus":{"PaymentProcessing":[]}})",
        R"([])",
    };
    for (const char* text : cases) {
        CCustomerServiceMessage message;
        // Set before the read so that a partly applied message would show.
        message.SetFor("kept");
        EXPECT_FALSE(message.FromJson(ParseJson(text))) << text;
        EXPECT_EQ(message.GetFor(), "kept") << text;
    }
}

// A request answered with the same object carries its reference and records back as read.
TEST(CustomerServiceMessage, AnswerCarriesTheRequestBack)
{
    const std::string transaction = Nested(CCustomerTransaction().ToJson());
    CCustomerServiceMessage message;
    ASSERT_TRUE(message.FromJson(ParseJson(
        R"({"To":"RetailModule","From":"QRN_CUSTOMER_SRVC","Type":"RQST","For":"PING","RefID":42,"Transaction":)" + transaction
        + R"(,"VisitStatus":{"RedButtonPressed":true}})")));
    // Swaps the two ends in place, so the reference and the nested records stay with the object
    // and need no copying into an answer.
    message.SwapToFrom();
    message.SetType("RESP");
    message.SetSuccess(true);
    const Json::Value answer = message.ToJson();
    EXPECT_EQ(answer["To"].asString(), "QRN_CUSTOMER_SRVC");
    EXPECT_EQ(answer["From"].asString(), "RetailModule");
    EXPECT_EQ(answer["RefID"].asUInt64(), 42u);
    // Comparing the compact text covers every member the transaction writes, not just a chosen
    // few.
    EXPECT_EQ(Nested(answer["Transaction"]), transaction);
    // PaymentProcessing was not in the request and is written as false. No transactions were
    // given, so the list and its active index are left out.
    EXPECT_EQ(Nested(answer["VisitStatus"]), R"({"PaymentProcessing":false,"RedButtonPressed":true})");
}

TEST(CustomerServiceMessage, SettingAProfileSetsTheCustomerId)
{
    CCustomerServiceMessage message;
    auto profile = std::make_unique<CCustomerInfo>();
    // The ID must be in the profile before it is handed over, since SetCustomerInfo copies it into
    // the message at that moment.
    profile->SetID("c-7");
    message.SetCustomerInfo(std::move(profile));
    EXPECT_EQ(message.GetCustomerID(), "c-7");
    // Passing null drops the profile but leaves the customer ID as it was.
    message.SetCustomerInfo(nullptr);
    EXPECT_EQ(message.GetCustomerInfo(), nullptr);
    EXPECT_EQ(message.GetCustomerID(), "c-7");

    message.SetCustomerInfo(std::make_unique<CCustomerInfo>());
    // Taking moves the profile out to the caller, and the message then reports none.
    auto taken = message.TakeCustomerInfo();
    EXPECT_NE(taken, nullptr);
    EXPECT_EQ(message.GetCustomerInfo(), nullptr);
}

} // namespace

}  // namespace customer_service_message_test
