/*
 * Pins the ticket tree: a ticket holds subticket records, these hold entries, and entries hold
 * modifiers and suggestions. The tests read JSON into the tree, write it back and compare bytes,
 * which also serves as the check that a failed read or the loss of a clone's source changed
 * nothing. They further cover conversions, the logged path to a fault, the derived subtotal and
 * the insertion order. Several tests share the full ticket text, so changing it affects more than
 * the round trip.
 */
#include "data/volm4/VOLM4_Ticket.h"

#include "RecordJsonText.h"
#include "support/TempDir.h"
#include "utilities/log_manager/Log_Manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using records_test::ParseJson;
using records_test::RoundTrip;
using records_test::WriteCompact;

// A whole ticket as the store link writes it: compact, members sorted by key bytes.
const std::string kFullTicket =
    R"({"AmountAuthSubTicketZero":"0.00","AmountDue":"10.75","CapUserId":"cap7","EmployeeFirstName":"Ana",)"
    R"("EmployeeLastName":"Ruiz","HasSubTicketZeroCCPayment":false,"Id":"1042","IsFoodReady":true,)"
    R"("SelectedSubticketID":"1","Stall":12,"State":"TOTALED","SubTicketList":[)"
    R"({"AmountAuth":"","AmountDue":"6.50","EntryList":[)"
    R"({"Category":"Burgers","Id":"B1","ImagePath":"img/b1.png","MktgDescription":"Burger",)"
    R"("ModifierList":[{"Category":"","Id":"M1","MktgDescription":"No onion","Price":"0.00","Quantity":1,)"
    R"("SpanishDescription":"Sin cebolla"}],"Price":"5.50","Quantity":1,"SpanishDescription":"Hamburguesa",)"
    R"("SuggestList":[{"Afternoon":false,"Breakfast":false,"Dinner":true,"Evening":true,"Id":"S1",)"
    R"("Image":"img/s1.png","Lunch":true,"Text":"Add fries?"}]},)"
    R"({"Category":"","Id":"D1","ImagePath":"","MktgDescription":"Shake","Price":"1.00","Quantity":2,)"
    R"("SpanishDescription":""}],"HasCCPayment":false,"Id":"1","Tax":"0.50","Total":"6.50"},)"
    R"({"AmountAuth":"4.25","AmountDue":"0.00","HasCCPayment":true,"Id":"2","Tax":"0.25","Total":"4.25"}],)"
    R"("Tax":"0.75","Total":"10.75"})"
    "\n";

// SubTicketList is missing because empty lists are not written, while scalars appear with their
// empty values.
const std::string kEmptyTicket =
    R"({"AmountAuthSubTicketZero":"","AmountDue":"","CapUserId":"","EmployeeFirstName":"","EmployeeLastName":"",)"
    R"("HasSubTicketZeroCCPayment":false,"Id":"","IsFoodReady":false,"SelectedSubticketID":"",)"
    R"("Stall":0,"State":"","Tax":"","Total":""})"
    "\n";

// Kept without the final line feed; the comparison adds it.
const std::string kEmptySubticket =
    R"({"AmountAuth":"","AmountDue":"","HasCCPayment":false,"Id":"","Tax":"","Total":""})";

// EXPECT is used because a gtest ASSERT returns without a value and cannot stand in a function
// that returns one. The ticket comes back even when the read failed, with the failure already
// recorded.
std::unique_ptr<CVOLM4_Ticket> ReadTicket(const std::string& text)
{
    auto ticket = std::make_unique<CVOLM4_Ticket>();
    EXPECT_TRUE(ticket->FromJson(ParseJson(text))) << text;
    return ticket;
}

TEST(VOLM4Ticket, ReadsAndWritesTheStoresTicketByteForByte)
{
    bool read = false;
    EXPECT_EQ(RoundTrip<CVOLM4_Ticket>(kFullTicket, &read), kFullTicket);
    EXPECT_TRUE(read);

    const auto ticket = ReadTicket(kFullTicket);
    // The size is asserted before elements are indexed, because an index past the end of the list
    // would be undefined behaviour.
    ASSERT_EQ(ticket->GetSubTicketList().size(), 2u);
    // The index counts from zero and is not the Id: index 1 is the subticket with Id "2". Past the
    // end the result is null, so callers must check it.
    EXPECT_EQ(ticket->GetSubticket(1)->GetAmountAuth(), "4.25");
    EXPECT_EQ(ticket->GetSubticket(2), nullptr);
    const auto entries = ticket->GetSubticket(0)->GetEntryList();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0]->GetModifierList()[0]->GetSpanishDescription(), "Sin cebolla");
    EXPECT_TRUE(entries[0]->GetSuggestList()[0]->GetDinner());
    EXPECT_EQ(entries[1]->GetQuantity(), 2);
}

TEST(VOLM4Ticket, WritesEveryScalarButOnlyListsThatHoldSomething)
{
    EXPECT_EQ(WriteCompact(CVOLM4_Ticket().ToJson()), kEmptyTicket);
    EXPECT_EQ(WriteCompact(CVOLM4_TicketEntry().ToJson()),
              R"({"Category":"","Id":"","ImagePath":"","MktgDescription":"","Price":"","Quantity":0,)"
              R"("SpanishDescription":""})"
              "\n");
}

TEST(VOLM4Ticket, ReadsMembersWithTheLibrarysConversions)
{
    struct Case {
        const char* input;
        const char* output;  // the ticket written back
    };
    // A fraction is cut and not rounded, so 12.9 gives 12. Numbers and booleans become texts where
    // a text is wanted, and any nonzero number such as 2 is true.
    const Case cases[] = {
        {R"({"Stall":12.9})", R"("Stall":12)"},
        {R"({"Stall":true})", R"("Stall":1)"},
        {R"({"Total":12.5})", R"("Total":"12.5")"},
        {R"({"Id":1042})", R"("Id":"1042")"},
        {R"({"State":false})", R"("State":"false")"},
        {R"({"IsFoodReady":2})", R"("IsFoodReady":true)"},
        {R"({"IsFoodReady":null})", R"("IsFoodReady":false)"},
    };
    for (const Case& c : cases) {
        bool read = false;
        const std::string written = RoundTrip<CVOLM4_Ticket>(c.input, &read);
        EXPECT_TRUE(read) << c.input;
        // The search is for a fragment because the other members are written too, with their
        // defaults.
        EXPECT_NE(written.find(c.output), std::string::npos) << c.input << " wrote " << written;
    }

    // A list member that is not an array leaves the list alone; a null element is an empty record.
    EXPECT_EQ(RoundTrip<CVOLM4_Ticket>(R"({"SubTicketList":{}})"), kEmptyTicket);
    EXPECT_EQ(RoundTrip<CVOLM4_Ticket>(R"({"SubTicketList":[]})"), kEmptyTicket);
    EXPECT_EQ(RoundTrip<CVOLM4_Ticket>(R"({"SubTicketList":"x"})"), kEmptyTicket);
    // The null element still counts, so the list has one subticket with default values.
    const auto ticket = ReadTicket(R"({"SubTicketList":[null]})");
    ASSERT_EQ(ticket->GetSubTicketList().size(), 1u);
    EXPECT_EQ(WriteCompact(ticket->GetSubticket(0)->ToJson()), kEmptySubticket + "\n");
    EXPECT_EQ(RoundTrip<CVOLM4_Ticket>("null"), kEmptyTicket);
}

TEST(VOLM4Ticket, RejectsMembersThatCannotConvertAndKeepsTheTicketItHad)
{
    // The faults reach from the root down to modifiers and suggestions, so a bad leaf must reject
    // the whole ticket. 1e12 is a number but exceeds 32 bits, and "12" is not turned into a
    // number. In the row with "2" as an element, a good subticket comes first, which would expose
    // a list filled before the fault was found.
    const char* malformed[] = {
        R"({"Stall":"12"})",
        R"({"Stall":1e12})",
        R"({"Stall":[1]})",
        R"({"Id":[]})",
        R"({"Total":{}})",
        R"({"IsFoodReady":"yes"})",
        R"([1,2])",
        R"("ticket")",
        R"(12)",
        R"({"SubTicketList":[5]})",
        R"({"SubTicketList":[{"Id":"1"},"2"]})",
        R"({"SubTicketList":[{"HasCCPayment":"no"}]})",
        R"({"SubTicketList":[{"EntryList":[{"Quantity":"2"}]}]})",
        R"({"SubTicketList":[{"EntryList":[{"ModifierList":[{"Price":[]}]}]}]})",
        R"({"SubTicketList":[{"EntryList":[{"SuggestList":[{"Lunch":"x"}]}]}]})",
        R"({"SubTicketList":[{"EntryList":[{"SuggestList":[[]]}]}]})",
    };
    for (const char* text : malformed) {
        // A new full ticket for each text keeps one row's damage from hiding in the next.
        auto ticket = ReadTicket(kFullTicket);
        EXPECT_FALSE(ticket->FromJson(ParseJson(text))) << text;
        std::string fault;
        // The overload with a fault text must refuse the same input and say why.
        EXPECT_FALSE(ticket->FromJson(ParseJson(text), fault)) << text;
        EXPECT_FALSE(fault.empty()) << text;
        // Comparing the whole written ticket shows that neither failed read left a partial change
        // anywhere in the tree.
        EXPECT_EQ(WriteCompact(ticket->ToJson()), kFullTicket) << text;
    }
}

// Collects the log texts in memory, so that the test can look at them without reading the log
// files.
class LinesListener : public CLogListener {
public:
    void Write(LogLevel, const std::string& text) override { lines.push_back(text); }
    std::vector<std::string> lines;
};

TEST(VOLM4Ticket, ARejectedTicketIsLoggedWithWhereTheFaultLies)
{
    // Locals are destroyed in reverse order, so the log goes first, while its listener and folder
    // still exist. Reordering these three would leave the log pointing at a dead listener.
    testing_support::TempDir dir;
    LinesListener listener;
    CLogManager log;
    log.SetLogFolder(dir.Str() + "logs/");
    log.SetDailyFiles(30);
    log.SetListener(&listener);
    ASSERT_TRUE(log.Open());
    // The global logger is set just for this one read and reset before the checks, because a
    // failing ASSERT returns early and would otherwise leave it pointing at a destroyed local.
    g_pLogManager = &log;
    CVOLM4_Ticket ticket;
    const bool read = ticket.FromJson(ParseJson(R"({"SubTicketList":[{},{"EntryList":[{"Quantity":"2"}]}]})"));
    g_pLogManager = nullptr;
    // The collected lines are looked at only after the flush.
    log.Flush();

    EXPECT_FALSE(read);
    // One rejected read gives one line, although the fault lies three levels down; this also
    // guards the index below.
    ASSERT_EQ(listener.lines.size(), 1u);
    // The path counts from zero: SubTicketList[1] is the second subticket, after the empty one,
    // and EntryList[0] its first entry, whose Quantity is the text "2".
    EXPECT_NE(listener.lines[0].find(
                  R"(CVOLM4_Ticket rejected: SubTicketList[1]: EntryList[0]: member "Quantity": string where int32 expected)"),
              std::string::npos)
        << listener.lines[0];
}

TEST(VOLM4Ticket, SubtotalIsTotalMinusTax)
{
    // The subtotal is worked out and is no member of the JSON: 10.75 less 0.75 is 10.00. The
    // subticket below follows the same rule, with 6.50 less 0.50 giving 6.00.
    EXPECT_EQ(ReadTicket(R"({"Total":"10.75","Tax":"0.75"})")->GetSubtotal(), "10.00");
    EXPECT_EQ(ReadTicket(kFullTicket)->GetSubticket(0)->GetSubtotal(), "6.00");
}

TEST(VOLM4Ticket, CloneIsASeparateTree)
{
    auto source = ReadTicket(kFullTicket);
    const std::unique_ptr<CVOLM4_Ticket> clone = source->Clone();
    const CVOLM4_TicketEntry* sourceEntry = source->GetSubticket(0)->GetEntryList()[0];
    const CVOLM4_TicketEntry* cloneEntry = clone->GetSubticket(0)->GetEntryList()[0];
    EXPECT_NE(sourceEntry, cloneEntry);
    // Destroying the source first proves that the clone owns its entries: a shared one would now
    // be gone. After this line sourceEntry dangles and must not be used.
    source.reset();
    EXPECT_EQ(cloneEntry->GetMktgDescription(), "Burger");
    EXPECT_EQ(WriteCompact(clone->ToJson()), kFullTicket);
}

TEST(VOLM4Ticket, InsertSubticketPlacesItBeforeTheIndexOrLast)
{
    struct Case {
        int index;
        const char* order;
    };
    // Index 1 puts N ahead of the second subticket, giving "1N2". Both 2, the size of the list,
    // and -1 append.
    const Case cases[] = {{0, "N12"}, {1, "1N2"}, {2, "12N"}, {-1, "12N"}};
    for (const Case& c : cases) {
        auto ticket = ReadTicket(R"({"SubTicketList":[{"Id":"1"},{"Id":"2"}]})");
        auto added = std::make_unique<CVOLM4_Subticket>();
        ASSERT_TRUE(added->FromJson(ParseJson(R"({"Id":"N"})")));
        // The ticket takes ownership, so added is empty afterwards.
        ticket->InsertSubticket(std::move(added), c.index);
        std::string order;
        for (const CVOLM4_Subticket* subticket : ticket->GetSubTicketList())
            order += subticket->GetId();
        EXPECT_EQ(order, c.order) << c.index;
    }

    CVOLM4_TicketEntry entry;
    for (const char* id : {"A", "B"}) {
        auto suggestion = std::make_unique<CVOLM4_SuggestItem>();
        suggestion->SetId(id);
        // The five flags are positional and easy to swap: these must come out with Breakfast,
        // Afternoon and Evening true, and Lunch and Dinner false.
        suggestion->SetDayparts(true, false, true, false, true);
        // Suggestions use the same rule for -1, so adding A and then B keeps that order.
        entry.InsertSuggestItem(std::move(suggestion), -1);
    }
    ASSERT_EQ(entry.GetSuggestList().size(), 2u);
    EXPECT_EQ(entry.GetSuggestList()[1]->GetId(), "B");
    EXPECT_EQ(WriteCompact(entry.GetSuggestList()[0]->ToJson()),
              R"({"Afternoon":true,"Breakfast":true,"Dinner":false,"Evening":true,"Id":"A","Image":"","Lunch":false,)"
              R"("Text":""})"
              "\n");
}

} // namespace
