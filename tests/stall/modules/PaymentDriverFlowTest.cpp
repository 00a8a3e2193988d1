/*
 * Drives the payment driver through whole payments and checks the packets it queues, its substate,
 * its files and its log. A test sets a ticket, steps the driver, then plays the processor and the
 * store by hand. Tick steps within the same second, while Advance moves the clock once and steps
 * once. Requests, ToStore and ToUI empty their queue, so each check sees only what came since the
 * last read. Answer copies the record Requests fetched last, so a request must be fetched before
 * it is answered. Log lines pile up over a test, so an earlier case's line still counts as found
 * later.
 */
#include "PaymentDriverFixture.h"

#include <climits>

namespace payment_test {
namespace {

// Follows one 8.00 sale through every hand-over: start, swipe, claim, run, result and
// acknowledgement. Amounts go to the processor as cents in text ("800") and to the store as
// numbers (800). The ticket is locked once when the claim goes out and unlocked once when the
// store has acknowledged the result.
TEST_F(PaymentDriverTest, ACardSaleRunsFromTheTotaledTicketToTheStoresAcknowledgement)
{
    BringActive();
    StartPayment();
    EXPECT_EQ(m_lastRequest.GetAmountRequested(), "800");
    EXPECT_EQ(m_lastRequest.GetTicketNumber(), "T1");
    EXPECT_EQ(m_lastRequest.GetSubticketNumber(), "0");
    EXPECT_TRUE(Logged("Info | (Retail) Begin payment on ticket (TKT T1.0)."));
    EXPECT_TRUE(m_driver.IsWaitingForSwipe());
    EXPECT_TRUE(m_driver.CanSetInactive());

    SwipeCard();
    EXPECT_EQ(m_driver.GetSubState(), PaymentSubState::ClaimingTicket);
    EXPECT_TRUE(m_driver.IsPaymentInProgress());
    // Nothing has been read from this queue since BringActive emptied it, so a count of two also
    // shows that starting the payment sent the store nothing. The swipe goes ahead of the claim.
    Packets store = ToStore();
    ASSERT_EQ(store.size(), 2u);
    ASSERT_TRUE(store[0]->Matches("POST", "/retail/PaymentSwipe"));
    EXPECT_EQ(store[0]->GetTo(), "RetailChannel");
    EXPECT_EQ(store[0]->GetFrom(), "RetailModule");
    const auto* swipe = store[0]->GetPayload<CVOLM4_SwipeInfo>(Slot::First);
    ASSERT_NE(swipe, nullptr);
    EXPECT_TRUE(swipe->GetSuccessfulSwipe());
    EXPECT_FALSE(swipe->GetMobilePayment());
    EXPECT_EQ(swipe->GetSwipeAmountDue(), 800);
    // The mobile code 42 that the fixture gave the driver at its start; the resolution carries it
    // again further down.
    EXPECT_EQ(swipe->GetSwipeCode(), "42");
    ASSERT_TRUE(store[1]->Matches("POST", "/retail/TicketClaim"));
    EXPECT_EQ(PayloadText(*store[1], Slot::First), "T1");
    EXPECT_EQ(PayloadText(*store[1], Slot::Second), "0");
    ASSERT_NE(m_driver.GetClaimRecord(), nullptr);
    EXPECT_EQ(m_driver.GetClaimRecord()->GetResolution(), 4);
    // The lane is the stall number, set to 7 in the fixture's configuration.
    EXPECT_EQ(m_driver.GetClaimRecord()->GetLane(), "7");
    EXPECT_FALSE(m_driver.CanSetInactive());
    EXPECT_EQ(m_module.locks, 1);

    ClaimAnswer(true);
    ASSERT_EQ(Requests(), (std::vector<std::string> { "RUN_PAYMENT_AUTO" }));
    // The run carries the swipe's card back unchanged.
    EXPECT_EQ(m_lastRequest.GetCardNumber(), "************1111");

    // PaymentResult answers under the operation of the last fetched request, so RUN_PAYMENT_AUTO
    // must have been read before this. Once END_PAYMENT is fetched below, the same call would
    // answer that one instead.
    PaymentResult("FULL_AUTH", 800);
    EXPECT_EQ(m_driver.GetSubState(), PaymentSubState::Resolving);
    EXPECT_EQ(Requests(), (std::vector<std::string> { "END_PAYMENT" }));
    EXPECT_TRUE(Logged("Info | (Retail) Auto tender Payment finished TKT: T1.0, RESULT: 1, DUE: 800, PAID: 800, "
                       "REMAIN: 0, EPS: E100."));
    store = ToStore();
    ASSERT_EQ(store.size(), 1u);
    ASSERT_TRUE(store[0]->Matches("POST", "/retail/PaymentResolved"));
    const auto* sent = store[0]->GetPayload<CVOLM4_PaymentInfo>(Slot::First);
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->GetEpsNumber(), "E100");
    EXPECT_EQ(sent->GetCardType(), "VISA");
    EXPECT_EQ(sent->GetMobileCode(), "42");
    // While the store has not acknowledged it, the result is also kept in a file under the root
    // folder, the one thing a restarted stall still has. The acknowledgement below removes it from
    // there.
    EXPECT_NE(PaymentFile().find("\"E100\""), std::string::npos);

    // Unacknowledged, the result goes again after the resend time-out.
    Advance(54);
    EXPECT_TRUE(ToStore().empty());
    // 54 + 1 = 55 seconds after the first send: the default time-out counts as expired on its last
    // second, not one later.
    Advance(1);
    EXPECT_EQ(ToStore().size(), 1u);

    // The acknowledgement has to name the EPS number of the held result. The module still holds
    // the TOTALED ticket, so the PAID state checked below can only come from the ticket that
    // travels with this packet.
    AcknowledgePayment("E100", Ticket("T1", "PAID", "0.00"));
    EXPECT_EQ(m_driver.GetSubState(), PaymentSubState::Idle);
    EXPECT_EQ(m_driver.GetPaymentResolution(), nullptr);
    ASSERT_NE(m_driver.GetResolvedPayment(), nullptr);
    EXPECT_EQ(m_driver.GetCurrentTicket()->GetState(), "PAID");
    EXPECT_EQ(m_driver.GetClaimRecord(), nullptr);
    EXPECT_EQ(PaymentFile(), "");
    EXPECT_TRUE(Logged("Info | (Retail) Payment resolved with POS."));
    EXPECT_EQ(m_module.unlocks, 1);
}

// The ticket changes while the processor starts the payment: the answers to the old start, which the processor
// sends before it ends it, are not taken for the new one.
TEST_F(PaymentDriverTest, ATicketChangedWhileThePaymentStartsBeginsAgainOnlyOnceTheOldStartIsEnded)
{
    BringActive();
    m_module.SetTicket(Ticket("T1", "TOTALED", "8.00"));
    Tick();
    ASSERT_EQ(Requests(), std::vector<std::string> { "BEGIN_PAYMENT" });
    // Kept aside because the next Requests() overwrites the last request with the END_PAYMENT
    // record, and the late answer below has to look like one to the first start.
    const CPaymentInfo oldStart = m_lastRequest;
    // The id and state stay the same; the sequence moves on and the amount goes from 8.00 to 9.00.
    m_module.SetTicket(Ticket("T1", "TOTALED", "9.00"));
    Tick(2);
    EXPECT_TRUE(Logged("Info | (Retail) Ticket changed. Restarting payment."));
    EXPECT_EQ(Requests(), std::vector<std::string> { "END_PAYMENT" }) << "no new start before the old one ended";

    auto oldAnswer = std::make_unique<CPaymentInfo>(oldStart);
    oldAnswer->SetErrorCode("SUCCESS");
    SendProcessorRecord(std::move(oldAnswer));
    // A swipe answer that arrives between the end request and its answer belongs to the old start
    // as well, so it must not lead to a claim.
    Answer("PAYMENT_SWIPE");
    Tick();
    EXPECT_TRUE(Logged("Error | (Retail) Unexpected processor packet BEGIN_PAYMENT."));
    EXPECT_TRUE(Requests().empty());
    EXPECT_NE(m_driver.GetSubState(), PaymentSubState::WaitingForSwipe);

    // This answer is what releases the new start: one step later BEGIN_PAYMENT goes out with the
    // new amount, 9.00 as "900".
    Answer("END_PAYMENT");
    Tick();
    ASSERT_EQ(Requests(), std::vector<std::string> { "BEGIN_PAYMENT" });
    EXPECT_EQ(m_lastRequest.GetAmountRequested(), "900");
    Answer("BEGIN_PAYMENT");
    EXPECT_EQ(m_driver.GetSubState(), PaymentSubState::WaitingForSwipe);
}

// The amounts due of the payment events among the UI packets, in order.
std::vector<int32_t> EventDues(const Packets& ui)
{
    std::vector<int32_t> dues;
    for (const auto& packet : ui) {
        if (packet->Matches("POST", "/payment/event")) {
            const PaymentEventRecord* record = packet->GetPayload<PaymentEventRecord>(Slot::First);
            // A payment event with another code fails the test here, yet its amount is still
            // collected, so the list keeps one entry for each event.
            EXPECT_EQ(record->code, static_cast<int32_t>(PaymentEventCode::AmountChanged));
            dues.push_back(record->amountDue);
        }
    }
    return dues;
}

// The screens ask for the amount until the store's ticket is no longer open for payment: paid elsewhere (whatever
// amount it still shows), closed, or gone. They hear that nothing is due once, and nothing while an order is rung up.
TEST_F(PaymentDriverTest, ATicketNoLongerOpenForPaymentTakesBackTheAmountTheScreensAskFor)
{
    // A null state stands for a ticket that is gone; the due is then not read.
    struct Closed {
        const char* state;
        const char* due;
    };
    BringActive();
    for (const Closed& closed : { Closed { "PAID", "0.00" }, Closed { "PAID", "8.00" }, Closed { "COMPLETE", "0.00" },
                                  Closed { nullptr, nullptr } }) {
        SCOPED_TRACE(closed.state ? std::string(closed.state) + " " + closed.due : "no ticket");
        // From the second case on, the T2 ticket of the case before is still on the stall. Taking
        // it away and stepping once lets the T1 payment start from an empty stall.
        m_module.SetTicket(nullptr);
        Tick();
        StartPayment();
        EXPECT_EQ(EventDues(ToUI()), std::vector<int32_t> { 800 });
        m_module.SetTicket(closed.state ? Ticket("T1", closed.state, closed.due) : nullptr);
        Tick();
        EXPECT_EQ(Requests(), (std::vector<std::string> { "END_PAYMENT" }));
        // The 800 event was read above, so a list of exactly one 0 shows that the amount was taken
        // back once and not repeated.
        EXPECT_EQ(EventDues(ToUI()), std::vector<int32_t> { 0 });
        Answer("END_PAYMENT");
        // An order being rung up has 3.00 due but is not totaled, so it must bring neither a
        // payment event nor a start.
        m_module.SetTicket(Ticket("T2", "ACTIVE", "3.00"));
        Tick();
        EXPECT_TRUE(Logged("Info | (Retail) Non-payment ticket change (TKT T2.0)."));
        EXPECT_TRUE(EventDues(ToUI()).empty());
    }

    // The same while the processor is away: the customer was told that payment cannot run.
    m_driver.SetProcessorOnline(false);
    Tick();
    m_module.SetTicket(Ticket("T3", "TOTALED", "5.00"));
    Tick();
    ASSERT_EQ(m_driver.GetState(), PaymentDriverState::ConnectingProcessor);
    Packets ui = ToUI();
    ASSERT_FALSE(ui.empty());
    // Losing the processor may queue other UI packets first, so only the last one is checked: T3's
    // 5.00 as 500.
    EXPECT_EQ(ui.back()->GetPayload<PaymentEventRecord>(Slot::First)->amountDue, 500);
    // The due stays at 5.00 and only the state changes, so the 0 sent to the screens follows from
    // the state and not from the amount.
    m_module.SetTicket(Ticket("T3", "PAID", "5.00"));
    Tick();
    EXPECT_TRUE(Logged("Info | (Retail) Non-payment ticket change. Clear prompts (TKT T3.0)."));
    ui = ToUI();
    ASSERT_EQ(ui.size(), 1u);
    ASSERT_TRUE(ui[0]->Matches("POST", "/payment/event"));
    EXPECT_EQ(ui[0]->GetPayload<PaymentEventRecord>(Slot::First)->amountDue, 0);
}

// The ticket owes 9.00, split into subticket 1 of 3.00 and subticket 2 of 6.00. Selecting 1 or 2
// asks for that part, 300 or 600. An empty selection, "0", or an id that matches no subticket,
// such as "3", asks for the whole 900. When the module does not allow subticket payment, a split
// ticket starts nothing, whatever is selected.
TEST_F(PaymentDriverTest, TheSelectedSubticketDecidesTheAmountAndSplitTicketsWaitForAModuleThatPaysThem)
{
    struct Case {
        const char* selected;
        bool subticketPayment;
        const char* amount;  // null: no payment starts
    };
    const Case cases[] = {
        { "", true, "900" },  { "0", true, "900" },   { "1", true, "300" },    { "2", true, "600" },
        { "3", true, "900" }, { "", false, nullptr }, { "1", false, nullptr },
    };
    BringActive();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected);
        // Set before the ticket, because the driver may ask the module about it on the very step
        // that sees the ticket change.
        m_module.subticketPayment = c.subticketPayment;
        m_module.SetTicket(Ticket("T1", "TOTALED", "9.00", c.selected, { "3.00", "6.00" }));
        Tick();
        const std::vector<std::string> requests = Requests();
        if (!c.amount) {
            EXPECT_TRUE(requests.empty());
            EXPECT_EQ(m_driver.GetSubState(), PaymentSubState::Idle);
            continue;
        }
        ASSERT_EQ(requests, std::vector<std::string> { "BEGIN_PAYMENT" });
        EXPECT_EQ(m_lastRequest.GetAmountRequested(), c.amount);
        // The next ticket change in PaymentStarted cancels and starts over from Idle once the end is answered.
        m_module.SetTicket(nullptr);
        Tick(2);
        EXPECT_EQ(Requests(), std::vector<std::string> { "END_PAYMENT" });
        EXPECT_EQ(m_driver.GetSubState(), PaymentSubState::Idle);
        // Without this answer the driver would still wait for the old payment to end, and the next
        // case's BEGIN_PAYMENT would not go out.
        Answer("END_PAYMENT");
    }
}

// Claims go out each time-out; the last one also gets its full time-out before the claim is given up.
TEST_F(PaymentDriverTest, TheLastTicketClaimIsGivenUpOnlyWhenItsTimeOutExpires)
{
    // maxClaims is the configured limit and claims the number expected at the store. They differ
    // for a limit of 0, where the first claim is still sent.
    struct Case {
        int maxClaims;
        int claims;
    };
    for (const Case c : { Case { 3, 3 }, Case { 1, 1 }, Case { 0, 1 } }) {
        SCOPED_TRACE(c.maxClaims);
        g_pConfiguration->SetInt("Payment", "RetailMaxClaimAttempts", c.maxClaims, "Test");
        // One driver runs all the cases, so it has to read its settings again after each change.
        m_driver.ReloadConfig();
        m_module.SetTicket(nullptr);
        BringActive();
        StartPayment();
        SwipeCard();
        int claims = 0;
        // The default time-out is 10 seconds. With three claims they go out at 0, 10 and 20
        // seconds, and the claim is given up at 30. The loop checks the substate at seconds 0 to
        // 29 and its last Advance reaches 30.
        for (int second = 0; second < 10 * c.claims; ++second) {
            for (const auto& packet : ToStore()) {
                claims += packet->Matches("POST", "/retail/TicketClaim") ? 1 : 0;
            }
            ASSERT_EQ(m_driver.GetSubState(), PaymentSubState::ClaimingTicket) << second;
            Advance(1);
        }
        // Reads what the final step sent. A claim sent on the second of giving up would be counted
        // here and make the total one too high.
        for (const auto& packet : ToStore()) {
            claims += packet->Matches("POST", "/retail/TicketClaim") ? 1 : 0;
        }
        EXPECT_EQ(claims, c.claims);
        // The card payment starts again.
        EXPECT_EQ(m_driver.GetSubState(), PaymentSubState::PaymentStarted);
        // Unlike after a ticket change, the new start follows the end request at once, with no
        // answer to END_PAYMENT in between.
        EXPECT_EQ(Requests(), (std::vector<std::string> { "END_PAYMENT", "BEGIN_PAYMENT" }));
        EXPECT_TRUE(Logged("Info | (Retail) Max ticket claims. Restart payment"));
        // BringActive expects to find the driver querying the processor, so each case has to take
        // it out of the active state again by dropping the store link and stepping once.
        m_driver.SetStallConnected(false);
        Tick();
        m_driver.OnShutdown();
    }
}

// Claim settings a store may send at or past the ends of their range: the claims are neither sent on every tick nor
// waited for without end, and the card payment starts again within a bound.
TEST_F(PaymentDriverTest, ClaimSettingsPastTheirEndsNeitherFloodTheStoreNorWaitForEver)
{
    // timeout and maxClaims are the raw settings. secondsPerClaim is the time-out after it has
    // been brought into range, and claims is the number expected with the limit in range.
    struct Case {
        int timeout;
        int maxClaims;
        int claims;
        int64_t secondsPerClaim;
        const char* warning;
    };
    const Case cases[] = {
        { 0, 3, 3, 1, "Setting Payment.TicketClaimTimeoutSeconds of 0 lies outside 1 to 120; 1 is used" },
        { -5, 3, 3, 1, "Setting Payment.TicketClaimTimeoutSeconds of -5 lies outside 1 to 120; 1 is used" },
        { INT_MAX, 3, 3, 120,
          "Setting Payment.TicketClaimTimeoutSeconds of 2147483647 lies outside 1 to 120; 120 is used" },
        { 10, INT_MAX, 10, 10,
          "Setting Payment.RetailMaxClaimAttempts of 2147483647 lies outside 0 to 10; 10 is used" },
        { 10, -1, 1, 10, "Setting Payment.RetailMaxClaimAttempts of -1 lies outside 0 to 10; 0 is used" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warning);
        g_pConfiguration->SetInt("Payment", "TicketClaimTimeoutSeconds", c.timeout, "Test");
        g_pConfiguration->SetInt("Payment", "RetailMaxClaimAttempts", c.maxClaims, "Test");
        m_driver.ReloadConfig();
        EXPECT_TRUE(Logged("Warning | " + std::string(c.warning)));
        m_module.SetTicket(nullptr);
        BringActive();
        StartPayment();
        SwipeCard();
        // Each call empties the store queue, so it counts the claims since the last call, and the
        // results are added up.
        const auto countClaims = [&] {
            int claims = 0;
            for (const auto& packet : ToStore()) {
                claims += packet->Matches("POST", "/retail/TicketClaim") ? 1 : 0;
            }
            return claims;
        };
        // Ticks within one second send nothing more.
        Tick(5);
        int claims = countClaims();
        EXPECT_EQ(claims, 1);
        // Each round jumps a whole time-out in one step. With three claims, the first is already
        // counted, rounds one and two send the others, and round three gives up, so the total
        // stays 3. For the 120-second case that is 360 seconds in all.
        for (int step = 0; step < c.claims && m_driver.GetSubState() == PaymentSubState::ClaimingTicket; ++step) {
            Advance(c.secondsPerClaim);
            claims += countClaims();
        }
        EXPECT_EQ(claims, c.claims);
        EXPECT_EQ(m_driver.GetSubState(), PaymentSubState::PaymentStarted);
        EXPECT_EQ(Requests(), (std::vector<std::string> { "END_PAYMENT", "BEGIN_PAYMENT" }));
        m_driver.SetStallConnected(false);
        Tick();
        m_driver.OnShutdown();
    }
}

// A resend time-out past either end of its range: an unacknowledged result goes again neither on every tick nor
// never.
TEST_F(PaymentDriverTest, AResendTimeOutPastItsEndsStillResendsAResultWithinBounds)
{
    // held is the time-out in use once the setting has been brought into 1 to 600: 0 and -1 become
    // 1, INT_MAX becomes 600.
    struct Case {
        int timeout;
        int64_t held;
    };
    int ticket = 0;
    for (const Case c : { Case { 0, 1 }, Case { -1, 1 }, Case { INT_MAX, 600 } }) {
        SCOPED_TRACE(c.timeout);
        const std::string id = "T" + std::to_string(++ticket);
        g_pConfiguration->SetInt("Payment", "PaymentResolutionResendTimeoutSeconds", c.timeout, "Test");
        m_driver.ReloadConfig();
        EXPECT_TRUE(Logged("Warning | Setting Payment.PaymentResolutionResendTimeoutSeconds of " +
                           std::to_string(c.timeout) + " lies outside 1 to 600; " + std::to_string(c.held) +
                           " is used"));
        m_module.SetTicket(nullptr);
        BringActive();
        StartPayment(Ticket(id, "TOTALED", "8.00"));
        SwipeCard();
        // Drops the swipe and the claim, so that the one packet counted after the result is the
        // resolution itself.
        ToStore();
        // The answer must name this case's ticket, since a claim answered for another id counts as
        // failed.
        ClaimAnswer(true, id);
        ASSERT_EQ(Requests(), (std::vector<std::string> { "RUN_PAYMENT_AUTO" }));
        PaymentResult("FULL_AUTH", 800);
        ASSERT_EQ(Requests(), (std::vector<std::string> { "END_PAYMENT" }));
        Answer("END_PAYMENT");
        ASSERT_EQ(ToStore().size(), 1u);
        Tick(5);
        EXPECT_TRUE(ToStore().empty());
        // Stops one second short of the time-out. For a time-out of 1 this advances by 0, which is
        // just one more step in the same second.
        Advance(c.held - 1);
        EXPECT_TRUE(ToStore().empty());
        Advance(1);
        EXPECT_EQ(ToStore().size(), 1u);
        AcknowledgePayment("E100", Ticket(id, "PAID", "0.00"));
        EXPECT_EQ(m_driver.GetSubState(), PaymentSubState::Idle);
        m_driver.SetStallConnected(false);
        Tick();
        m_driver.OnShutdown();
    }
}

// A claim holds only if the store reports success, names the claimed ticket and does not show it
// as voided or inactive. The four cases break one of these each. A card payment can simply ask for
// the card again, while a phone-app payment has no customer at the reader, so it is closed with a
// resolution of nothing paid.
TEST_F(PaymentDriverTest, AFailedClaimRestartsACardPaymentAndEndsAPhoneAppPaymentWithAnErrorResolution)
{
    struct Case {
        bool success;
        const char* id;
        const char* state;
    };
    BringActive();
    for (const Case c : { Case { false, "T1", "TOTALED" }, Case { true, "T9", "TOTALED" },
                          Case { true, "T1", "VOIDED" }, Case { true, "T1", "INACTIVE" } }) {
        SCOPED_TRACE(std::string(c.id) + c.state);
        m_module.SetTicket(nullptr);
        Tick();
        // If taking the ticket away left the driver waiting for the old payment to end, that end
        // is answered here. The queue is read first, because StartPayment accepts nothing but a
        // single BEGIN_PAYMENT.
        if (m_driver.GetState() == PaymentDriverState::WaitingForCleanup) {
            Requests();
            Answer("END_PAYMENT");
        }
        Tick();
        StartPayment();
        SwipeCard();
        Requests();
        ClaimAnswer(c.success, c.id, c.state);
        EXPECT_EQ(m_driver.GetSubState(), PaymentSubState::PaymentStarted);
        EXPECT_EQ(Requests(), (std::vector<std::string> { "END_PAYMENT", "BEGIN_PAYMENT" }));
        EXPECT_EQ(m_driver.GetClaimRecord(), nullptr);
        EXPECT_TRUE(Logged("Warning | (Retail) Ticket claim failure, restarting payment."));
        // The error prompt stays: the next start shows no swipe prompt.
        ToUI();
        Answer("BEGIN_PAYMENT");
        for (const auto& packet : ToUI()) {
            EXPECT_FALSE(packet->Matches("PUT", "/payment/prompt"));
        }
    }

    // A phone-app payment: its failed claim is settled with the store as an error.
    m_driver.AddPaymentProposal("0", "6000111");
    // The last case's start was answered above, so T1 waits for a card and this step takes the
    // proposal in place of a swipe.
    Tick();
    ASSERT_EQ(m_driver.GetSubState(), PaymentSubState::ClaimingTicket);
    ClaimAnswer(false);
    EXPECT_EQ(m_driver.GetSubState(), PaymentSubState::Resolving);
    ASSERT_NE(m_driver.GetPaymentResolution(), nullptr);
    EXPECT_EQ(m_driver.GetPaymentResolution()->GetResolution(), 4);
    EXPECT_EQ(m_driver.GetPaymentResolution()->GetAmountPaid(), 0);
    EXPECT_EQ(m_driver.GetPaymentResolution()->GetTicket(), "T1");
    EXPECT_TRUE(Logged("Warning | (Retail) Ticket claim failure, sending mobile error resolution"));
}

// A proposal takes the place of the swipe: the store gets a swipe marked as mobile, and the
// processor gets the proposal's number in a manual run instead of an automatic one. Once the store
// acknowledges the payment the proposal is gone, so later steps cannot charge it again.
TEST_F(PaymentDriverTest, APhoneAppProposalIsPaidManuallyOnceAndATipProposalWins)
{
    BringActive();
    StartPayment();
    m_driver.AddPaymentProposal("0", "6000111");
    Tick();
    ASSERT_EQ(m_driver.GetSubState(), PaymentSubState::ClaimingTicket);
    Packets store = ToStore();
    ASSERT_EQ(store.size(), 2u);
    EXPECT_TRUE(store[0]->GetPayload<CVOLM4_SwipeInfo>(Slot::First)->GetMobilePayment());
    ClaimAnswer(true);
    ASSERT_EQ(Requests(), (std::vector<std::string> { "RUN_PAYMENT_MANUAL" }));
    EXPECT_EQ(m_lastRequest.GetCardType(), "GC");
    EXPECT_EQ(m_lastRequest.GetCardNumber(), "6000111");
    EXPECT_EQ(m_lastRequest.GetPaymentType(), CPaymentInfo::TICKET_TENDER);
    EXPECT_TRUE(Logged("Trace | (Retail) Sending RUN_PAYMENT_MANUAL request (type TICKET_TENDER) to PaymentService"));
    PaymentResult("FULL_AUTH", 800, "E7");
    // The EPS number matches the result's E7. No ticket comes with it, and the payment is settled
    // all the same.
    AcknowledgePayment("E7");
    EXPECT_EQ(m_driver.GetSubState(), PaymentSubState::Idle);
    EXPECT_EQ(m_driver.GetPaymentProposal("0"), nullptr);

    // Both proposals for the subticket: the tip is claimed, and paid as a tip.
    m_driver.SetStallConnected(false);
    Tick();
    m_module.SetTicket(nullptr);
    BringActive();
    // The paid ticket leaves the stall.
    Tick();
    StartPayment();
    m_driver.AddPaymentProposal("0", "6000111");
    m_driver.AddTipProposal("0", "6000222", 150);
    // The tip does not use the payment already waiting for a card, so further requests go out
    // before the claim. StepToClaim answers each of them.
    StepToClaim();
    EXPECT_TRUE(Logged("Info | (Retail) Tip request received, claim TKT T1.0"));
    ClaimAnswer(true);
    ASSERT_EQ(Requests(), (std::vector<std::string> { "RUN_PAYMENT_MANUAL" }));
    EXPECT_EQ(m_lastRequest.GetCardNumber(), "6000222");
    EXPECT_EQ(m_lastRequest.GetPaymentType(), CPaymentInfo::TIP);
}

// A phone-app tip proposed while the ticket's card payment waits for the card is charged for the tip's own amount,
// never the ticket's: the payment is ended and the tip begun for its amount. The store is told what was charged,
// and the ticket's payment is begun again after the tip.
TEST_F(PaymentDriverTest, ATipProposedWhileACardIsAwaitedIsChargedForItsOwnAmount)
{
    BringActive();
    StartPayment();
    // Empties the store queue so that the first packet read after the claim is the tip's swipe.
    ToStore();
    m_driver.AddTipProposal("0", "6006491234567890", 300);
    // The waiting 8.00 payment is ended first and the tip begun after that, each once the request
    // before it was answered.
    EXPECT_EQ(StepToClaim(), (std::vector<std::string> { "END_PAYMENT", "BEGIN_PAYMENT" }));
    EXPECT_TRUE(Logged("Info | (Retail) Tip proposal on TKT T1.0 while a payment waits for a card; the payment is "
                       "ended and the tip begun for its own amount."));
    Packets store = ToStore();
    ASSERT_FALSE(store.empty());
    const CVOLM4_SwipeInfo* swipe = store[0]->GetPayload<CVOLM4_SwipeInfo>(Slot::First);
    ASSERT_NE(swipe, nullptr);
    EXPECT_TRUE(swipe->GetMobilePayment());
    EXPECT_EQ(swipe->GetSwipeAmountDue(), 300);

    ClaimAnswer(true);
    ASSERT_EQ(Requests(), (std::vector<std::string> { "RUN_PAYMENT_MANUAL" }));
    EXPECT_EQ(m_lastRequest.GetAmountRequested(), "300");
    // The tip is the requested amount itself. Were it also given as a tip amount, the processor
    // would be asked for 300 + 300 = 600.
    EXPECT_EQ(m_lastRequest.GetTipAmount(), 0);
    EXPECT_EQ(m_lastRequest.GetPaymentType(), CPaymentInfo::TIP);
    EXPECT_EQ(m_lastRequest.GetCardNumber(), "6006491234567890");
    // The processor charges what it is asked for.
    PaymentResult("FULL_AUTH", m_lastRequest.GetAmountWithTip(), "E300");
    // Points into a packet that store owns, so store must not be refilled until the checks below
    // are done.
    const CVOLM4_PaymentInfo* sent = nullptr;
    store = ToStore();
    for (const auto& packet : store) {
        if (packet->Matches("POST", "/retail/PaymentResolved")) {
            sent = packet->GetPayload<CVOLM4_PaymentInfo>(Slot::First);
        }
    }
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->GetPaymentType(), 1);
    EXPECT_EQ(sent->GetOriginalAmountDue(), 300);
    EXPECT_EQ(sent->GetAmountPaid(), 300);
    EXPECT_EQ(sent->GetTipAmount(), 0);

    // The store books the tip apart: the ticket still owes its 8.00, and its payment begins again.
    Requests();
    // The module's ticket has not changed since the start. The step after this acknowledgement
    // begins its payment anew, for 800 and as a ticket tender.
    AcknowledgePayment("E300", Ticket("T1", "TOTALED", "8.00"));
    EXPECT_EQ(m_driver.GetTipProposal("0"), nullptr);
    Tick();
    ASSERT_EQ(Requests(), std::vector<std::string> { "BEGIN_PAYMENT" });
    EXPECT_EQ(m_lastRequest.GetAmountRequested(), "800");
    EXPECT_EQ(m_lastRequest.GetPaymentType(), CPaymentInfo::TICKET_TENDER);
}

// A tip the processor refuses to start is not begun again on the next steps: only a new proposal begins it.
TEST_F(PaymentDriverTest, ATipTheProcessorRefusesToStartIsNotBegunAgainWithoutANewProposal)
{
    BringActive();
    // With nothing due the ticket starts no payment of its own, so the BEGIN_PAYMENT below belongs
    // to the tip, and after the refusal nothing else is left to begin.
    m_module.SetTicket(Ticket("T1", "TOTALED", "0.00"));
    Tick();
    ToUI();
    m_driver.AddTipProposal("0", "6000222", 150);
    Tick();
    ASSERT_EQ(Requests(), std::vector<std::string> { "BEGIN_PAYMENT" });
    Answer("BEGIN_PAYMENT", "FAILURE");
    EXPECT_EQ(m_driver.GetSubState(), PaymentSubState::Idle);
    EXPECT_TRUE(Logged("Warning | (Retail) Tip proposal on TKT T1.0 dropped: the processor refused to start it."));
    EXPECT_EQ(m_driver.GetTipProposal("0"), nullptr);
    for (int i = 0; i < 5; ++i) {
        Advance(1);
    }
    EXPECT_TRUE(Requests().empty());

    // The same number and amount as before: the refusal dropped that one proposal and does not
    // block a later one like it.
    m_driver.AddTipProposal("0", "6000222", 150);
    Tick();
    EXPECT_EQ(Requests(), std::vector<std::string> { "BEGIN_PAYMENT" });
}

// Starts each test with an 8.00 card payment whose card is read and whose tip offer is open, with
// the claim still to come. The tipping question is set on the driver class and not on one driver,
// so it would outlive the test and TearDown has to clear it.
class TippingTest : public PaymentDriverTest {
protected:
    void SetUp() override
    {
        // Goes first, since it sets up the configuration and boots the driver that the steps below
        // use.
        PaymentDriverTest::SetUp();
        // The UI shows its retail mode.
        CPaymentDriver::SetTippingQuestion([] { return true; });
        BringActive();
        StartPayment();
        ToUI();
        SwipeCard();
        EXPECT_EQ(m_driver.GetSubState(), PaymentSubState::WaitingForTip);
        Packets ui = ToUI();
        ASSERT_EQ(ui.size(), 1u);
        EXPECT_TRUE(ui[0]->Matches("POST", "/event/tip"));
    }
    void TearDown() override
    {
        CPaymentDriver::SetTippingQuestion(nullptr);
        PaymentDriverTest::TearDown();
    }
    // Posts the customer's choice as the UI does, with the tip in cents. A null pointer makes a
    // packet that carries no amount.
    void AddTip(std::unique_ptr<int32_t> cents)
    {
        auto packet = MakePacket("POST", "/tip/added");
        packet->SetPayload(Slot::First, std::move(cents));
        m_driver.HandleUIPacket(std::move(packet));
    }
};

// The tip of 1.20 joins the 8.00 before the claim, so the ticket owes 9.20 and the result is
// reckoned against 920. With 500 authorised, 920 - 500 = 420 remains, tip included.
TEST_F(TippingTest, TheCustomersTipIsAddedToTheCardPayment)
{
    AddTip(std::make_unique<int32_t>(120));
    EXPECT_EQ(m_driver.GetSubState(), PaymentSubState::ClaimingTicket);
    EXPECT_EQ(m_driver.GetCurrentTicket()->GetAmountDue(), "9.20");
    ClaimAnswer(true);
    // Fetches the run request, which both the tip check and PaymentResult below read as the last
    // request.
    Requests();
    EXPECT_EQ(m_lastRequest.GetTipAmount(), 120);
    PaymentResult("PARTIAL_AUTH", 500);
    ASSERT_NE(m_driver.GetPaymentResolution(), nullptr);
    EXPECT_EQ(m_driver.GetPaymentResolution()->GetOriginalAmountDue(), 920);
    EXPECT_EQ(m_driver.GetPaymentResolution()->GetAmountRemaining(), 420);
    EXPECT_EQ(m_driver.GetPaymentResolution()->GetTipAmount(), 120);
}

// While the tip is offered only a tip goes on; the processor's records are not taken for the tip.
TEST_F(TippingTest, OnlyATipMovesTheOfferOnAndAProcessorErrorEndsIt)
{
    Answer("PAYMENT_SWIPE");
    Answer("END_PAYMENT");
    AddTip(nullptr);
    EXPECT_EQ(m_driver.GetSubState(), PaymentSubState::WaitingForTip);
    // The store has not even heard of the swipe: that report waits, like the claim, until the
    // offer is settled.
    EXPECT_TRUE(ToStore().empty());
    EXPECT_TRUE(Logged("Error | (Retail) Unexpected processor packet PAYMENT_SWIPE."));
    EXPECT_TRUE(Logged("Error | (Retail) Tip added without a tip amount dropped."));

    Answer("ERROR", "FAILURE");
    EXPECT_EQ(m_driver.GetSubState(), PaymentSubState::Idle);
    EXPECT_TRUE(Logged("Error | (Retail) Error in SvcCardSwipe"));

    // A tip with no offer open is dropped, not read as a processor answer.
    AddTip(std::make_unique<int32_t>(100));
    EXPECT_EQ(m_driver.GetSubState(), PaymentSubState::Idle);
    EXPECT_TRUE(Logged("Warning | (Retail) Tip received while no tip is offered, dropped."));
}

TEST_F(TippingTest, ATicketCanceledDuringTheTipOfferEndsThePaymentAndTheNextTicketIsPaid)
{
    // Clears the queue, so that the single END_PAYMENT below is known to come from the canceled
    // ticket.
    Requests();
    m_module.SetTicket(nullptr);
    Tick();
    EXPECT_EQ(Requests(), (std::vector<std::string> { "END_PAYMENT" }));
    EXPECT_EQ(m_driver.GetSubState(), PaymentSubState::Idle);
    EXPECT_TRUE(Logged("Info | (Retail) Ticket changed. Restarting payment."));
    // T2 arrives before the old payment's end is answered. The driver is already Idle, yet the
    // start for T2 goes out only on the step after that answer.
    m_module.SetTicket(Ticket("T2", "TOTALED", "4.00"));
    Answer("END_PAYMENT");
    Tick();
    EXPECT_EQ(Requests(), (std::vector<std::string> { "BEGIN_PAYMENT" }));
    EXPECT_EQ(m_lastRequest.GetTicketNumber(), "T2");
}

}  // namespace
}  // namespace payment_test
