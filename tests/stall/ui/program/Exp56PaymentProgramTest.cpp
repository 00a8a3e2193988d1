// A card sale with a tip on the 5.6 experience's screens, through the real stall with its window, the payment
// processor with its interface library and the simulated engine, and the store simulator. To remake the
// screenshots after an intended change, run with LK_REMAKE_REFERENCES=1, look at the new files and commit them.

#include "stall/PaymentProgramFixture.h"
#include "stall/ui/program/RealStallFixture.h"

#include <signal.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace {

using retail_program_test::RetailProgramTest;
using sample_campaign_test::EditJson;
using stall_window_test::TreeHasText;
using testing_support::LogLine;

constexpr const char* kActivated = "Activated experience (5.6)";
constexpr const char* kPaymentActive = "(Retail) Processor is idle. Payment now active.";

// Every value of the key anywhere in the message, as text.
void ValuesOf(const Json::Value& value, const std::string& key, std::vector<std::string>& out)
{
    if (value.isObject()) {
        for (const std::string& name : value.getMemberNames()) {
            if (name == key && !value[name].isObject() && !value[name].isArray()) {
                out.push_back(value[name].asString());
            }
            ValuesOf(value[name], key, out);
        }
    } else if (value.isArray()) {
        for (const Json::Value& item : value) {
            ValuesOf(item, key, out);
        }
    }
}

class Exp56PaymentProgramTest : public stall_window_test::RealStallFixture {
protected:
    Exp56PaymentProgramTest()
    {
        m_countContaining = true;
        m_logWait = std::chrono::seconds(60);
    }

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(RealStallFixture::SetUp());
        SetPaymentSettings({ { "OrderConfirmationWaitSeconds", 1 },
                             { "IdleTimeoutSeconds", 120 },
                             { "ApprovedPaymentResultsTimeoutSeconds", 4 },
                             { "ErrorPaymentResultsTimeoutSeconds", 120 } });
        m_processorPort = payment_program_test::InstallPaymentProcessor(m_dir, Root());
    }

    void TearDown() override
    {
        // What the payment went through, for a walk that failed under load and passes when run again.
        if (HasFailure()) {
            for (const LogLine& line : Lines()) {
                if (line.message.find("Retail") != std::string::npos ||
                    line.message.find("Payment") != std::string::npos ||
                    line.message.find("Transitioning") != std::string::npos) {
                    std::cout << line.message << "\n";
                }
            }
        }
        m_run.Close(SIGKILL);
        for (const pid_t pid : testing_support::ProcessesOf(Prog() / "tillward")) {
            kill(pid, SIGKILL);
        }
        RealStallFixture::TearDown();
    }

    std::filesystem::path Prog() const { return m_dir.Path() / "prog"; }
    // What the simulated terminal does ("key = value" lines).
    void Engine(const std::string& control) { m_dir.Replace("prog/Quindel/sim-control.txt", control); }

    void StartOnline(bool tipping = true)
    {
        m_settings = R"(, "GlobalLogLevel": 1, "StallReconnectTimeoutSeconds": 1 },
                          "Payment": { "ConnectPaymentProcessorPort": )" +
                     std::to_string(m_processorPort) +
                     R"(, "ConnectPaymentProcessorReconnectTimeoutSeconds": 1,
                          "PaymentResolutionResendTimeoutSeconds": 1, "TicketClaimTimeoutSeconds": 2 },
                          "Experience": { "TippingEnabled": )" +
                     std::string(tipping ? "true" : "false") + R"(, "PreOrderTimeoutSeconds": 600 )" +
                     m_experienceSettings;
        ASSERT_NO_FATAL_FAILURE(StartWithStore(m_settings));
        ASSERT_TRUE(WaitFor(kActivated));
        ASSERT_TRUE(WaitFor(kPaymentActive));
        ASSERT_TRUE(m_xdo.WaitForWindow());
    }

    // The stall, killed, started again on the same store and processor: the store answers its `login`th ticket
    // cache request and shows it its ticket again, as a store does to a stall that logged in again.
    void StartAgain(size_t login)
    {
        ASSERT_TRUE(Start(m_settings, m_store->Port()));
        ASSERT_TRUE(m_run.WaitUntil(
            [&] {
                const std::vector<Json::Value> sent = RetailProgramTest::SentOnRetail(*m_store);
                return static_cast<size_t>(std::count_if(sent.begin(), sent.end(), [](const Json::Value& m) {
                           return m["Resource"] == "/retail/TicketCache";
                       })) >= login;
            },
            "the ticket cache request"));
        m_store->Command(RetailProgramTest::Retail("RESP", "GET", "/retail/TicketCache"));
        ASSERT_TRUE(WaitFor(kActivated, static_cast<int>(login)));
        ASSERT_TRUE(WaitFor(kPaymentActive, static_cast<int>(login)));
        ASSERT_TRUE(m_xdo.WaitForWindow());
        m_store->Command("pos-ticket-again");
    }

    // Every value of the key in what the stall sent the store.
    std::vector<std::string> SentValues(const std::string& key) const
    {
        std::vector<std::string> values;
        for (const Json::Value& message : RetailProgramTest::SentOnRetail(*m_store)) {
            ValuesOf(message, key, values);
        }
        return values;
    }
    bool WaitForSent(const std::string& key, const std::string& value)
    {
        return m_run.WaitUntil(
            [&] {
                const std::vector<std::string> values = SentValues(key);
                return std::find(values.begin(), values.end(), value) != values.end();
            },
            key + " " + value, std::chrono::seconds(60));
    }

    void SendTicket(const std::string& due)
    {
        m_store->Command("pos-ticket " + std::string(R"({"Id":"31","State":"TOTALED","AmountDue":")") + due +
                         R"(","Total":")" + due + R"(","Tax":"0.00"})");
    }

    int m_processorPort = 0;
    // The settings StartOnline started the stall with.
    std::string m_settings;
    // More "Experience" settings for StartOnline (", name: value" pairs).
    std::string m_experienceSettings;
};

TEST_F(Exp56PaymentProgramTest, ACardSaleWithAKeepTheChangeTipWalksThePaymentAndTipScreens)
{
    // The terminal holds the card until the card view has been seen.
    Engine("swipe_delay_ms = 600000\n");
    // The approved view lasts long enough to be seen settled on a loaded machine.
    EditJson(Marketing() + "Campaigns/Sample/Payment.json",
             [](Json::Value& root) { root["Settings"]["ApprovedPaymentResultsTimeoutSeconds"] = 10; });
    ASSERT_NO_FATAL_FAILURE(StartOnline());
    m_store->Command("pos-ticket " + std::string(R"({"Id":"31","State":"TOTALED","AmountDue":"12.34",)") +
                     R"("Total":"12.34","Tax":"0.00"})");
    ASSERT_TRUE(WaitForState("Payment"));
    ASSERT_TRUE(WaitForText("12.34"));
    // The cards have risen into their places.
    ASSERT_TRUE(WaitForSettled("base", "card_left", { "y" }, 260));
    ASSERT_TRUE(WaitForSettled("base", "card_right", { "y" }, 260));
    EXPECT_TRUE(Shows("exp56-payment-menu"));

    ASSERT_TRUE(Touch("base", "card_center"));
    ASSERT_TRUE(WaitForText("Swipe your card below to pay $12.34."));
    EXPECT_TRUE(Shows("exp56-payment-card"));
    Engine("");

    ASSERT_TRUE(WaitForState("Tip"));
    ASSERT_TRUE(WaitForText("Add a tip to your $12.34 order?"));
    EXPECT_TRUE(Shows("exp56-tip-menu"));
    ASSERT_TRUE(Touch("base", "card_keep_the_change"));
    ASSERT_TRUE(WaitForText("$0.66"));
    const Json::Value tree = m_hook.Ask("tree");
    EXPECT_TRUE(TreeHasText(tree, "$12.34"));
    EXPECT_TRUE(TreeHasText(tree, "$13.00"));
    EXPECT_TRUE(Shows("exp56-tip-confirmation"));
    ASSERT_TRUE(Touch("full_content", "confirm"));

    ASSERT_TRUE(WaitForSent("SWIPE_AMOUNT_DUE", "1300"));
    ASSERT_TRUE(WaitForState("Payment"));
    // The swipe brings the processing dots back on the payment screen.
    EXPECT_TRUE(WaitFor("StartTimer: PaymentModeProcessing"));
    // The store books the order apart from the tip and sends the ticket with nothing left due.
    ASSERT_TRUE(WaitFor("(Retail) Payment resolved with POS."));
    EXPECT_TRUE(WaitForSent("ORIGINALAMOUNTDUE", "1300"));
    EXPECT_TRUE(WaitForSent("TIPAMOUNT", "66"));
    ASSERT_TRUE(m_store->WaitForEvents("pos-booked", 1));
    const Json::Value booked = m_store->Events("pos-booked").front();
    EXPECT_EQ(booked["amount"].asInt(), 1300);
    EXPECT_EQ(booked["tip"].asInt(), 66);
    EXPECT_EQ(booked["due"].asString(), "0.00");
    m_store->Command("pos-ticket-again");
    ASSERT_TRUE(WaitForText("Paid $13.00. Thank you!"));
    ASSERT_TRUE(WaitForSettled("results_approved", "check", { "scale-width", "opacity" }, 1));
    EXPECT_TRUE(Shows("exp56-payment-approved"));
    ASSERT_TRUE(CatchUpWithLog());
    EXPECT_EQ(Count("Received CardSwipe payment event while"), 0);

    ASSERT_TRUE(WaitForState("PostOrderWaitFirstRun"));
    const std::vector<std::string> order = { "OrderConfirmationAnimateOut -> Payment", "Payment -> Tip",
                                             "Tip -> PostOrderWaitFirstRun", "PostOrderWaitFirstRun -> Payment",
                                             "Payment -> PostOrderWaitFirstRun" };
    std::vector<std::string> moves;
    for (const LogLine& line : Lines()) {
        if (line.message.rfind("Transitioning experience states from ", 0) == 0) {
            moves.push_back(line.message.substr(37));
        }
    }
    ASSERT_GE(moves.size(), order.size());
    EXPECT_EQ(std::vector<std::string>(moves.end() - static_cast<long>(order.size()), moves.end()), order);
    EXPECT_EQ(m_run.Close(SIGTERM), 0);
}

// The tip cards and the way back, each through the real programs: what is confirmed is what the store is asked
// to charge.
struct TipRoad {
    const char* name;
    const char* due;
    std::vector<const char*> touches;
    const char* tipText;
    const char* swipeAmount;
    const char* tipAmount;
};

void PrintTo(const TipRoad& road, std::ostream* out) { *out << road.name; }

class Exp56TipRoadTest : public Exp56PaymentProgramTest, public ::testing::WithParamInterface<TipRoad> {};

TEST_P(Exp56TipRoadTest, TheChosenTipIsConfirmedAndCharged)
{
    const TipRoad& road = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartOnline());
    SendTicket(road.due);
    ASSERT_TRUE(WaitForState("Tip"));
    for (const char* touch : road.touches) {
        const std::string path = touch;
        const size_t dot = path.find('.');
        ASSERT_TRUE(Touch(path.substr(0, dot), path.substr(dot + 1))) << touch;
        if (path == "back_to_tip_selection.back") {
            ASSERT_TRUE(m_run.WaitUntil([&] { return Item("base", "card_one_dollar_tip")["window"].size() == 4u; },
                                        "the tip menu again"));
        }
    }
    ASSERT_TRUE(WaitForText(road.tipText));
    EXPECT_TRUE(TreeHasText(m_hook.Ask("tree"), road.tipText));
    ASSERT_TRUE(Touch("full_content", "confirm"));
    ASSERT_TRUE(WaitForSent("SWIPE_AMOUNT_DUE", road.swipeAmount));
    ASSERT_TRUE(WaitFor("(Retail) Payment resolved with POS."));
    EXPECT_TRUE(WaitForSent("TIPAMOUNT", road.tipAmount));
    for (const std::string& amount : SentValues("SWIPE_AMOUNT_DUE")) {
        EXPECT_EQ(amount, road.swipeAmount) << "only the confirmed tip is charged";
    }
    EXPECT_EQ(m_run.Close(SIGTERM), 0);
}

const TipRoad kTipRoads[] = {
    { "OneDollar", "12.34", { "base.card_one_dollar_tip" }, "$1.00", "1334", "100" },
    { "TwoDollars", "12.34", { "base.card_two_dollar_tip" }, "$2.00", "1434", "200" },
    { "NotToday", "12.34", { "base.card_not_today" }, "$0.00", "1234", "0" },
    { "KeepTheChangeOnWholeDollars", "12.00", { "base.card_keep_the_change" }, "$1.00", "1300", "100" },
    // Back from the confirmation sends nothing: the tip then confirmed is the one chosen after it.
    { "BackThenNotToday",
      "12.34",
      { "base.card_two_dollar_tip", "back_to_tip_selection.back", "base.card_not_today" },
      "$0.00",
      "1234",
      "0" },
};

INSTANTIATE_TEST_SUITE_P(Tips, Exp56TipRoadTest, ::testing::ValuesIn(kTipRoads),
                         [](const ::testing::TestParamInfo<TipRoad>& info) { return info.param.name; });

// The largest total the screens are made for, paid by card: the card view and the approval show it whole.
TEST_F(Exp56PaymentProgramTest, TheLargestTotalPaidByCardShowsWholeOnItsApproval)
{
    Engine("swipe = none\n");
    ASSERT_NO_FATAL_FAILURE(StartOnline(false));
    SendTicket("9999.99");
    ASSERT_TRUE(WaitForState("Payment"));
    ASSERT_TRUE(WaitForSettled("base", "card_right", { "y" }, 260));
    ASSERT_TRUE(Touch("base", "card_center"));
    ASSERT_TRUE(WaitForText("Swipe your card below to pay $9999.99."));
    // The result's few seconds stand still until the test has seen the check mark settle.
    ASSERT_NO_FATAL_FAILURE(HoldScreenTimes(true));
    Engine("swipe = good\n");
    ASSERT_TRUE(WaitFor("(Retail) Payment resolved with POS."));
    Engine("swipe = none\n");
    m_store->Command("pos-ticket-again");
    ASSERT_TRUE(WaitForText("Paid $9999.99. Thank you!"));
    ASSERT_TRUE(WaitForSettled("results_approved", "check", { "scale-width", "opacity" }, 1));
    EXPECT_TRUE(Shows("exp56-payment-approved-largest"));
    ASSERT_NO_FATAL_FAILURE(HoldScreenTimes(false));
    EXPECT_TRUE(WaitForSent("AMOUNTPAID", "999999"));
    EXPECT_EQ(m_run.Close(SIGTERM), 0);
}

// Other ways of paying without a tip, each to the view it brings.
TEST_F(Exp56PaymentProgramTest, CashTheAppWithoutItsLinkAndABadSwipeShowTheirViews)
{
    Engine("swipe_delay_ms = 600000\n");
    ASSERT_NO_FATAL_FAILURE(StartOnline(false));
    SendTicket("12.34");
    ASSERT_TRUE(WaitForState("Payment"));
    ASSERT_TRUE(WaitForSettled("base", "card_left", { "y" }, 260));
    ASSERT_TRUE(Touch("base", "card_left"));
    ASSERT_TRUE(WaitForText("Your carhop will collect $12.34 in cash."));
    ASSERT_TRUE(Touch("main_box", "back"));
    ASSERT_TRUE(WaitForSettled("base", "card_right", { "y" }, 260));
    ASSERT_TRUE(Touch("base", "card_right"));
    ASSERT_TRUE(WaitForText("The app cannot be reached right now."));
    ASSERT_TRUE(Touch("main_box", "back"));
    ASSERT_TRUE(WaitForText("Total due: $12.34"));

    // The terminal reads a bad card: the card view asks for another swipe.
    Engine("swipe = bad\n");
    ASSERT_TRUE(WaitForText("We could not read your card. Please swipe again."));
    EXPECT_TRUE(WaitFor("(Retail) Bad swipe received TKT 31.0."));
    EXPECT_EQ(m_run.Close(SIGTERM), 0);
}

// The other roads of a sale, each driven by the store, the engine's amounts and its control file.
class Exp56PaymentRoadTest;

struct PaymentRoad {
    const char* name;
    void (Exp56PaymentRoadTest::*walk)();
};

void PrintTo(const PaymentRoad& road, std::ostream* out) { *out << road.name; }

class Exp56PaymentRoadTest : public Exp56PaymentProgramTest, public ::testing::WithParamInterface<PaymentRoad> {
public:
    void Decline();
    void PartialApprovalThenTheRest();
    void GiftCardBalance();
    void ProcessorLost();
    void ProcessorLostAtTheMenu();
    void AppWithItsLink();
    void SplitTicket();
    void Refund();
    void CashMarkedPaidByTheStore();
    void CardMarkedPaidByTheStore();
    void SwipeAsTheStoreMarksThePaid();
    void AppPaymentAsTheStoreMarksThePaid();
    void NewMoneyAfterAnApproval();
    void TotalChangedWhileTotaled();
    void TotalChangedOnTheTipScreen();
    void ApprovalWithoutAFurtherTicket();
    void DeclineWithoutAFurtherTicket();
    void PartialWithoutAFurtherTicket();
    void PartialThenAChangedTicket();
    void DeclineThenAChangedTicket();
    void FailedWithoutAFurtherTicket();
    void TerminalFailingAtEveryCard();
    void TerminalFailingBeforeTheScreen();
    void VoidThenTheStoresSameTicket();
    void RestartAfterTheDeclineIsAcknowledged();
    void RestartBeforeTheDeclineIsAcknowledged();
    void PaidElsewhereThenTheNextVisit();
    void DeclineThenAnotherCardWithATip();
    void TilesStandWholeAboveTheTray();

protected:
    // The item of the id below the parent id, and whether it and all above it are visible.
    static const Json::Value* FindShown(const Json::Value& item, const std::string& id, bool shown, bool& itemShown)
    {
        shown = shown && item["visible"].asBool();
        if (item["id"].asString() == id) {
            itemShown = shown;
            return &item;
        }
        for (const Json::Value& child : item["children"]) {
            if (const Json::Value* found = FindShown(child, id, shown, itemShown)) {
                return found;
            }
        }
        return nullptr;
    }
    static std::optional<Json::Value> ShownItem(const Json::Value& tree, const std::string& parentId,
                                                const std::string& id)
    {
        for (const Json::Value& root : tree["roots"]) {
            bool parentShown = false;
            if (const Json::Value* parent = FindShown(root, parentId, true, parentShown)) {
                bool shown = false;
                const Json::Value* found = FindShown(*parent, id, parentShown, shown);
                if (found && shown) {
                    return *found;
                }
            }
        }
        return std::nullopt;
    }
    static bool ShownText(const Json::Value& item, const std::string& text)
    {
        if (!item["visible"].asBool()) {
            return false;
        }
        for (const std::string& name : item["properties"].getMemberNames()) {
            if (item["properties"][name].asString().find(text) != std::string::npos) {
                return true;
            }
        }
        return std::any_of(item["children"].begin(), item["children"].end(),
                           [&](const Json::Value& child) { return ShownText(child, text); });
    }
    static bool TreeShows(const Json::Value& tree, const std::string& text)
    {
        return std::any_of(tree["roots"].begin(), tree["roots"].end(),
                           [&](const Json::Value& root) { return ShownText(root, text); });
    }
    // Hidden texts stay in the tree: only a text on a visible branch counts.
    bool WaitForShown(const std::string& text)
    {
        return m_run.WaitUntil([&] { return TreeShows(m_hook.Ask("tree"), text); }, text, std::chrono::seconds(30));
    }

    // The card view of a ticket, the terminal holding no card (or doing as `engine` says).
    void ToCardView(const std::string& due, const std::string& engine = "swipe = none\n")
    {
        Engine(engine);
        ASSERT_NO_FATAL_FAILURE(StartOnline(false));
        SendTicket(due);
        ASSERT_TRUE(WaitForState("Payment"));
        ASSERT_TRUE(WaitForSettled("base", "card_right", { "y" }, 260));
        ASSERT_TRUE(Touch("base", "card_center"));
        ASSERT_TRUE(WaitForShown("Swipe your card below to pay $" + due + "."));
    }

    // A card pays (or fails to) once, the terminal told `engine`; the store shows the ticket again.
    void PayByCard(int payments, const std::string& engine = "swipe = good\n")
    {
        HoldTheAcknowledgement();
        Engine(engine);
        ASSERT_NO_FATAL_FAILURE(Booked(payments, "swipe = none\n"));
    }

    // The customer takes the card back with its result, as from a real terminal: the store leaves the next result
    // unanswered until it has booked it and the terminal does as Booked's `engine` says, then acknowledges the
    // stall's resend. What is still due is begun from the acknowledgement, and waits for the next card.
    void HoldTheAcknowledgement() { m_store->Command("pos-ack none"); }

    // The store books what the stall resolved (held by HoldTheAcknowledgement when the terminal is told `engine`)
    // and acknowledges it, sending no ticket after it. `acknowledged`: the payments acknowledged while paying, when
    // not all were.
    void Acknowledged(int resolutions, const std::string& engine = "", int acknowledged = 0)
    {
        if (!engine.empty()) {
            ASSERT_TRUE(m_run.WaitUntil([&] { return BookedAmounts().size() >= static_cast<size_t>(resolutions); },
                                        "the booking", std::chrono::seconds(60)));
            Engine(engine);
        }
        ASSERT_TRUE(WaitFor("(Retail) Payment resolved with POS.", acknowledged > 0 ? acknowledged : resolutions));
    }

    // A card on the terminal, read once: its result booked and acknowledged, the store sending no ticket after it.
    void CardAcknowledged(int resolutions, const std::string& engine = "swipe = good\n", int acknowledged = 0)
    {
        HoldTheAcknowledgement();
        Engine(engine);
        ASSERT_NO_FATAL_FAILURE(Acknowledged(resolutions, "swipe = none\n", acknowledged));
    }

    // The next card pays what is due once: the approval says `paid`, and the store booked `booked`, a card each.
    void NextCardPays(const std::string& paid, const std::vector<int>& booked,
                      const std::string& engine = "swipe = good\n")
    {
        ASSERT_NO_FATAL_FAILURE(CardAcknowledged(static_cast<int>(booked.size()), engine));
        ASSERT_TRUE(WaitForShown("Paid $" + paid + ". Thank you!"));
        ASSERT_TRUE(CatchUpWithLog());
        EXPECT_EQ(BookedAmounts(), booked);
        EXPECT_EQ(Swipes(), static_cast<int>(booked.size()));
    }

    // The same, and the store then shows the ticket again.
    void Booked(int resolutions, const std::string& engine = "")
    {
        ASSERT_NO_FATAL_FAILURE(Acknowledged(resolutions, engine));
        m_store->Command("pos-ticket-again");
    }

    // 4.00 paid by card, then voided at the store's request and the void settled; the store sends no ticket.
    void PaidThenVoided()
    {
        ASSERT_NO_FATAL_FAILURE(ToCardView("4.00"));
        ASSERT_NO_FATAL_FAILURE(PayByCard(1));
        ASSERT_TRUE(WaitForShown("Paid $4.00. Thank you!"));
        ASSERT_TRUE(WaitForState("PostOrderWaitFirstRun"));
        const std::vector<Json::Value> acks = m_store->Events("pos-ack");
        ASSERT_FALSE(acks.empty());
        m_store->Command(R"(pos-void {"Transaction":{"TICKET":"31","SUBTICKET":"0","EPSNUMBER":")" +
                         acks.front()["eps"].asString() + R"("},"VOIDAMOUNT":400})");
        ASSERT_TRUE(WaitFor("(Retail) Void resolved with POS."));
    }

    void MarkedPaidByTheStore(const char* card, const std::string& asking);
    void KillTheProcessor();
    void RestartAfterADecline(bool acknowledged);
    void NothingDueAfterTheClaim();

    int Swipes() const { return Count("(Retail) Swipe received, claim TKT 31.0."); }

    int ProcessorCount(const std::string& message) const
    {
        return testing_support::CountLogMessage(testing_support::ReadDayLog(Root() + "/logs/tillward"), message);
    }

    // The payments the store booked, in order; a resolution the stall sent again before its acknowledgement (a slow
    // machine does) is marked a repeat by the store and booked nothing.
    std::vector<int> BookedAmounts() const
    {
        std::vector<int> booked;
        for (const Json::Value& record : m_store->Events("pos-booked")) {
            if (record["kind"] == "payment" && !record["repeat"].asBool()) {
                booked.push_back(record["amount"].asInt());
            }
        }
        return booked;
    }

    // The screens the experience showed after the first n log lines, in order.
    std::vector<std::string> ScreensShownSince(size_t first) const
    {
        std::vector<std::string> screens;
        const std::vector<LogLine> lines = Lines();
        for (size_t i = first; i < lines.size(); ++i) {
            const std::string& message = lines[i].message;
            const size_t at = message.find("Showing ");
            const size_t end = message.rfind(" screen.");
            if (at != std::string::npos && end != std::string::npos && end > at && end + 8 == message.size()) {
                screens.push_back(message.substr(at + 8, end - at - 8));
            }
        }
        return screens;
    }
};

TEST_P(Exp56PaymentRoadTest, ShowsItsViews)
{
    (this->*GetParam().walk)();
    if (!HasFatalFailure()) {
        EXPECT_EQ(m_run.Close(SIGTERM), 0);
    }
}

// The declined card's message, and back to the card view to swipe another; the store shows its same ticket after
// each result. The next card is asked for once and charged once.
void Exp56PaymentRoadTest::Decline()
{
    ASSERT_NO_FATAL_FAILURE(ToCardView("12.01"));
    ASSERT_NO_FATAL_FAILURE(PayByCard(1));
    ASSERT_TRUE(WaitForShown("Your card was declined. Please try another card."));
    EXPECT_FALSE(TreeShows(m_hook.Ask("tree"), "Swipe your card below"));
    ASSERT_TRUE(Touch("main_box", "back"));
    ASSERT_TRUE(WaitForShown("Swipe your card below to pay $12.01."));
    EXPECT_FALSE(TreeShows(m_hook.Ask("tree"), "declined"));
    // The state is read from the log, which may lag the screen by its once-a-second write.
    EXPECT_TRUE(WaitForState("Payment"));
    EXPECT_EQ(Swipes(), 1);

    ASSERT_NO_FATAL_FAILURE(PayByCard(2, "swipe = good\nresult = approve\n"));
    ASSERT_TRUE(WaitForShown("Paid $12.01. Thank you!"));
    ASSERT_TRUE(CatchUpWithLog());
    EXPECT_EQ(BookedAmounts(), (std::vector<int> { 0, 1201 }));
    EXPECT_EQ(Swipes(), 2);
    EXPECT_EQ(Count("(Retail) Begin Auto-Tender TKT: 31.0 DUE: 1201."), 2);
    EXPECT_EQ(Count("(Retail) Ticket changed. Restarting payment."), 0);
}

// Half of 11.02 is approved; the rest (5.51) on the next card.
void Exp56PaymentRoadTest::PartialApprovalThenTheRest()
{
    ASSERT_NO_FATAL_FAILURE(ToCardView("11.02"));
    ASSERT_NO_FATAL_FAILURE(PayByCard(1));
    ASSERT_TRUE(WaitForShown("Swipe another card to pay the rest."));
    const Json::Value tree = m_hook.Ask("tree");
    EXPECT_TRUE(TreeShows(tree, "Still due"));
    EXPECT_TRUE(TreeShows(tree, "$5.51"));
    EXPECT_FALSE(ShownItem(tree, "results_approved", "check"));

    EXPECT_EQ(Swipes(), 1);
    // The result's few seconds stand still until the test has seen the check mark settle.
    ASSERT_NO_FATAL_FAILURE(HoldScreenTimes(true));
    ASSERT_NO_FATAL_FAILURE(PayByCard(2));
    ASSERT_TRUE(WaitForShown("Paid $5.51. Thank you!"));
    ASSERT_TRUE(WaitForSettled("results_approved", "check", { "scale-width", "opacity" }, 1));
    ASSERT_NO_FATAL_FAILURE(HoldScreenTimes(false));
    ASSERT_TRUE(WaitForState("PostOrderWaitFirstRun"));
    EXPECT_TRUE(WaitForSent("AMOUNTPAID", "551"));
    for (const std::string& paid : SentValues("AMOUNTPAID")) {
        EXPECT_EQ(paid, "551");
    }
    ASSERT_TRUE(CatchUpWithLog());
    EXPECT_EQ(BookedAmounts(), (std::vector<int> { 551, 551 }));
    EXPECT_EQ(Count("(Retail) Begin Auto-Tender TKT: 31.0 DUE: 551."), 1);
    EXPECT_EQ(Count("(Retail) Ticket changed. Restarting payment."), 0);
}

// The balance row comes in only once the check mark has grown.
void Exp56PaymentRoadTest::GiftCardBalance()
{
    ASSERT_NO_FATAL_FAILURE(ToCardView("12.34"));
    Engine("card = gift\ngift_balance = 5000\n");
    ASSERT_NO_FATAL_FAILURE(Booked(1));
    bool sawBalance = false;
    ASSERT_TRUE(m_run.WaitUntil(
        [&] {
            const Json::Value tree = m_hook.Ask("tree");
            const std::optional<Json::Value> balance = ShownItem(tree, "full_content", "balance");
            const std::string opacity = balance ? (*balance)["properties"]["opacity"].asString() : "";
            if (opacity.empty() || std::stof(opacity) < 0.001f) {
                return false;
            }
            sawBalance = true;
            const std::optional<Json::Value> check = ShownItem(tree, "results_approved", "check");
            EXPECT_TRUE(check) << "a balance without the check mark";
            if (check) {
                for (const char* property : { "scale-width", "opacity" }) {
                    EXPECT_NEAR(std::stof((*check)["properties"][property].asString()), 1.0f, 0.001f) << property;
                }
            }
            return std::abs(std::stof(opacity) - 1) < 0.001f && TreeShows(tree, "Card balance: $37.66");
        },
        "the balance row", std::chrono::seconds(30)));
    EXPECT_TRUE(sawBalance);
    EXPECT_TRUE(TreeShows(m_hook.Ask("tree"), "Paid $12.34. Thank you!"));
}

// The processor dies and cannot be started again.
void Exp56PaymentRoadTest::KillTheProcessor()
{
    // Found before the file goes: a removed program is no longer known by its path.
    const std::vector<pid_t> processors = testing_support::ProcessesOf(Prog() / "tillward");
    ASSERT_FALSE(processors.empty());
    std::filesystem::remove(Prog() / "tillward");
    for (const pid_t pid : processors) {
        kill(pid, SIGKILL);
    }
    ASSERT_TRUE(WaitFor("(Retail) Lost processor conn while active."));
}

// The processor is lost while the card view waits: the card view gives the error.
void Exp56PaymentRoadTest::ProcessorLost()
{
    ASSERT_NO_FATAL_FAILURE(ToCardView("12.34"));
    ASSERT_NO_FATAL_FAILURE(KillTheProcessor());
    ASSERT_TRUE(WaitForShown("Payment is not available right now. Your carhop will help you."));
    EXPECT_FALSE(TreeShows(m_hook.Ask("tree"), "Swipe your card below"));
}

// The processor is lost while the menu is up: choosing card then gives the error, not a prompt for a card.
void Exp56PaymentRoadTest::ProcessorLostAtTheMenu()
{
    Engine("swipe = none\n");
    ASSERT_NO_FATAL_FAILURE(StartOnline(false));
    SendTicket("12.34");
    ASSERT_TRUE(WaitForState("Payment"));
    ASSERT_TRUE(WaitForShown("Total due: $12.34"));
    ASSERT_NO_FATAL_FAILURE(KillTheProcessor());
    ASSERT_TRUE(WaitForSettled("base", "card_center", { "y" }, 260));
    ASSERT_TRUE(Touch("base", "card_center"));
    ASSERT_TRUE(WaitForShown("Payment is not available right now. Your carhop will help you."));
    EXPECT_FALSE(TreeShows(m_hook.Ask("tree"), "Swipe your card below"));
}

// With the phone-app link up the menu offers the app and its view asks for a check-in; the link going down
// turns that view to its message.
void Exp56PaymentRoadTest::AppWithItsLink()
{
    Engine("swipe = none\n");
    ASSERT_NO_FATAL_FAILURE(StartOnline(false));
    m_store->Command(RetailProgramTest::Retail("DATA", "SEND", "/bff/stallstatus", R"({"BFFConnected":true})"));
    ASSERT_TRUE(WaitFor("Received new BFF Status: True"));
    SendTicket("12.34");
    ASSERT_TRUE(WaitForState("Payment"));
    ASSERT_TRUE(WaitForSettled("base", "card_right", { "y" }, 260));
    // The "new" badge rides on the app card only while the app can be reached.
    EXPECT_TRUE(ShownItem(m_hook.Ask("tree"), "base", "card_right_new"));
    ASSERT_TRUE(Touch("base", "card_right"));
    ASSERT_TRUE(WaitForShown("Check in with the app to pay from your phone."));
    EXPECT_FALSE(TreeShows(m_hook.Ask("tree"), "The app cannot be reached right now."));

    m_store->Command(RetailProgramTest::Retail("DATA", "SEND", "/bff/stallstatus", R"({"BFFConnected":false})"));
    ASSERT_TRUE(WaitForShown("The app cannot be reached right now."));
    EXPECT_FALSE(TreeShows(m_hook.Ask("tree"), "Check in with the app"));
}

// A ticket of two subtickets is paid with the carhop: the menu gives only its message.
void Exp56PaymentRoadTest::SplitTicket()
{
    Engine("swipe = none\n");
    ASSERT_NO_FATAL_FAILURE(StartOnline(false));
    m_store->Command(R"(pos-ticket {"Id":"31","State":"TOTALED","AmountDue":"12.34","Total":"12.34","Tax":"0.00",)"
                     R"("SubTicketList":[{"Id":"1","AmountDue":"6.00","Total":"6.00","Tax":"0.00"},)"
                     R"({"Id":"2","AmountDue":"6.34","Total":"6.34","Tax":"0.00"}]})");
    ASSERT_TRUE(WaitForState("Payment"));
    ASSERT_TRUE(WaitForShown("Your order is split: your carhop will take your payment."));
    const Json::Value tree = m_hook.Ask("tree");
    EXPECT_FALSE(ShownItem(tree, "base", "card_center"));
    EXPECT_FALSE(TreeShows(tree, "Total due:"));
}

// The store voids a paid sale and the order, recalled and changed, is totaled again: the menu names the refund
// beside what is now due.
void Exp56PaymentRoadTest::Refund()
{
    // The card pays once the card view is up, as the other roads' cards do: paid while the menu still came in,
    // the result's few seconds fell into the screen's first, slowest frames, and a loaded machine answered no look
    // before they ended.
    ASSERT_NO_FATAL_FAILURE(PaidThenVoided());
    m_store->Command(R"(pos-ticket {"Id":"31","State":"RECALLED","AmountDue":"5.00","Total":"5.00","Tax":"0.00"})");
    ASSERT_TRUE(m_run.WaitUntil([&] { return State() != "PostOrderWaitFirstRun"; }, "the order open again"));
    SendTicket("5.00");
    ASSERT_TRUE(WaitForState("Payment"));
    ASSERT_TRUE(WaitForShown("Due: $5.00, refunded: $4.00"));
}

// The customer chose a way of paying and the store then shows the ticket with nothing due: the view never asks
// for $0.00, says nothing is due, and gives way to the post-order screen in the approved result's time.
void Exp56PaymentRoadTest::MarkedPaidByTheStore(const char* card, const std::string& asking)
{
    Engine("swipe = none\n");
    ASSERT_NO_FATAL_FAILURE(StartOnline(false));
    SendTicket("12.34");
    ASSERT_TRUE(WaitForState("Payment"));
    ASSERT_TRUE(WaitForSettled("base", card, { "y" }, 260));
    ASSERT_TRUE(Touch("base", card));
    ASSERT_TRUE(WaitForShown(asking));
    m_store->Command(R"(pos-ticket {"Id":"31","State":"TOTALED","AmountDue":"0.00","Total":"12.34","Tax":"0.00"})");
    bool zeroShown = false;
    ASSERT_TRUE(m_run.WaitUntil(
        [&] {
            const Json::Value tree = m_hook.Ask("tree");
            zeroShown = zeroShown || TreeShows(tree, "$0.00");
            return zeroShown || TreeShows(tree, "Nothing is due. Thank you!");
        },
        "the view of a paid ticket", std::chrono::seconds(30)));
    EXPECT_FALSE(zeroShown) << "the view asked for $0.00";
    EXPECT_TRUE(WaitForState("PostOrderWaitFirstRun"));
}

// The carhop takes the cash and the store marks the ticket paid.
void Exp56PaymentRoadTest::CashMarkedPaidByTheStore()
{
    MarkedPaidByTheStore("card_left", "Your carhop will collect $12.34 in cash.");
}

// The customer paid the carhop while the card view waited for a card.
void Exp56PaymentRoadTest::CardMarkedPaidByTheStore()
{
    MarkedPaidByTheStore("card_center", "Swipe your card below to pay $12.34.");
}

// The store already holds the ticket paid when the claim of a card or app payment reaches it: the claim finds
// nothing due and nothing is charged. The screen then says nothing is due: it never asks for $0.00 and never
// shows an approval, and the visit goes on in the approved result's time.
void Exp56PaymentRoadTest::NothingDueAfterTheClaim()
{
    bool zeroShown = false;
    bool approvalShown = false;
    ASSERT_TRUE(m_run.WaitUntil(
        [&] {
            const Json::Value tree = m_hook.Ask("tree");
            zeroShown = zeroShown || TreeShows(tree, "$0.00");
            approvalShown = approvalShown || TreeShows(tree, "Paid $");
            return TreeShows(tree, "Nothing is due. Thank you!");
        },
        "the view of a ticket paid before its charge", std::chrono::seconds(30)));
    EXPECT_FALSE(zeroShown) << "the view asked for $0.00";
    EXPECT_FALSE(approvalShown) << "the view approved a payment never charged";
    EXPECT_TRUE(WaitForState("PostOrderWaitFirstRun"));
    for (const std::string& paid : SentValues("AMOUNTPAID")) {
        EXPECT_EQ(paid, "0");
    }
    EXPECT_EQ(Count("Starting auto-tender payment."), 0);
    EXPECT_EQ(Count("Starting manual ticket tender payment."), 0);
}

// The customer swipes a card as the carhop's cash payment is booked.
void Exp56PaymentRoadTest::SwipeAsTheStoreMarksThePaid()
{
    ASSERT_NO_FATAL_FAILURE(ToCardView("12.34"));
    m_store->Command(R"(pos-keep {"Id":"31","State":"TOTALED","AmountDue":"0.00","Total":"12.34","Tax":"0.00"})");
    Engine("swipe = good\n");
    ASSERT_TRUE(WaitFor("(Retail) Ticket claim answered with nothing due on TKT 31.0; no payment runs."));
    Engine("swipe = none\n");
    // The store's paid ticket reaches the stall after its answer to the claim.
    m_store->Command("pos-ticket-again");
    ASSERT_NO_FATAL_FAILURE(NothingDueAfterTheClaim());
}

// The phone app offers to pay as the carhop's cash payment is booked: its claim fails and is settled with the store
// as an error with nothing paid.
void Exp56PaymentRoadTest::AppPaymentAsTheStoreMarksThePaid()
{
    Engine("swipe = none\n");
    ASSERT_NO_FATAL_FAILURE(StartOnline(false));
    SendTicket("12.34");
    ASSERT_TRUE(WaitForState("Payment"));
    ASSERT_TRUE(WaitFor("(Retail) Payment started, waiting for swipe (TKT 31."));
    m_store->Command(R"(pos-keep {"Id":"31","State":"TOTALED","AmountDue":"0.00","Total":"12.34","Tax":"0.00"})");
    m_store->Command(RetailProgramTest::Retail(
        "DATA", "SEND", "/customer",
        R"({"Customer":{"Bus":"WORK","Type":"RQST","To":"Stall","From":"CustomerSrvc","For":"PROPOSE_PAYMENT",)"
        R"("GiftcardNumber":"6006491234567890"}})"));
    ASSERT_TRUE(WaitFor("(Retail) Mobile swipe received, claim TKT 31"));
    ASSERT_TRUE(WaitFor("(Retail) Payment resolved with POS."));
    m_store->Command("pos-ticket-again");
    ASSERT_NO_FATAL_FAILURE(NothingDueAfterTheClaim());
}

// The store adds to the ticket after the card was approved: the approval gives way to the rest still due, which the
// screen asks for as after a partial payment (for its idle time, not only the approval's few seconds), and the
// next card pays the rest alone.
void Exp56PaymentRoadTest::NewMoneyAfterAnApproval()
{
    ASSERT_NO_FATAL_FAILURE(ToCardView("4.00"));
    ASSERT_NO_FATAL_FAILURE(PayByCard(1));
    ASSERT_TRUE(WaitForShown("Paid $4.00. Thank you!"));
    ASSERT_TRUE(CatchUpWithLog());
    const std::string idleTimer = "Starting Payment timer for 120 seconds";
    const int idleStarts = Count(idleTimer);
    m_store->Command(R"(pos-ticket {"Id":"31","State":"TOTALED","AmountDue":"2.00","Total":"6.00","Tax":"0.00"})");
    ASSERT_TRUE(WaitFor("(Retail) Begin Auto-Tender TKT: 31.0 DUE: 200."));
    ASSERT_TRUE(WaitForShown("Swipe another card to pay the rest."));
    EXPECT_TRUE(TreeShows(m_hook.Ask("tree"), "$2.00"));
    ASSERT_TRUE(m_run.WaitUntil([&] { return Count(idleTimer) > idleStarts; }, "the idle time of the rest due",
                                std::chrono::seconds(30)));
    EXPECT_EQ(State(), "Payment");
    ASSERT_NO_FATAL_FAILURE(PayByCard(2));
    ASSERT_TRUE(WaitForShown("Paid $2.00. Thank you!"));
    EXPECT_EQ(BookedAmounts(), (std::vector<int> { 400, 200 }));
}

// The store takes a coupon off the totaled order without opening it again: the order's tray, then the menu and
// the card view say the new total, and the card is charged it once.
void Exp56PaymentRoadTest::TotalChangedWhileTotaled()
{
    Engine("swipe = none\n");
    ASSERT_NO_FATAL_FAILURE(StartOnline(false));
    // The order confirmation stands until the tray has been read.
    ASSERT_NO_FATAL_FAILURE(HoldScreenTimes(true));
    SendTicket("8.17");
    ASSERT_TRUE(WaitForState("OrderConfirmation"));
    ASSERT_TRUE(WaitForShown("Total $8.17"));
    SendTicket("10.17");
    ASSERT_TRUE(WaitForShown("Total $10.17")) << "the tray";
    EXPECT_FALSE(TreeShows(m_hook.Ask("tree"), "8.17"));
    ASSERT_NO_FATAL_FAILURE(HoldScreenTimes(false));
    ASSERT_TRUE(WaitForState("Payment"));
    ASSERT_TRUE(WaitForShown("Total due: $10.17"));
    EXPECT_FALSE(TreeShows(m_hook.Ask("tree"), "8.17"));
    ASSERT_TRUE(WaitForSettled("base", "card_center", { "y" }, 260));
    ASSERT_TRUE(Touch("base", "card_center"));
    ASSERT_TRUE(WaitForShown("Swipe your card below to pay $10.17."));
    ASSERT_NO_FATAL_FAILURE(PayByCard(1));
    ASSERT_TRUE(WaitForShown("Paid $10.17. Thank you!"));
    EXPECT_EQ(BookedAmounts(), std::vector<int> { 1017 });
    EXPECT_EQ(Swipes(), 1);
}

// The store changes the total while the tip screen offers a tip on the card just read: that card is not charged,
// the payment screen comes back with the new total, and the next card's tip is offered on it and charged once.
void Exp56PaymentRoadTest::TotalChangedOnTheTipScreen()
{
    Engine("swipe = none\n");
    ASSERT_NO_FATAL_FAILURE(StartOnline(true));
    SendTicket("8.17");
    ASSERT_TRUE(WaitForState("Payment"));
    ASSERT_TRUE(WaitForSettled("base", "card_center", { "y" }, 260));
    ASSERT_TRUE(Touch("base", "card_center"));
    ASSERT_TRUE(WaitForShown("Swipe your card below to pay $8.17."));
    Engine("swipe = good\n");
    ASSERT_TRUE(WaitForShown("Add a tip to your $8.17 order?"));
    Engine("swipe = none\n");
    SendTicket("10.17");
    ASSERT_TRUE(WaitFor("(Retail) Begin Auto-Tender TKT: 31.0 DUE: 1017."));
    // The payment screen takes the tip screen's place with the new total to choose a way of paying for.
    ASSERT_TRUE(WaitForShown("Total due: $10.17"));
    EXPECT_FALSE(TreeShows(m_hook.Ask("tree"), "8.17"));
    ASSERT_TRUE(WaitForSettled("base", "card_center", { "y" }, 260));
    ASSERT_TRUE(Touch("base", "card_center"));
    ASSERT_TRUE(WaitForShown("Swipe your card below to pay $10.17."));
    Engine("swipe = good\n");
    ASSERT_TRUE(WaitForShown("Add a tip to your $10.17 order?"));
    ASSERT_TRUE(Touch("base", "card_not_today"));
    ASSERT_TRUE(m_run.WaitUntil([&] { return ShownItem(m_hook.Ask("tree"), "full_content", "confirm").has_value(); },
                                "the tip confirmation"));
    ASSERT_TRUE(Touch("full_content", "confirm"));
    ASSERT_NO_FATAL_FAILURE(Booked(1, "swipe = none\n"));
    ASSERT_TRUE(WaitForShown("Paid $10.17. Thank you!"));
    EXPECT_EQ(BookedAmounts(), std::vector<int> { 1017 });
    EXPECT_EQ(Count("(Retail) Starting auto-tender payment."), 1);
}

// A store that sends no ticket after it acknowledges the sale: the approval shows from the acknowledgement, the
// charge booked once, and the store's same ticket sent later changes nothing on the screen.
void Exp56PaymentRoadTest::ApprovalWithoutAFurtherTicket()
{
    ASSERT_NO_FATAL_FAILURE(ToCardView("4.00"));
    Engine("swipe = good\n");
    ASSERT_TRUE(WaitFor("(Retail) Payment resolved with POS."));
    Engine("swipe = none\n");
    ASSERT_TRUE(WaitForShown("Paid $4.00. Thank you!"));
    ASSERT_TRUE(WaitForState("PostOrderWaitFirstRun"));
    m_store->Command("pos-ticket-again");
    ASSERT_TRUE(WaitFor("(Retail) No payment needed on ticket (TKT 31.0).", 2));
    ASSERT_TRUE(CatchUpWithLog());
    EXPECT_NE(State(), "Payment");
    EXPECT_EQ(Count("(Retail) Begin Auto-Tender TKT: 31.0 DUE: 400."), 1);
    EXPECT_EQ(BookedAmounts(), std::vector<int> { 400 });
}

// A store that sends no ticket after it acknowledges a declined card: the decline shows from the acknowledgement,
// and the next card is asked for from its ticket, the declined message staying until the customer goes back to the
// card view. The next card is charged once; the store's same ticket sent at last begins nothing more.
void Exp56PaymentRoadTest::DeclineWithoutAFurtherTicket()
{
    ASSERT_NO_FATAL_FAILURE(ToCardView("12.01"));
    ASSERT_NO_FATAL_FAILURE(CardAcknowledged(1));
    ASSERT_TRUE(WaitForShown("Your card was declined. Please try another card."));
    ASSERT_TRUE(WaitFor("(Retail) Payment started, waiting for swipe (TKT 31.0).", 2));
    ASSERT_TRUE(CatchUpWithLog());
    EXPECT_TRUE(TreeShows(m_hook.Ask("tree"), "Your card was declined. Please try another card."));
    EXPECT_FALSE(TreeShows(m_hook.Ask("tree"), "Swipe your card below"));
    EXPECT_EQ(Count("(Retail) Begin Auto-Tender TKT: 31.0 DUE: 1201."), 2);
    ASSERT_TRUE(Touch("main_box", "back"));
    ASSERT_TRUE(WaitForShown("Swipe your card below to pay $12.01."));
    EXPECT_EQ(Swipes(), 1);

    ASSERT_NO_FATAL_FAILURE(CardAcknowledged(2, "swipe = good\nresult = approve\n"));
    ASSERT_TRUE(WaitForShown("Paid $12.01. Thank you!"));
    m_store->Command("pos-ticket-again");
    ASSERT_TRUE(WaitFor("(Retail) No payment needed on ticket (TKT 31.0).", 2));
    ASSERT_TRUE(CatchUpWithLog());
    EXPECT_EQ(BookedAmounts(), (std::vector<int> { 0, 1201 }));
    EXPECT_EQ(Swipes(), 2);
    EXPECT_EQ(Count("(Retail) Begin Auto-Tender TKT: 31.0 DUE: 1201."), 2);
}

// The same after a partial approval of 11.02: the rest (5.51) is asked for from the acknowledgement's ticket and
// charged once, with no ticket from the store after either result.
void Exp56PaymentRoadTest::PartialWithoutAFurtherTicket()
{
    ASSERT_NO_FATAL_FAILURE(ToCardView("11.02"));
    ASSERT_NO_FATAL_FAILURE(CardAcknowledged(1));
    ASSERT_TRUE(WaitForShown("Swipe another card to pay the rest."));
    EXPECT_TRUE(TreeShows(m_hook.Ask("tree"), "$5.51"));
    ASSERT_TRUE(WaitFor("(Retail) Begin Auto-Tender TKT: 31.0 DUE: 551."));
    ASSERT_TRUE(WaitFor("(Retail) Payment started, waiting for swipe (TKT 31.0).", 2));

    ASSERT_NO_FATAL_FAILURE(NextCardPays("5.51", { 551, 551 }));
    EXPECT_EQ(Count("(Retail) Begin Auto-Tender TKT: 31.0 DUE: 551."), 1);
}

// After a partial approval of 11.02 the store adds an item: the rest asked for is the new 7.51, charged once; what
// was begun for 5.51 is not charged.
void Exp56PaymentRoadTest::PartialThenAChangedTicket()
{
    ASSERT_NO_FATAL_FAILURE(ToCardView("11.02"));
    ASSERT_NO_FATAL_FAILURE(CardAcknowledged(1));
    ASSERT_TRUE(WaitForShown("Swipe another card to pay the rest."));
    ASSERT_TRUE(WaitFor("(Retail) Begin Auto-Tender TKT: 31.0 DUE: 551."));
    m_store->Command(R"(pos-ticket {"Id":"31","State":"TOTALED","AmountDue":"7.51","Total":"13.02","Tax":"0.00",)"
                     R"("AmountAuthSubTicketZero":"5.51"})");
    ASSERT_TRUE(WaitFor("(Retail) Begin Auto-Tender TKT: 31.0 DUE: 751."));
    ASSERT_TRUE(WaitForShown("$7.51"));
    EXPECT_TRUE(TreeShows(m_hook.Ask("tree"), "Swipe another card to pay the rest."));
    EXPECT_TRUE(TreeShows(m_hook.Ask("tree"), "Still due"));
    ASSERT_NO_FATAL_FAILURE(NextCardPays("7.51", { 551, 751 }));
}

// A declined card, then the store takes a coupon off the ticket: the next card is asked for the new 10.01, and
// charged it once.
void Exp56PaymentRoadTest::DeclineThenAChangedTicket()
{
    ASSERT_NO_FATAL_FAILURE(ToCardView("12.01"));
    ASSERT_NO_FATAL_FAILURE(CardAcknowledged(1));
    ASSERT_TRUE(WaitForShown("Your card was declined. Please try another card."));
    ASSERT_TRUE(WaitFor("(Retail) Payment started, waiting for swipe (TKT 31.0).", 2));
    SendTicket("10.01");
    ASSERT_TRUE(WaitFor("(Retail) Begin Auto-Tender TKT: 31.0 DUE: 1001."));
    ASSERT_TRUE(WaitFor("(Retail) Payment started, waiting for swipe (TKT 31.0).", 3));
    if (TreeShows(m_hook.Ask("tree"), "Your card was declined.")) {
        ASSERT_TRUE(Touch("main_box", "back"));
    }
    ASSERT_TRUE(WaitForShown("Swipe your card below to pay $10.01."));
    EXPECT_FALSE(TreeShows(m_hook.Ask("tree"), "12.01"));
    ASSERT_NO_FATAL_FAILURE(NextCardPays("10.01", { 0, 1001 }, "swipe = good\nresult = approve\n"));
}

// The host never answers the sale, which the processor ends as failed, nothing charged; the store sends no ticket
// after it: the next card is asked for from the acknowledgement's ticket and charged once.
void Exp56PaymentRoadTest::FailedWithoutAFurtherTicket()
{
    ASSERT_NO_FATAL_FAILURE(ToCardView("12.34"));
    ASSERT_NO_FATAL_FAILURE(CardAcknowledged(1, "swipe = good\nresult = error\ntransaction_timeout_s = 1\n"));
    ASSERT_TRUE(WaitFor("(Retail) Payment started, waiting for swipe (TKT 31.0).", 2));
    ASSERT_TRUE(CatchUpWithLog());
    // The screen cannot tell a failed sale from a declined card: it asks for another card.
    EXPECT_TRUE(TreeShows(m_hook.Ask("tree"), "Your card was declined. Please try another card."));
    ASSERT_TRUE(Touch("main_box", "back"));
    ASSERT_TRUE(WaitForShown("Swipe your card below to pay $12.34."));
    ASSERT_NO_FATAL_FAILURE(NextCardPays("12.34", { 0, 1234 }));
}

// The terminal errs at every wait for a card: the processor gives the payment up after its tries, nothing charged,
// and the card view tells the customer the carhop will help; the terminal is asked nothing more. The store's
// changed ticket then begins a payment that the next card pays once.
void Exp56PaymentRoadTest::TerminalFailingAtEveryCard()
{
    // The engine errs as soon as the sale is begun: it waits until the card view is up.
    ASSERT_NO_FATAL_FAILURE(ToCardView("12.04", "swipe_delay_ms = 600000\n"));
    Engine("swipe = good\n");
    ASSERT_TRUE(WaitFor("(Retail) Error in SvcCardSwipe"));
    ASSERT_TRUE(WaitForShown("Payment is not available right now. Your carhop will help you."));
    EXPECT_FALSE(TreeShows(m_hook.Ask("tree"), "Swipe your card below"));
    EXPECT_FALSE(TreeShows(m_hook.Ask("tree"), "Thank you"));
    // Once the processor has taken the stall's end of the payment, nothing asks the terminal again.
    ASSERT_TRUE(m_run.WaitUntil([&] { return ProcessorCount("(Idle) Unexpected payment message END_PAYMENT.") > 0; },
                                "the end of the payment at the processor", std::chrono::seconds(30)));
    ASSERT_TRUE(CatchUpWithLog());
    EXPECT_EQ(ProcessorCount("SCAT Error (9)"), 5);
    EXPECT_EQ(Count("(Retail) Error in SvcCardSwipe"), 1);
    EXPECT_EQ(Count("(Retail) Begin Auto-Tender TKT: 31.0 DUE: 1204."), 1);
    EXPECT_EQ(Swipes(), 0);
    EXPECT_TRUE(BookedAmounts().empty());
    EXPECT_TRUE(TreeShows(m_hook.Ask("tree"), "Payment is not available right now."));

    // The customer takes the card back; the carhop has the store change the order.
    Engine("swipe = none\n");
    SendTicket("12.10");
    ASSERT_TRUE(WaitFor("(Retail) Begin Auto-Tender TKT: 31.0 DUE: 1210."));
    ASSERT_TRUE(WaitForShown("Swipe your card below to pay $12.10."));
    EXPECT_FALSE(TreeShows(m_hook.Ask("tree"), "Payment is not available"));
    ASSERT_NO_FATAL_FAILURE(NextCardPays("12.10", { 1210 }, "swipe = good\nresult = approve\n"));
    EXPECT_EQ(ProcessorCount("SCAT Error (9)"), 5);
}

// The terminal errs at once, so the payment is given up before the payment screen comes: choosing card then tells
// the customer the carhop will help, as the card view does when the error comes on it, and never asks for a card
// that nothing would read. The store's changed ticket begins a payment that brings the card view back.
void Exp56PaymentRoadTest::TerminalFailingBeforeTheScreen()
{
    Engine("swipe = none\n");
    ASSERT_NO_FATAL_FAILURE(StartOnline(false));
    SendTicket("12.04");
    ASSERT_TRUE(WaitFor("(Retail) Error in SvcCardSwipe"));
    ASSERT_TRUE(WaitForState("Payment"));
    ASSERT_TRUE(WaitForShown("Total due: $12.04"));
    ASSERT_TRUE(WaitForSettled("base", "card_center", { "y" }, 260));
    ASSERT_TRUE(Touch("base", "card_center"));
    ASSERT_TRUE(WaitForShown("Payment is not available right now. Your carhop will help you."));
    EXPECT_FALSE(TreeShows(m_hook.Ask("tree"), "Swipe your card below"));
    ASSERT_TRUE(CatchUpWithLog());
    EXPECT_EQ(Count("(Retail) Begin Auto-Tender TKT: 31.0 DUE: 1204."), 1);
    EXPECT_EQ(Swipes(), 0);

    SendTicket("12.10");
    ASSERT_TRUE(WaitFor("(Retail) Begin Auto-Tender TKT: 31.0 DUE: 1210."));
    ASSERT_TRUE(WaitForShown("Swipe your card below to pay $12.10."));
    EXPECT_FALSE(TreeShows(m_hook.Ask("tree"), "Payment is not available"));
    ASSERT_NO_FATAL_FAILURE(NextCardPays("12.10", { 1210 }, "swipe = good\nresult = approve\n"));
}

// The store voids the approved sale and sends no ticket: the screen never says the money given back is paid. Its
// same ticket sent later, the void booked on it, begins the payment of the amount again, which a card pays once;
// the post-order screen stays until the card is swiped, as the totals did not change.
void Exp56PaymentRoadTest::VoidThenTheStoresSameTicket()
{
    ASSERT_NO_FATAL_FAILURE(PaidThenVoided());
    ASSERT_TRUE(CatchUpWithLog());
    EXPECT_FALSE(TreeShows(m_hook.Ask("tree"), "Paid $4.00"));

    m_store->Command("pos-ticket-again");
    ASSERT_TRUE(WaitFor("(Retail) Begin Auto-Tender TKT: 31.0 DUE: 400.", 2));
    ASSERT_TRUE(WaitFor("(Retail) Payment started, waiting for swipe (TKT 31.0).", 2));
    ASSERT_TRUE(CatchUpWithLog());
    EXPECT_EQ(State(), "PostOrderWaitFirstRun");
    EXPECT_FALSE(TreeShows(m_hook.Ask("tree"), "Paid $4.00"));
    ASSERT_NO_FATAL_FAILURE(NextCardPays("4.00", { 400, 400 }));
}

// The stall is killed once a declined card is acknowledged, or before: started again, it is shown the store's
// ticket, which it asks for whole, and the next card is charged it once.
void Exp56PaymentRoadTest::RestartAfterADecline(bool acknowledged)
{
    ASSERT_NO_FATAL_FAILURE(ToCardView("12.01"));
    if (acknowledged) {
        ASSERT_NO_FATAL_FAILURE(CardAcknowledged(1));
        ASSERT_TRUE(WaitForShown("Your card was declined. Please try another card."));
        ASSERT_TRUE(WaitFor("(Retail) Payment started, waiting for swipe (TKT 31.0).", 2));
    } else {
        // The store answers none of the stall's resends until it is started again.
        for (int i = 0; i < 60; ++i) {
            HoldTheAcknowledgement();
        }
        Engine("swipe = good\n");
        ASSERT_TRUE(m_run.WaitUntil([&] { return !BookedAmounts().empty(); }, "the booking"));
        Engine("swipe = none\n");
    }
    ASSERT_EQ(m_run.Close(SIGKILL), -1);
    m_store->Command("pos-ack clear");
    ASSERT_NO_FATAL_FAILURE(StartAgain(2));
    ASSERT_TRUE(WaitForState("Payment"));
    ASSERT_TRUE(WaitForShown("Total due: $12.01"));
    ASSERT_TRUE(WaitForSettled("base", "card_center", { "y" }, 260));
    ASSERT_TRUE(Touch("base", "card_center"));
    ASSERT_TRUE(WaitForShown("Swipe your card below to pay $12.01."));
    // The decline held at the kill is acknowledged as the stall starts, before it pays.
    ASSERT_NO_FATAL_FAILURE(CardAcknowledged(2, "swipe = good\nresult = approve\n", acknowledged ? 2 : 1));
    ASSERT_TRUE(WaitForShown("Paid $12.01. Thank you!"));
    // The store's bookings, not the log, whose last second before the kill may be lost.
    ASSERT_TRUE(CatchUpWithLog());
    EXPECT_EQ(BookedAmounts(), (std::vector<int> { 0, 1201 }));
}

void Exp56PaymentRoadTest::RestartAfterTheDeclineIsAcknowledged() { RestartAfterADecline(true); }

void Exp56PaymentRoadTest::RestartBeforeTheDeclineIsAcknowledged() { RestartAfterADecline(false); }

// The carhop takes the cash and the store marks the ticket paid: the screens stop asking for it at once, a
// check-in with the phone app brings no payment back, and the next car's visit, its ticket already paid, never
// shows the amount.
void Exp56PaymentRoadTest::PaidElsewhereThenTheNextVisit()
{
    Engine("swipe = none\n");
    // The visit ends by its eating time, which the post-order slideshow's first run leads to.
    m_experienceSettings = R"(, "EatTimeoutSeconds": 2)";
    EditJson(Sample("Playlists.json"), [](Json::Value& root) {
        for (Json::Value& playlist : root["Playlists"]) {
            for (Json::Value& asset : playlist["Assets"]) {
                asset["Duration"] = 1000;
            }
        }
    });
    ASSERT_NO_FATAL_FAILURE(StartOnline(false));

    SendTicket("12.34");
    ASSERT_TRUE(WaitForState("Payment"));
    ASSERT_TRUE(WaitForSettled("base", "card_left", { "y" }, 260));
    ASSERT_TRUE(Touch("base", "card_left"));
    ASSERT_TRUE(WaitForShown("Your carhop will collect $12.34 in cash."));
    m_store->Command(R"(pos-ticket {"Id":"31","State":"PAID","AmountDue":"0.00","Total":"12.34","Tax":"0.00"})");
    ASSERT_TRUE(WaitFor("(Retail) Non-payment ticket change (TKT 31.0)."));
    ASSERT_TRUE(WaitForShown("Nothing is due. Thank you!")) << "the screen still asks for the paid amount";
    EXPECT_FALSE(TreeShows(m_hook.Ask("tree"), "12.34"));
    ASSERT_TRUE(WaitForState("PostOrderWaitFirstRun"));

    const auto checkIn = [&](const std::string& id, int times) {
        const size_t moves = Transitions().size();
        m_store->Command(
            RetailProgramTest::Retail("RQST", "CHECKIN", "/customer",
                                      R"({"Customer":{"CustomerInfo":{"ID":")" + id + R"(","FirstName":"Ann"}}})"));
        ASSERT_TRUE(WaitFor("Modal CustomerMessage opened", times));
        // The check-in flag is taken within a few frames of its packet.
        FramesAfter(30);
        ASSERT_TRUE(CatchUpWithLog());
        const std::vector<std::string> after = Transitions();
        for (size_t i = moves; i < after.size(); ++i) {
            EXPECT_EQ(after[i].find("-> Payment"), std::string::npos) << after[i];
        }
        EXPECT_FALSE(TreeShows(m_hook.Ask("tree"), "12.34"));
    };
    ASSERT_NO_FATAL_FAILURE(checkIn("c1", 1));

    // The carhop delivers and the car's eating time ends the visit.
    m_store->Command(R"(pos-ticket {"Id":"31","State":"COMPLETE","AmountDue":"0.00","Total":"12.34","Tax":"0.00"})");
    ASSERT_TRUE(WaitForState("Empty"));

    // The next car's order was paid before it came.
    m_store->Command(R"(pos-ticket {"Id":"32","State":"TOTALED","AmountDue":"0.00","Total":"8.00","Tax":"0.00"})");
    ASSERT_TRUE(WaitForState("PostOrderWaitFirstRun"));
    ASSERT_NO_FATAL_FAILURE(checkIn("c2", 2));
}

// A declined card, then another one that is approved, each after its tip: only the payment's own screens show
// in between, never the idle or order screens of a new visit.
void Exp56PaymentRoadTest::DeclineThenAnotherCardWithATip()
{
    Engine("swipe = none\n");
    // The declined message's own time, as the sample campaign has it: it runs out while the customer is back at
    // the card view, about to swipe another card.
    SetPaymentSettings({ { "ErrorPaymentResultsTimeoutSeconds", 10 } });
    ASSERT_NO_FATAL_FAILURE(StartOnline(true));
    // Rung up first, as a crew member does: the suggestions then follow the ticket through the payment.
    m_store->Command(R"(pos-ticket {"Id":"31","State":"ACTIVE","AmountDue":"12.01","Total":"12.01","Tax":"0.00"})");
    ASSERT_TRUE(WaitForState("Ordering"));
    SendTicket("12.01");
    ASSERT_TRUE(WaitForState("Payment"));
    const size_t start = Lines().size();
    ASSERT_TRUE(WaitForSettled("base", "card_right", { "y" }, 260));
    ASSERT_TRUE(Touch("base", "card_center"));
    ASSERT_TRUE(WaitForShown("Swipe your card below to pay $12.01."));
    const auto tipNotToday = [&] {
        ASSERT_TRUE(WaitForShown("Add a tip to your $12.01 order?"));
        ASSERT_TRUE(Touch("base", "card_not_today"));
        ASSERT_TRUE(
            m_run.WaitUntil([&] { return ShownItem(m_hook.Ask("tree"), "full_content", "confirm").has_value(); },
                            "the tip confirmation"));
        ASSERT_TRUE(Touch("full_content", "confirm"));
    };
    HoldTheAcknowledgement();
    Engine("swipe = good\n");
    ASSERT_NO_FATAL_FAILURE(tipNotToday());
    ASSERT_NO_FATAL_FAILURE(Booked(1, "swipe = none\n"));
    ASSERT_TRUE(WaitForShown("Your card was declined. Please try another card."));
    // The log, written once a second, first catches up with the screen: the message's own timer is in it.
    ASSERT_TRUE(m_run.WaitUntil([&] { return Count("Starting Payment timer for 10 seconds") > 0; },
                                "the declined message's timer in the log", std::chrono::seconds(30)));
    const std::string idleTimer = "Starting Payment timer for 120 seconds";
    const int idleStarts = Count(idleTimer);
    ASSERT_TRUE(Touch("main_box", "back"));
    ASSERT_TRUE(WaitForShown("Swipe your card below to pay $12.01."));
    // The customer's touch gives the card view the whole idle time; the declined message's time is over.
    ASSERT_TRUE(m_run.WaitUntil([&] { return Count(idleTimer) > idleStarts || State() != "Payment"; },
                                "the card view's idle time", std::chrono::seconds(30)));
    EXPECT_EQ(State(), "Payment");
    Engine("swipe = good\nresult = approve\n");
    ASSERT_NO_FATAL_FAILURE(tipNotToday());
    ASSERT_NO_FATAL_FAILURE(Booked(2, "swipe = none\n"));
    ASSERT_TRUE(WaitForShown("Paid $12.01. Thank you!"));
    ASSERT_TRUE(CatchUpWithLog());
    for (const std::string& screen : ScreensShownSince(start)) {
        EXPECT_TRUE(screen == "Payment" || screen == "Tip" || screen == "PostOrder") << screen;
    }
}

// The side tile and the main box of each view of the way of paying end above the tray's band, and the back
// button's word is white on its red face.
void Exp56PaymentRoadTest::TilesStandWholeAboveTheTray()
{
    const auto whole = [&](const std::string& view) {
        SCOPED_TRACE(view);
        const Json::Value tree = m_hook.Ask("tree");
        const std::vector<float> tray =
            stall_window_test::Floats(stall_window_test::ItemIn(tree, "TrayControl", "customer-base")["window"]);
        ASSERT_EQ(tray.size(), 4u);
        for (const char* id : { "side", "main_box" }) {
            const std::optional<Json::Value> tile = ShownItem(tree, "base", id);
            ASSERT_TRUE(tile) << id;
            const std::vector<float> rect = stall_window_test::Floats((*tile)["window"]);
            ASSERT_EQ(rect.size(), 4u) << id;
            EXPECT_LE(rect[1] + rect[3], tray[1]) << id << " runs into the tray";
        }
    };
    ASSERT_NO_FATAL_FAILURE(ToCardView("12.34"));
    ASSERT_NO_FATAL_FAILURE(whole("card"));
    EXPECT_EQ(stall_window_test::ItemIn(m_hook.Ask("tree"), "back", "label")["properties"]["color"].asString(),
              "#ffffffff");
    ASSERT_TRUE(Touch("main_box", "back"));
    ASSERT_TRUE(WaitForSettled("base", "card_left", { "y" }, 260));
    ASSERT_TRUE(Touch("base", "card_left"));
    ASSERT_TRUE(WaitForShown("Your carhop will collect $12.34 in cash."));
    ASSERT_NO_FATAL_FAILURE(whole("cash"));
    ASSERT_TRUE(Touch("main_box", "back"));
    ASSERT_TRUE(WaitForSettled("base", "card_center", { "y" }, 260));
    ASSERT_TRUE(Touch("base", "card_center"));
    ASSERT_TRUE(WaitForShown("Swipe your card below to pay $12.34."));
    ASSERT_NO_FATAL_FAILURE(HoldScreenTimes(true));
    ASSERT_NO_FATAL_FAILURE(PayByCard(1));
    ASSERT_TRUE(WaitForShown("Paid $12.34. Thank you!"));
    ASSERT_NO_FATAL_FAILURE(whole("approved"));
    ASSERT_NO_FATAL_FAILURE(HoldScreenTimes(false));
}

const PaymentRoad kPaymentRoads[] = {
    { "Decline", &Exp56PaymentRoadTest::Decline },
    { "PartialApprovalThenTheRest", &Exp56PaymentRoadTest::PartialApprovalThenTheRest },
    { "GiftCardBalance", &Exp56PaymentRoadTest::GiftCardBalance },
    { "ProcessorLost", &Exp56PaymentRoadTest::ProcessorLost },
    { "ProcessorLostAtTheMenu", &Exp56PaymentRoadTest::ProcessorLostAtTheMenu },
    { "AppWithItsLink", &Exp56PaymentRoadTest::AppWithItsLink },
    { "SplitTicket", &Exp56PaymentRoadTest::SplitTicket },
    { "Refund", &Exp56PaymentRoadTest::Refund },
    { "CashMarkedPaidByTheStore", &Exp56PaymentRoadTest::CashMarkedPaidByTheStore },
    { "CardMarkedPaidByTheStore", &Exp56PaymentRoadTest::CardMarkedPaidByTheStore },
    { "SwipeAsTheStoreMarksThePaid", &Exp56PaymentRoadTest::SwipeAsTheStoreMarksThePaid },
    { "AppPaymentAsTheStoreMarksThePaid", &Exp56PaymentRoadTest::AppPaymentAsTheStoreMarksThePaid },
    { "NewMoneyAfterAnApproval", &Exp56PaymentRoadTest::NewMoneyAfterAnApproval },
    { "TotalChangedWhileTotaled", &Exp56PaymentRoadTest::TotalChangedWhileTotaled },
    { "TotalChangedOnTheTipScreen", &Exp56PaymentRoadTest::TotalChangedOnTheTipScreen },
    { "ApprovalWithoutAFurtherTicket", &Exp56PaymentRoadTest::ApprovalWithoutAFurtherTicket },
    { "DeclineWithoutAFurtherTicket", &Exp56PaymentRoadTest::DeclineWithoutAFurtherTicket },
    { "PartialWithoutAFurtherTicket", &Exp56PaymentRoadTest::PartialWithoutAFurtherTicket },
    { "PartialThenAChangedTicket", &Exp56PaymentRoadTest::PartialThenAChangedTicket },
    { "DeclineThenAChangedTicket", &Exp56PaymentRoadTest::DeclineThenAChangedTicket },
    { "FailedWithoutAFurtherTicket", &Exp56PaymentRoadTest::FailedWithoutAFurtherTicket },
    { "TerminalFailingAtEveryCard", &Exp56PaymentRoadTest::TerminalFailingAtEveryCard },
    { "TerminalFailingBeforeTheScreen", &Exp56PaymentRoadTest::TerminalFailingBeforeTheScreen },
    { "VoidThenTheStoresSameTicket", &Exp56PaymentRoadTest::VoidThenTheStoresSameTicket },
    { "RestartAfterTheDeclineIsAcknowledged", &Exp56PaymentRoadTest::RestartAfterTheDeclineIsAcknowledged },
    { "RestartBeforeTheDeclineIsAcknowledged", &Exp56PaymentRoadTest::RestartBeforeTheDeclineIsAcknowledged },
    { "PaidElsewhereThenTheNextVisit", &Exp56PaymentRoadTest::PaidElsewhereThenTheNextVisit },
    { "DeclineThenAnotherCardWithATip", &Exp56PaymentRoadTest::DeclineThenAnotherCardWithATip },
    { "TilesStandWholeAboveTheTray", &Exp56PaymentRoadTest::TilesStandWholeAboveTheTray },
};

INSTANTIATE_TEST_SUITE_P(Roads, Exp56PaymentRoadTest, ::testing::ValuesIn(kPaymentRoads),
                         [](const ::testing::TestParamInfo<PaymentRoad>& info) { return info.param.name; });

}  // namespace
