#include "CarhopModuleFixture.h"

#include "data/volm4/MoneyText.h"
#include "data/volm4/PaymentPrompt.h"
#include "stall/modules/carhop_assist/CarhopSelectionSlots.h"
#include "support/TempDir.h"
#include "utilities/ByteBuffer.h"
#include "utilities/httpclient/server/TestServer.h"

namespace {

using namespace carhop_test;

std::string PictureReply()
{
    const std::string picture(1024, 'p');
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(picture.size()) + "\r\n\r\n" + picture;
}

TEST_F(CarhopModuleTest, ActivationShowsTheLoginScreenAndAsksForTheCustomerCache)
{
    Boot();
    m_module->SetStallOnline();
    m_module->Activate();
    const Packets ui = Drain(m_toUI);
    EXPECT_EQ(Commands(ui), (std::vector<std::string> { "PUT /ui/mode", "PUT /ui/layout",
                                                        "HIDE /popup/carhopassist/busy", "PUT /ui/layout" }));
    EXPECT_EQ(TextsOf(ui, "/ui/layout"),
              (std::vector<std::string> { "/layout/carhopassist/login", "/layout/carhopassist/login" }));
    EXPECT_EQ(ui[0]->GetTo(), "UI Mgr");
    EXPECT_EQ(ui[1]->GetTo(), "UI Mgr|Carhop");
    EXPECT_EQ(ui[1]->GetFrom(), "Carhop Module");
    const Packets payment = Drain(m_toPayment);
    ASSERT_EQ(payment.size(), 1u);
    EXPECT_TRUE(payment[0]->Matches("POST", "/payment/active"));
    EXPECT_EQ(payment[0]->GetFrom(), "CarhopModule");
    EXPECT_EQ(Commands(Drain(m_toChannel)), (std::vector<std::string> { "GET /carhop/CustomerCache" }));
    EXPECT_EQ(m_module->GetConnectionState(), CarhopConnectionState::Connected);
    EXPECT_TRUE(Driver().IsStallConnected());
}

TEST_F(CarhopModuleTest, TheLoginCarriesTheTypedBadgeAndTheStoresVerdictDecides)
{
    SetTimeout("Experience", "LoginTimeoutSeconds", 5);
    BootActive();

    // Refused.
    FromUI("/login/credentials", "4711");
    Step();
    EXPECT_EQ(m_module->GetAssistState(), CarhopAssistState::LoginWait);
    const Packets sent = Drain(m_toChannel);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0]->Matches("GET", "/carhop/login"));
    EXPECT_EQ(PayloadText(*sent[0], Slot::First), "4711");
    Drain();
    LoginAnswer("4711", false);
    Step();
    Packets ui = Drain();
    EXPECT_EQ(m_module->GetAssistState(), CarhopAssistState::Login);
    EXPECT_EQ(TextsOf(ui, "/login/error"), (std::vector<std::string> { "Invalid security code. Please try again." }));
    EXPECT_EQ(ui[1]->GetTo(), "UI Mgr|Carhop|LoginControl");

    // No answer in time; an answer for another badge does not count.
    FromUI("/login/credentials", "4711");
    LoginAnswer("9999", true);
    Step();
    EXPECT_TRUE(Has(Lines(), "Error | Recv login for unexpected carhop"));
    g_carhopNow += 4;
    Step();
    EXPECT_EQ(TextsOf(Drain(), "/login/error"), (std::vector<std::string> {}));
    g_carhopNow += 1;
    Step();
    EXPECT_EQ(TextsOf(Drain(), "/login/error"), (std::vector<std::string> { "A timeout occurred. Please try again." }));

    // Accepted: the ticket screen greets the carhop by first name and initial.
    FromUI("/login/credentials", "4711");
    Step();
    LoginAnswer("4711", true, "Kim  Lee Park");
    Step();
    ui = Drain();
    EXPECT_EQ(m_module->GetAssistState(), CarhopAssistState::TicketSelect);
    EXPECT_EQ(TextsOf(ui, "/ticket/selectiondata"), (std::vector<std::string> { "Kim P." }));
    EXPECT_EQ(TextsOf(ui, "/ui/layout"), (std::vector<std::string> { "/layout/carhopassist/ticket" }));
    EXPECT_TRUE(Has(Lines(), "Info | Successful carhop login: Kim P."));
}

struct TicketErrorCase {
    const char* name;
    const char* confirmation;
    // Null: the store answers with failure; "silent": not at all.
    const char* state;
    const char* due;
    const char* error;
};

TEST_F(CarhopModuleTest, ATicketThatCannotBePaidShowsItsReasonOnTheTicketScreen)
{
    SetTimeout("Experience", "CarhopRetrieveTicketTimeoutSeconds", 5);
    BootActive();
    LogIn();
    const TicketErrorCase cases[] = {
        { "mismatch", "13", "COMPLETE", "5.00", "Ticket numbers do not match." },
        { "not found", "12", nullptr, "", "Invalid ticket." },
        { "not complete", "12", "ACTIVE", "5.00", "Ticket not ready for payment." },
        { "paid", "12", "COMPLETE", "0.00", "Ticket already paid." },
        // An amount the stall cannot read is neither paid nor charged.
        { "unreadable due", "12", "COMPLETE", "8", "Invalid ticket." },
        { "no answer", "12", "silent", "", "A timeout occurred. Please try again." },
    };
    for (const TicketErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        Drain();
        AskForTicket("12", c.confirmation);
        if (!c.state) {
            TicketAnswer(nullptr, false);
        } else if (std::string(c.state) != "silent") {
            TicketAnswer(SplitTicket("12", c.due, { { c.due, "" } }, "", c.state));
        } else {
            g_carhopNow += 4;
            Step();
            EXPECT_EQ(m_module->GetAssistState(), CarhopAssistState::TicketWait);
            g_carhopNow += 1;
        }
        Step();
        EXPECT_EQ(m_module->GetAssistState(), CarhopAssistState::TicketSelect);
        EXPECT_EQ(TextsOf(Drain(), "/ticket/error"), (std::vector<std::string> { c.error }));
    }
}

// "0012" and "12" are the same number; an answer for another number is not the ticket asked for.
TEST_F(CarhopModuleTest, OnlyTheTicketAskedForIsTaken)
{
    BootActive();
    LogIn();
    AskForTicket("0012", "12");
    ASSERT_EQ(m_module->GetAssistState(), CarhopAssistState::TicketWait);
    const Packets asked = Drain(m_toChannel);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0]->Matches("GET", "/carhop/ticket"));
    EXPECT_EQ(asked[0]->GetTo(), "UI Mgr|POS");
    EXPECT_EQ(asked[0]->GetPayload<CVOLM4_Ticket>(Slot::First)->GetId(), "0012");

    TicketAnswer(SplitTicket("11", "5.00", { { "5.00", "" } }));
    Step();
    EXPECT_EQ(m_module->GetAssistState(), CarhopAssistState::TicketWait);
    EXPECT_EQ(m_module->GetHeldTicket(), nullptr);
    EXPECT_TRUE(Has(Lines(), "Warning | Dropped ticket answer for ticket 11 while 0012 is asked for"));
    // A success without its ticket is dropped too, and does not count as a failure.
    TicketAnswer(nullptr, true);
    Step();
    EXPECT_EQ(m_module->GetAssistState(), CarhopAssistState::TicketWait);

    TicketAnswer(SplitTicket("12", "5.00", { { "5.00", "" } }));
    Step();
    EXPECT_EQ(m_module->GetAssistState(), CarhopAssistState::WaitForReadyForSwipe);
    ASSERT_NE(m_module->GetHeldTicket(), nullptr);
    EXPECT_EQ(m_module->GetHeldTicket()->GetId(), "12");
}

TEST_F(CarhopModuleTest, ATicketUpdateWithoutATicketIsDropped)
{
    BootActive();
    Retrieve(SplitTicket("12", "5.00", { { "5.00", "" } }));
    FromStore<CVOLM4_Ticket>("POST", "/carhop/ticket/update", true, nullptr);
    Step();
    EXPECT_TRUE(Has(Lines(), "Warning | Dropped ticket update without a ticket"));
    ASSERT_NE(m_module->GetHeldTicket(), nullptr);
    EXPECT_EQ(m_module->GetTicketSequence(), 1);

    FromStore<CVOLM4_Ticket>("POST", "/carhop/ticket/update", false, SplitTicket("12", "2.00", { { "2.00", "" } }));
    Step();
    EXPECT_EQ(m_module->GetHeldTicket()->GetAmountDue(), "2.00");
    EXPECT_EQ(m_module->GetTicketSequence(), 2);
}

// A late update for a ticket asked for earlier is not the ticket asked for now, and is not paid.
TEST_F(CarhopModuleTest, AnUpdateForAnotherTicketThanTheOneAskedForIsDropped)
{
    BootActive();
    LogIn();
    AskForTicket("12", "12");
    ASSERT_EQ(m_module->GetAssistState(), CarhopAssistState::TicketWait);
    Drain();
    FromStore<CVOLM4_Ticket>("POST", "/carhop/ticket/update", true, SplitTicket("11", "5.00", { { "5.00", "" } }));
    Step();
    EXPECT_EQ(m_module->GetHeldTicket(), nullptr);
    EXPECT_EQ(m_module->GetAssistState(), CarhopAssistState::TicketWait);
    EXPECT_TRUE(Drain(m_toChannel).empty());
    EXPECT_TRUE(Has(Lines(), "Warning | Dropped ticket update for ticket 11 while 12 is asked for"));

    // The ticket asked for, leading zeros and all, is still taken and paid.
    FromStore<CVOLM4_Ticket>("POST", "/carhop/ticket/update", true, SplitTicket("012", "5.00", { { "5.00", "" } }));
    Step();
    const Packets sent = Drain(m_toChannel);
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_TRUE(sent[0]->Matches("POST", "/carhop/subticket"));
    const auto* paid = sent[0]->GetPayload<CVOLM4_Ticket>(Slot::First);
    ASSERT_NE(paid, nullptr);
    EXPECT_EQ(paid->GetId(), "012");
}

// A ticket of fewer than two subtickets is paid whole at once; a split one lets the carhop choose.
TEST_F(CarhopModuleTest, ASplitTicketShowsTheSubticketScreen)
{
    BootActive();
    Retrieve(SplitTicket("12", "9.00", { { "4.00", "" }, { "5.00", "" } }));
    Packets ui = Drain();
    EXPECT_EQ(m_module->GetAssistState(), CarhopAssistState::SubticketSelect);
    EXPECT_EQ(TextsOf(ui, "/ui/layout").back(), "/layout/carhopassist/subticket");
    const auto data = std::find_if(ui.begin(), ui.end(),
                                   [](const auto& p) { return p->GetResource() == "/subticket/selectiondata"; });
    ASSERT_NE(data, ui.end());
    EXPECT_EQ(PayloadText(**data, Slot::First), "Kim P.");
    EXPECT_EQ(PayloadText(**data, Slot::Second), "12");

    // A refused choice shows its reason and waits for another.
    FromUI("/select/subticket", "3");
    Step();
    EXPECT_EQ(TextsOf(Drain(), "/subticket/error"), (std::vector<std::string> { "Invalid subticket." }));
    EXPECT_EQ(m_module->GetAssistState(), CarhopAssistState::SubticketSelect);
    EXPECT_EQ(m_module->GetSubticketId(), "");

    FromUI("/select/subticket", "2");
    Step();
    EXPECT_EQ(m_module->GetAssistState(), CarhopAssistState::WaitForReadyForSwipe);
    const Packets store = Drain(m_toChannel);
    ASSERT_EQ(store.size(), 1u);
    EXPECT_TRUE(store[0]->Matches("POST", "/carhop/subticket"));
    EXPECT_EQ(store[0]->GetTo(), "POS");
    EXPECT_EQ(store[0]->GetPayload<CVOLM4_Ticket>(Slot::First)->GetSelectedSubticketID(), "2");
    EXPECT_EQ(m_module->GetTicketSequence(), 1);

    // Back from the subticket screen.
    m_module->OnSetInactive();
    m_module->OnSetActive();
    Retrieve(SplitTicket("12", "9.00", { { "4.00", "" }, { "5.00", "" } }));
    FromUI("/subticket/back");
    Step();
    EXPECT_EQ(m_module->GetAssistState(), CarhopAssistState::TicketSelect);
}

TEST_F(CarhopModuleTest, ATicketOfOneSubticketOrNoneIsPaidWhole)
{
    BootActive();
    Retrieve(SplitTicket("12", "5.00", {}));
    EXPECT_EQ(m_module->GetAssistState(), CarhopAssistState::WaitForReadyForSwipe);
    EXPECT_EQ(m_module->GetSubticketId(), "0");
    EXPECT_TRUE(Has(Commands(Drain()), "SHOW /popup/carhopassist/busy"));
}

struct SelectionCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> subtickets;
    const char* due;
    const char* authorisedWhole;
    const char* selection;
    // Empty: payable.
    const char* refusal;
};

TEST_F(CarhopModuleTest, CanPaySelectionFollowsItsEightRulesInOrder)
{
    const SelectionCase cases[] = {
        { "1 no subtickets", {}, "5.00", "", "0", "Invalid subticket." },
        { "1 past the list",
          { { "5.00", "" }, { "5.00", "" }, { "5.00", "" } },
          "15.00",
          "",
          "4",
          "Invalid subticket." },
        { "1 negative", { { "5.00", "" }, { "5.00", "" } }, "10.00", "", "-1", "Invalid subticket." },
        { "2 whole ticket carded",
          { { "5.00", "" }, { "5.00", "" } },
          "5.00",
          "10.00",
          "1",
          "Cannot pay for subticket. Full ticket paid." },
        { "3 subticket due", { { "5.00", "" }, { "5.00", "" }, { "5.00", "" } }, "15.00", "", "2", "" },
        { "3 whole auth 0.00 is none", { { "5.00", "" }, { "5.00", "" } }, "10.00", "0.00", "1", "" },
        { "4 subticket paid",
          { { "0.00", "5.00" }, { "5.00", "" } },
          "5.00",
          "",
          "1",
          "Subticket already fully paid." },
        { "5 nothing due", { { "0.00", "" }, { "0.00", "" } }, "0.00", "", "0", "Ticket already fully paid." },
        { "5 unreadable ticket due", { { "5.00", "" }, { "5.00", "" } }, "10", "", "0", "Invalid ticket." },
        { "5 unreadable subticket due", { { "5,00", "" }, { "5.00", "" } }, "10.00", "", "1", "Invalid subticket." },
        { "6 whole ticket carded before", { { "5.00", "" }, { "5.00", "" } }, "5.00", "10.00", "0", "" },
        { "7 a subticket carded",
          { { "0.00", "5.00" }, { "5.00", "" } },
          "5.00",
          "",
          "0",
          "Cannot pay for entire ticket. Subticket paid." },
        { "7 whole auth 0.00 falls through",
          { { "0.00", "5.00" }, { "5.00", "" } },
          "5.00",
          "0.00",
          "0",
          "Cannot pay for entire ticket. Subticket paid." },
        { "8 nothing carded", { { "5.00", "0.00" }, { "5.00", "" } }, "10.00", "", "0", "" },
        { "8 not a number is the whole ticket", { { "5.00", "" }, { "5.00", "" } }, "10.00", "", "abc", "" },
    };
    BootActive();
    LogIn();
    // The updates are for the ticket the carhop typed.
    FromUI("/select/ticket", "12");
    Step();
    for (const SelectionCase& c : cases) {
        SCOPED_TRACE(c.name);
        FromStore<CVOLM4_Ticket>("POST", "/carhop/ticket/update", true,
                                 SplitTicket("12", c.due, c.subtickets, c.authorisedWhole));
        Step();
        FromUI("/select/subticket", c.selection);
        const bool payable = std::string(c.refusal).empty();
        EXPECT_EQ(m_module->CanPaySelection(), payable);
        if (!payable) {
            EXPECT_EQ(m_module->GetSubticketError(), c.refusal);
        }
    }
}

// The driver's answers are scripted; the module follows them through the payment screens.
TEST_F(CarhopModuleTest, ThePaymentFollowsTheDriverToTheEnd)
{
    BootActive();
    Driver().ScriptAnswer(Answer::PaymentActive, true);
    Retrieve(SplitTicket("12", "9.00", { { "4.00", "" }, { "5.00", "" } }));
    FromUI("/select/subticket", "1");
    Step();
    ASSERT_EQ(m_module->GetAssistState(), CarhopAssistState::WaitForReadyForSwipe);
    Step();
    EXPECT_EQ(m_module->GetAssistState(), CarhopAssistState::WaitForReadyForSwipe);
    Drain();

    Driver().ScriptAnswer(Answer::WaitingForSwipe, true);
    Step();
    Packets ui = Drain();
    EXPECT_EQ(m_module->GetAssistState(), CarhopAssistState::WaitForPayment);
    EXPECT_EQ(Commands(ui), (std::vector<std::string> { "HIDE /popup/carhopassist/busy", "POST /payment/selectiondata",
                                                        "PUT /ui/layout", "ENABLE /payment/navigation" }));
    EXPECT_EQ(PayloadText(*ui[1], Slot::Third), "1");
    EXPECT_EQ(TextsOf(ui, "/ui/layout"), (std::vector<std::string> { "/layout/carhopassist/payment" }));

    // The navigation is off while the card is processed, and a back request waits for the payment screens.
    Driver().ScriptAnswer(Answer::PaymentInProgress, true);
    Step(2);
    EXPECT_EQ(Commands(Drain()), (std::vector<std::string> { "DISABLE /payment/navigation" }));
    Driver().ScriptAnswer(Answer::PaymentInProgress, false);
    Step();
    EXPECT_EQ(Commands(Drain()), (std::vector<std::string> { "ENABLE /payment/navigation" }));

    // The subticket's amount due drops to nothing: fully paid, by the driver's own reading of the ticket.
    Driver().ScriptAnswer(Answer::WaitingForSwipe, false);
    FromStore<CVOLM4_Ticket>("POST", "/carhop/ticket/update", true,
                             SplitTicket("12", "5.00", { { "0.00", "4.00" }, { "5.00", "" } }));
    Step();
    EXPECT_EQ(m_module->GetAssistState(), CarhopAssistState::FullyPaid);
    // The driver, still without its processor, shows the paid ticket's result.
    EXPECT_EQ(Commands(Drain()), (std::vector<std::string> { "PUT /payment/prompt", "POST /payment/event",
                                                             "ENABLE /payment/navigation" }));
    EXPECT_TRUE(m_module->IsTicketReadyForPayment());

    // Back with a split ticket: fetched again from the store, then the subticket screen.
    FromUI("/payment/back");
    EXPECT_FALSE(m_module->IsTicketReadyForPayment());
    Step();
    EXPECT_EQ(m_module->GetAssistState(), CarhopAssistState::TicketWait);
    EXPECT_EQ(Commands(Drain(m_toChannel)), (std::vector<std::string> { "GET /carhop/ticket" }));
    TicketAnswer(SplitTicket("12", "5.00", { { "0.00", "4.00" }, { "5.00", "" } }));
    Step();
    EXPECT_EQ(m_module->GetAssistState(), CarhopAssistState::SubticketSelect);
}

// The module's own commands to the UI, without the driver's prompts and events.
std::vector<std::string> ModuleCommands(const Packets& packets)
{
    std::vector<std::string> commands = Commands(packets);
    std::erase_if(commands, [](const std::string& command) {
        return command == "PUT /payment/prompt" || command == "POST /payment/event";
    });
    return commands;
}

// A processor lost after it was ready is shown at once; one that has not been ready since the start is waited for
// under the busy pop-up, no longer than a ticket is.
TEST_F(CarhopModuleTest, WithTheProcessorOfflineTheCarhopReachesThePaymentScreenAtOnceOnceItHasBeenReady)
{
    SetTimeout("Experience", "CarhopRetrieveTicketTimeoutSeconds", 5);
    struct Case {
        const char* name;
        bool beenReady;
        bool readyWithinTheWait;
        int64_t seconds;  // on the busy pop-up before the payment screen
    };
    const Case cases[] = {
        { "lost after it was ready", true, false, 0 },
        { "never ready since the start", false, false, 5 },
        { "ready within the wait", false, true, 2 },
    };
    BootActive();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Driver().ScriptAnswer(Answer::BeenActive, c.beenReady);
        Driver().ScriptAnswer(Answer::PaymentActive, false);
        Driver().ScriptAnswer(Answer::WaitingForSwipe, false);
        Retrieve(SplitTicket("12", "5.00", { { "5.00", "" } }));
        ASSERT_EQ(m_module->GetAssistState(), CarhopAssistState::WaitForReadyForSwipe);
        const int64_t entered = g_carhopNow;
        Drain();
        while (m_module->GetAssistState() == CarhopAssistState::WaitForReadyForSwipe && g_carhopNow - entered < 10) {
            Step();
            if (m_module->GetAssistState() == CarhopAssistState::WaitForReadyForSwipe) {
                EXPECT_EQ(ModuleCommands(Drain()), std::vector<std::string> {}) << "the busy pop-up stays up";
                g_carhopNow += 1;
                if (c.readyWithinTheWait && g_carhopNow - entered == c.seconds) {
                    Driver().ScriptAnswer(Answer::PaymentActive, true);
                    Driver().ScriptAnswer(Answer::WaitingForSwipe, true);
                }
            }
        }
        EXPECT_EQ(m_module->GetAssistState(), CarhopAssistState::WaitForPayment);
        EXPECT_EQ(g_carhopNow - entered, c.seconds);
        EXPECT_EQ(ModuleCommands(Drain()),
                  (std::vector<std::string> { "HIDE /popup/carhopassist/busy", "POST /payment/selectiondata",
                                              "PUT /ui/layout", "ENABLE /payment/navigation" }));
        EXPECT_EQ(Has(Lines(), "Info | Payment processor is getting ready, waiting for it before the payment screen"),
                  !c.beenReady);
        FromUI("/payment/back");
        Step();
        ASSERT_EQ(m_module->GetAssistState(), CarhopAssistState::TicketSelect);
        Drain();
    }
    Driver().ScriptAnswer(Answer::PaymentActive, std::nullopt);
    Driver().ScriptAnswer(Answer::WaitingForSwipe, std::nullopt);

    for (const char* resource : { "/payment/processor/online", "/payment/unknown" }) {
        auto packet = MakePacket("POST", resource);
        ASSERT_TRUE(m_fromPayment.Push(packet));
    }
    Step();
    EXPECT_TRUE(Driver().IsProcessorOnline());
    EXPECT_TRUE(Has(Lines(), "Error | Unhandled Service packet"));
}

TEST_F(CarhopModuleTest, ALostLinkShowsTheDisconnectedPopupAndStartsAgainAtLogin)
{
    SetTimeout("App", "StallDownTimeoutSeconds", 0);
    BootActive();
    Retrieve(SplitTicket("12", "9.00", { { "4.00", "" }, { "5.00", "" } }));
    Drain();

    m_module->SetStallLocal();
    Step();
    EXPECT_EQ(m_module->GetConnectionState(), CarhopConnectionState::Disconnecting);
    EXPECT_FALSE(Driver().IsStallConnected());
    Step();
    EXPECT_EQ(m_module->GetConnectionState(), CarhopConnectionState::Disconnected);
    EXPECT_EQ(m_module->GetAssistState(), CarhopAssistState::Login);
    EXPECT_EQ(m_module->GetHeldTicket(), nullptr);
    Step();
    EXPECT_EQ(m_module->GetConnectionState(), CarhopConnectionState::Down);
    Packets ui = Drain();
    const std::vector<std::string> shown = Commands(ui);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "SHOW /popup/carhopassist/disconnected"), 2);
    EXPECT_EQ(TextsOf(ui, "/ui/layout"), (std::vector<std::string> { "/layout/carhopassist/login" }));

    m_module->SetStallOnline();
    Step(2);
    EXPECT_EQ(m_module->GetConnectionState(), CarhopConnectionState::Connected);
    EXPECT_EQ(Commands(Drain(m_toChannel)), (std::vector<std::string> { "GET /carhop/CustomerCache" }));
    EXPECT_TRUE(Has(Commands(Drain()), "HIDE /popup/carhopassist/disconnected"));
    EXPECT_TRUE(Driver().IsStallConnected());
}

TEST_F(CarhopModuleTest, InactivitySendsTheStallBackToRetail)
{
    SetTimeout("Experience", "CarhopAssistIdleTimerSeconds", 5);
    BootActive();
    g_carhopNow += 4;
    Step();
    EXPECT_TRUE(Drain().empty());
    g_carhopNow += 1;
    Step();
    EXPECT_EQ(Commands(Drain()), (std::vector<std::string> { "SHOW /mode/retail" }));
    EXPECT_TRUE(Has(Lines(), "Info | Switching modes due to inactivity"));

    // An inactive module no longer counts.
    m_module->Deactivate();
    g_carhopNow += 60;
    Step();
    EXPECT_TRUE(Drain().empty());
}

TEST_F(CarhopModuleTest, LeavingLogsALoggedInCarhopOut)
{
    BootActive();
    LogIn();
    Drain();
    m_module->Deactivate();
    EXPECT_EQ(Commands(Drain(m_toChannel)), (std::vector<std::string> { "POST /carhop/logout" }));
}

// ---- customers ---------------------------------------------------------------------------------------

std::unique_ptr<CCustomerServiceMessage> Customer(const std::string& id, int reason = 0)
{
    return CustomerMessage(R"({"CustomerCheckoutReason":)" + std::to_string(reason) + R"(,"CustomerInfo":{"ID":")" +
                           id + R"(","FirstName":"Ann"}})");
}

TEST_F(CarhopModuleTest, CustomersCheckInAndOut)
{
    BootActive();
    // Without customer information the check-in is dropped and the held customer stays.
    FromStore<CCustomerServiceMessage>("CHECKIN", "/customer", true, Customer("c1"));
    Step();
    FromStore<CCustomerServiceMessage>("CHECKIN", "/customer", true, CustomerMessage("{}"));
    FromStore<CCustomerServiceMessage>("CHECKIN", "/customer", true, nullptr);
    Step();
    EXPECT_TRUE(Has(Lines(), "Warning | Customer check-in without customer information ignored"));
    Packets ui = Drain();
    ASSERT_EQ(Commands(ui), (std::vector<std::string> { "CUSTOMER /hello" }));
    EXPECT_EQ(ui[0]->GetPayload<CCustomerInfo>(Slot::First)->GetID(), "c1");

    // Another customer's check-out changes nothing.
    FromStore<CCustomerServiceMessage>("CHECKOUT", "/customer", true, Customer("c9"));
    Step();
    EXPECT_TRUE(Drain().empty());
    ASSERT_NE(m_module->GetCustomer(), nullptr);

    // Each reason its event; the store defines none past 3.
    const std::pair<int, const char*> reasons[] = {
        { 0, "/goodbye" }, { 1, "/none" }, { 2, "/complete" }, { 3, "/none" }, { 7, "/none" }, { -1, "/none" },
    };
    for (const auto& [reason, resource] : reasons) {
        SCOPED_TRACE(reason);
        FromStore<CCustomerServiceMessage>("CHECKIN", "/customer", true, Customer("c1"));
        FromStore<CCustomerServiceMessage>("CHECKOUT", "/customer", true, Customer("c1", reason));
        Step();
        ui = Drain();
        ASSERT_EQ(ui.size(), 2u);
        EXPECT_EQ(ui[1]->GetVerb(), "CUSTOMER");
        EXPECT_EQ(ui[1]->GetResource(), resource);
        EXPECT_EQ(ui[1]->GetTo(), "UI Mgr|Carhop");
        EXPECT_EQ(m_module->GetCustomer(), nullptr);
    }
    EXPECT_TRUE(Has(Lines(), "Warning | Customer checkout with unknown reason 7"));

    // A cache answer without a customer leaves none and tells the UI nothing.
    FromStore<CCustomerServiceMessage>("CHECKIN", "/customer", true, Customer("c1"));
    FromStore<CCustomerServiceMessage>("GET", "/carhop/CustomerCache", true, CustomerMessage("{}"));
    Step();
    EXPECT_EQ(Commands(Drain()), (std::vector<std::string> { "CUSTOMER /hello" }));
    EXPECT_EQ(m_module->GetCustomer(), nullptr);
}

// A check-in asks for the picture whatever the mode; the answer is read while the module is not active too, so
// pictures never pile up in the retriever's ring.
TEST_F(CarhopModuleTest, ProfilePicturesAreReadWhileTheModuleIsNotActive)
{
    http_test::CTestServer server(
        [](int, int, const std::string&) { return http_test::CTestServer::Reply { PictureReply() }; });
    Boot();
    ASSERT_FALSE(m_module->IsActive());
    FromStore<CCustomerServiceMessage>(
        "CHECKIN", "/customer", true,
        CustomerMessage(R"({"CustomerInfo":{"ID":"c1","ProfilePictureUrl":"http://127.0.0.1:)" +
                        std::to_string(server.GetPort()) + R"(/p.png"}})"));
    std::vector<std::string> lines;
    ASSERT_TRUE(testing_support::WaitFor([&] {
        Step();
        for (const std::string& line : Lines()) {
            lines.push_back(line);
        }
        return Has(lines, "Info | Successfully received profile image for customer c1.");
    }));
    EXPECT_TRUE(Has(lines, "Info | Requesting profile image for customer c1."));
}

TEST_F(CarhopModuleTest, AMobileCodeIsPassedOnOnlyWhenItChanges)
{
    BootActive();
    const auto code = [&](int32_t value, bool dynamic) {
        FromStore<int32_t, bool>("RCV", "/mobile-code", true, std::make_unique<int32_t>(value),
                                 std::make_unique<bool>(dynamic));
        Step();
        return Drain();
    };
    Packets ui = code(4711, false);
    ASSERT_EQ(Commands(ui), (std::vector<std::string> { "POST /mobilecode" }));
    EXPECT_EQ(*ui[0]->GetPayload<int32_t>(Slot::First), 4711);
    EXPECT_FALSE(*ui[0]->GetPayload<bool>(Slot::Second));
    EXPECT_TRUE(code(4711, false).empty());
    ui = code(4711, true);
    ASSERT_EQ(ui.size(), 1u);
    EXPECT_TRUE(*ui[0]->GetPayload<bool>(Slot::Second));
}

struct WorkCase {
    const char* name;
    const char* json;
    bool withTicket;
    bool inProgress;
    // Null: no answer.
    const char* errMsg;
    bool success;
};

TEST_F(CarhopModuleTest, TheCustomerServiceIsAnswered)
{
    const WorkCase cases[] = {
        { "ping", R"({"Bus":"WORK","Type":"RQST","To":"Stall","From":"Srvc","For":"PING"})", false, false, "", true },
        { "proposal without ticket",
          R"({"Bus":"WORK","Type":"RQST","To":"Stall","From":"Srvc","For":"PROPOSE_PAYMENT"})", false, false,
          "No active ticket in stall", false },
        { "proposal during a card",
          R"({"Bus":"WORK","Type":"RQST","To":"Stall","From":"Srvc","For":"PROPOSE_PAYMENT"})", true, true,
          "Payment is already being processed", false },
        { "proposal",
          R"({"Bus":"WORK","Type":"RQST","To":"Stall","From":"Srvc","For":"PROPOSE_PAYMENT","GiftcardNumber":"G1"})",
          true, false, "", true },
        { "tip",
          R"({"Bus":"WORK","Type":"RQST","To":"Stall","From":"Srvc","For":"PROPOSE TIP","GiftcardNumber":"T","TipAmount":"1.25"})",
          true, false, "", true },
        { "wrong bus", R"({"Bus":"CUST","Type":"RQST","For":"PING"})", false, false, nullptr, false },
        { "wrong type", R"({"Bus":"WORK","Type":"RESP","For":"PING"})", false, false, nullptr, false },
        { "unknown request", R"({"Bus":"WORK","Type":"RQST","For":"DANCE"})", false, false, nullptr, false },
    };
    BootActive();
    for (const WorkCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_module->OnSetInactive();
        m_module->OnSetActive();
        if (c.withTicket) {
            Retrieve(SplitTicket("12", "5.00", { { "5.00", "" } }));
            // The driver takes the new ticket first: a proposal comes while the payment waits for the card.
            Step();
        }
        Driver().ScriptAnswer(Answer::PaymentInProgress, c.inProgress);
        Drain();
        FromStore<CCustomerServiceMessage>("RCV", "/customer", true, CustomerMessage(c.json));
        Step();
        // A proposal is held until the module is made active again, under the carhop's selection (the whole
        // ticket), not the subticket the store's copy named.
        if (std::string(c.name) == "proposal") {
            ASSERT_NE(Driver().GetPaymentProposal("0"), nullptr);
            EXPECT_EQ(*Driver().GetPaymentProposal("0"), "G1");
        } else if (std::string(c.name) == "tip") {
            ASSERT_NE(Driver().GetTipProposal("0"), nullptr);
            EXPECT_EQ(Driver().GetTipProposal("0")->amountCents, 125);
        }
        const Packets sent = Drain(m_toChannel);
        if (!c.errMsg) {
            EXPECT_TRUE(sent.empty());
            continue;
        }
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_TRUE(sent[0]->Matches("SEND", "/customer"));
        EXPECT_EQ(sent[0]->GetType(), "DATA");
        EXPECT_EQ(sent[0]->GetTo(), "Store");
        EXPECT_EQ(sent[0]->GetFrom(), "CustomerMgmt");
        const auto* answer = sent[0]->GetPayload<CCustomerServiceMessage>(Slot::First);
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer->GetType(), "RESP");
        EXPECT_EQ(answer->GetTo(), "Srvc");
        EXPECT_EQ(answer->GetSuccess(), c.success);
        EXPECT_EQ(answer->GetErrMsg(), c.errMsg);
    }
    EXPECT_TRUE(Has(Lines(), "Error | Invalid customer packet work request: WORK RQST DANCE"));
}

// A proposal on a ticket that is not ready for payment would never be paid: the sender hears that it is refused,
// and the driver holds nothing.
TEST_F(CarhopModuleTest, AProposalOnATicketNotReadyForPaymentIsRefused)
{
    const std::string request = R"({"Bus":"WORK","Type":"RQST","To":"Stall","From":"Srvc","For":)";
    BootActive();
    // Still on the sub-ticket screen; then chosen, and reopened at the store.
    const char* moments[] = { "nothing chosen", "reopened" };
    Retrieve(SplitTicket("12", "9.00", { { "4.00", "" }, { "5.00", "" } }));
    for (const char* moment : moments) {
        SCOPED_TRACE(moment);
        if (std::string(moment) == "reopened") {
            FromUI("/select/subticket", "1");
            Step();
            ASSERT_EQ(m_module->GetAssistState(), CarhopAssistState::WaitForReadyForSwipe);
            FromStore<CVOLM4_Ticket>("POST", "/carhop/ticket/update", true,
                                     SplitTicket("12", "9.00", { { "4.00", "" }, { "5.00", "" } }, "", "OPEN"));
            Step();
        }
        for (const char* what : { R"("PROPOSE_PAYMENT","GiftcardNumber":"G1"})",
                                  R"("PROPOSE TIP","GiftcardNumber":"T","TipAmount":"1.25"})" }) {
            SCOPED_TRACE(what);
            Drain();
            FromStore<CCustomerServiceMessage>("RCV", "/customer", true, CustomerMessage(request + what));
            Step();
            const Packets sent = Drain(m_toChannel);
            ASSERT_EQ(sent.size(), 1u);
            const auto* answer = sent[0]->GetPayload<CCustomerServiceMessage>(Slot::First);
            ASSERT_NE(answer, nullptr);
            EXPECT_FALSE(answer->GetSuccess());
            EXPECT_EQ(answer->GetErrMsg(), "Ticket is not ready for payment");
            for (const char* key : { "", "0", "1", "7" }) {
                EXPECT_EQ(Driver().GetPaymentProposal(key), nullptr);
                EXPECT_EQ(Driver().GetTipProposal(key), nullptr);
            }
        }
    }
    EXPECT_TRUE(Has(Lines(), "Info | Propose payment request failed: Ticket is not ready for payment"));
}

TEST_F(CarhopModuleTest, UnknownPacketsAreLoggedOrDropped)
{
    BootActive();
    FromStore("POST", "/carhop/other", true);
    Step();
    EXPECT_TRUE(Has(Lines(), "Error | Unhandled Carhop Core Pkt POST, /carhop/other"));
    // A UI packet for someone behind the module, or unknown, changes nothing.
    auto packet = MakePacket("POST", "/login/credentials");
    packet->SetTo("CarhopAssistModule|PaymentDriver");
    packet->SetPayload(Slot::First, std::make_unique<std::string>("1"));
    m_module->HandlePacket(std::move(packet));
    FromUI("/what");
    Step();
    EXPECT_EQ(m_module->GetAssistState(), CarhopAssistState::Login);
}

}  // namespace

namespace carhop_test {
namespace {

// A card payment of sub-ticket 2 run through the real driver: the processor's answers come from the payment
// service's queue, the store's from the channel's. The store acknowledges the result with its booked ticket,
// which does not name the carhop's selection, then sends that ticket as an update naming the claimed
// sub-ticket.
class CarhopCardPaymentTest : public CarhopModuleTest {
protected:
    void SetUp() override
    {
        CarhopModuleTest::SetUp();
        g_pConfiguration->SetString("App", "RootFolder", m_root.Str() + "root", "Test");
    }

    void FromProcessor(const std::string& operation, const std::function<void(CPaymentInfo&)>& fill = {})
    {
        auto record = std::make_unique<CPaymentInfo>(m_lastRequest);
        record->SetOperation(operation);
        record->SetErrorCode("SUCCESS");
        if (fill) {
            fill(*record);
        }
        auto packet = MakePacket("POST", "/receive/packet");
        packet->SetPayload(Slot::First, std::move(record));
        ASSERT_TRUE(m_fromPayment.Push(packet));
        Step();
    }

    // The operations sent to the payment service since the last call; the last record is kept, and each is
    // noted as "operation ticket.subticket amount" in m_sent.
    std::vector<std::string> Requests()
    {
        std::vector<std::string> operations;
        for (const auto& packet : m_toPayment.PopAll()) {
            if (const CPaymentInfo* record = packet->GetPayload<CPaymentInfo>(Slot::First)) {
                operations.push_back(record->GetOperation());
                m_sent.push_back(record->GetOperation() + " " + record->GetTicketNumber() + "." +
                                 record->GetSubticketNumber() + " " + record->GetAmountRequested());
                m_lastRequest = *record;
            }
        }
        return operations;
    }

    // Booted and active with the processor online and idle.
    void ReadyProcessor()
    {
        BootActive();
        auto online = MakePacket("POST", "/payment/processor/online");
        ASSERT_TRUE(m_fromPayment.Push(online));
        Step(3);
        ASSERT_EQ(Requests(), std::vector<std::string> { "QUERY_STATUS" });
        FromProcessor("QUERY_STATUS", [](CPaymentInfo& r) { r.SetState("Idle"); });
        ASSERT_EQ(Driver().GetState(), PaymentDriverState::Active);
    }

    // Left and entered again, on the login screen with the processor idle; nothing noted as sent.
    void Reenter()
    {
        m_module->OnSetInactive();
        m_module->OnSetActive();
        bool asked = false;
        for (int step = 0; step < 10 && !asked; ++step) {
            Step();
            asked = Has(Requests(), "QUERY_STATUS");
        }
        ASSERT_TRUE(asked);
        FromProcessor("QUERY_STATUS", [](CPaymentInfo& r) { r.SetState("Idle"); });
        ASSERT_EQ(Driver().GetState(), PaymentDriverState::Active);
        Drain();
        m_sent.clear();
    }

    // The processor answers what it was asked to begin or end, for a few rounds.
    void AnswerProcessor()
    {
        for (int round = 0; round < 3; ++round) {
            for (const std::string& operation : Requests()) {
                if (operation == "BEGIN_PAYMENT" || operation == "END_PAYMENT") {
                    FromProcessor(operation);
                }
            }
            Step(2);
        }
    }

    // The prompts sent to the UI since the last call.
    std::vector<CPaymentPrompt> Prompts()
    {
        std::vector<CPaymentPrompt> prompts;
        for (const auto& packet : m_toUI.PopAll()) {
            if (packet->Matches("PUT", "/payment/prompt")) {
                prompts.push_back(*packet->GetPayload<CPaymentPrompt>(Slot::First));
            }
        }
        return prompts;
    }

    // Logged in, sub-ticket 2 of 4.00 and 5.00 chosen, the processor idle: the card is read and the claim
    // granted, and the processor runs the payment.
    void RunToProcessing()
    {
        ReadyProcessor();
        ClaimToProcessing("12");
    }

    // With the processor idle and the carhop on the login screen: ticket `id` (9.00) found and its sub-ticket 2
    // (5.00) chosen, which begins its payment.
    void BeginSubTicket2(const std::string& id)
    {
        Retrieve(SplitTicket(id, "9.00", { { "4.00", "" }, { "5.00", "" } }));
        FromUI("/select/subticket", "2");
        Step(2);
        ASSERT_EQ(Requests(), std::vector<std::string> { "BEGIN_PAYMENT" });
    }

    // The same, run to processing.
    void ClaimToProcessing(const std::string& id)
    {
        ASSERT_NO_FATAL_FAILURE(BeginSubTicket2(id));
        FromProcessor("BEGIN_PAYMENT");
        FromProcessor("PAYMENT_SWIPE");
        ASSERT_EQ(Driver().GetSubState(), PaymentSubState::ClaimingTicket);
        FromStore<CVOLM4_Ticket>("POST", "/retail/TicketClaim", true,
                                 SplitTicket(id, "9.00", { { "4.00", "" }, { "5.00", "" } }));
        Step();
        ASSERT_EQ(Requests(), std::vector<std::string> { "RUN_PAYMENT_AUTO" });
        Drain();
    }

    // The store's ticket update naming the claimed sub-ticket.
    void Update(std::unique_ptr<CVOLM4_Ticket> ticket)
    {
        ticket->SetSelectedSubticketID("2");
        FromStore<CVOLM4_Ticket>("POST", "/carhop/ticket/update", true, std::move(ticket));
        Step(2);
    }

    // The processor's result, the store's acknowledgement with its ticket, then its ticket update.
    void Settle(const char* state, int authorised, std::unique_ptr<CVOLM4_Ticket> booked)
    {
        FromProcessor("RUN_PAYMENT_AUTO", [&](CPaymentInfo& r) {
            r.SetTransactionState(state);
            r.SetAmountAuthorized(authorised);
            r.SetSequenceNumber("E1");
        });
        ASSERT_EQ(Driver().GetSubState(), PaymentSubState::Resolving);
        Drain();
        // The store answers with the record it was sent.
        ASSERT_NE(Driver().GetPaymentResolution(), nullptr);
        std::unique_ptr<CVOLM4_PaymentInfo> acknowledged = Driver().GetPaymentResolution()->Clone();
        std::unique_ptr<CVOLM4_Ticket> update = booked->Clone();
        booked->SetSelectedSubticketID("");
        FromStore<CVOLM4_PaymentInfo, CVOLM4_Ticket>("POST", "/retail/PaymentResolved", true, std::move(acknowledged),
                                                     std::move(booked));
        Step(2);
        ASSERT_EQ(Driver().GetPaymentResolution(), nullptr) << "the acknowledgement taken";
        update->SetSelectedSubticketID("2");
        FromStore<CVOLM4_Ticket>("POST", "/carhop/ticket/update", true, std::move(update));
        Step(2);
    }

    testing_support::TempDir m_root;
    CPaymentInfo m_lastRequest;
    std::vector<std::string> m_sent;
};

// The carhop sees the approval and the sub-ticket is fully paid.
TEST_F(CarhopCardPaymentTest, AnApprovalAcknowledgedByTheStoreShowsTheAmountCharged)
{
    ASSERT_NO_FATAL_FAILURE(RunToProcessing());
    ASSERT_NO_FATAL_FAILURE(
        Settle("FULL_AUTH", 500, SplitTicket("12", "4.00", { { "4.00", "" }, { "0.00", "5.00" } })));
    const std::vector<CPaymentPrompt> prompts = Prompts();
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].GetType(), PROMPT_APPROVED_BALANCE_UNSUPPORTED);
    EXPECT_EQ(prompts[0].GetAmountPaid(), "5.00");
    EXPECT_EQ(prompts[0].GetAmountDue(), "0.00");
    EXPECT_EQ(m_module->GetAssistState(), CarhopAssistState::FullyPaid);
    // Nothing more is charged: not the other sub-ticket, not the whole ticket.
    EXPECT_EQ(Requests(), std::vector<std::string> {});
}

// After a declined card the same sub-ticket waits for another card, with the card's problem shown.
TEST_F(CarhopCardPaymentTest, ADeclineAcknowledgedByTheStoreAsksForAnotherCard)
{
    ASSERT_NO_FATAL_FAILURE(RunToProcessing());
    ASSERT_NO_FATAL_FAILURE(Settle("DECLINE", 0, SplitTicket("12", "9.00", { { "4.00", "" }, { "5.00", "" } })));
    ASSERT_EQ(Requests(), std::vector<std::string> { "BEGIN_PAYMENT" });
    EXPECT_EQ(m_lastRequest.GetTicketNumber(), "12");
    EXPECT_EQ(m_lastRequest.GetSubticketNumber(), "2");
    FromProcessor("BEGIN_PAYMENT");
    const std::vector<CPaymentPrompt> prompts = Prompts();
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].GetType(), PROMPT_PAYMENT_ERROR_MOBILE_OFF);
    EXPECT_EQ(prompts[0].GetAmountDue(), "5.00");
    EXPECT_EQ(m_module->GetAssistState(), CarhopAssistState::WaitForPayment);
}

// A store need not send its ticket after it acknowledges the sale: the carhop's screen shows the result from the
// acknowledgement's own ticket, whichever the carhop paid, and whether the card paid all, some or nothing; what is
// still due is begun from that ticket, once. The store's same ticket sent later shows and begins nothing more.
TEST_F(CarhopCardPaymentTest, TheResultShowsFromTheAcknowledgementWithoutAFurtherTicket)
{
    using Subtickets = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        const char* name;
        bool wholeTicket;
        const char* result;
        int authorised;
        // The store's ticket with the result booked.
        const char* dueAfter;
        Subtickets booked;
        const char* authorisedWhole;
        // The result's prompt, its amounts, and what is begun on the store's ticket (empty: nothing).
        int32_t prompt;
        const char* paid;
        const char* due;
        std::vector<std::string> begun;
        CarhopAssistState stateAfter;
    };
    const Case cases[] = {
        { "sub-ticket 2",
          false,
          "FULL_AUTH",
          500,
          "4.00",
          { { "4.00", "" }, { "0.00", "5.00" } },
          "",
          PROMPT_APPROVED_BALANCE_UNSUPPORTED,
          "5.00",
          "0.00",
          {},
          CarhopAssistState::FullyPaid },
        { "the whole ticket",
          true,
          "FULL_AUTH",
          900,
          "0.00",
          { { "4.00", "" }, { "5.00", "" } },
          "9.00",
          PROMPT_APPROVED_BALANCE_UNSUPPORTED,
          "9.00",
          "0.00",
          {},
          CarhopAssistState::FullyPaid },
        { "sub-ticket 2 declined",
          false,
          "DECLINE",
          0,
          "9.00",
          { { "4.00", "" }, { "5.00", "" } },
          "",
          PROMPT_PAYMENT_ERROR_MOBILE_OFF,
          "",
          "5.00",
          { "BEGIN_PAYMENT 32.2 500" },
          CarhopAssistState::WaitForPayment },
        { "sub-ticket 2 partly approved",
          false,
          "PARTIAL_AUTH",
          300,
          "6.00",
          { { "4.00", "" }, { "2.00", "3.00" } },
          "",
          PROMPT_PARTIALLY_APPROVED_BALANCE_UNSUPPORTED_MOBILE_OFF,
          "3.00",
          "2.00",
          { "BEGIN_PAYMENT 33.2 200" },
          CarhopAssistState::WaitForPayment },
    };
    ASSERT_NO_FATAL_FAILURE(ReadyProcessor());
    int number = 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string id = std::to_string(number++);
        ASSERT_NO_FATAL_FAILURE(Reenter());
        const auto open = [&] { return SplitTicket(id, "9.00", { { "4.00", "" }, { "5.00", "" } }); };
        Retrieve(open());
        FromUI("/select/subticket", c.wholeTicket ? "0" : "2");
        Step(2);
        ASSERT_EQ(Requests(), std::vector<std::string> { "BEGIN_PAYMENT" });
        FromProcessor("BEGIN_PAYMENT");
        FromProcessor("PAYMENT_SWIPE");
        FromStore<CVOLM4_Ticket>("POST", "/retail/TicketClaim", true, open());
        Step();
        ASSERT_EQ(Requests(), std::vector<std::string> { "RUN_PAYMENT_AUTO" });
        FromProcessor("RUN_PAYMENT_AUTO", [&](CPaymentInfo& r) {
            r.SetTransactionState(c.result);
            r.SetAmountAuthorized(c.authorised);
            r.SetSequenceNumber("E" + id);
        });
        ASSERT_EQ(Driver().GetSubState(), PaymentSubState::Resolving);
        Drain();
        m_sent.clear();
        const auto booked = [&] {
            std::unique_ptr<CVOLM4_Ticket> ticket = SplitTicket(id, c.dueAfter, c.booked, c.authorisedWhole);
            ticket->SetSelectedSubticketID(c.wholeTicket ? "0" : "2");
            return ticket;
        };
        std::unique_ptr<CVOLM4_Ticket> acknowledged = booked();
        acknowledged->SetSelectedSubticketID("");
        FromStore<CVOLM4_PaymentInfo, CVOLM4_Ticket>("POST", "/retail/PaymentResolved", true,
                                                     Driver().GetPaymentResolution()->Clone(), std::move(acknowledged));
        Step(3);
        std::vector<CPaymentPrompt> prompts = Prompts();
        ASSERT_EQ(prompts.size(), 1u);
        EXPECT_EQ(prompts[0].GetType(), c.prompt);
        EXPECT_EQ(prompts[0].GetAmountPaid(), c.paid);
        EXPECT_EQ(prompts[0].GetAmountDue(), c.due);
        // What is still due is begun from the acknowledgement's own ticket; the result stays on the screen.
        Requests();
        EXPECT_EQ(m_sent, c.begun);
        if (!c.begun.empty()) {
            FromProcessor("BEGIN_PAYMENT");
            Step(2);
        }
        EXPECT_TRUE(Prompts().empty());

        // The store's ticket after all, as it acknowledged the sale with it: nothing more is begun or shown.
        FromStore<CVOLM4_Ticket>("POST", "/carhop/ticket/update", true, booked());
        Step(3);
        EXPECT_TRUE(Prompts().empty());
        EXPECT_EQ(m_module->GetAssistState(), c.stateAfter);
        Requests();
        EXPECT_EQ(m_sent, c.begun);
    }
}

// Every result of a sale on sub-ticket 2, acknowledged with the store's ticket and no ticket after it, then what comes
// next: the store's same ticket again, or with money added; Previous and the same or the other sub-ticket (the
// store's ticket fetched again); leaving carhop assist (Exit, the idle time-out) and coming back to the same
// sub-ticket. The carhop is shown the result, and
// each card asked for afterwards is asked for once, for what the store's ticket shows due; a sub-ticket left with
// nothing due is refused with its reason.
TEST_F(CarhopCardPaymentTest, EveryResultWithoutAFurtherTicketLeavesTheCarhopsNextStepWorking)
{
    using Subtickets = std::vector<std::pair<std::string, std::string>>;
    enum class Next { SameTicketAgain, ChangedTicket, SameSubTicket, OtherSubTicket, LeaveAndComeBack };
    struct Result {
        const char* name;
        const char* state;
        int authorised;
        // The claim answer shows sub-ticket 2 paid already, and the store grants the claim: no card is charged.
        bool claimShowsNothingDue;
        const char* dueAfter;
        Subtickets booked;
        int32_t prompt;
        // What the acknowledgement's ticket leaves due on sub-ticket 2, begun from it at once (0: nothing).
        int begunAtOnce;
    };
    const Result results[] = {
        { "approved",
          "FULL_AUTH",
          500,
          false,
          "4.00",
          { { "4.00", "" }, { "0.00", "5.00" } },
          PROMPT_APPROVED_BALANCE_UNSUPPORTED,
          0 },
        { "partly approved",
          "PARTIAL_AUTH",
          300,
          false,
          "6.00",
          { { "4.00", "" }, { "2.00", "3.00" } },
          PROMPT_PARTIALLY_APPROVED_BALANCE_UNSUPPORTED_MOBILE_OFF,
          200 },
        { "declined",
          "DECLINE",
          0,
          false,
          "9.00",
          { { "4.00", "" }, { "5.00", "" } },
          PROMPT_PAYMENT_ERROR_MOBILE_OFF,
          500 },
        { "failed",
          "ERROR",
          0,
          false,
          "9.00",
          { { "4.00", "" }, { "5.00", "" } },
          PROMPT_PAYMENT_ERROR_MOBILE_OFF,
          500 },
        { "claim granted with nothing due",
          "",
          0,
          true,
          "4.00",
          { { "4.00", "" }, { "0.00", "5.00" } },
          PROMPT_TOTALLED_NO_PAYMENT_DUE,
          0 },
    };
    const Next nexts[] = { Next::SameTicketAgain, Next::ChangedTicket, Next::SameSubTicket, Next::OtherSubTicket,
                           Next::LeaveAndComeBack };
    const char* const nextNames[] = { "the store's same ticket again", "a dollar added to the sub-ticket",
                                      "Previous, the same sub-ticket", "Previous, the other sub-ticket",
                                      "left and back to the same sub-ticket" };
    ASSERT_NO_FATAL_FAILURE(ReadyProcessor());
    int number = 50;
    for (const Result& r : results) {
        for (const Next next : nexts) {
            SCOPED_TRACE(std::string(r.name) + "; " + nextNames[static_cast<int>(next)]);
            const std::string id = std::to_string(number++);
            ASSERT_NO_FATAL_FAILURE(Reenter());
            const auto booked = [&] { return SplitTicket(id, r.dueAfter, r.booked); };
            ASSERT_NO_FATAL_FAILURE(BeginSubTicket2(id));
            FromProcessor("BEGIN_PAYMENT");
            FromProcessor("PAYMENT_SWIPE");
            FromStore<CVOLM4_Ticket>(
                "POST", "/retail/TicketClaim", true,
                r.claimShowsNothingDue ? booked() : SplitTicket(id, "9.00", { { "4.00", "" }, { "5.00", "" } }));
            Step();
            if (!r.claimShowsNothingDue) {
                ASSERT_EQ(Requests(), std::vector<std::string> { "RUN_PAYMENT_AUTO" });
                FromProcessor("RUN_PAYMENT_AUTO", [&](CPaymentInfo& p) {
                    p.SetTransactionState(r.state);
                    p.SetAmountAuthorized(r.authorised);
                    p.SetSequenceNumber("E" + id);
                });
            }
            ASSERT_EQ(Driver().GetSubState(), PaymentSubState::Resolving);
            Drain();
            m_sent.clear();
            std::unique_ptr<CVOLM4_Ticket> acknowledged = booked();
            acknowledged->SetSelectedSubticketID("");
            FromStore<CVOLM4_PaymentInfo, CVOLM4_Ticket>("POST", "/retail/PaymentResolved", true,
                                                         Driver().GetPaymentResolution()->Clone(),
                                                         std::move(acknowledged));
            Step(3);
            Requests();
            const std::vector<std::string> atOnce =
                r.begunAtOnce
                    ? std::vector<std::string> { "BEGIN_PAYMENT " + id + ".2 " + std::to_string(r.begunAtOnce) }
                    : std::vector<std::string> {};
            EXPECT_EQ(m_sent, atOnce);
            if (r.begunAtOnce) {
                FromProcessor("BEGIN_PAYMENT");
                Step(2);
            }
            std::vector<CPaymentPrompt> prompts = Prompts();
            ASSERT_EQ(prompts.size(), 1u);
            EXPECT_EQ(prompts[0].GetType(), r.prompt);
            ASSERT_FALSE(Driver().IsPaymentInProgress()) << "the carhop may leave";
            m_sent.clear();

            const auto beginsSent = [&] {
                std::vector<std::string> begins;
                for (const std::string& sent : m_sent) {
                    if (sent.rfind("BEGIN_PAYMENT", 0) == 0) {
                        begins.push_back(sent);
                    }
                }
                return begins;
            };
            if (next == Next::SameTicketAgain || next == Next::ChangedTicket) {
                // The store's ticket, as it acknowledged the sale with it or with a dollar more on the sub-ticket.
                const int added = next == Next::ChangedTicket ? 100 : 0;
                Subtickets subtickets = r.booked;
                subtickets[1].first = FormatCents(*ReadCents(subtickets[1].first) + added);
                std::unique_ptr<CVOLM4_Ticket> update =
                    SplitTicket(id, FormatCents(*ReadCents(r.dueAfter) + added), subtickets);
                update->SetSelectedSubticketID("2");
                FromStore<CVOLM4_Ticket>("POST", "/carhop/ticket/update", true, std::move(update));
                Step(3);
                AnswerProcessor();
                const std::vector<std::string> begun =
                    added ? std::vector<std::string> { "BEGIN_PAYMENT " + id + ".2 " +
                                                       std::to_string(r.begunAtOnce + added) }
                          : std::vector<std::string> {};
                EXPECT_EQ(beginsSent(), begun);
                if (!added) {
                    EXPECT_TRUE(Prompts().empty()) << "the result shown twice";
                }
                EXPECT_EQ(Driver().GetSubState(),
                          added || r.begunAtOnce ? PaymentSubState::WaitingForSwipe : PaymentSubState::Idle);
                m_module->OnSetInactive();
                Step(2);
                AnswerProcessor();
                continue;
            }

            // The carhop's next step; the store answers the ticket asked for again with the booked one.
            if (next == Next::LeaveAndComeBack) {
                m_module->OnSetInactive();
                Step(2);
                AnswerProcessor();
                ASSERT_NO_FATAL_FAILURE(Reenter());
                LogIn();
                AskForTicket(id, id);
            } else {
                FromUI("/payment/back");
                Step(3);
                AnswerProcessor();
            }
            ASSERT_EQ(m_module->GetAssistState(), CarhopAssistState::TicketWait);
            TicketAnswer(booked());
            Step(2);
            ASSERT_EQ(m_module->GetAssistState(), CarhopAssistState::SubticketSelect);
            Drain();
            Requests();
            m_sent.clear();
            const bool other = next == Next::OtherSubTicket;
            FromUI("/select/subticket", other ? "1" : "2");
            Step(3);
            AnswerProcessor();
            const int due = other ? 400 : (r.begunAtOnce ? r.begunAtOnce : 0);
            const std::vector<std::string> begun =
                due ? std::vector<std::string> { "BEGIN_PAYMENT " + id + (other ? ".1 " : ".2 ") + std::to_string(due) }
                    : std::vector<std::string> {};
            EXPECT_EQ(beginsSent(), begun);
            if (due) {
                EXPECT_EQ(m_module->GetAssistState(), CarhopAssistState::WaitForPayment);
                EXPECT_EQ(Driver().GetSubState(), PaymentSubState::WaitingForSwipe);
            } else {
                EXPECT_EQ(m_module->GetAssistState(), CarhopAssistState::SubticketSelect);
                EXPECT_TRUE(Has(TextsOf(Drain(), "/subticket/error"), "Subticket already fully paid."));
            }
            m_module->OnSetInactive();
            Step(2);
            AnswerProcessor();
        }
    }
}

// The store's ticket that reaches the carhop while its sale runs or waits for the store's acknowledgement is read
// once the store has acknowledged the sale: the result shows, or the money added meanwhile is asked for, once;
// what was booked is never charged again. The acknowledgement's own ticket names no sub-ticket.
TEST_F(CarhopCardPaymentTest, AStoreTicketThatCameDuringTheSaleIsReadOnceTheSaleIsAcknowledged)
{
    struct Case {
        const char* name;
        // The update comes while the processor runs the sale; else once the result waits for the store.
        bool duringSale;
        std::vector<std::pair<std::string, std::string>> updated;
        std::vector<std::pair<std::string, std::string>> booked;
        // What is begun after the acknowledgement; empty: nothing, and the result shows.
        std::vector<std::string> begun;
    };
    const Case cases[] = {
        { "the booked ticket before the acknowledgement", false, { { "4.00", "" }, { "0.00", "5.00" } },
          { { "4.00", "" }, { "0.00", "5.00" } }, {} },
        { "an item added during the sale", true, { { "4.00", "" }, { "7.00", "" } },
          { { "4.00", "" }, { "2.00", "5.00" } }, { "BEGIN_PAYMENT 13.2 200" } },
        { "an item added before the acknowledgement", false, { { "4.00", "" }, { "7.00", "" } },
          { { "4.00", "" }, { "2.00", "5.00" } }, { "BEGIN_PAYMENT 14.2 200" } },
    };
    ASSERT_NO_FATAL_FAILURE(ReadyProcessor());
    int number = 12;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string id = std::to_string(number++);
        ASSERT_NO_FATAL_FAILURE(Reenter());
        ASSERT_NO_FATAL_FAILURE(ClaimToProcessing(id));
        const auto dueOf = [](const std::vector<std::pair<std::string, std::string>>& subtickets) {
            return FormatCents(*ReadCents(subtickets[0].first) + *ReadCents(subtickets[1].first));
        };
        if (c.duringSale) {
            Update(SplitTicket(id, dueOf(c.updated), c.updated));
        }
        FromProcessor("RUN_PAYMENT_AUTO", [&](CPaymentInfo& r) {
            r.SetTransactionState("FULL_AUTH");
            r.SetAmountAuthorized(500);
            r.SetSequenceNumber("E" + id);
        });
        ASSERT_EQ(Driver().GetSubState(), PaymentSubState::Resolving);
        if (!c.duringSale) {
            Update(SplitTicket(id, dueOf(c.updated), c.updated));
        }
        ASSERT_EQ(Driver().GetSubState(), PaymentSubState::Resolving);
        Drain();
        m_sent.clear();

        std::unique_ptr<CVOLM4_Ticket> booked = SplitTicket(id, dueOf(c.booked), c.booked);
        booked->SetSelectedSubticketID("");
        FromStore<CVOLM4_PaymentInfo, CVOLM4_Ticket>("POST", "/retail/PaymentResolved", true,
                                                     Driver().GetPaymentResolution()->Clone(), std::move(booked));
        Step(3);
        Requests();
        EXPECT_EQ(m_sent, c.begun);
        if (!c.begun.empty()) {
            FromProcessor("BEGIN_PAYMENT");
        }
        Step(3);
        const std::vector<CPaymentPrompt> prompts = Prompts();
        EXPECT_EQ(prompts.size(), 1u);
        if (prompts.empty()) {
            continue;
        }
        EXPECT_EQ(prompts[0].GetAmountPaid(), "5.00");
        if (c.begun.empty()) {
            EXPECT_EQ(prompts[0].GetType(), PROMPT_APPROVED_BALANCE_UNSUPPORTED);
            EXPECT_EQ(prompts[0].GetAmountDue(), "0.00");
            EXPECT_EQ(m_module->GetAssistState(), CarhopAssistState::FullyPaid);
        } else {
            EXPECT_EQ(prompts[0].GetType(), PROMPT_PARTIALLY_APPROVED_BALANCE_UNSUPPORTED_MOBILE_OFF);
            EXPECT_EQ(prompts[0].GetAmountDue(), "2.00");
        }
        // Nothing further is begun.
        Requests();
        EXPECT_EQ(m_sent, c.begun);
    }
}

// A ticket the store closes or marks paid while the carhop's prompt asks for a card: the card is no longer asked
// for, and the prompt says that nothing is due.
TEST_F(CarhopCardPaymentTest, ATicketNoLongerOpenForPaymentTakesTheAmountOffTheCarhopsPrompt)
{
    const char* const states[] = { "PAID", "VOIDED" };
    ASSERT_NO_FATAL_FAILURE(ReadyProcessor());
    for (const char* state : states) {
        SCOPED_TRACE(state);
        ASSERT_NO_FATAL_FAILURE(Reenter());
        Retrieve(SplitTicket("12", "9.00", { { "4.00", "" }, { "5.00", "" } }));
        FromUI("/select/subticket", "1");
        Step(2);
        ASSERT_EQ(Requests(), std::vector<std::string> { "BEGIN_PAYMENT" });
        FromProcessor("BEGIN_PAYMENT");
        std::vector<CPaymentPrompt> prompts = Prompts();
        ASSERT_FALSE(prompts.empty());
        ASSERT_EQ(prompts.back().GetAmountDue(), "4.00");

        // Its amounts as they were: the state alone says that nothing is to be paid here.
        std::unique_ptr<CVOLM4_Ticket> closed = SplitTicket("12", "9.00", { { "4.00", "" }, { "5.00", "" } }, "", state);
        closed->SetSelectedSubticketID("1");
        FromStore<CVOLM4_Ticket>("POST", "/carhop/ticket/update", true, std::move(closed));
        Step(2);
        EXPECT_EQ(Requests(), std::vector<std::string> { "END_PAYMENT" });
        prompts = Prompts();
        ASSERT_EQ(prompts.size(), 1u);
        EXPECT_EQ(prompts[0].GetType(), PROMPT_TOTALLED_NO_PAYMENT_DUE);
        FromProcessor("END_PAYMENT");
        Step(2);
        EXPECT_EQ(Requests(), std::vector<std::string> {});
        EXPECT_TRUE(Prompts().empty());
    }
}

// A card swiped as the store marks the sub-ticket paid is not charged: the claim is answered with nothing due,
// granted (the driver settles the sale as an error with nothing paid) or refused. The carhop's prompt says once
// that nothing is due, never an approval of $0.00 or of an earlier card's charge, and no card is asked for again.
TEST_F(CarhopCardPaymentTest, ACardSwipedAsTheStoreMarksTheTicketPaidIsNeverShownAsApproved)
{
    struct Case {
        const char* name;
        bool granted;
        // A first card paid 3.00 of the 5.00 before this one.
        bool afterPartial;
        // The store's PAID ticket also reaches the carhop while the claim is out, or once the sale has ended.
        bool updateWhileClaiming;
        bool updateAfter;
    };
    const Case cases[] = {
        { "claim granted", true, false, false, true },
        { "claim granted after a partial approval", true, true, false, true },
        { "claim refused", false, false, false, false },
        { "claim refused after a partial approval", false, true, false, true },
        { "claim refused after an update while claiming", false, false, true, false },
        { "claim refused after a partial approval and an update while claiming", false, true, true, false },
    };
    ASSERT_NO_FATAL_FAILURE(ReadyProcessor());
    int number = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string id = std::to_string(number++);
        ASSERT_NO_FATAL_FAILURE(Reenter());
        if (c.afterPartial) {
            ASSERT_NO_FATAL_FAILURE(ClaimToProcessing(id));
            ASSERT_NO_FATAL_FAILURE(
                Settle("PARTIAL_AUTH", 300, SplitTicket(id, "6.00", { { "4.00", "" }, { "2.00", "3.00" } })));
            ASSERT_EQ(Requests(), std::vector<std::string> { "BEGIN_PAYMENT" });
            ASSERT_EQ(m_lastRequest.GetAmountRequested(), "200");
        } else {
            ASSERT_NO_FATAL_FAILURE(BeginSubTicket2(id));
        }
        FromProcessor("BEGIN_PAYMENT");
        FromProcessor("PAYMENT_SWIPE");
        ASSERT_EQ(Driver().GetSubState(), PaymentSubState::ClaimingTicket);
        Drain();
        m_sent.clear();

        const auto paid = [&] {
            return SplitTicket(id, "4.00", { { "4.00", "" }, { "0.00", c.afterPartial ? "3.00" : "" } }, "", "PAID");
        };
        if (c.updateWhileClaiming) {
            Update(paid());
            ASSERT_EQ(Driver().GetSubState(), PaymentSubState::ClaimingTicket);
        }
        FromStore<CVOLM4_Ticket>("POST", "/retail/TicketClaim", c.granted, paid());
        Step(2);
        if (c.granted) {
            ASSERT_EQ(Driver().GetSubState(), PaymentSubState::Resolving);
            ASSERT_NE(Driver().GetPaymentResolution(), nullptr);
            EXPECT_EQ(Driver().GetPaymentResolution()->GetAmountPaid(), 0);
            std::unique_ptr<CVOLM4_Ticket> booked = paid();
            booked->SetSelectedSubticketID("");
            FromStore<CVOLM4_PaymentInfo, CVOLM4_Ticket>("POST", "/retail/PaymentResolved", true,
                                                         Driver().GetPaymentResolution()->Clone(), std::move(booked));
        }
        Step(2);
        // The sale at the processor ends, and the store's ticket follows.
        Requests();
        FromProcessor("END_PAYMENT");
        if (c.updateAfter) {
            Update(paid());
        }
        Step(3);
        const std::vector<CPaymentPrompt> prompts = Prompts();
        std::vector<int32_t> types;
        for (const CPaymentPrompt& prompt : prompts) {
            types.push_back(prompt.GetType());
        }
        ASSERT_FALSE(types.empty());
        EXPECT_EQ(types, std::vector<int32_t>(types.size(), PROMPT_TOTALLED_NO_PAYMENT_DUE));
        if (!c.updateAfter) {
            EXPECT_EQ(types.size(), 1u);
        }
        for (const CPaymentPrompt& prompt : prompts) {
            EXPECT_EQ(prompt.GetAmountPaid(), "");
        }
        Requests();
        EXPECT_EQ(m_sent, std::vector<std::string> { "END_PAYMENT " + id + ".2 " + (c.afterPartial ? "200" : "500") });
    }
}

// Whichever payment state asked for the money, the carhop cannot leave while the card is charged: the navigation is
// off from the swipe to the store's acknowledgement, a back request that arrives meanwhile is not honoured, and once
// the sale ends the navigation comes back on the sale's result. The first card is asked for on the payment screen;
// the new money once the sub-ticket was paid; and the store's booked ticket that marks the sub-ticket paid before it
// acknowledges the sale.
TEST_F(CarhopCardPaymentTest, NoWayOffThePaymentWhileItsCardIsCharged)
{
    struct Case {
        const char* name;
        // Sub-ticket 2's 5.00 is paid first, then the store adds 2.00 to it.
        bool newMoneyOncePaid;
        // The store's booked ticket reaches the carhop before its acknowledgement.
        bool bookedBeforeAcknowledgement;
        CarhopAssistState asking;
        int charged;
    };
    const Case cases[] = {
        { "the first card", false, false, CarhopAssistState::WaitForPayment, 500 },
        { "new money once the sub-ticket was paid", true, false, CarhopAssistState::FullyPaid, 200 },
        { "the booked ticket before the acknowledgement", false, true, CarhopAssistState::WaitForPayment, 500 },
    };
    // The navigation commands among the UI packets, and the prompts' titles as "type amountPaid/amountDue".
    const auto read = [](const Packets& packets, std::vector<std::string>& navigation,
                         std::vector<std::string>& prompts) {
        for (const auto& packet : packets) {
            if (packet->GetResource() == "/payment/navigation") {
                navigation.push_back(packet->GetVerb());
            } else if (packet->Matches("PUT", "/payment/prompt")) {
                const CPaymentPrompt* prompt = packet->GetPayload<CPaymentPrompt>(Slot::First);
                prompts.push_back(std::to_string(prompt->GetType()) + " " + prompt->GetAmountPaid() + "/" +
                                  prompt->GetAmountDue());
            }
        }
    };
    ASSERT_NO_FATAL_FAILURE(ReadyProcessor());
    int number = 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string id = std::to_string(number++);
        ASSERT_NO_FATAL_FAILURE(Reenter());
        if (c.newMoneyOncePaid) {
            ASSERT_NO_FATAL_FAILURE(ClaimToProcessing(id));
            ASSERT_NO_FATAL_FAILURE(
                Settle("FULL_AUTH", 500, SplitTicket(id, "4.00", { { "4.00", "" }, { "0.00", "5.00" } })));
            AnswerProcessor();
            ASSERT_EQ(m_module->GetAssistState(), CarhopAssistState::FullyPaid);
            m_sent.clear();
            Update(SplitTicket(id, "6.00", { { "4.00", "" }, { "2.00", "5.00" } }));
            Requests();
            ASSERT_EQ(m_sent, std::vector<std::string> { "BEGIN_PAYMENT " + id + ".2 200" });
            FromProcessor("BEGIN_PAYMENT");
        } else {
            ASSERT_NO_FATAL_FAILURE(BeginSubTicket2(id));
            FromProcessor("BEGIN_PAYMENT");
            Step();
        }
        ASSERT_EQ(m_module->GetAssistState(), c.asking);
        std::vector<std::string> navigation;
        std::vector<std::string> prompts;
        read(Drain(), navigation, prompts);
        ASSERT_FALSE(navigation.empty());
        EXPECT_EQ(navigation.back(), "ENABLE") << "the card not yet read";
        navigation.clear();

        // The card is read and charged; the carhop asks to go back meanwhile.
        FromProcessor("PAYMENT_SWIPE");
        ASSERT_EQ(Driver().GetSubState(), PaymentSubState::ClaimingTicket);
        FromUI("/payment/back");
        Step();
        FromStore<CVOLM4_Ticket>("POST", "/retail/TicketClaim", true,
                                 c.newMoneyOncePaid ? SplitTicket(id, "6.00", { { "4.00", "" }, { "2.00", "5.00" } })
                                                    : SplitTicket(id, "9.00", { { "4.00", "" }, { "5.00", "" } }));
        Step();
        ASSERT_EQ(Requests(), std::vector<std::string> { "RUN_PAYMENT_AUTO" });
        m_sent.clear();
        FromProcessor("RUN_PAYMENT_AUTO", [&](CPaymentInfo& r) {
            r.SetTransactionState("FULL_AUTH");
            r.SetAmountAuthorized(c.charged);
            r.SetSequenceNumber("E" + id);
        });
        ASSERT_EQ(Driver().GetSubState(), PaymentSubState::Resolving);
        const auto booked = [&] {
            return SplitTicket(id, "4.00", { { "4.00", "" }, { "0.00", c.newMoneyOncePaid ? "7.00" : "5.00" } });
        };
        if (c.bookedBeforeAcknowledgement) {
            Update(booked());
        }
        Step(2);
        read(Drain(), navigation, prompts);
        EXPECT_EQ(std::count(navigation.begin(), navigation.end(), "ENABLE"), 0) << "while the card is charged";
        EXPECT_FALSE(navigation.empty() || navigation.back() != "DISABLE") << "while the card is charged";
        EXPECT_TRUE(m_module->GetAssistState() == CarhopAssistState::WaitForPayment ||
                    m_module->GetAssistState() == CarhopAssistState::FullyPaid)
            << "still on the payment screen";
        navigation.clear();

        // The store acknowledges the sale: its result shows and the carhop may leave.
        std::unique_ptr<CVOLM4_Ticket> acknowledged = booked();
        acknowledged->SetSelectedSubticketID("");
        FromStore<CVOLM4_PaymentInfo, CVOLM4_Ticket>("POST", "/retail/PaymentResolved", true,
                                                     Driver().GetPaymentResolution()->Clone(), std::move(acknowledged));
        Step(2);
        Update(booked());
        AnswerProcessor();
        read(Drain(), navigation, prompts);
        EXPECT_EQ(m_module->GetAssistState(), CarhopAssistState::FullyPaid);
        ASSERT_FALSE(navigation.empty());
        EXPECT_EQ(navigation.back(), "ENABLE");
        ASSERT_FALSE(prompts.empty());
        EXPECT_EQ(prompts.back(),
                  std::to_string(PROMPT_APPROVED_BALANCE_UNSUPPORTED) + " " + FormatCents(c.charged) + "/0.00");
        Requests();
        for (const std::string& sent : m_sent) {
            EXPECT_NE(sent.rfind("BEGIN_PAYMENT", 0), 0u) << sent << ": nothing more is charged";
        }
        FromUI("/payment/back");
        Step();
        EXPECT_EQ(m_module->GetAssistState(), CarhopAssistState::TicketWait);
    }
}

// A card already on the terminal is read within the step its payment began in: the carhop is taken to the payment
// screen, which says that the card is processed, with the navigation off, and sees the card's result there.
TEST_F(CarhopCardPaymentTest, ACardReadAsItsPaymentBeginsIsFollowedOnThePaymentScreen)
{
    ASSERT_NO_FATAL_FAILURE(ReadyProcessor());
    ASSERT_NO_FATAL_FAILURE(BeginSubTicket2("12"));
    Drain();
    for (const char* operation : { "BEGIN_PAYMENT", "PAYMENT_SWIPE" }) {
        auto record = std::make_unique<CPaymentInfo>(m_lastRequest);
        record->SetOperation(operation);
        record->SetErrorCode("SUCCESS");
        auto packet = MakePacket("POST", "/receive/packet");
        packet->SetPayload(Slot::First, std::move(record));
        ASSERT_TRUE(m_fromPayment.Push(packet));
    }
    Step(2);
    ASSERT_EQ(Driver().GetSubState(), PaymentSubState::ClaimingTicket);
    EXPECT_EQ(m_module->GetAssistState(), CarhopAssistState::WaitForPayment);
    Packets ui = Drain();
    EXPECT_EQ(TextsOf(ui, "/ui/layout"), (std::vector<std::string> { "/layout/carhopassist/payment" }));
    const std::vector<std::string> shown = Commands(ui);
    EXPECT_TRUE(Has(shown, "HIDE /popup/carhopassist/busy"));
    EXPECT_TRUE(Has(shown, "DISABLE /payment/navigation"));
    EXPECT_FALSE(Has(shown, "ENABLE /payment/navigation"));

    FromStore<CVOLM4_Ticket>("POST", "/retail/TicketClaim", true,
                             SplitTicket("12", "9.00", { { "4.00", "" }, { "5.00", "" } }));
    Step();
    ASSERT_EQ(Requests(), std::vector<std::string> { "RUN_PAYMENT_AUTO" });
    ASSERT_NO_FATAL_FAILURE(
        Settle("FULL_AUTH", 500, SplitTicket("12", "4.00", { { "4.00", "" }, { "0.00", "5.00" } })));
    EXPECT_EQ(m_module->GetAssistState(), CarhopAssistState::FullyPaid);
    ui = Drain();
    EXPECT_TRUE(Has(Commands(ui), "ENABLE /payment/navigation"));
    std::vector<int32_t> prompts;
    for (const auto& packet : ui) {
        if (packet->Matches("PUT", "/payment/prompt")) {
            prompts.push_back(packet->GetPayload<CPaymentPrompt>(Slot::First)->GetType());
        }
    }
    EXPECT_EQ(prompts, std::vector<int32_t> { PROMPT_APPROVED_BALANCE_UNSUPPORTED });
}

// The store's updates while the carhop is still choosing begin no payment: only a choice the carhop made, and
// the selection rules allowed, is charged.
TEST_F(CarhopCardPaymentTest, AStoreUpdateOnTheSubticketScreenBeginsNoPayment)
{
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> subtickets;
        const char* due;
        // Typed before the update; null: nothing typed.
        const char* refusedChoice;
        // The sub-ticket the store's update names.
        const char* updateNames;
        const char* choice;
        const char* begun;
    };
    const Case cases[] = {
        { "nothing typed", { { "4.00", "" }, { "5.00", "" } }, "9.00", nullptr, "7", "1", "BEGIN_PAYMENT 12.1 400" },
        { "a refused whole ticket",
          { { "4.00", "" }, { "0.00", "5.00" } },
          "4.00",
          "0",
          "",
          "1",
          "BEGIN_PAYMENT 12.1 400" },
        { "a sub-ticket past the list",
          { { "4.00", "" }, { "5.00", "" } },
          "9.00",
          "7",
          "",
          "2",
          "BEGIN_PAYMENT 12.2 500" },
    };
    ASSERT_NO_FATAL_FAILURE(ReadyProcessor());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Reenter());
        Retrieve(SplitTicket("12", c.due, c.subtickets));
        ASSERT_EQ(m_module->GetAssistState(), CarhopAssistState::SubticketSelect);
        if (c.refusedChoice) {
            FromUI("/select/subticket", c.refusedChoice);
            Step();
            ASSERT_EQ(m_module->GetAssistState(), CarhopAssistState::SubticketSelect);
        }
        std::unique_ptr<CVOLM4_Ticket> update = SplitTicket("12", c.due, c.subtickets);
        update->SetSelectedSubticketID(c.updateNames);
        const int32_t sequence = m_module->GetTicketSequence();
        FromStore<CVOLM4_Ticket>("POST", "/carhop/ticket/update", true, std::move(update));
        Step(3);
        ASSERT_EQ(m_module->GetTicketSequence(), sequence + 1) << "the update taken";
        Requests();
        EXPECT_EQ(m_sent, std::vector<std::string> {});
        EXPECT_EQ(m_module->GetAssistState(), CarhopAssistState::SubticketSelect);

        // The carhop's own choice is charged.
        FromUI("/select/subticket", c.choice);
        Step(2);
        Requests();
        EXPECT_EQ(m_sent, std::vector<std::string> { c.begun });
        FromProcessor("BEGIN_PAYMENT");
        Step();
        EXPECT_EQ(m_module->GetAssistState(), CarhopAssistState::WaitForPayment);
    }
}

// A second choice that reaches the module once the first was accepted (the busy pop-up lets taps through to the
// sub-ticket screen below it) changes nothing: the store is told, the screen shows and the processor charges
// the first, also after the store's ticket update restarts the payment.
TEST_F(CarhopCardPaymentTest, ALateSecondChoiceChangesNeitherTheChargeNorTheScreen)
{
    // Where the second choice arrives: steps after the first choice, and the driver's state by then.
    const std::pair<const char*, int> cases[] = { { "before the driver reads the ticket", 1 },
                                                  { "on the payment screen", 3 } };
    ASSERT_NO_FATAL_FAILURE(ReadyProcessor());
    for (const auto& [name, steps] : cases) {
        SCOPED_TRACE(name);
        ASSERT_NO_FATAL_FAILURE(Reenter());
        Retrieve(SplitTicket("12", "9.00", { { "4.00", "" }, { "5.00", "" } }));
        Drain();
        FromUI("/select/subticket", "1");
        Step(steps);
        if (steps > 1) {
            Requests();
            FromProcessor("BEGIN_PAYMENT");
            Step();
            ASSERT_EQ(m_module->GetAssistState(), CarhopAssistState::WaitForPayment);
        }
        FromUI("/select/subticket", "2");
        Step(2);
        // The store's ticket again, naming none of the choices.
        std::unique_ptr<CVOLM4_Ticket> update = SplitTicket("12", "9.00", { { "4.00", "" }, { "5.00", "" } });
        update->SetSelectedSubticketID("");
        FromStore<CVOLM4_Ticket>("POST", "/carhop/ticket/update", true, std::move(update));
        Step(2);
        AnswerProcessor();
        EXPECT_EQ(m_module->GetAssistState(), CarhopAssistState::WaitForPayment);
        EXPECT_EQ(m_module->GetSubticketId(), "1");
        ASSERT_FALSE(m_sent.empty());
        for (const std::string& sent : m_sent) {
            if (sent.rfind("BEGIN_PAYMENT", 0) == 0) {
                EXPECT_EQ(sent, "BEGIN_PAYMENT 12.1 400");
            }
        }
        EXPECT_EQ(m_sent.back(), "BEGIN_PAYMENT 12.1 400");
        std::vector<std::string> shown;
        for (const auto& packet : m_toUI.PopAll()) {
            if (packet->GetResource() == "/payment/selectiondata") {
                shown.push_back(PayloadText(*packet, CarhopSelectionSlots::kSubticket));
            }
        }
        EXPECT_EQ(shown, std::vector<std::string> { "1" });
        std::vector<std::string> told;
        for (const auto& packet : m_toChannel.PopAll()) {
            if (packet->GetResource() == "/carhop/subticket") {
                told.push_back(packet->GetPayload<CVOLM4_Ticket>(Slot::First)->GetSelectedSubticketID());
            }
        }
        EXPECT_EQ(told, std::vector<std::string> { "1" });
    }
}

}  // namespace
}  // namespace carhop_test
