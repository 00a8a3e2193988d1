/*
 * Drives a RetailVisitMgmt_Stall one Step() at a time and checks which visit phase it lands in,
 * what it logs, which packets it posts and which reason it reports. The inputs are signals on the
 * manager, event counters and a ticket phase on the test module, and a settable clock, all read
 * when the manager steps. A large table covers single steps: a fresh manager is brought to a start
 * phase, given its inputs and stepped once. The tests after it cover what one step cannot show,
 * such as timers, events left waiting and changed settings. Log lines and packets gathered on the
 * way to a start phase are dropped before the step under test.
 */
#include "DriverTestModule.h"

#include "stall/modules/retail/Experience/RetailVisitMgmt_Stall.h"

#include <algorithm>
#include <optional>

namespace driver_test {
namespace {

using Phase = RetailTicketPhase;

// The time the manager sees, in seconds as the time-out tests count it. It outlives a single test,
// so SetUp puts it back to 1000.
int64_t g_now = 1000;
// Handed to the manager as a function pointer, so a change to g_now shows the next time the
// manager asks for the time.
int64_t TestClock() { return g_now; }

// The order matters: the values run from 0 to 6, index kResting, and are compared directly with
// what GetPhase() and GetReportedPhase() return.
enum Phases : int32_t { Empty, PreOrder, RedBtn, Ordering, WaitForPayment, Paid, Delivered };

// What a case raises before the step.
enum Input : uint32_t {
    // Each input below has its own bit, so a row can raise several at once with |. With kNone, a
    // ticket phase that differs from the resting one is the only thing that can move the visit.
    kNone = 0,
    kDisconnected = 1 << 0,
    kDown = 1 << 1,
    kConnected = 1 << 2,
    kCheckin = 1 << 3,
    kCheckout = 1 << 4,
    kCarIn = 1 << 5,
    kCarOut = 1 << 6,
    kCarUnknown = 1 << 7,
    kRedButton = 1 << 8,
    kTimeout = 1 << 9,  // both timers run past their time-outs
};

// Holds the manager under test and the helpers that bring it to a phase, feed it inputs and
// replace it between table rows.
class RetailVisitMgmtTest : public DriverTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first, because the manager is built over the inherited m_module.
        DriverTest::SetUp();
        g_now = 1000;
        m_visit = std::make_unique<RetailVisitMgmt_Stall>(&m_module, &TestClock);
        m_visit->Reset();
        m_visit->Start();
    }

    // The ticket phase each visit phase stays in when nothing happens.
    static Phase RestingTicket(int32_t phase)
    {
        // One entry per value of Phases, in the same order. The first three are all IDLE: Empty,
        // PreOrder and RedBtn differ by car and button events, not by the ticket.
        static const Phase kResting[] = { Phase::IDLE,    Phase::IDLE, Phase::IDLE,     Phase::ACTIVE,
                                          Phase::TOTALED, Phase::PAID, Phase::DELIVERED };
        // There is no range check, so phase must be one of the seven Phases values.
        return kResting[phase];
    }

    // The manager brought to that phase the plain way, with what it took consumed.
    void Enter(int32_t phase)
    {
        // PreOrder and RedBtn are reached by an event counted on the module, and the others
        // through the ticket phase alone.
        switch (phase) {
        case PreOrder:
            ++m_module.carIns;
            break;
        case RedBtn:
            ++m_module.redButtons;
            break;
        case Delivered:
            // Delivered takes two steps, since a DELIVERED ticket leaves an Empty visit where it
            // is. The first step goes to WaitForPayment with TOTALED, and the shared step below
            // then sees DELIVERED and moves on.
            m_module.phase = Phase::TOTALED;
            m_visit->Step();
            break;
        default:
            break;
        }
        m_module.phase = RestingTicket(phase);
        // A started manager is already in Empty, so no step is needed for it.
        if (phase != Empty) {
            m_visit->Step();
        }
        // A failed ASSERT returns from Enter only, which also has to be void for it to compile;
        // the calling test goes on after the call.
        ASSERT_EQ(m_visit->GetPhase(), phase);
        // Both results are thrown away on purpose: the caller should see only the packets and
        // lines of its own step.
        Posted();
        Lines();
    }

    // Nothing is handled here; the inputs take effect at the next Step(). Since all of them are in
    // place before that step, the order of these lines does not decide which event wins.
    void Raise(uint32_t inputs)
    {
        if (inputs & kDisconnected) {
            m_visit->SignalDisconnected();
        }
        if (inputs & kDown) {
            m_visit->SignalDown();
        }
        if (inputs & kConnected) {
            m_visit->SignalConnected();
        }
        if (inputs & kCheckin) {
            m_visit->SignalCustomerCheckin();
        }
        if (inputs & kCheckout) {
            // The argument stands for the customers still checked in, and 0 is what lets PreOrder
            // return to Empty. The test with customers left passes 3 instead.
            m_visit->SignalCustomerCheckout(0);
        }
        // The counters are added to, not set, because a new event is a higher count. After
        // Enter(RedBtn) redButtons is 1, so kRedButton makes it 2 and the manager sees a second
        // press.
        m_module.carIns += (inputs & kCarIn) ? 1 : 0;
        m_module.carOuts += (inputs & kCarOut) ? 1 : 0;
        m_module.carUnknowns += (inputs & kCarUnknown) ? 1 : 0;
        m_module.redButtons += (inputs & kRedButton) ? 1 : 0;
        if (inputs & kTimeout) {
            // Far beyond both time-outs, 180 s for PreOrder and 600 s for Delivered, so whichever
            // timer the phase uses has run out.
            g_now += 100000;
        }
    }

    // A fresh manager with the module's counts as seen.
    void Restart()
    {
        // A new manager for each row keeps pending signals, running timers and already seen counts
        // from leaking into the next one.
        m_visit = std::make_unique<RetailVisitMgmt_Stall>(&m_module, &TestClock);
        m_visit->Reset();
        // Counters and ticket phase go back to idle before Start(), so events raised for the
        // previous row cannot look new to this manager.
        m_module.carIns = m_module.carOuts = m_module.carUnknowns = m_module.redButtons = 0;
        m_module.phase = Phase::IDLE;
        m_visit->Start();
        // Drops whatever the start itself logged or posted.
        Posted();
        Lines();
    }

    // Owned here while it keeps a raw pointer to m_module. As a member of the derived class it is
    // destroyed before the inherited module it points to.
    std::unique_ptr<RetailVisitMgmt_Stall> m_visit;
};

// One row of the table: where the visit stands, what is raised, and everything a single step must
// then show.
struct Case {
    int32_t from;
    uint32_t inputs;
    // In a row, {} means no value and so the resting phase; it does not mean IDLE. A canceled
    // order therefore has to name Phase::IDLE.
    std::optional<Phase> ticket;  // the resting phase of `from` when none
    // Only one line is looked for among those logged. When empty, the step may log no Info or
    // Warning line, though Trace lines are still allowed.
    std::string line;             // "Level | text" logged by the step
    // Compared as a whole: the same packets, in the same order, and no others.
    std::vector<std::string> packets;
    // When a step makes two transitions, this is the reason of the last. Paid with kDisconnected
    // and an IDLE ticket goes to PreOrder and then reports the cancel, so the row expects 8 and
    // not 11.
    int32_t reason;  // -1: no report
    int32_t to;
};

// Packets are written here as method and path. In the table this one stands directly before the
// packet of the event that moved the visit, and is absent from rows where the phase stays the
// same.
const std::string kPhase = "POST /visit/phase";
const std::string kCar = "POST /event/car";
const std::string kRed = "POST /event/redbtn";
const std::string kHello = "CUSTOMER /hello";
const std::string kGoodbye = "CUSTOMER /goodbye";

// Rows that raise several inputs pin down which one is taken first. Empty with kRedButton and
// kCarIn must end in RedBtn with reason 3, not in PreOrder with reason 1, and WaitForPayment with
// a red button and a PAID ticket stays put because the press uses up the step.
TEST_F(RetailVisitMgmtTest, EachPhaseTakesItsEventsInTheOrderOfItsTable)
{
    const std::vector<Case> cases = {
        // Empty
        { Empty,
          kDisconnected,
          {},
          "Info | event=Disconnected visitPhase=RemainingInEmpty",
          { "POST /event/disconnected" },
          11,
          Empty },
        { Empty,
          kDown | kConnected,
          {},
          "Info | event=Down visitPhase=RemainingInEmpty",
          { "POST /event/down" },
          12,
          Empty },
        { Empty,
          kConnected,
          {},
          "Info | event=Connected visitPhase=RemainingInEmpty",
          { "POST /event/connected" },
          13,
          Empty },
        // A check-in together with a car-in: the car-in is lost.
        { Empty,
          kCheckin | kCarIn,
          {},
          "Info | event=CustomerCheckin visitPhaseTransition=Empty->PreOrder",
          { kPhase, kHello },
          -1,
          PreOrder },
        { Empty, kCheckout, {}, "Trace | event=CustomerCheckout visitPhase=Empty", { kGoodbye }, -1, Empty },
        { Empty,
          kRedButton | kCarIn,
          {},
          "Info | event=RedButton visitPhaseTransition=Empty->PreOrder_RedBtn",
          { kPhase, kRed },
          3,
          RedBtn },
        { Empty, kCarIn, {}, "Info | event=CarIn visitPhaseTransition=Empty->PreOrder", { kPhase, kCar }, 1, PreOrder },
        { Empty,
          kCarUnknown,
          {},
          "Info | event=CarUnknown visitPhaseTransition=Empty->PreOrder",
          { kPhase, kCar },
          1,
          PreOrder },
        { Empty, kCarOut, {}, "", {}, -1, Empty },
        { Empty,
          kNone,
          Phase::ACTIVE,
          "Info | event=ActiveOrder visitPhaseTransition=Empty->Ordering",
          { kPhase, "POST /event/order" },
          4,
          Ordering },
        { Empty,
          kNone,
          Phase::RECALLED,
          "Info | event=ActiveOrder visitPhaseTransition=Empty->Ordering",
          { kPhase, "POST /event/order" },
          4,
          Ordering },
        { Empty,
          kNone,
          Phase::TOTALED,
          "Info | event=TotaledOrder visitPhaseTransition=Empty->WaitForPayment",
          { kPhase, "POST /event/total" },
          5,
          WaitForPayment },
        { Empty,
          kNone,
          Phase::PAID,
          "Info | event=PaidOrder visitPhaseTransition=Empty->Paid",
          { kPhase, "POST /event/paid" },
          6,
          Paid },
        { Empty, kNone, Phase::DELIVERED, "", {}, -1, Empty },
        // PreOrder
        { PreOrder,
          kDisconnected,
          {},
          "Info | Disconnected : Remaining in PreOrder",
          { "POST /event/disconnected" },
          11,
          PreOrder },
        { PreOrder, kDown, {}, "Info | Down : Remaining in PreOrder", { "POST /event/down" }, 12, PreOrder },
        { PreOrder,
          kConnected,
          {},
          "Info | Connected : Remaining in PreOrder",
          { "POST /event/connected" },
          13,
          PreOrder },
        { PreOrder, kCheckin, {}, "Trace | Customer Checkin : Preorder", { kHello }, -1, PreOrder },
        { PreOrder, kCheckout, {}, "Info | Customer Checkout : Preorder -> Empty", { kPhase, kGoodbye }, -1, Empty },
        { PreOrder, kRedButton, {}, "Info | Red Button : PreOrder -> PreOrder_RedBtn", { kPhase, kRed }, 3, RedBtn },
        { PreOrder, kCarOut | kCarIn, {}, "Info | Car Out : PreOrder -> Empty", { kPhase, kCar }, 2, Empty },
        { PreOrder, kCarIn | kCarUnknown, {}, "", {}, -1, PreOrder },
        { PreOrder,
          kTimeout,
          {},
          "Info | PreOrder Timeout : PreOrder -> Empty",
          { kPhase, "POST /event/preordertimeout" },
          10,
          Empty },
        { PreOrder,
          kNone,
          Phase::RECALLED,
          "Info | Active Order : PreOrder -> Ordering",
          { kPhase, "POST /event/order" },
          4,
          Ordering },
        { PreOrder,
          kNone,
          Phase::TOTALED,
          "Info | Totaled Order : PreOrder -> WaitForPayment",
          { kPhase, "POST /event/total" },
          5,
          WaitForPayment },
        { PreOrder,
          kNone,
          Phase::PAID,
          "Info | Paid Order : PreOrder -> Paid",
          { kPhase, "POST /event/paid" },
          6,
          Paid },
        // PreOrder_RedBtn
        { RedBtn,
          kDisconnected,
          {},
          "Info | event=Disconnected visitPhaseTransition=Remaining_in_PreOrder_RedBtn",
          { "POST /event/disconnected" },
          11,
          RedBtn },
        { RedBtn,
          kDown,
          {},
          "Info | event=Down visitPhaseTransition=Remaining_in_PreOrder_RedBtn",
          { "POST /event/down" },
          12,
          RedBtn },
        { RedBtn,
          kConnected,
          {},
          "Info | event=Connected visitPhaseTransition=Remaining_in_PreOrder_RedBtn",
          { "POST /event/connected" },
          13,
          RedBtn },
        { RedBtn, kCheckin, {}, "Trace | event=CustomerCheckin visitPhase=Preorder_RedBtn", { kHello }, -1, RedBtn },
        { RedBtn,
          kCheckout,
          {},
          "Trace | event=CustomerCheckout visitPhase=Preorder_RedBtn",
          { kGoodbye },
          -1,
          RedBtn },
        { RedBtn, kRedButton, {}, "Info | event=RedButton visitPhase=Preorder_RedBtn", { kRed }, -1, RedBtn },
        { RedBtn,
          kCarOut,
          {},
          "Info | event=CarOut visitPhaseTransition=PreOrder_RedBtn->Empty",
          { kPhase, kCar },
          2,
          Empty },
        { RedBtn,
          kTimeout,
          {},
          "Info | event=PreOrderTimeout visitPhaseTransition=PreOrder_RedBtn->Empty",
          { kPhase, "POST /event/preordertimeout" },
          10,
          Empty },
        { RedBtn,
          kNone,
          Phase::ACTIVE,
          "Info | event=ActiveOrder visitPhaseTransition=PreOrder_RedBtn->Ordering",
          { kPhase, "POST /event/order" },
          4,
          Ordering },
        { RedBtn,
          kNone,
          Phase::TOTALED,
          "Info | event=TotaledOrder visitPhaseTransition=PreOrder_RedBtn->WaitForPayment",
          { kPhase, "POST /event/total" },
          5,
          WaitForPayment },
        { RedBtn,
          kNone,
          Phase::PAID,
          "Info | event=PaidOrder visitPhaseTransition=PreOrder_RedBtn->Paid",
          { kPhase, "POST /event/paid" },
          6,
          Paid },
        // Ordering: the link's down and connected flags wait for a later phase.
        { Ordering,
          kDisconnected,
          {},
          "Info | event=Disconnected visitPhaseTransition=Ordering->PreOrder",
          { kPhase, "POST /event/disconnected" },
          11,
          PreOrder },
        { Ordering, kCheckin, {}, "Trace | event=CustomerCheckin visitPhase=Ordering", { kHello }, -1, Ordering },
        { Ordering, kCheckout, {}, "Trace | event=CustomerCheckout visitPhase=Ordering", { kGoodbye }, -1, Ordering },
        { Ordering, kRedButton | kCarIn | kCarOut | kCarUnknown | kDown | kConnected, {}, "", {}, -1, Ordering },
        { Ordering,
          kNone,
          Phase::TOTALED,
          "Info | event=TotaledOrder visitPhaseTransition=Ordering->WaitForPayment",
          { kPhase, "POST /event/total" },
          5,
          WaitForPayment },
        { Ordering,
          kNone,
          Phase::IDLE,
          "Info | event=CanceledOrder visitPhaseTransition=Ordering->PreOrder",
          { kPhase, "POST /event/cancel" },
          8,
          PreOrder },
        { Ordering,
          kNone,
          Phase::PAID,
          "Info | event=PaidOrder visitPhaseTransition=Ordering->Paid",
          { kPhase, "POST /event/paid" },
          6,
          Paid },
        { Ordering,
          kNone,
          Phase::DELIVERED,
          "Warning | event=UnexpectedDeliveredOrder visitPhaseTransition=Ordering->Delivered",
          { kPhase, "POST /event/scan" },
          7,
          Delivered },
        // WaitForPayment
        { WaitForPayment,
          kDisconnected,
          {},
          "Info | event=Disconnected visitPhaseTransition=WaitForPayment->PreOrder",
          { kPhase, "POST /event/disconnected" },
          11,
          PreOrder },
        { WaitForPayment,
          kCheckin,
          {},
          "Trace | event=CustomerCheckin visitPhase=WaitForPayment",
          { kHello },
          -1,
          WaitForPayment },
        { WaitForPayment,
          kCheckout,
          {},
          "Trace | event=CustomerCheckout visitPhase=WaitForPayment",
          { kGoodbye },
          -1,
          WaitForPayment },
        { WaitForPayment,
          kRedButton | kCarIn | kCarOut,
          Phase::PAID,
          "Info | event=RedButton visitPhase=WaitForPayment",
          { kRed },
          -1,
          WaitForPayment },
        { WaitForPayment,
          kNone,
          Phase::IDLE,
          "Info | event=CanceledOrder visitPhaseTransition=WaitForPayment->PreOrder",
          { kPhase, "POST /event/cancel" },
          8,
          PreOrder },
        { WaitForPayment,
          kNone,
          Phase::ACTIVE,
          "Info | event=ActiveOrder visitPhaseTransition=WaitForPayment->Ordering",
          { kPhase, "POST /event/order" },
          4,
          Ordering },
        { WaitForPayment,
          kNone,
          Phase::PAID,
          "Info | event=PaidOrder visitPhaseTransition=WaitForPayment->Paid",
          { kPhase, "POST /event/paid" },
          6,
          Paid },
        { WaitForPayment,
          kNone,
          Phase::DELIVERED,
          "Info | event=DeliveredOrder visitPhaseTransition=WaitForPayment->Delivered",
          { kPhase, "POST /event/scan" },
          7,
          Delivered },
        // Paid: the first three rows let the step go on.
        { Paid,
          kDisconnected,
          {},
          "Info | event=Disconnected visitPhaseTransition=Paid->PreOrder",
          { kPhase, "POST /event/disconnected" },
          11,
          PreOrder },
        { Paid,
          kDisconnected,
          Phase::IDLE,
          "Info | event=CanceledOrder visitPhase=Paid->PreOrder",
          { kPhase, "POST /event/disconnected", kPhase, "POST /event/cancel" },
          8,
          PreOrder },
        { Paid,
          kDisconnected,
          Phase::DELIVERED,
          "Info | event=DeliveredOrder visitPhaseTransition=Paid->Delivered",
          { kPhase, "POST /event/disconnected", kPhase, "POST /event/scan" },
          7,
          Delivered },
        { Paid,
          kCheckin | kRedButton,
          {},
          "Trace | event=CustomerCheckin visitPhaseTransition=Paid",
          { kHello, kRed },
          -1,
          Paid },
        { Paid,
          kCheckout,
          Phase::ACTIVE,
          "Trace | event=CustomerCheckout visitPhase=Paid",
          { kGoodbye, kPhase, "POST /event/order" },
          4,
          Ordering },
        { Paid, kRedButton, Phase::IDLE, "Info | event=RedButton visitPhase=Paid", { kRed }, -1, Paid },
        { Paid,
          kNone,
          Phase::ACTIVE,
          "Info | event=ActiveOrder visitPhaseTransition=Paid->Ordering",
          { kPhase, "POST /event/order" },
          4,
          Ordering },
        // Delivered
        { Delivered,
          kDisconnected | kCarOut,
          {},
          "Info | event=Disconnected visitPhaseTransition=Delivered->PreOrder",
          { kPhase, "POST /event/disconnected" },
          11,
          PreOrder },
        { Delivered,
          kCheckin,
          {},
          "Info | event=CustomerCheckin visitPhaseTransition=Delivered->PreOrder",
          { kPhase, kHello },
          -1,
          PreOrder },
        { Delivered, kCheckout, {}, "Info | event=CustomerCheckout visitPhase=Delivered", { kGoodbye }, -1, Delivered },
        { Delivered,
          kCarOut | kCarUnknown,
          {},
          "Info | event=CarOut visitPhaseTransition=Delivered->Empty",
          { kPhase, kCar },
          2,
          Empty },
        { Delivered,
          kCarUnknown,
          {},
          "Info | event=CarUnknown visitPhaseTransition=Delivered->Empty",
          { kPhase, kCar },
          2,
          Empty },
        { Delivered,
          kRedButton | kTimeout,
          {},
          "Info | event=RedButton visitPhase=Delivered",
          { kRed },
          -1,
          Delivered },
        { Delivered,
          kTimeout,
          {},
          "Info | event=EatTimeout visitPhaseTransition=Delivered->Empty",
          { kPhase, "POST /event/eattimeout" },
          9,
          Empty },
        { Delivered,
          kNone,
          Phase::ACTIVE,
          "Info | event=ActiveOrder visitPhaseTransition=Delivered->Ordering",
          { kPhase, "POST /event/order" },
          4,
          Ordering },
        { Delivered,
          kNone,
          Phase::TOTALED,
          "Info | event=TotaledOrder visitPhaseTransition=Delivered->WaitForPayment",
          { kPhase, "POST /event/total" },
          5,
          WaitForPayment },
        { Delivered,
          kNone,
          Phase::PAID,
          "Info | event=PaidOrder visitPhaseTransition=Delivered->Paid",
          { kPhase, "POST /event/paid" },
          6,
          Paid },
    };
    // Each case on a fresh manager: inputs, one step, then the log line, the packets, the report and the phase.
    for (const Case& c : cases) {
        // All rows share the same assertions, so a failure needs the start phase, the input bits
        // and the expected line to tell which row it came from. The phase and the inputs print as
        // numbers.
        SCOPED_TRACE(testing::Message() << "from " << c.from << " inputs " << c.inputs << " line " << c.line);
        Restart();
        Enter(c.from);
        // Taken after Enter, because getting to the start phase makes reports of its own.
        const int32_t reports = m_visit->GetReportCount();
        Raise(c.inputs);
        // Set after Enter, which leaves the resting phase in place, and before the step, so the
        // manager meets the new ticket phase and the raised inputs together.
        m_module.phase = c.ticket.value_or(RestingTicket(c.from));
        m_visit->Step();
        // Kept in a variable because the lines are needed twice, for the search and for the
        // failure message.
        const std::vector<std::string> lines = Lines();
        if (c.line.empty()) {
            // rfind with position 0 can match only at the start of the line, so this tests the
            // level prefix and ignores the same word later in the text.
            EXPECT_TRUE(std::none_of(lines.begin(), lines.end(), [](const std::string& line) {
                return line.rfind("Info", 0) == 0 || line.rfind("Warning", 0) == 0;
            })) << testing::PrintToString(lines);
        } else {
            EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << testing::PrintToString(lines);
        }
        EXPECT_EQ(Posted(), c.packets);
        if (c.reason < 0) {
            EXPECT_EQ(m_visit->GetReportCount(), reports);
        } else {
            // Greater than rather than one more, which leaves room for a step that makes two
            // transitions.
            EXPECT_GT(m_visit->GetReportCount(), reports);
            EXPECT_EQ(m_visit->GetReportedReason(), c.reason);
            EXPECT_EQ(m_visit->GetReportedPhase(), c.to);
        }
        EXPECT_EQ(m_visit->GetPhase(), c.to);
        // Takes back the 100000 that kTimeout adds, so the next row starts at 1000 as SetUp does.
        g_now = 1000;
    }
}

// Start() makes a report, Empty with reason 0, but posts no packet. The 180 seconds checked here
// are what the red button test counts against.
TEST_F(RetailVisitMgmtTest, StartReportsEmptyAndTheTimeOutsComeFromTheSettings)
{
    EXPECT_EQ(m_visit->GetReportedPhase(), Empty);
    EXPECT_EQ(m_visit->GetReportedReason(), 0);
    EXPECT_EQ(m_visit->GetPreOrderTimeoutSeconds(), 180);
    EXPECT_EQ(m_visit->GetEatTimeoutSeconds(), 600);
    EXPECT_TRUE(Posted().empty());
}

TEST_F(RetailVisitMgmtTest, ThePhasePacketCarriesTheNewPhaseAndIsTracedByName)
{
    Raise(kCarIn);
    m_visit->Step();
    // An ASSERT, so that the test ends here if the packets differ, before m_posted[0] is used
    // below.
    ASSERT_EQ(Posted(), (std::vector<std::string> { kPhase, kCar }));
    for (const auto& packet : m_posted) {
        EXPECT_EQ(packet->GetTo(), "UI Mgr|Retail");
        EXPECT_EQ(packet->GetFrom(), "Retail Module");
    }
    // Checked for null with an ASSERT because the next line dereferences it.
    ASSERT_NE(m_posted[0]->GetPayload<int32_t>(CAppBusPacket::PayloadIndex::First), nullptr);
    // The payload is the phase as a number, 1 for PreOrder; only the trace line gives it by name.
    EXPECT_EQ(*m_posted[0]->GetPayload<int32_t>(CAppBusPacket::PayloadIndex::First), PreOrder);
    const std::vector<std::string> lines = Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Trace | Visit phase change to PreOrder"), lines.end());
}

TEST_F(RetailVisitMgmtTest, ASecondRedButtonOnlyPostsTheEventAndTheTimerKeepsItsStart)
{
    Raise(kCarIn);
    m_visit->Step();
    // The car-in started the timer at 1000, so the first press comes at 1100, while 80 of the 180
    // seconds are left.
    g_now += 100;
    Raise(kRedButton);
    m_visit->Step();
    ASSERT_EQ(m_visit->GetPhase(), RedBtn);
    // Restarted by the press: 179 s later it has not run out.
    g_now += 179;
    m_visit->Step();
    EXPECT_EQ(m_visit->GetPhase(), RedBtn);
    // This press comes at 1279 and must not restart the timer, which still counts from 1100.
    Raise(kRedButton);
    m_visit->Step();
    // Now 1280, exactly 180 seconds after the first press: reaching the time-out is enough, it
    // need not be passed. Had the second press restarted the timer, the visit would stay in RedBtn
    // until 1459.
    g_now += 1;
    m_visit->Step();
    EXPECT_EQ(m_visit->GetPhase(), Empty);
    EXPECT_EQ(m_visit->GetReportedReason(), 10);
}

// A checkout that leaves customers behind keeps the phase and posts /none, where the table's
// PreOrder checkout with 0 left posts a goodbye and returns to Empty.
TEST_F(RetailVisitMgmtTest, ACheckoutWithCustomersStillCheckedInKeepsPreOrder)
{
    Raise(kCarIn);
    m_visit->Step();
    m_visit->SignalCustomerCheckin();
    m_visit->SignalCustomerCheckin();
    m_visit->Step();
    // Drops the packets of the car-in and the check-ins, so that only the checkout's are compared.
    Posted();
    // Two check-ins were signaled but 3 is passed, so the test relies on the number given here and
    // not on a tally of the check-ins.
    m_visit->SignalCustomerCheckout(3);
    m_visit->Step();
    EXPECT_EQ(m_visit->GetPhase(), PreOrder);
    EXPECT_EQ(Posted(), std::vector<std::string> { "CUSTOMER /none" });
}

// Ordering does not act on the down and connected flags and does not clear them either, so they
// are handled once the visit is back in PreOrder.
TEST_F(RetailVisitMgmtTest, LinkFlagsRaisedWhileOrderingWaitForPreOrder)
{
    m_module.phase = Phase::ACTIVE;
    m_visit->Step();
    m_visit->SignalDown();
    m_visit->SignalConnected();
    m_visit->Step();
    // The step in Ordering has run and the flag is still up.
    EXPECT_TRUE(m_visit->IsDownPending());
    // An IDLE ticket during Ordering counts as a canceled order, which leads to PreOrder.
    m_module.phase = Phase::IDLE;
    m_visit->Step();
    ASSERT_EQ(m_visit->GetPhase(), PreOrder);
    // Drops the packets of the cancel, leaving only those of the two link events.
    Posted();
    // Two steps are needed because each takes one link event: first down, then connected. That
    // makes 13 the last reason reported, after 12.
    m_visit->Step();
    m_visit->Step();
    EXPECT_EQ(Posted(), (std::vector<std::string> { "POST /event/down", "POST /event/connected" }));
    EXPECT_EQ(m_visit->GetReportedReason(), 13);
}

// Zero does not switch the timer off; it makes the time-out due at once.
TEST_F(RetailVisitMgmtTest, AZeroPreOrderTimeOutReturnsToEmptyOnTheFirstPreOrderStep)
{
    g_pConfiguration->SetInt("Experience", "PreOrderTimeoutSeconds", 0, "test");
    // SetUp has already started the manager with the old value, so it is started again after the
    // setting changes.
    m_visit->Start();
    Raise(kCarIn);
    // The first step goes from Empty to PreOrder. The second finds 0 seconds elapsed against a
    // time-out of 0 and returns to Empty, without the clock having moved.
    m_visit->Step();
    m_visit->Step();
    EXPECT_EQ(m_visit->GetPhase(), Empty);
    EXPECT_EQ(m_visit->GetReportedReason(), 10);
}

// A car-in that arrives during Delivered is neither acted on nor used up. The count stays unseen
// until the visit is Empty, where it opens a new one.
TEST_F(RetailVisitMgmtTest, ACarInCountedWhileDeliveredWaitsForEmpty)
{
    Enter(Delivered);
    Raise(kCarIn);
    m_visit->Step();
    EXPECT_EQ(m_visit->GetPhase(), Delivered);
    // The car-out ends the old visit in this step; the waiting car-in is taken only in the next
    // one.
    Raise(kCarOut);
    m_visit->Step();
    ASSERT_EQ(m_visit->GetPhase(), Empty);
    // With the ticket idle, the car-in is the only thing left that can move the visit, and reason
    // 1 confirms it did.
    m_module.phase = Phase::IDLE;
    m_visit->Step();
    EXPECT_EQ(m_visit->GetPhase(), PreOrder);
    EXPECT_EQ(m_visit->GetReportedReason(), 1);
}

// Shortening the time-out during a visit changes how long the timer runs, not when it began.
TEST_F(RetailVisitMgmtTest, AReloadKeepsARunningTimersStart)
{
    Raise(kCarIn);
    m_visit->Step();
    g_now += 50;
    g_pConfiguration->SetInt("Experience", "PreOrderTimeoutSeconds", 60, "test");
    // The new value is read and then applied while the timer is running, 50 seconds after its
    // start at 1000.
    m_visit->ReloadConfig();
    m_visit->ApplyTimeouts();
    // Now 1059, 59 seconds after the start and one short of the new 60.
    g_now += 9;
    m_visit->Step();
    EXPECT_EQ(m_visit->GetPhase(), PreOrder);
    // At 1060 the 60 seconds are up. Had the reload restarted the timer at 1050, it would have run
    // until 1110 and the visit would still be in PreOrder.
    g_now += 1;
    m_visit->Step();
    EXPECT_EQ(m_visit->GetPhase(), Empty);
    g_now = 1000;
}

}  // namespace
}  // namespace driver_test
