/*
 * Feeds JSON text through a channel message, its retail and carhop payloads and the records nested
 * in them, then compares the text written back byte for byte. The malformed cases go through
 * FromJson directly, to show that a failed read leaves the message's earlier content in place.
 * Further tests follow a record as ownership moves between payloads, match requests by verb and
 * resource, and pass a carhop record through a value list. The string constants at the top are
 * fragments that the larger texts are assembled from.
 */
#include "data/volm4/CustomerServiceMessage.h"
#include "data/volm4/RecordJsonText.h"
#include "data/volm4/VOLM4_CarhopInfo.h"
#include "data/volm4/VOLM4_ChannelMessage.h"
#include "data/volm4/VOLM4_SwipeInfo.h"
#include "data/volm4/VOLM4_Ticket.h"
#include "data/volm4/VOLM4_TransactionInfo.h"
#include "utilities/ValueList.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using records_test::ParseJson;
using records_test::RoundTrip;
using records_test::WriteCompact;

// A record's compact text without the final line feed, to nest in a larger text.
std::string Nested(const Json::Value& value)
{
    std::string text = WriteCompact(value);
    // pop_back needs a non-empty text, which holds because WriteCompact ends what it writes with a
    // line feed.
    text.pop_back();
    return text;
}

// Members stand in the order the writer emits them, sorted by byte value, because the tests
// compare whole texts. This constant must also stay above kPayment and kVoid, which copy it while
// they are being initialised.
const std::string kTransaction = R"({"EPSNUMBER":"981","LANE":"4","SUBTICKET":"1","TICKET":"4711","TIPAMOUNT":150})";
// Byte order puts SWIPETIME before SWIPE_AMOUNT_DUE, since 'T' sorts before the underscore.
const std::string kSwipe =
    R"({"MOBILEPAYMENT":false,"SUBTICKET":"1","SUCESSFULSWIPE":true,"SWIPETIME":"2021-03-07T09:05:03.042","SWIPE_AMOUNT_DUE":1250,"SWIPE_CODE":"4","TICKET":"4711"})";
const std::string kPayment =
    R"({"AMOUNTPAID":1250,"AMOUNTREMAINING":0,"AUTHNUMBER":"A1","CARDBALANCE":"","CARDHOLDER":"PAT DOE","CARDNUMBER":"1111","CARDTYPE":"VISA","CUSTOMERRECEIPT":"C","MOBILECODE":"4","ORIGINALAMOUNTDUE":1250,"PAYMENTTYPE":0,"RESOLUTION":1,"STORERECEIPT":"S","Transaction":)"
    + kTransaction + "}";
const std::string kVoid =
    R"({"CUSTOMERRECEIPT":"","PROBLEM":"","RESOLVED":1,"STORERECEIPT":"","Transaction":)" + kTransaction
    + R"(,"VOIDAMOUNT":500,"VOIDAMOUNTAUTHORIZED":500,"VOIDTYPE":0})";
const std::string kCustomer =
    R"({"Bus":"WORK","CustomerCheckoutReason":1,"CustomerID":"c-9","ErrCode":0,"ErrMsg":"","For":"PING","From":"QRN_CUSTOMER_SRVC","GiftcardNumber":"","RefID":77,"SubTicketID":"","Success":false,"TipAmount":"","To":"RetailModule","Type":"RQST"})";

// What a retail payload writes after reading only Success: the missing MobileCode becomes -1, and
// records that were not given are left out instead of being written as null.
const std::string kBareRetailPayload =
    R"({"BFFConnected":false,"MobileCode":-1,"MobileCodeDynamic":false,"StatusMsg":"","Success":true})";

TEST(ChannelMessage, RoundTripsByteForByte)
{
    // A default ticket supplies its own text, so these cases keep matching when the ticket's
    // members change.
    const std::string ticket = Nested(CVOLM4_Ticket().ToJson());
    const std::string retail = R"({"ChannelId":"retail","Payload Retail":{"BFFConnected":true,"Customer":)" + kCustomer
        + R"(,"MobileCode":1234,"MobileCodeDynamic":true,"PayInfo":)" + kPayment
        + R"(,"StatusMsg":"Claimed","Success":true,"SwipeInfo":)" + kSwipe + R"(,"Ticket":)" + ticket + R"(,"VoidInfo":)" + kVoid
        + R"(},"Resource":"/retail/TicketClaim","Status":true,"StatusDescription":"","Type":"RESP","Verb":"POST"})";
    const std::string carhop = R"({"ChannelId":"carhop","Payload Carhop":{"CarhopInfo":{"DynamicBadge":"B-12","Name":"Sam"},"Customer":)"
        + kCustomer + R"(,"MobileCode":0,"MobileCodeDynamic":false,"PayInfo":)" + kPayment
        + R"(,"StatusMsg":"","Success":false,"SwipeInfo":)" + kSwipe + R"(,"Ticket":)" + ticket + R"(,"TransInfo":)"
        + kTransaction + R"(},"Resource":"/carhop/login","Status":false,"StatusDescription":"Unknown badge","Type":"RESP","Verb":"GET"})";
    // Each pair is an input and the text expected back. In the fourth pair the numeric Status 1 is
    // read as true, and the carhop payload is written first although the input names the retail
    // one first.
    const std::pair<std::string, std::string> cases[] = {
        {retail, retail},
        {carhop, carhop},
        {R"({"Type":"RQST"})",
         R"({"ChannelId":"","Resource":"","Status":false,"StatusDescription":"","Type":"RQST","Verb":""})"},
        {R"({"Payload Retail":{"Success":true},"Payload Carhop":{"MobileCode":0},"Status":1})",
         R"({"ChannelId":"","Payload Carhop":{"MobileCode":0,"MobileCodeDynamic":false,"StatusMsg":"","Success":false},"Payload Retail":)"
             + kBareRetailPayload + R"(,"Resource":"","Status":true,"StatusDescription":"","Type":"","Verb":""})"},
        {R"({"Payload Retail":{"Success":true,"VoidInfo":)" + kVoid + "}}",
         R"({"ChannelId":"","Payload Retail":{"BFFConnected":false,"MobileCode":-1,"MobileCodeDynamic":false,"StatusMsg":"","Success":true,"VoidInfo":)"
             + kVoid + R"(},"Resource":"","Status":false,"StatusDescription":"","Type":"","Verb":""})"},
    };
    for (const auto& [input, expected] : cases) {
        bool read = false;
        EXPECT_EQ(RoundTrip<CVOLM4_ChannelMessage>(input, &read), expected + "\n") << input;
        EXPECT_TRUE(read) << input;
    }

    // A new message starts with Status true, whereas reading a text without Status gives false, as
    // the {"Type":"RQST"} case above shows.
    CVOLM4_ChannelMessage fresh;
    EXPECT_EQ(WriteCompact(fresh.ToJson()),
              R"({"ChannelId":"","Resource":"","Status":true,"StatusDescription":"","Type":"","Verb":""})" "\n");
}

TEST(ChannelMessage, MalformedMessagesAreRejected)
{
    // A fault at any depth must fail the whole message. Text is not converted to a number, so
    // MobileCode "12" fails, and 9999999999 fails because it exceeds the 32-bit maximum of
    // 2147483647.
    const char* cases[] = {
        R"({"Status":"true"})",
        R"({"Type":["RQST"]})",
        R"({"Payload Retail":"none"})",
        R"({"Payload Carhop":[]})",
        R"({"Payload Retail":{"Ticket":5}})",
        R"({"Payload Retail":{"MobileCode":"12"}})",
        R"({"Payload Retail":{"MobileCode":9999999999}})",
        R"({"Payload Retail":{"BFFConnected":{}}})",
        R"({"Payload Retail":{"PayInfo":{"Transaction":"x"}}})",
        R"({"Payload Retail":{"SwipeInfo":{"SWIPE_AMOUNT_DUE":"5"}}})",
        R"({"Payload Retail":{"Customer":{"To":7}}})",
        R"({"Payload Carhop":{"CarhopInfo":{"Name":{}}}})",
        R"({"Payload Carhop":{"TransInfo":{"TIPAMOUNT":[]}}})",
        R"({"Payload Carhop":{"Success":"yes"}})",
        R"("RESP")",
    };
    for (const char* text : cases) {
        CVOLM4_ChannelMessage message;
        message.SetType("kept");
        // The payload is set beforehand so that a read which cleared it before finding the fault
        // would be noticed.
        message.SetRetailPayload(std::make_unique<CVOLM4_RetailPayload>());
        EXPECT_FALSE(message.FromJson(ParseJson(text))) << text;
        EXPECT_EQ(message.GetType(), "kept") << text;
        EXPECT_NE(message.GetRetailPayload(), nullptr) << text;
    }
}

TEST(ChannelMessage, PayloadOwnsAndHandsOverItsRecords)
{
    CVOLM4_RetailPayload payload;
    payload.SetTicket(std::make_unique<CVOLM4_Ticket>());
    // Setting a second ticket covers replacing a record that the payload already owns.
    payload.SetTicket(std::make_unique<CVOLM4_Ticket>());
    auto customer = std::make_unique<CCustomerServiceMessage>();
    customer->SetFor("PING");
    payload.SetCustomer(std::move(customer));
    // Declared outside the block so that it outlives the second payload. The customer must survive
    // the destruction of a payload that held it for a while.
    std::unique_ptr<CCustomerServiceMessage> taken;
    {
        CVOLM4_RetailPayload other;
        other.SetCustomer(payload.TakeCustomer());
        taken = other.TakeCustomer();
    }
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->GetFor(), "PING");
    EXPECT_EQ(payload.GetCustomer(), nullptr);
    // Taking a record that was never set yields null.
    EXPECT_EQ(payload.TakeVoidInfo(), nullptr);
    // Once taken, the record's key disappears from the JSON altogether.
    EXPECT_FALSE(payload.ToJson().isMember("Customer"));
}

TEST(ChannelMessage, RequestsMatchExactly)
{
    CVOLM4_ChannelMessage message;
    // The lower-case verb is stored as given, so it does not match "POST". The resource is
    // compared with the same strictness below.
    message.SetRequest("post", "/retail/TicketClaim");
    EXPECT_FALSE(message.IsRequest("POST", "/retail/TicketClaim"));
    message.SetRequest("POST", "/retail/TicketClaim");
    EXPECT_TRUE(message.IsRequest("POST", "/retail/TicketClaim"));
    EXPECT_FALSE(message.IsRequest("POST", "/retail/ticketclaim"));
}

TEST(CarhopInfo, RoundTripsThroughJsonAndValueList)
{
    bool read = false;
    EXPECT_EQ(RoundTrip<CVOLM4_CarhopInfo>(R"({"DynamicBadge":"B-12","Name":"Sam"})", &read),
              R"({"DynamicBadge":"B-12","Name":"Sam"})" "\n");
    EXPECT_TRUE(read);
    // The badge is converted from the number 12 to the text "12", and the missing name is read as
    // empty.
    EXPECT_EQ(RoundTrip<CVOLM4_CarhopInfo>(R"({"DynamicBadge":12})", &read), R"({"DynamicBadge":"12","Name":""})" "\n");

    CVOLM4_CarhopInfo carhop;
    carhop.SetDynamicBadge("B-12");
    carhop.SetName("Sam");
    CValueList list;
    carhop.ToValueList(list);
    EXPECT_EQ(list.GetId(), 1);
    // A wrong count has to stop the test here, because the next lines dereference both items.
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetItem(0)->GetName() + ":" + list.GetItem(0)->GetType(), "DynamicBadge:STRING");
    EXPECT_EQ(list.GetItem(1)->GetName() + ":" + list.GetItem(1)->GetType(), "Name:STRING");
    CVOLM4_CarhopInfo back;
    // The old name makes it visible that reading a list overwrites what was held. The empty list
    // further down clears the name in the same way.
    back.SetName("old");
    back.FromValueList(list);
    EXPECT_EQ(back.GetDynamicBadge(), "B-12");
    EXPECT_EQ(back.GetName(), "Sam");
    back.FromValueList(CValueList());
    EXPECT_EQ(back.GetName(), "");

    // An array cannot become a name, so the read fails and the carhop keeps "Sam".
    EXPECT_FALSE(carhop.FromJson(ParseJson(R"({"Name":[]})")));
    EXPECT_EQ(carhop.GetName(), "Sam");
}

} // namespace
