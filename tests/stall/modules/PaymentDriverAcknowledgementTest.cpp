// The store's acknowledgements settle only the result they name, and a void the store has had its answer to is
// not run again.

#include "PaymentDriverFixture.h"

#include <filesystem>

namespace payment_test {
namespace {

class AcknowledgementTest : public PaymentDriverTest {
protected:
    // An acknowledgement as the store sends it: the record it was sent back, here one naming another ticket.
    bool PaymentAck(const std::string& ticket, const std::string& eps)
    {
        auto record = std::make_unique<CVOLM4_PaymentInfo>();
        record->SetTicket(ticket);
        record->SetSubticket("0");
        record->SetEpsNumber(eps);
        return FromStore("/retail/PaymentResolved", std::move(record), true, Ticket(ticket, "PAID", "0.00"));
    }
    bool VoidAck(const std::string& ticket, const std::string& eps, int resolved = 1)
    {
        auto record = std::make_unique<CVOLM4_VoidInfo>();
        record->SetTicket(ticket);
        record->SetSubticket("0");
        record->SetEpsNumber(eps);
        record->SetResolved(resolved);
        return FromStore("/retail/VoidResolved", std::move(record));
    }

    // A card sale of 8.00 on the ticket, claimed and answered by the processor: its result awaits the store.
    void SellAndAwaitTheStore(const std::string& ticket, const std::string& result, const std::string& eps,
                              int authorised = -1)
    {
        StartPayment(Ticket(ticket, "TOTALED", "8.00"));
        SwipeCard();
        ClaimAnswer(true, ticket);
        ASSERT_EQ(Requests(), std::vector<std::string> { "RUN_PAYMENT_AUTO" });
        PaymentResult(result, authorised >= 0 ? authorised : (result == "FULL_AUTH" ? 800 : 0), eps);
        ASSERT_EQ(m_driver.GetSubState(), PaymentSubState::Resolving);
    }

    // The store's void request run through the processor with its result; the result awaits the store.
    void VoidAndAwaitTheStore(const std::string& ticket, const std::string& eps, const std::string& state,
                              const std::string& answeredEps)
    {
        EXPECT_TRUE(FromStore("/retail/VoidRequest", VoidRequest(ticket, eps)));
        Tick();
        ASSERT_EQ(Requests(), std::vector<std::string> { "BEGIN_VOID" });
        Answer("BEGIN_VOID");
        ASSERT_EQ(Requests(), std::vector<std::string> { "RUN_VOID" });
        Answer("RUN_VOID", "SUCCESS", [&](CPaymentInfo& r) {
            r.SetTransactionState(state);
            r.SetSequenceNumber(answeredEps);
            r.SetAmountVoided("800");
        });
        ASSERT_EQ(m_driver.GetSubState(), PaymentSubState::Resolving);
    }

    bool FileExists(const char* name)
    {
        return std::filesystem::exists(m_root.Path() / "root/data/stall/payment" / name);
    }
};

// An acknowledgement for another ticket settles nothing, even with the same EPS number: an error resolution has
// none, and an engine that numbers again from the start after a restart gives a new sale an old sale's number.
// The held result stays with its file and is sent again until its own acknowledgement comes.
TEST_F(AcknowledgementTest, AnAcknowledgementForAnotherTicketLeavesTheResultHeldAndResent)
{
    struct Case {
        const char* name;
        bool isVoid;
        const char* result;
        const char* eps;
    };
    const Case cases[] = {
        { "an error resolution without an EPS number", false, "ERROR", "" },
        { "a sale numbered again by the engine", false, "FULL_AUTH", "100001" },
        { "a void numbered again by the engine", true, "SUCCESS", "100001" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_module.openTicket = !c.isVoid;
        BringActive();
        if (c.isVoid) {
            VoidAndAwaitTheStore("T2", c.eps, c.result, c.eps);
        } else {
            SellAndAwaitTheStore("T2", c.result, c.eps);
        }
        const char* file = c.isVoid ? "voidresolution.json" : "paymentresolution.json";
        const int unlocks = m_module.unlocks;
        ToStore();

        if (c.isVoid) {
            VoidAck("T1", c.eps);
            EXPECT_TRUE(
                Logged("Error | (Retail) Unexpected void resolved received TKT: T1.0, EPS: " + std::string(c.eps)));
            ASSERT_NE(m_driver.GetVoidResolution(), nullptr);
            EXPECT_EQ(m_driver.GetVoidResolution()->GetTicket(), "T2");
        } else {
            PaymentAck("T1", c.eps);
            EXPECT_TRUE(
                Logged("Error | (Retail) Unexpected payment resolved received TKT: T1.0, EPS: " + std::string(c.eps)));
            ASSERT_NE(m_driver.GetPaymentResolution(), nullptr);
            EXPECT_EQ(m_driver.GetPaymentResolution()->GetTicket(), "T2");
        }
        EXPECT_EQ(m_driver.GetSubState(), PaymentSubState::Resolving);
        EXPECT_TRUE(FileExists(file));
        EXPECT_EQ(m_module.unlocks, unlocks);

        // T2's result still reaches the store, and its own acknowledgement settles it.
        Advance(55);
        Packets sent = ToStore();
        ASSERT_EQ(sent.size(), 1u);
        const CVOLM4_TransactionInfo* resent =
            c.isVoid ? static_cast<const CVOLM4_TransactionInfo*>(sent[0]->GetPayload<CVOLM4_VoidInfo>(Slot::First))
                     : sent[0]->GetPayload<CVOLM4_PaymentInfo>(Slot::First);
        ASSERT_NE(resent, nullptr);
        EXPECT_EQ(resent->GetTicket(), "T2");
        if (c.isVoid) {
            AcknowledgeVoid(c.eps);
        } else {
            AcknowledgePayment(c.eps);
        }
        EXPECT_EQ(m_driver.GetSubState(), PaymentSubState::Idle);
        EXPECT_FALSE(FileExists(file));

        m_module.SetTicket(nullptr);
        Tick();
        m_driver.SetStallConnected(false);
        Tick();
    }
}

// A store need not send its ticket after it acknowledges a payment: the screens are told the result from the
// acknowledgement's own ticket (the approval, nothing due after a card the store's claim answer left unpaid, a
// decline, a partial approval, a failed sale) without a further ticket, and what is still due is begun from it, once.
// The store's same ticket sent later shows and begins nothing more.
TEST_F(AcknowledgementTest, TheScreensAreToldTheResultFromTheAcknowledgementWithoutAFurtherTicket)
{
    struct Case {
        const char* name;
        const char* result;
        int authorised;
        // The claim answer shows nothing due, and the store grants it: the card is not charged.
        bool claimShowsNothingDue;
        const char* stateAfter;
        const char* dueAfter;
        // The prompt and the event's amount due and paid, once the acknowledgement was read.
        int32_t prompt;
        int32_t eventDue;
        int32_t eventPaid;
    };
    const Case cases[] = {
        { "approved", "FULL_AUTH", 800, false, "TOTALED", "0.00", PROMPT_APPROVED_BALANCE_UNSUPPORTED, 0, 800 },
        { "approved and marked paid", "FULL_AUTH", 800, false, "PAID", "0.00", PROMPT_APPROVED_BALANCE_UNSUPPORTED, 0,
          800 },
        { "claim granted with nothing due", "", 0, true, "TOTALED", "0.00", PROMPT_TOTALLED_NO_PAYMENT_DUE, 0, 0 },
        { "declined", "DECLINE", 0, false, "TOTALED", "8.00", PROMPT_PAYMENT_ERROR_MOBILE_OFF, 800, 0 },
        { "partly approved", "PARTIAL_AUTH", 500, false, "TOTALED", "3.00",
          PROMPT_PARTIALLY_APPROVED_BALANCE_UNSUPPORTED_MOBILE_OFF, 300, 500 },
        { "failed at the processor", "ERROR", 0, false, "TOTALED", "8.00", PROMPT_PAYMENT_ERROR_MOBILE_OFF, 800, 0 },
    };
    int number = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string id = "T" + std::to_string(number++);
        m_module.SetTicket(nullptr);
        BringActive();
        Tick();
        if (c.claimShowsNothingDue) {
            StartPayment(Ticket(id, "TOTALED", "8.00"));
            SwipeCard();
            FromStore("/retail/TicketClaim", Ticket(id, "TOTALED", "0.00"), true);
            ASSERT_EQ(m_driver.GetSubState(), PaymentSubState::Resolving);
        } else {
            ASSERT_NO_FATAL_FAILURE(SellAndAwaitTheStore(id, c.result, "E-" + id, c.authorised));
        }
        Requests();
        ToUI();
        AcknowledgePayment(c.claimShowsNothingDue ? "" : "E-" + id, Ticket(id, c.stateAfter, c.dueAfter));
        Tick(2);
        // What is still due is begun from the acknowledgement's own ticket; its start tells the screens nothing.
        if (c.eventDue > 0) {
            ASSERT_EQ(Requests(), std::vector<std::string> { "BEGIN_PAYMENT" });
            EXPECT_EQ(m_lastRequest.GetAmountRequested(), std::to_string(c.eventDue));
            Answer("BEGIN_PAYMENT");
            Tick(2);
        }
        EXPECT_TRUE(Requests().empty());
        std::vector<int32_t> prompts;
        std::vector<std::pair<int32_t, int32_t>> told;
        for (const auto& packet : ToUI()) {
            if (const CPaymentPrompt* prompt = packet->GetPayload<CPaymentPrompt>(Slot::First)) {
                prompts.push_back(prompt->GetType());
            } else if (const PaymentEventRecord* record = packet->GetPayload<PaymentEventRecord>(Slot::First)) {
                told.emplace_back(record->amountDue, record->amountPaid);
            }
        }
        EXPECT_EQ(prompts, std::vector<int32_t> { c.prompt });
        EXPECT_EQ(told, (std::vector<std::pair<int32_t, int32_t>> { { c.eventDue, c.eventPaid } }));

        // The store's ticket after all, as it acknowledged the payment with it: nothing more is begun or shown.
        m_module.SetTicket(Ticket(id, c.stateAfter, c.dueAfter));
        Tick(3);
        EXPECT_TRUE(Requests().empty());
        EXPECT_TRUE(ToUI().empty());
        m_driver.SetStallConnected(false);
        Tick();
    }
}

// A repeated acknowledgement of the last sale, or the store's answer to an earlier refusal, arriving while the next
// result awaits the store does not release the ticket the module holds for it, wherever the result is held.
TEST_F(AcknowledgementTest, AStaleAcknowledgementLeavesTheTicketLockedUntilTheResultsOwnComes)
{
    enum class Where { Resolving, ResolvingStored, ResolvingFromProcessor };
    struct Case {
        const char* name;
        Where where;
    };
    const Case cases[] = {
        { "paying", Where::Resolving },
        { "result from the file", Where::ResolvingStored },
        { "result from the processor", Where::ResolvingFromProcessor },
    };
    // The sale the store has already acknowledged.
    BringActive();
    SellAndAwaitTheStore("T1", "FULL_AUTH", "E100");
    AcknowledgePayment("E100");
    ASSERT_EQ(m_driver.GetSubState(), PaymentSubState::Idle);
    m_module.SetTicket(nullptr);
    Tick();
    m_driver.SetStallConnected(false);
    Tick();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        switch (c.where) {
        case Where::Resolving:
            BringActive();
            SellAndAwaitTheStore("T2", "FULL_AUTH", "E200");
            break;
        case Where::ResolvingStored:
            m_root.Write("root/data/stall/payment/paymentresolution.json",
                         R"({ "RESOLUTION" : 1, "AMOUNTPAID" : 800,
                              "Transaction" : { "TICKET" : "T2", "SUBTICKET" : "0", "EPSNUMBER" : "E200" } })");
            m_driver.SetStallConnected(true);
            Tick();
            ASSERT_EQ(m_driver.GetState(), PaymentDriverState::ResolvingStored);
            break;
        case Where::ResolvingFromProcessor:
            m_driver.SetStallConnected(true);
            m_driver.SetProcessorOnline(true);
            Tick(2);
            Requests();
            Answer("QUERY_STATUS", "SUCCESS", [](CPaymentInfo& r) {
                r.SetState("PaymentResolved");
                r.SetTicketNumber("T2");
                r.SetSubticketNumber("0");
                r.SetSequenceNumber("E200");
                r.SetTransactionState("FULL_AUTH");
                r.SetAmountAuthorized(800);
            });
            ASSERT_EQ(m_driver.GetState(), PaymentDriverState::ResolvingFromProcessor);
            break;
        }
        const PaymentDriverState state = m_driver.GetState();
        const PaymentSubState subState = m_driver.GetSubState();
        const int unlocks = m_module.unlocks;
        Logged("");
        m_lines.clear();

        PaymentAck("T1", "E100");
        VoidAck("T1", "E100", 4);
        Tick();
        EXPECT_EQ(m_module.unlocks, unlocks) << "the ticket was let go before its result was acknowledged";
        EXPECT_EQ(m_driver.GetState(), state);
        EXPECT_EQ(m_driver.GetSubState(), subState);
        ASSERT_NE(m_driver.GetPaymentResolution(), nullptr);
        EXPECT_FALSE(Logged("Info | (Retail) Payment resolved with POS."));
        EXPECT_FALSE(
            Logged("Error | (Retail) Ticket changed while resolving with POS. Payment processing is out of sync."));

        AcknowledgePayment("E200");
        EXPECT_EQ(m_module.unlocks, unlocks + 1);
        EXPECT_EQ(m_driver.GetPaymentResolution(), nullptr);

        m_module.SetTicket(nullptr);
        Tick();
        m_driver.SetStallConnected(false);
        Tick();
    }
}

// A store may ask again for a void it has had its answer to. The sale was voided once: the answer is the settled
// record, after a restart of the stall too. A void the host declined may be asked for again and runs again.
TEST_F(AcknowledgementTest, ARepeatedRequestForASettledVoidIsAnsweredFromItsRecord)
{
    struct Case {
        const char* name;
        const char* eps;          // the store's request
        const char* state;        // the processor's result
        const char* answeredEps;  // the number the processor answered with
        bool runsAgain;
    };
    const Case cases[] = {
        { "voided", "E7", "SUCCESS", "E7", false },
        { "voided under the processor's own number", "E8", "SUCCESS", "P-88", false },
        { "declined", "E9", "DECLINE", "E9", true },
    };
    m_module.openTicket = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BringActive();
        VoidAndAwaitTheStore("T9", c.eps, c.state, c.answeredEps);
        Requests();
        AcknowledgeVoid(c.answeredEps);
        ASSERT_EQ(m_driver.GetSubState(), PaymentSubState::Idle);
        ToStore();

        for (const bool restarted : { false, true }) {
            SCOPED_TRACE(restarted ? "after a restart" : "at once");
            if (restarted) {
                RestartOnTheSameRoot();
                BringActive();
            }
            EXPECT_TRUE(FromStore("/retail/VoidRequest", VoidRequest("T9", c.eps)));
            Tick(2);
            const std::vector<std::string> requests = Requests();
            EXPECT_EQ(std::count(requests.begin(), requests.end(), "BEGIN_VOID"), c.runsAgain ? 1 : 0);
            if (c.runsAgain) {
                EXPECT_EQ(m_driver.GetSubState(), PaymentSubState::VoidStarting);
                break;
            }
            Packets sent = ToStore();
            ASSERT_EQ(sent.size(), 1u);
            ASSERT_TRUE(sent[0]->Matches("POST", "/retail/VoidResolved"));
            const CVOLM4_VoidInfo* answer = sent[0]->GetPayload<CVOLM4_VoidInfo>(Slot::First);
            ASSERT_NE(answer, nullptr);
            EXPECT_EQ(answer->GetResolved(), CVOLM4_VoidInfo::RESOLVED_SUCCESS);
            EXPECT_EQ(answer->GetTicket(), "T9");
            EXPECT_EQ(answer->GetEpsNumber(), c.answeredEps);
            EXPECT_EQ(answer->GetVoidAmount(), 800);
            EXPECT_TRUE(Logged("Info | (Retail) Void request TKT T9.0 EPS: " + std::string(c.eps) +
                               " already settled; answered with its result."));
            EXPECT_EQ(m_driver.GetSubState(), PaymentSubState::Idle);
            EXPECT_EQ(m_driver.GetQueuedVoidCount(), 0u);
        }
        m_driver.SetStallConnected(false);
        Tick();
    }

    // A file of settled voids that does not read holds none: the void is run, as before there was one.
    m_root.Replace("root/data/stall/payment/settledvoids.json", "[ { \"VoidInfo\" : ");
    RestartOnTheSameRoot();
    BringActive();
    EXPECT_TRUE(Logged("Error | (Retail) Invalid JSON format in the settled voids file"));
    EXPECT_TRUE(FromStore("/retail/VoidRequest", VoidRequest("T9", "E7")));
    Tick();
    EXPECT_EQ(Requests(), std::vector<std::string> { "BEGIN_VOID" });
}

// A settled void answers only a repeat of itself. Ticket ids repeat and an engine numbers again from the start
// after a restart: once a new sale is charged under the ticket and EPS number, or when the request is for another
// amount, the void runs at the host.
TEST_F(AcknowledgementTest, ASettledVoidDoesNotAnswerAVoidOfANewSaleOrOfAnotherAmount)
{
    struct Case {
        const char* name;
        bool newSale;  // the ticket paid again under the same EPS number, then the stall started again
        int amount;    // what the request voids
    };
    const Case cases[] = {
        { "a new sale under the same ticket and EPS number", true, 800 },
        { "another amount", false, 500 },
    };
    m_module.openTicket = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BringActive();
        VoidAndAwaitTheStore("T12", "100001", "SUCCESS", "100001");
        Requests();
        AcknowledgeVoid("100001");
        ASSERT_EQ(m_driver.GetSubState(), PaymentSubState::Idle);
        ToStore();
        if (c.newSale) {
            SellAndAwaitTheStore("T12", "FULL_AUTH", "100001");
            Requests();
            AcknowledgePayment("100001");
            ASSERT_EQ(m_driver.GetSubState(), PaymentSubState::Idle);
            m_module.SetTicket(nullptr);
            Tick();
            RestartOnTheSameRoot();
            BringActive();
        }
        std::unique_ptr<CVOLM4_VoidInfo> request = VoidRequest("T12", "100001");
        request->SetVoidAmountAuthorized(c.amount);
        EXPECT_TRUE(FromStore("/retail/VoidRequest", std::move(request)));
        Tick();
        EXPECT_EQ(Requests(), std::vector<std::string> { "BEGIN_VOID" });
        EXPECT_EQ(m_driver.GetSubState(), PaymentSubState::VoidStarting);
        EXPECT_FALSE(Logged("Info | (Retail) Void request TKT T12.0 EPS: 100001 already settled; answered with its "
                            "result."));
        m_driver.SetStallConnected(false);
        Tick();
        // The next case starts from nothing settled.
        m_root.Replace("root/data/stall/payment/settledvoids.json", "[]");
        RestartOnTheSameRoot();
    }
}

}  // namespace
}  // namespace payment_test
