/*
 * Pins down how customer tickets and transactions treat JSON: what comes back unchanged, what is
 * skipped quietly, what is converted and what makes the read fail. The boundary between skipping
 * and failing differs by member, so the tables list both sides of it. Two tests load the full
 * ticket first and then read again, showing that a successful read replaces everything and a
 * failed one changes nothing.
 */
#include "data/volm4/CustomerTicket.h"
#include "data/volm4/CustomerTransaction.h"

#include "RecordJsonText.h"

#include <gtest/gtest.h>

#include <string>

namespace customer_ticket_test {

namespace {

using records_test::ParseJson;
using records_test::RoundTrip;
using records_test::WriteCompact;

// Covers every nesting level: subtickets, entries and modifiers. Some entries deliberately lack
// members, which must not be added on writing. TicketVersion 4294967296 is 2^32, so it needs more
// than 32 bits, and the final line feed matches what the writer adds.
const std::string kFullTicket =
    R"({"AmountAuthorizedWholeTicket":"0.00","AmountDue":"12.00","CustomerID":"C-9","EmployeeFirstName":"Ana",)"
    R"("EmployeeInfo":{"EmployeeId":"E7","ExternalPayrollId":"P7","FirstName":"Ana","LastName":"Ruiz",)"
    R"("NickName":"Annie"},"EmployeeLastName":"Ruiz","FoodState":"READY","HasCCPaymentWholeTicket":true,)"
    R"("IsOrderAhead":true,"OrderID":"O-1","SelectedSubTicketID":"0","Stall":12,"Subtickets":[)"
    R"({"AmountAuthorized":"2.00","AmountDue":"10.00","Entries":[)"
    R"({"Description":"Burger","EntryClass":"ITEM","ItemID":"B1","Modifiers":[{"Description":"No onion",)"
    R"("ModifierID":"M1","Price":"0.00","Quantity":1},{"ModifierID":"M2","Quantity":2}],"Price":"5.50","Quantity":1},)"
    R"({"ItemID":"D1","Quantity":2},{"ItemID":"F1","Quantity":0}],"HasCCPayment":true,"SubTicketID":"1",)"
    R"("Tax":"0.50","Total":"12.00"},{"HasCCPayment":false}],"Tax":"0.50","TicketID":"1042","TicketState":"ACTIVE",)"
    R"("TicketVersion":4294967296,"Tip":150,"Total":"12.00"})"
    "\n";

// These five members are written even for a new ticket; empty texts, lists and records are left
// out. Stall is -1 until one is known, so 0 does not mean unset.
const std::string kEmptyTicket =
    R"({"HasCCPaymentWholeTicket":false,"IsOrderAhead":false,"Stall":-1,"TicketVersion":0,"Tip":0})"
    "\n";

const std::string kTransaction =
    R"({"AmountAuthorized":1250,"AmountVoided":0,"AuthNumber":"A77","CardHolder":"J DOE","CardNumber":"XXXX1111",)"
    R"("CardType":"VISA","CustomerReceipt":"c","DigitalTipAmount":"1.50","PaymentGateway":"GW","ResponseCode":"00",)"
    R"("SequenceNumber":"000123","StoreReceipt":"s","SubTicketID":"1","TenderID":"T1","TicketID":"1042",)"
    R"("TicketVersion":3,"TipAmount":150,"TransactionState":"FULL_AUTH","TransactionType":"SALE"})"
    "\n";

TEST(CustomerRecords, WriteBackWhatTheyReadByteForByte)
{
    EXPECT_EQ(RoundTrip<CCustomerTicket>(kFullTicket), kFullTicket);
    EXPECT_EQ(WriteCompact(CCustomerTicket().ToJson()), kEmptyTicket);

    // "TicketVersion" is no member of a transaction: it is dropped on the way through.
    std::string expected = kTransaction;
    // The searched text must occur in kTransaction, or erase would throw std::out_of_range for the
    // position npos.
    expected.erase(expected.find(R"("TicketVersion":3,)"), std::string(R"("TicketVersion":3,)").size());
    EXPECT_EQ(RoundTrip<CCustomerTransaction>(kTransaction), expected);
    EXPECT_EQ(WriteCompact(CCustomerTransaction().ToJson()),
              R"({"AmountAuthorized":0,"AmountVoided":0,"TipAmount":0})"
              "\n");
}

TEST(CustomerRecords, TakeOnlyMembersOfTheExpectedKind)
{
    struct Case {
        const char* input;
        const char* output;
    };
    // Stall, Total, IsOrderAhead and TicketVersion ignore a value of another kind and keep their
    // default. Stall accepts 12.0 because it is a whole number, but not 12.5. Tip is converted
    // instead: 2.75 becomes 2 and true becomes 1. A null subticket still adds a default one to the
    // list, and a null EmployeeInfo gives an empty record.
    const Case tickets[] = {
        {R"({"TicketID":""})", kEmptyTicket.c_str()},
        {R"({"Stall":"12"})", kEmptyTicket.c_str()},
        {R"({"Stall":12.5,"Total":12.5,"IsOrderAhead":1,"TicketVersion":"7"})", kEmptyTicket.c_str()},
        {R"({"Subtickets":[]})", kEmptyTicket.c_str()},
        {R"({"Subtickets":{}})", kEmptyTicket.c_str()},
        {R"({"Subtickets":"x"})", kEmptyTicket.c_str()},
        {R"(null)", kEmptyTicket.c_str()},
        {R"({"Stall":12.0})",
         R"({"HasCCPaymentWholeTicket":false,"IsOrderAhead":false,"Stall":12,"TicketVersion":0,"Tip":0})"},
        {R"({"Tip":2.75})", R"({"HasCCPaymentWholeTicket":false,"IsOrderAhead":false,"Stall":-1,"TicketVersion":0,"Tip":2})"},
        {R"({"Tip":true})", R"({"HasCCPaymentWholeTicket":false,"IsOrderAhead":false,"Stall":-1,"TicketVersion":0,"Tip":1})"},
        {R"({"Tip":null})", kEmptyTicket.c_str()},
        {R"({"EmployeeInfo":null})",
         R"({"EmployeeInfo":{},"HasCCPaymentWholeTicket":false,"IsOrderAhead":false,"Stall":-1,"TicketVersion":0,"Tip":0})"},
        {R"({"EmployeeInfo":{"FirstName":5,"LastName":"Ruiz"}})",
         R"({"EmployeeInfo":{"LastName":"Ruiz"},"HasCCPaymentWholeTicket":false,"IsOrderAhead":false,"Stall":-1,)"
         R"("TicketVersion":0,"Tip":0})"},
        {R"({"Subtickets":[null,{"Entries":[{"Quantity":"2","Modifiers":{}}]}]})",
         R"({"HasCCPaymentWholeTicket":false,"IsOrderAhead":false,"Stall":-1,"Subtickets":[{"HasCCPayment":false},)"
         R"({"Entries":[{"Quantity":0}],"HasCCPayment":false}],"TicketVersion":0,"Tip":0})"},
    };
    for (const Case& c : tickets) {
        bool read = false;
        std::string expected = c.output;
        // kEmptyTicket already ends with a line feed while the literal outputs do not, so it is
        // added only where it is missing.
        if (expected.back() != '\n')
            expected += '\n';
        EXPECT_EQ(RoundTrip<CCustomerTicket>(c.input, &read), expected) << c.input;
        EXPECT_TRUE(read) << c.input;
    }

    // The transaction's TipAmount is stricter than the ticket's Tip: 1.5 is ignored and stays 0
    // instead of being cut to 1.
    EXPECT_EQ(RoundTrip<CCustomerTransaction>(R"({"AmountAuthorized":"5.00","TipAmount":1.5,"CardType":7})"),
              R"({"AmountAuthorized":0,"AmountVoided":0,"TipAmount":0})"
              "\n");
}

TEST(CustomerRecords, ReReadingReplacesWhatTheTicketHeld)
{
    CCustomerTicket ticket;
    ASSERT_TRUE(ticket.FromJson(ParseJson(kFullTicket)));
    // The second text names only a subticket, so every other member must fall back to its default,
    // and the old subtickets must be replaced and not appended to.
    ASSERT_TRUE(ticket.FromJson(ParseJson(R"({"Subtickets":[{"SubTicketID":"9"}]})")));
    EXPECT_EQ(WriteCompact(ticket.ToJson()),
              R"({"HasCCPaymentWholeTicket":false,"IsOrderAhead":false,"Stall":-1,"Subtickets":[{"HasCCPayment":false,)"
              R"("SubTicketID":"9"}],"TicketVersion":0,"Tip":0})"
              "\n");
}

TEST(CustomerRecords, RejectWhatCannotBeConvertedAndKeepTheRecord)
{
    // Tip "2" fails although Stall "12" is merely skipped, and 1e10 fails because it is beyond the
    // 32-bit range. An object in place of the Subtickets list is ignored, as shown above, but a
    // wrong element inside the list fails the read, at the level of entries and modifiers too.
    const char* ticketFaults[] = {
        R"({"Tip":"2"})",
        R"({"Tip":[]})",
        R"({"Tip":{}})",
        R"({"Tip":1e10})",
        R"({"EmployeeInfo":5})",
        R"({"EmployeeInfo":"Ana"})",
        R"({"EmployeeInfo":[]})",
        R"({"Subtickets":[5]})",
        R"({"Subtickets":[{"Entries":["x"]}]})",
        R"({"Subtickets":[{"Entries":[{"Modifiers":[true]}]}]})",
        R"([])",
        R"("ticket")",
    };
    for (const char* text : ticketFaults) {
        CCustomerTicket ticket;
        ASSERT_TRUE(ticket.FromJson(ParseJson(kFullTicket)));
        EXPECT_FALSE(ticket.FromJson(ParseJson(text))) << text;
        // Comparing the complete text shows that no member was changed before the fault was found,
        // even when it sits deep in a modifier.
        EXPECT_EQ(WriteCompact(ticket.ToJson()), kFullTicket) << text;
    }

    for (const char* text : {R"([])", R"(5)"}) {
        CCustomerTransaction transaction;
        std::string fault;
        // This overload also reports the reason for the failure, and the text must not be empty.
        EXPECT_FALSE(transaction.FromJson(ParseJson(text), fault)) << text;
        EXPECT_FALSE(fault.empty());
    }
}

} // namespace

}  // namespace customer_ticket_test
