// The payment driver charges what the store's ticket says is due, and tells the store what the processor did.

#include "PaymentDriverFixture.h"

#include "data/volm4/MoneyText.h"
#include "data/volm4/PaymentPrompt.h"

#include <filesystem>

namespace payment_test {
namespace {

const CVOLM4_PaymentInfo* ResolutionSentTo(const Packets& packets)
{
    for (const auto& packet : packets) {
        if (packet->Matches("POST", "/retail/PaymentResolved")) {
            return packet->GetPayload<CVOLM4_PaymentInfo>(Slot::First);
        }
    }
    return nullptr;
}

// The store's ticket with what it shows authorised on it.
std::unique_ptr<CVOLM4_Ticket> TicketAsStoreBooked(const std::string& id, const std::string& total,
                                                   const std::string& due, const std::string& authorised)
{
    return TicketFrom(R"({"Id":")" + id + R"(","State":"TOTALED","Total":")" + total +
                      R"(","Tax":"0.40","AmountDue":")" + due + R"(","AmountAuthSubTicketZero":")" + authorised +
                      R"(","SelectedSubticketID":"0","SubTicketList":[{"Id":"0","AmountDue":")" + due + R"("}]})");
}

// The store's ticket from a store that leaves the authorised amount out; without a total too when `total` is null.
std::unique_ptr<CVOLM4_Ticket> TicketWithoutAuthorised(const std::string& id, const char* total, const std::string& due)
{
    const std::string totalMember = total ? R"("Total":")" + std::string(total) + R"(",)" : std::string();
    return TicketFrom(R"({"Id":")" + id + R"(","State":"TOTALED",)" + totalMember + R"("Tax":"0.00","AmountDue":")" +
                      due + R"(","SelectedSubticketID":"0"})");
}

class PaymentAmountsTest : public PaymentDriverTest {
protected:
    // The store's acknowledgement of the held result, naming its ticket as well as its EPS number.
    void AcknowledgeResult(std::unique_ptr<CVOLM4_Ticket> ticket)
    {
        const CVOLM4_PaymentInfo* held = m_driver.GetPaymentResolution();
        ASSERT_NE(held, nullptr);
        auto record = std::make_unique<CVOLM4_PaymentInfo>();
        record->SetTicket(held->GetTicket());
        record->SetSubticket(held->GetSubticket());
        record->SetEpsNumber(held->GetEpsNumber());
        FromStore("/retail/PaymentResolved", std::move(record), true, std::move(ticket));
        ASSERT_EQ(m_driver.GetSubState(), PaymentSubState::Idle);
    }

    // A restart on the same root folder; the links come up and the driver takes what it finds.
    void Restart()
    {
        RestartOnTheSameRoot();
        m_driver.SetStallConnected(true);
        m_driver.SetProcessorOnline(true);
        Tick();
    }
    // A card sale of the ticket as the store shows it, claimed and run by the processor.
    void Charge(std::unique_ptr<CVOLM4_Ticket> ticket)
    {
        const std::unique_ptr<CVOLM4_Ticket> claimed = ticket->Clone();
        StartPayment(std::move(ticket));
        SwipeCard();
        Requests();
        FromStore("/retail/TicketClaim", claimed->Clone(), true);
        ASSERT_EQ(Requests(), std::vector<std::string> { "RUN_PAYMENT_AUTO" });
    }
};

// The store's answer to the claim is the ticket that is charged: what it shows due is charged, whether less or
// more than the payment began with, by card or by phone app; the store is told that amount as due.
TEST_F(PaymentAmountsTest, TheDueOfTheClaimedTicketIsCharged)
{
    struct Case {
        const char* name;
        const char* id;
        const char* claimedDue;
        bool phoneApp;
        int charged;
    };
    const Case cases[] = {
        { "less, as after a coupon", "T1", "3.00", false, 300 },
        { "more, as after an added item", "T2", "12.00", false, 1200 },
        { "unchanged", "T3", "8.00", false, 800 },
        { "less, paid by phone app", "T4", "3.00", true, 300 },
    };
    BringActive();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartPayment(Ticket(c.id, "TOTALED", "8.00"));
        if (c.phoneApp) {
            m_driver.AddPaymentProposal("0", "6006491234567890");
            Tick();
        } else {
            SwipeCard();
        }
        ASSERT_EQ(m_driver.GetSubState(), PaymentSubState::ClaimingTicket);
        Requests();
        FromStore("/retail/TicketClaim", Ticket(c.id, "TOTALED", c.claimedDue), true);
        ASSERT_EQ(Requests(), std::vector<std::string> { c.phoneApp ? "RUN_PAYMENT_MANUAL" : "RUN_PAYMENT_AUTO" });
        EXPECT_EQ(m_lastRequest.GetAmountRequested(), std::to_string(c.charged));

        ToStore();
        PaymentResult("FULL_AUTH", c.charged, std::string("E-") + c.id);
        const Packets sent = ToStore();
        const CVOLM4_PaymentInfo* resolution = ResolutionSentTo(sent);
        ASSERT_NE(resolution, nullptr);
        EXPECT_EQ(resolution->GetOriginalAmountDue(), c.charged);
        EXPECT_EQ(resolution->GetAmountRemaining(), 0);
        AcknowledgeResult(Ticket(c.id, "TOTALED", "0.00"));
        Requests();
        ToUI();
    }
}

// A charge the store booked holds back a copy of the ticket from before its booking, but not a new debt: the
// store's ticket shows the booked charge among what was authorised, and the amount paid (not the amount asked
// for) is what it must show.
TEST_F(PaymentAmountsTest, ANewDebtOfTheBookedAmountIsAskedForAndAnOlderCopyIsNot)
{
    struct Case {
        const char* name;
        const char* id;
        const char* result;
        int paid;
        const char* dueAfter;  // what the store's ticket shows due after its booking
        const char* newTotal;  // the store's ticket with the new debt
        const char* newDue;
        const char* newAuthorised;
    };
    const Case cases[] = {
        { "a reorder after a full charge", "T1", "FULL_AUTH", 800, "0.00", "16.00", "8.00", "8.00" },
        { "the rest after a partial approval, and an item added", "T2", "PARTIAL_AUTH", 400, "4.00", "12.00", "8.00",
          "4.00" },
    };
    BringActive();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartPayment(Ticket(c.id, "TOTALED", "8.00"));
        SwipeCard();
        Requests();
        FromStore("/retail/TicketClaim", Ticket(c.id, "TOTALED", "8.00"), true);
        ASSERT_EQ(Requests(), std::vector<std::string> { "RUN_PAYMENT_AUTO" });
        PaymentResult(c.result, c.paid, std::string("E-") + c.id);
        AcknowledgeResult(TicketAsStoreBooked(c.id, "8.00", c.dueAfter, FormatCents(c.paid)));
        Requests();

        // The module's copy from before the booking: 8.00 due, nothing authorised.
        m_module.SetTicket(Ticket(c.id, "TOTALED", "8.00"));
        Tick(2);
        EXPECT_TRUE(Requests().empty());
        EXPECT_TRUE(Logged("Info | (Retail) 800 cents on ticket " + std::string(c.id) +
                           ".0 already charged and booked; waiting for the store's ticket."));

        m_module.SetTicket(TicketAsStoreBooked(c.id, c.newTotal, c.newDue, c.newAuthorised));
        Tick();
        ASSERT_EQ(Requests(), std::vector<std::string> { "BEGIN_PAYMENT" });
        EXPECT_EQ(m_lastRequest.GetAmountRequested(), "800");
        Answer("END_PAYMENT");
        m_driver.SetStallConnected(false);
        Tick();
        m_module.SetTicket(nullptr);
        m_driver.SetStallConnected(true);
        Tick(2);
        Requests();
        StatusAnswer("Idle");
        ASSERT_EQ(m_driver.GetState(), PaymentDriverState::Active);
        Tick();
    }
}

// A store that leaves the authorised amount out shows a booked charge by its total less its amount due: new money
// owed after the charge (a reorder, an item added after a partial approval) is asked for once, while a copy from
// before a booking, the first charge's or the new money's own, starts nothing.
TEST_F(PaymentAmountsTest, NewMoneyIsAskedForOnceWhenTheStoreLeavesOutTheAuthorisedAmount)
{
    struct Case {
        const char* name;
        const char* id;
        const char* result;
        int paid;
        const char* dueAfter;  // the store's ticket once the charge is booked
        const char* newTotal;  // the store's ticket with the new money: 5.00 due
    };
    const Case cases[] = {
        { "a reorder after a full charge", "T1", "FULL_AUTH", 800, "0.00", "13.00" },
        { "an item added after a partial approval", "T2", "PARTIAL_AUTH", 500, "3.00", "10.00" },
    };
    BringActive();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string id = c.id;
        StartPayment(TicketWithoutAuthorised(id, "8.00", "8.00"));
        SwipeCard();
        Requests();
        FromStore("/retail/TicketClaim", TicketWithoutAuthorised(id, "8.00", "8.00"), true);
        ASSERT_EQ(Requests(), std::vector<std::string> { "RUN_PAYMENT_AUTO" });
        PaymentResult(c.result, c.paid, "E1-" + id);
        AcknowledgeResult(TicketWithoutAuthorised(id, "8.00", c.dueAfter));
        Requests();

        // A copy from before the booking shows the due from before the charge.
        m_module.SetTicket(TicketWithoutAuthorised(id, "8.00", "8.00"));
        Tick(2);
        EXPECT_TRUE(Requests().empty());
        EXPECT_TRUE(Logged("Info | (Retail) 800 cents on ticket " + id +
                           ".0 already charged and booked; waiting for the store's ticket."));

        m_module.SetTicket(TicketWithoutAuthorised(id, c.newTotal, "5.00"));
        Tick();
        ASSERT_EQ(Requests(), std::vector<std::string> { "BEGIN_PAYMENT" });
        EXPECT_EQ(m_lastRequest.GetAmountRequested(), "500");
        Answer("BEGIN_PAYMENT");
        SwipeCard();
        Requests();
        FromStore("/retail/TicketClaim", TicketWithoutAuthorised(id, c.newTotal, "5.00"), true);
        ASSERT_EQ(Requests(), std::vector<std::string> { "RUN_PAYMENT_AUTO" });
        PaymentResult("FULL_AUTH", 500, "E2-" + id);
        AcknowledgeResult(TicketWithoutAuthorised(id, c.newTotal, "0.00"));
        Requests();

        // The new money's own ticket again, from before its booking.
        m_module.SetTicket(TicketWithoutAuthorised(id, c.newTotal, "5.00"));
        Tick(2);
        EXPECT_TRUE(Requests().empty());
        EXPECT_TRUE(Logged("Info | (Retail) 500 cents on ticket " + id +
                           ".0 already charged and booked; waiting for the store's ticket."));
        m_module.SetTicket(nullptr);
        Tick();
        ToStore();
        ToUI();
    }
}

// A store that leaves out the total as well shows nothing of the charges before a ticket but its amount due: a
// reorder cannot be told from a copy from before the booking, and is not charged.
TEST_F(PaymentAmountsTest, NewMoneyFromAStoreThatSendsNeitherTotalNorAuthorisedAmountIsNotCharged)
{
    BringActive();
    StartPayment(TicketWithoutAuthorised("T1", nullptr, "8.00"));
    SwipeCard();
    Requests();
    FromStore("/retail/TicketClaim", TicketWithoutAuthorised("T1", nullptr, "8.00"), true);
    ASSERT_EQ(Requests(), std::vector<std::string> { "RUN_PAYMENT_AUTO" });
    PaymentResult("FULL_AUTH", 800, "E1");
    AcknowledgeResult(TicketWithoutAuthorised("T1", nullptr, "0.00"));
    Requests();

    for (const char* due : { "8.00", "5.00" }) {
        SCOPED_TRACE(due);
        m_module.SetTicket(TicketWithoutAuthorised("T1", nullptr, due));
        Tick(2);
        EXPECT_TRUE(Requests().empty());
        EXPECT_TRUE(Logged("Info | (Retail) " + std::to_string(ReadCents(due).value_or(0)) +
                           " cents on ticket T1.0 already charged and booked; waiting for the store's ticket."));
    }
}

// The result file as the stall wrote it before it kept anything beside the result.
constexpr const char* kOlderFormResult = R"({
   "AMOUNTPAID" : 800,
   "AMOUNTREMAINING" : 0,
   "AUTHNUMBER" : "A1",
   "CARDBALANCE" : "",
   "CARDHOLDER" : "",
   "CARDNUMBER" : "************1111",
   "CARDTYPE" : "VISA",
   "CUSTOMERRECEIPT" : "",
   "MOBILECODE" : "42",
   "ORIGINALAMOUNTDUE" : 800,
   "PAYMENTTYPE" : 0,
   "RESOLUTION" : 1,
   "STORERECEIPT" : "",
   "Transaction" : {
      "EPSNUMBER" : "E1",
      "LANE" : "7",
      "SUBTICKET" : "0",
      "TICKET" : "T1",
      "TIPAMOUNT" : 0
   }
}
)";

// A stop between a charge and the store's acknowledgement changes nothing at a store that leaves out the authorised
// amount, wherever the restart finds the result: in its file (which keeps what the claimed ticket showed paid), at
// the processor, or in a file of the older form (the store's acknowledged ticket then shows it). The result is
// resent as it was; a reorder is begun once after the acknowledgement, while a copy from before a booking, the first
// charge's or the reorder's own, starts nothing.
TEST_F(PaymentAmountsTest, NewMoneyAfterARestartBetweenAChargeAndItsAcknowledgementIsBegunOnce)
{
    enum class Found { InItsFile, AtTheProcessor, InAnOlderFile };
    struct Case {
        const char* name;
        Found found;
        bool ackCarriesTicket;
    };
    const Case cases[] = {
        { "in its file", Found::InItsFile, true },
        { "in its file, acknowledged without the store's ticket", Found::InItsFile, false },
        { "at the processor", Found::AtTheProcessor, true },
        { "in a file of the older form", Found::InAnOlderFile, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Found found = c.found;
        // A fresh stall, active with nothing held.
        std::filesystem::remove_all(m_root.Path() / "root/data");
        m_module.SetTicket(nullptr);
        Restart();
        Tick();
        Requests();
        StatusAnswer("Idle");
        ASSERT_EQ(m_driver.GetState(), PaymentDriverState::Active);
        Tick();
        m_log.Messages();
        m_lines.clear();
        if (found == Found::InAnOlderFile) {
            m_root.Write("root/data/stall/payment/paymentresolution.json", kOlderFormResult);
            m_module.SetTicket(TicketWithoutAuthorised("T1", "8.00", "8.00"));
        } else {
            Charge(TicketWithoutAuthorised("T1", "8.00", "8.00"));
            // Stopped with the result kept, or before the processor's result reached the stall.
            if (found == Found::InItsFile) {
                PaymentResult("FULL_AUTH", 800, "E1");
                ASSERT_EQ(m_driver.GetSubState(), PaymentSubState::Resolving);
            }
        }
        Requests();
        ToStore();

        Restart();
        if (found == Found::AtTheProcessor) {
            ASSERT_EQ(m_driver.GetState(), PaymentDriverState::ConnectingProcessor);
            Tick();
            ASSERT_EQ(Requests(), std::vector<std::string> { "QUERY_STATUS" });
            Answer("QUERY_STATUS", "SUCCESS", [](CPaymentInfo& r) {
                r.SetState("PaymentResolved");
                r.SetTicketNumber("T1");
                r.SetSubticketNumber("0");
                r.SetAmountRequested(800);
                r.SetTransactionState("FULL_AUTH");
                r.SetAmountAuthorized(800);
                r.SetSequenceNumber("E1");
            });
            ASSERT_EQ(m_driver.GetState(), PaymentDriverState::ResolvingFromProcessor);
        } else {
            ASSERT_EQ(m_driver.GetState(), PaymentDriverState::ResolvingStored);
        }
        const Packets store = ToStore();
        const CVOLM4_PaymentInfo* resent = ResolutionSentTo(store);
        ASSERT_NE(resent, nullptr);
        EXPECT_EQ(resent->GetEpsNumber(), "E1");
        EXPECT_EQ(resent->GetAmountPaid(), 800);
        if (found == Found::InAnOlderFile) {
            Json::Value written;
            ASSERT_TRUE(ParseJsonText(kOlderFormResult, written));
            EXPECT_EQ(resent->ToJson(), written);
        }
        AcknowledgeResult(c.ackCarriesTicket ? TicketWithoutAuthorised("T1", "8.00", "0.00") : nullptr);
        if (m_driver.GetState() == PaymentDriverState::ConnectingProcessor) {
            Tick();
            ASSERT_EQ(Requests(), std::vector<std::string> { "QUERY_STATUS" });
            StatusAnswer("Idle");
        }
        ASSERT_EQ(m_driver.GetState(), PaymentDriverState::Active);
        EXPECT_FALSE(m_root.Exists("root/data/stall/payment/paymentresolution.json"));
        Requests();

        // The module still holds the ticket from before the booking.
        Tick(2);
        EXPECT_TRUE(Requests().empty());
        EXPECT_TRUE(Logged("Info | (Retail) 800 cents on ticket T1.0 already charged and booked; waiting for the "
                           "store's ticket."));

        m_module.SetTicket(TicketWithoutAuthorised("T1", "13.00", "5.00"));
        Tick();
        ASSERT_EQ(Requests(), std::vector<std::string> { "BEGIN_PAYMENT" });
        EXPECT_EQ(m_lastRequest.GetAmountRequested(), "500");
        Answer("BEGIN_PAYMENT");
        SwipeCard();
        Requests();
        FromStore("/retail/TicketClaim", TicketWithoutAuthorised("T1", "13.00", "5.00"), true);
        ASSERT_EQ(Requests(), std::vector<std::string> { "RUN_PAYMENT_AUTO" });
        PaymentResult("FULL_AUTH", 500, "E2");
        AcknowledgeResult(TicketWithoutAuthorised("T1", "13.00", "0.00"));
        Requests();

        m_module.SetTicket(TicketWithoutAuthorised("T1", "13.00", "5.00"));
        Tick(2);
        EXPECT_TRUE(Requests().empty());
        EXPECT_TRUE(Logged("Info | (Retail) 500 cents on ticket T1.0 already charged and booked; waiting for the "
                           "store's ticket."));
        const std::vector<std::string>& lines = m_lines;
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "Trace | (Retail) Begin Auto-Tender TKT: T1.0 DUE: 500."), 1);
    }
}

// An acknowledged ticket that does not show the charge taken off what is due tells nothing of what came before it:
// after a restart that lost the claim, a copy from before the booking is still not charged.
TEST_F(PaymentAmountsTest, AnAcknowledgedTicketThatDoesNotShowTheChargeBookedChargesNothingAgain)
{
    m_root.Write("root/data/stall/payment/paymentresolution.json", kOlderFormResult);
    m_module.SetTicket(TicketWithoutAuthorised("T1", "8.00", "8.00"));
    Restart();
    ToStore();
    // The store's copy in the acknowledgement is itself from before the booking.
    AcknowledgeResult(TicketWithoutAuthorised("T1", "8.00", "8.00"));
    Tick();
    Requests();
    StatusAnswer("Idle");
    ASSERT_EQ(m_driver.GetState(), PaymentDriverState::Active);
    Tick(2);
    EXPECT_TRUE(Requests().empty());
    EXPECT_TRUE(Logged("Info | (Retail) 800 cents on ticket T1.0 already charged and booked; waiting for the "
                       "store's ticket."));
}

// A sale the processor refuses (it will not charge the amount, or cannot run it now) is an error to the store and
// to the customer, never a result of unknown kind with nothing paid.
TEST_F(PaymentAmountsTest, ASaleTheProcessorRefusesIsAnError)
{
    BringActive();
    RunToProcessing();
    ToStore();
    Answer("RUN_PAYMENT_AUTO", "FAILURE");
    const Packets sent = ToStore();
    const CVOLM4_PaymentInfo* resolution = ResolutionSentTo(sent);
    ASSERT_NE(resolution, nullptr);
    EXPECT_EQ(resolution->GetResolution(), CVOLM4_PaymentInfo::RESOLUTION_ERROR);
    EXPECT_EQ(resolution->GetAmountPaid(), 0);
    EXPECT_TRUE(Logged("Warning | (Retail) The processor refused the payment on TKT T1.0; sent to the store as an "
                       "error."));
    ToUI();
    AcknowledgeResult(Ticket("T1", "TOTALED", "8.00"));
    Requests();

    // The customer is told the payment failed once the store has it; the next swipe screen keeps that message.
    const Packets ui = ToUI();
    ASSERT_FALSE(ui.empty());
    ASSERT_TRUE(ui[0]->Matches("PUT", "/payment/prompt"));
    EXPECT_EQ(ui[0]->GetPayload<CPaymentPrompt>(Slot::First)->GetType(), 12);
    m_module.SetTicket(Ticket("T1", "TOTALED", "8.00"));
    Tick();
    ASSERT_EQ(Requests(), std::vector<std::string> { "BEGIN_PAYMENT" });
    Answer("BEGIN_PAYMENT");
    EXPECT_TRUE(ToUI().empty());
}

// A tip the processor would refuse (below nothing, or more than a charge can hold with the amount) is not taken:
// it reaches neither the screen nor the store, and the tip offer stays.
TEST_F(PaymentAmountsTest, ATipOutsideTheChargeableRangeIsRefused)
{
    // The UI shows its retail mode, so the tip is offered.
    CPaymentDriver::SetTippingQuestion([] { return true; });
    struct ResetTipping {
        ~ResetTipping() { CPaymentDriver::SetTippingQuestion(nullptr); }
    } resetTipping;
    struct Case {
        const char* name;
        int32_t tip;
    };
    const Case cases[] = { { "negative", -150 }, { "beyond what a charge holds", INT32_MAX - 500 } };
    BringActive();
    StartPayment();
    SwipeCard();
    ASSERT_EQ(m_driver.GetSubState(), PaymentSubState::WaitingForTip);
    ToStore();
    ToUI();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto packet = MakePacket("POST", "/tip/added");
        packet->SetPayload(Slot::First, std::make_unique<int32_t>(c.tip));
        m_driver.HandleTipAdded(std::move(packet));
        EXPECT_EQ(m_driver.GetSubState(), PaymentSubState::WaitingForTip);
        EXPECT_TRUE(ToStore().empty());
        EXPECT_TRUE(ToUI().empty());
        EXPECT_TRUE(Logged("Error | (Retail) Tip of " + std::to_string(c.tip) +
                           " cents on 800 cents is not a chargeable amount; dropped."));
    }
    // A tip in range goes on as before.
    auto packet = MakePacket("POST", "/tip/added");
    packet->SetPayload(Slot::First, std::make_unique<int32_t>(150));
    m_driver.HandleTipAdded(std::move(packet));
    EXPECT_EQ(m_driver.GetSubState(), PaymentSubState::ClaimingTicket);
}

// An amount due the stall cannot read is owed, not nothing: the customer is sent to pay at the window (the payment
// error prompt and event, one Error line), and no payment begins, whether the processor is there or not.
TEST_F(PaymentAmountsTest, AnAmountDueThatCannotBeReadSendsTheCustomerToPayAtTheWindow)
{
    for (const bool processorOnline : { true, false }) {
        SCOPED_TRACE(processorOnline ? "processor online" : "processor away");
        if (processorOnline) {
            BringActive();
        } else {
            m_driver.SetStallConnected(true);
            m_driver.SetProcessorOnline(false);
            Tick();
            ASSERT_EQ(m_driver.GetState(), PaymentDriverState::ConnectingProcessor);
        }
        for (const char* due : { "4", "4.00 ", "$4.00" }) {
            SCOPED_TRACE(std::string("due \"") + due + "\"");
            m_log.Messages();
            m_module.SetTicket(Ticket("T1", "TOTALED", due));
            Tick();
            const std::vector<std::string> lines = m_log.Messages();
            EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                    [](const std::string& line) { return line.rfind("Error | ", 0) == 0; }),
                      1);
            EXPECT_TRUE(std::find(lines.begin(), lines.end(),
                                  "Error | (Retail) Amount due \"" + std::string(due) +
                                      "\" on ticket T1.0 cannot be read; the customer pays at the window.") !=
                        lines.end());
            for (const std::string& line : lines) {
                EXPECT_EQ(line.find("No payment needed"), std::string::npos) << line;
            }
            EXPECT_TRUE(Requests().empty());
            EXPECT_TRUE(ToStore().empty());
            const Packets ui = ToUI();
            ASSERT_EQ(ui.size(), 3u);
            ASSERT_TRUE(ui[0]->Matches("PUT", "/payment/prompt"));
            EXPECT_EQ(ui[0]->GetPayload<CPaymentPrompt>(Slot::First)->GetType(), PROMPT_PAYMENT_ERROR_MOBILE_OFF);
            EXPECT_TRUE(ui[1]->Matches("SHOW", "/payment"));
            ASSERT_TRUE(ui[2]->Matches("POST", "/payment/event"));
            EXPECT_EQ(ui[2]->GetPayload<PaymentEventRecord>(Slot::First)->code,
                      static_cast<int32_t>(PaymentEventCode::PaymentError));
            EXPECT_EQ(m_driver.GetSubState(), PaymentSubState::Idle);
        }
        m_module.SetTicket(nullptr);
        Tick();
        m_driver.SetStallConnected(false);
        Tick();
    }
}

// A claimed ticket whose amount due cannot be read is not charged: the claim the store granted is released with an
// error resolution, and the customer is sent to pay at the window.
TEST_F(PaymentAmountsTest, AClaimedTicketWhoseAmountDueCannotBeReadIsNotCharged)
{
    BringActive();
    StartPayment();
    SwipeCard();
    ASSERT_EQ(m_driver.GetSubState(), PaymentSubState::ClaimingTicket);
    ToStore();
    ToUI();
    FromStore("/retail/TicketClaim", Ticket("T1", "TOTALED", "$8.00"), true);
    EXPECT_EQ(Requests(), std::vector<std::string> { "END_PAYMENT" });
    // The packets own the record: kept while it is read.
    const Packets sent = ToStore();
    const CVOLM4_PaymentInfo* resolution = ResolutionSentTo(sent);
    ASSERT_NE(resolution, nullptr);
    EXPECT_EQ(resolution->GetResolution(), CVOLM4_PaymentInfo::RESOLUTION_ERROR);
    EXPECT_EQ(resolution->GetAmountPaid(), 0);
    EXPECT_EQ(m_driver.GetSubState(), PaymentSubState::Resolving);
    EXPECT_TRUE(Logged("Error | (Retail) Amount due \"$8.00\" on ticket T1.0 cannot be read; the customer pays at "
                       "the window."));
    const Packets ui = ToUI();
    ASSERT_FALSE(ui.empty());
    ASSERT_TRUE(ui[0]->Matches("PUT", "/payment/prompt"));
    EXPECT_EQ(ui[0]->GetPayload<CPaymentPrompt>(Slot::First)->GetType(), PROMPT_PAYMENT_ERROR_MOBILE_OFF);
}

}  // namespace
}  // namespace payment_test
