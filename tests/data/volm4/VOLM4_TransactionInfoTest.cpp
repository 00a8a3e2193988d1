/*
 * Pins how the payment, void, swipe and transaction records turn into JSON text and value lists
 * and back. The four constant texts are both the input and the expected output, so a test reads
 * one into a record, acts on the record, writes it again and compares whole strings. That makes
 * key order, number form and the closing newline part of the contract. The tests share nothing but
 * these constants and two small helpers, and can run in any order.
 */
#include "data/volm4/VOLM4_SwipeInfo.h"
#include "data/volm4/VOLM4_TransactionInfo.h"

#include "RecordJsonText.h"
#include "utilities/ValueList.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using records_test::ParseJson;
using records_test::RoundTrip;
using records_test::WriteCompact;

// A payment on which nothing was set still writes its members, with 0 or an empty string. The keys
// stand in byte order, which puts the mixed-case "Transaction" after "STORERECEIPT".
const std::string kNewPayment =
    R"({"AMOUNTPAID":0,"AMOUNTREMAINING":0,"AUTHNUMBER":"","CARDBALANCE":"","CARDHOLDER":"","CARDNUMBER":"",)"
    R"("CARDTYPE":"","CUSTOMERRECEIPT":"","MOBILECODE":"","ORIGINALAMOUNTDUE":0,"PAYMENTTYPE":0,"RESOLUTION":0,)"
    R"("STORERECEIPT":"","Transaction":{"EPSNUMBER":"","LANE":"","SUBTICKET":"","TICKET":"","TIPAMOUNT":0}})"
    "\n";

// The backslash and n in CUSTOMERRECEIPT are two characters here, since the string is raw; JSON
// parsing turns them into one newline.
const std::string kPayment =
    R"({"AMOUNTPAID":1000,"AMOUNTREMAINING":250,"AUTHNUMBER":"A77","CARDBALANCE":"12.05","CARDHOLDER":"J DOE",)"
    R"("CARDNUMBER":"XXXX1111","CARDTYPE":"VISA","CUSTOMERRECEIPT":"cust\nreceipt","MOBILECODE":"4821",)"
    R"("ORIGINALAMOUNTDUE":1250,"PAYMENTTYPE":0,"RESOLUTION":2,"STORERECEIPT":"store",)"
    R"("Transaction":{"EPSNUMBER":"000123","LANE":"12","SUBTICKET":"1","TICKET":"1042","TIPAMOUNT":150}})"
    "\n";

// TIPAMOUNT is 0 on purpose to the value list test: the tip does not travel in a list, so a new
// record filled from one can match this text only with a zero tip.
const std::string kVoid =
    R"({"CUSTOMERRECEIPT":"c","PROBLEM":"","RESOLVED":1,"STORERECEIPT":"s",)"
    R"("Transaction":{"EPSNUMBER":"000123","LANE":"12","SUBTICKET":"1","TICKET":"1042","TIPAMOUNT":0},)"
    R"("VOIDAMOUNT":1000,"VOIDAMOUNTAUTHORIZED":1000,"VOIDTYPE":1})"
    "\n";

// The key SUCESSFULSWIPE has a single C after SU. It is the wire spelling, and correcting it would
// break reading.
const std::string kSwipe =
    R"({"MOBILEPAYMENT":false,"SUBTICKET":"0","SUCESSFULSWIPE":true,"SWIPETIME":"2024-03-05T17:04:09.031",)"
    R"("SWIPE_AMOUNT_DUE":1250,"SWIPE_CODE":"12","TICKET":"1042"})"
    "\n";

// Uses EXPECT because a fatal ASSERT needs a function returning void. A failed read is therefore
// reported, and the caller still gets a non-null record.
template <typename Record>
std::unique_ptr<Record> Read(const std::string& text)
{
    auto record = std::make_unique<Record>();
    EXPECT_TRUE(record->FromJson(ParseJson(text))) << text;
    return record;
}

// Joins each item as "name:type", for example "LANE:STRING", in list order, so comparing the
// vectors checks order and type as well as presence.
std::vector<std::string> ItemNames(const CValueList& list)
{
    std::vector<std::string> names;
    for (int i = 0; i < list.GetCount(); ++i)
        names.push_back(list.GetItem(i)->GetName() + ":" + list.GetItem(i)->GetType());
    return names;
}

TEST(VOLM4TransactionRecords, ReadAndWriteTheWireFormByteForByte)
{
    EXPECT_EQ(WriteCompact(CVOLM4_PaymentInfo().ToJson()), kNewPayment);
    EXPECT_EQ(RoundTrip<CVOLM4_PaymentInfo>(kPayment), kPayment);
    EXPECT_EQ(RoundTrip<CVOLM4_VoidInfo>(kVoid), kVoid);
    EXPECT_EQ(RoundTrip<CVOLM4_SwipeInfo>(kSwipe), kSwipe);
    EXPECT_EQ(WriteCompact(CVOLM4_TransactionInfo().ToJson()),
              R"({"EPSNUMBER":"","LANE":"","SUBTICKET":"","TICKET":"","TIPAMOUNT":0})"
              "\n");

    const auto payment = Read<CVOLM4_PaymentInfo>(kPayment);
    EXPECT_EQ(payment->GetTipAmount(), 150);
    EXPECT_EQ(payment->GetLane(), "12");
    // Ties the wire number 2 to its enum name; renumbering the enum would fail here.
    EXPECT_EQ(payment->GetResolution(), CVOLM4_PaymentInfo::RESOLUTION_PARTIAL_AUTH);
    EXPECT_EQ(payment->GetCustomerReceipt(), "cust\nreceipt");
}

TEST(VOLM4TransactionRecords, ReadMembersWithTheLibrarysConversions)
{
    struct Case {
        const char* input;
        const char* output;
    };
    // Each output is a fragment looked for in the rewritten record. Numbers convert freely: 1.99
    // is cut to 1, not rounded to 2, true becomes 1, and 0.1 as text gets 17 significant digits. A
    // null "Transaction" is accepted.
    const Case payments[] = {
        {R"({"Transaction":{"TIPAMOUNT":150}})", R"("TIPAMOUNT":150)"},
        {R"({"Transaction":{"TIPAMOUNT":1.99}})", R"("TIPAMOUNT":1)"},
        {R"({"Transaction":{"TICKET":1234}})", R"("TICKET":"1234")"},
        {R"({"Transaction":null,"AMOUNTPAID":true})", R"("AMOUNTPAID":1)"},
        {R"({"CARDBALANCE":0.1})", R"("CARDBALANCE":"0.10000000000000001")"},
        // The transaction part is read from "Transaction" only, never from the top level.
        {R"({"LANE":"12"})", R"("LANE":"")"},
    };
    for (const Case& c : payments) {
        bool read = false;
        const std::string written = RoundTrip<CVOLM4_PaymentInfo>(c.input, &read);
        EXPECT_TRUE(read) << c.input;
        EXPECT_NE(written.find(c.output), std::string::npos) << c.input << " wrote " << written;
    }
    // The number 1 reads as true, but a key in another spelling or case is ignored and leaves the
    // flag false.
    EXPECT_TRUE(Read<CVOLM4_SwipeInfo>(R"({"SUCESSFULSWIPE":1})")->GetSuccessfulSwipe());
    EXPECT_FALSE(Read<CVOLM4_SwipeInfo>(R"({"SUCCESSFULSWIPE":true})")->GetSuccessfulSwipe());
    EXPECT_FALSE(Read<CVOLM4_SwipeInfo>(R"({"SuccessfulSwipe":true})")->GetSuccessfulSwipe());
}

TEST(VOLM4TransactionRecords, AnEmptyObjectResetsEveryFieldTheTipIncluded)
{
    // Starts from a filled record, so a field that FromJson left alone would show its old value,
    // such as the tip of 150.
    auto payment = Read<CVOLM4_PaymentInfo>(kPayment);
    ASSERT_TRUE(payment->FromJson(ParseJson("{}")));
    EXPECT_EQ(WriteCompact(payment->ToJson()), kNewPayment);

    auto swipe = Read<CVOLM4_SwipeInfo>(kSwipe);
    ASSERT_TRUE(swipe->FromJson(ParseJson("{}")));
    EXPECT_EQ(WriteCompact(swipe->ToJson()), WriteCompact(CVOLM4_SwipeInfo().ToJson()));
}

TEST(VOLM4TransactionRecords, RejectMembersThatCannotConvertAndKeepTheRecord)
{
    // Conversion is one-way: 1234 may become a string, but "5" does not become a number.
    // 3000000000 and 1e10 exceed the 32-bit maximum of 2147483647. The last two inputs fail
    // because the root is not an object.
    const char* paymentFaults[] = {
        R"({"Transaction":{"TIPAMOUNT":"5"}})",
        R"({"Transaction":{"TIPAMOUNT":3000000000}})",
        R"({"Transaction":{"LANE":[]}})",
        R"({"Transaction":{"EPSNUMBER":{}}})",
        R"({"Transaction":5})",
        R"({"Transaction":"x"})",
        R"({"Transaction":[{"LANE":"1"}]})",
        R"({"RESOLUTION":"1"})",
        R"({"AMOUNTPAID":1e10})",
        R"({"CARDTYPE":{"a":1}})",
        R"([])",
        R"("payment")",
    };
    for (const char* text : paymentFaults) {
        // A fresh record for each input keeps one failure from spoiling the next comparison.
        auto payment = Read<CVOLM4_PaymentInfo>(kPayment);
        EXPECT_FALSE(payment->FromJson(ParseJson(text))) << text;
        // Reading is all or nothing: after a refusal the record still writes its former text.
        EXPECT_EQ(WriteCompact(payment->ToJson()), kPayment) << text;
    }

    const char* voidFaults[] = {R"({"VOIDAMOUNT":"10.00"})", R"({"PROBLEM":[]})", R"({"Transaction":true})"};
    for (const char* text : voidFaults) {
        auto voidInfo = Read<CVOLM4_VoidInfo>(kVoid);
        EXPECT_FALSE(voidInfo->FromJson(ParseJson(text))) << text;
        EXPECT_EQ(WriteCompact(voidInfo->ToJson()), kVoid) << text;
    }

    const char* swipeFaults[] = {R"({"MOBILEPAYMENT":"true"})", R"({"SWIPE_AMOUNT_DUE":{}})", R"({"SWIPETIME":[1]})"};
    for (const char* text : swipeFaults) {
        auto swipe = Read<CVOLM4_SwipeInfo>(kSwipe);
        std::string fault;
        // This overload also reports the reason, which must not be empty after a refusal.
        EXPECT_FALSE(swipe->FromJson(ParseJson(text), fault)) << text;
        EXPECT_FALSE(fault.empty());
        EXPECT_EQ(WriteCompact(swipe->ToJson()), kSwipe) << text;
    }
}

TEST(VOLM4TransactionRecords, ValueListsCarryEverythingButTheTip)
{
    const auto payment = Read<CVOLM4_PaymentInfo>(kPayment);
    CValueList list;
    payment->ToValueList(list);
    EXPECT_EQ(list.GetId(), 2);
    // The transaction's four items come first, then the payment's own, in an order unlike the
    // JSON's. TIPAMOUNT is absent.
    const std::vector<std::string> paymentItems = {
        "LANE:STRING",         "TICKET:STRING",      "SUBTICKET:STRING",      "EPSNUMBER:STRING",
        "RESOLUTION:INT32",    "PAYMENTTYPE:INT32",  "ORIGINALAMOUNTDUE:INT32", "AMOUNTPAID:INT32",
        "AMOUNTREMAINING:INT32", "CARDTYPE:STRING",  "AUTHNUMBER:STRING",     "CUSTOMERRECEIPT:STRING",
        "STORERECEIPT:STRING", "CARDNUMBER:STRING",  "CARDHOLDER:STRING",     "CARDBALANCE:STRING",
        "MOBILECODE:STRING",
    };
    EXPECT_EQ(ItemNames(list), paymentItems);

    CVOLM4_PaymentInfo copy;
    // 33 differs from both the default 0 and the source's 150, so it shows that FromValueList
    // leaves the tip untouched.
    copy.SetTipAmount(33);
    copy.FromValueList(list);
    EXPECT_EQ(copy.GetTipAmount(), 33);
    // The tip has to be carried over by hand before the two records can match.
    copy.SetTipAmount(payment->GetTipAmount());
    EXPECT_EQ(WriteCompact(copy.ToJson()), kPayment);

    const auto voidInfo = Read<CVOLM4_VoidInfo>(kVoid);
    CValueList voidList;
    voidInfo->ToValueList(voidList);
    const std::vector<std::string> voidItems = {
        "LANE:STRING",         "TICKET:STRING",     "SUBTICKET:STRING",      "EPSNUMBER:STRING",
        "RESOLVED:INT32",      "VOIDTYPE:INT32",    "PROBLEM:STRING",        "CUSTOMERRECEIPT:STRING",
        "STORERECEIPT:STRING", "VOIDAMOUNT:INT32",  "VOIDAMOUNTAUTHORIZED:INT32",
    };
    EXPECT_EQ(voidList.GetId(), 2);
    EXPECT_EQ(ItemNames(voidList), voidItems);
    CVOLM4_VoidInfo voidCopy;
    voidCopy.FromValueList(voidList);
    EXPECT_EQ(WriteCompact(voidCopy.ToJson()), kVoid);

    const auto swipe = Read<CVOLM4_SwipeInfo>(kSwipe);
    CValueList swipeList;
    // Payment and void lists get the id 2, while a swipe keeps the id already there; 7 makes that
    // visible.
    swipeList.SetId(7);
    swipe->ToValueList(swipeList);
    const std::vector<std::string> swipeItems = {
        "TICKET:STRING",      "SUBTICKET:STRING",       "SWIPE_CODE:STRING", "MOBILEPAYMENT:BOOL",
        "SUCESSFULSWIPE:BOOL", "SWIPE_AMOUNT_DUE:INT32", "SWIPETIME:STRING",
    };
    EXPECT_EQ(swipeList.GetId(), 7);
    EXPECT_EQ(ItemNames(swipeList), swipeItems);
    CVOLM4_SwipeInfo swipeCopy;
    swipeCopy.FromValueList(swipeList);
    EXPECT_EQ(WriteCompact(swipeCopy.ToJson()), kSwipe);
}

TEST(VOLM4TransactionRecords, ValueListItemsOfAnotherTypeGiveTheDefault)
{
    // Unlike JSON reading, a list item of the wrong type is not converted: the number 12 does not
    // give the lane "12".
    CValueList list;
    list.AddInt32("LANE", 12);
    list.AddString("RESOLVED", "1");
    list.AddBool("VOIDAMOUNT", true);
    CVOLM4_VoidInfo voidInfo;
    // Values set beforehand prove that a mismatched item resets the field instead of leaving it:
    // "9" becomes empty and 3 becomes 0.
    voidInfo.SetLane("9");
    voidInfo.SetResolved(3);
    voidInfo.FromValueList(list);
    EXPECT_EQ(voidInfo.GetLane(), "");
    EXPECT_EQ(voidInfo.GetResolved(), 0);
    EXPECT_EQ(voidInfo.GetVoidAmount(), 0);
}

TEST(VOLM4TransactionRecords, CloneIsADistinctEqualRecord)
{
    auto source = Read<CVOLM4_VoidInfo>(kVoid);
    std::unique_ptr<CVOLM4_VoidInfo> clone = source->Clone();
    EXPECT_NE(clone.get(), source.get());
    EXPECT_EQ(WriteCompact(clone->ToJson()), kVoid);
    // GetResolved returns a reference, so this writes into the clone. Changing and then destroying
    // the clone must leave the source's RESOLVED at 1.
    clone->GetResolved() = 3;
    clone.reset();
    EXPECT_EQ(WriteCompact(source->ToJson()), kVoid);

    // Copying a record onto itself must not clear it first, or its contents would be lost.
    source->CopyFrom(*source);
    EXPECT_EQ(WriteCompact(source->ToJson()), kVoid);
    EXPECT_EQ(WriteCompact(Read<CVOLM4_PaymentInfo>(kPayment)->Clone()->ToJson()), kPayment);
}

} // namespace
