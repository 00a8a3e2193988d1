// The report facade on a real report manager's registry: each call finds its stream by class and ID under the
// manager lock and applies its operation; streams that are not registered make every call do nothing.

#include "data/report/shared/ExperienceStateStreams.h"
#include "data/report/shared/MarketingStateStreams.h"
#include "data/report/shared/PaymentStateStreams.h"
#include "data/report/shared/SoftwareStateStreams.h"
#include "data/report/shared/SystemStateStreams.h"
#include "data/report/shared/VisitStateStreams.h"
#include "lumenkraft/core/LKRect.h"
#include "stall/core/reporting/ReportFacade.h"
#include "stall/core/reporting/ReportManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// A report manager that is not booted: only the streams a test adds are registered.
class ReportFacadeTest : public ::testing::Test {
protected:
    void SetUp() override { NewManager(); }
    // The fixture's destructor frees the manager after TearDown has run, so the global pointer is
    // cleared while its target still exists.
    void TearDown() override { g_pReportManager = nullptr; }

    // SetUp calls this once, and the table-driven tests call it again for every row, so that no
    // stream state carries over from one row to the next. Pointers that Add returned earlier
    // belong to the replaced manager's time and must not be used afterwards.
    void NewManager()
    {
        m_manager = std::make_unique<CReportManager>();
        // The assignment above has just destroyed the previous manager, so the global must be
        // pointed at the new one before the next facade call.
        g_pReportManager = m_manager.get();
    }

    template <class T, class... Args>
    T* Add(Args&&... args)
    {
        auto stream = std::make_unique<T>(std::forward<Args>(args)...);
        // The raw pointer is taken before the move, which leaves the unique_ptr empty. The caller
        // only borrows it and must not delete it.
        T* added = stream.get();
        AddStateStream(std::move(stream));
        return added;
    }

    // The closed traces the stream queued so far, taken out.
    std::vector<CReportTrace> Traces(CBaseStateStream& stream)
    {
        std::vector<CReportTrace> traces;
        m_manager->Lock();
        // PopTrace reports through its return value whether it filled the trace, so the loop ends
        // at the first false. The drain empties the queue: a second call straight after returns an
        // empty vector. The manager lock is held for the whole drain because this talks to the
        // stream directly and not through the facade.
        for (CReportTrace trace; stream.PopTrace(trace);) {
            traces.push_back(trace);
        }
        m_manager->Unlock();
        return traces;
    }

    std::unique_ptr<CReportManager> m_manager;
};

// One row: the streams it needs, what it calls, and what one stream then shows.
struct TraceCase {
    // The first word also selects the stream to check: car, campaign, daypart or ticket, and
    // otherwise payment. A new row has to begin with the right one.
    const char* name;
    std::function<void()> before;
    std::function<void()> call;
    // Counts what the call itself closed; traces left by the preparation are drained first.
    size_t traces;
    bool openAfter;
};

TEST_F(ReportFacadeTest, EachOperationLeavesItsStreamAsTheRowSays)
{
    // For example, an active ticket reported with 1 opens a trace. Reporting the same ticket with
    // 2 closes it and opens another (1 trace, open), while 3 closes it and leaves none open (1
    // trace, not open).
    const TraceCase cases[] = {
        { "car left with none open: one short trace", [] {}, [] { ReportCarLeft(); }, 1, false },
        { "car arrived twice: one trace, a new one open", [] { ReportCarArrived(); }, [] { ReportCarArrived(); }, 1,
          true },
        { "campaign activated empty while open: closed, none open", [] { ReportCampaignActivated("Summer"); },
          [] { ReportCampaignActivated(""); }, 1, false },
        { "campaign activated with the open one's name: nothing", [] { ReportCampaignActivated("Summer"); },
          [] { ReportCampaignActivated("Summer"); }, 0, true },
        { "daypart repeated: nothing", [] { ReportDaypart("Lunch"); }, [] { ReportDaypart("Lunch"); }, 0, true },
        { "daypart changed: closed and reopened", [] { ReportDaypart("Lunch"); }, [] { ReportDaypart("Dinner"); }, 1,
          true },
        { "daypart empty with none open: opens", [] {}, [] { ReportDaypart(""); }, 0, true },
        { "payment with a failed card read: one closed trace", [] {}, [] { ReportPaymentAttempt("T1", "S1", false); },
          1, false },
        { "payment with a card read: stays open", [] {}, [] { ReportPaymentAttempt("T1", "S1", true); }, 0, true },
        { "ticket completed: closed, none open", [] { ReportActiveTicket("T1", "S1", 1); },
          [] { ReportActiveTicket("T1", "S1", 3); }, 1, false },
        { "ticket totaled: closed and reopened", [] { ReportActiveTicket("T1", "S1", 1); },
          [] { ReportActiveTicket("T1", "S1", 2); }, 1, true },
    };
    for (const TraceCase& row : cases) {
        SCOPED_TRACE(row.name);
        NewManager();
        CCarStateStream* car = Add<CCarStateStream>();
        CCampaignActivatedStateStream* campaign = Add<CCampaignActivatedStateStream>();
        CDaypartStateStream* daypart = Add<CDaypartStateStream>();
        CPaymentRunningStateStream* payment = Add<CPaymentRunningStateStream>();
        CActiveTicketStateStream* ticket = Add<CActiveTicketStateStream>();
        const std::string name = row.name;
        // With a start position of 0, rfind matches at the beginning of the name alone. "payment
        // with a failed card read" contains "car" further on, yet still falls through to the
        // payment stream. The casts give the branches one common pointer type, which the
        // conditional operator needs.
        CBaseStateStream* stream = name.rfind("car", 0) == 0        ? static_cast<CBaseStateStream*>(car)
                                   : name.rfind("campaign", 0) == 0 ? static_cast<CBaseStateStream*>(campaign)
                                   : name.rfind("daypart", 0) == 0  ? static_cast<CBaseStateStream*>(daypart)
                                   : name.rfind("ticket", 0) == 0   ? static_cast<CBaseStateStream*>(ticket)
                                                                    : static_cast<CBaseStateStream*>(payment);
        row.before();
        // Discards whatever the preparation closed, so that the count below belongs to the call
        // under test.
        Traces(*stream);
        row.call();
        EXPECT_EQ(Traces(*stream).size(), row.traces);
        EXPECT_EQ(stream->IsTraceOpen(), row.openAfter);
    }
}

TEST_F(ReportFacadeTest, WithoutARegisteredStreamOrManagerNothingHappens)
{
    // These two calls have no expectation of their own: returning normally is what is tested,
    // first with an empty registry and below with no manager.
    ReportCarArrived();
    ReportModalClosed("NeverAdded", 1);
    EXPECT_TRUE(GetCatalogStatusStreams().empty());
    EXPECT_FALSE(StateStreamExists("Car", ""));
    // The manager object lives on in m_manager; just the global that the facade goes through is
    // cleared.
    g_pReportManager = nullptr;
    ReportCarArrived();
    EXPECT_FALSE(StateStreamExists("Car", ""));
}

TEST_F(ReportFacadeTest, AModalIsFoundByItsTypeTextAndByItsClassAndId)
{
    auto* modal = Add<CModalStateStream>("LearnMoreModal");
    EXPECT_TRUE(StateStreamExists("Modal", "LearnMoreModal"));
    ReportModalOpened("LearnMoreModal");
    EXPECT_TRUE(modal->IsTraceOpen());
    // The ID has to equal the one given to the constructor. Opening and closing under it yields
    // the single trace expected below.
    ReportModalClosed("LearnMoreModal", 2);
    EXPECT_EQ(Traces(*modal).size(), 1u);
}

// The UI's rectangle becomes the stream's own at the facade: every edge, fractions included, reaches the payload.
TEST_F(ReportFacadeTest, AnActionsRectangleReachesItsStreamAsTheScreenGaveIt)
{
    auto* action = Add<CActionStateStream>("A1");
    // The rectangle's four numbers come back as X, Y, Width and Height in that order. 1.5 and
    // 40.25 are exact in binary, so plain equality is enough, and a conversion to integers on the
    // way would show.
    ReportActionStarted("A1", 3, "D1", "Btn", "media/a.png", LKRect(1.5f, 2, 300, 40.25f), "Summer");
    ReportActionEnded("A1");
    // The payload is read from a popped trace, which is why the action had to be ended first.
    const std::vector<CReportTrace> traces = Traces(*action);
    ASSERT_EQ(traces.size(), 1u);
    const Json::Value& media = traces[0].StartPayload["Media"];
    EXPECT_EQ(media["X"].asFloat(), 1.5f);
    EXPECT_EQ(media["Y"].asFloat(), 2.0f);
    EXPECT_EQ(media["Width"].asFloat(), 300.0f);
    EXPECT_EQ(media["Height"].asFloat(), 40.25f);
}

TEST_F(ReportFacadeTest, TheStallShutdownClosesTheCarAndKeepsTheExperiencePhaseOpen)
{
    auto* car = Add<CCarStateStream>();
    auto* phase = Add<CExperiencePhaseStateStream>();
    auto* running = Add<CRunningStateStream>();
    ReportCarArrived();
    ReportExperiencePhase("Ordering");
    ReportStallRunning("7.0.0.484", "image");
    // One call treats the three open streams differently: the car and running traces are closed,
    // the experience phase stays open, and 11 ends up in the running trace's end payload.
    ReportStallShutdown(11);
    EXPECT_FALSE(car->IsTraceOpen());
    EXPECT_TRUE(phase->IsTraceOpen());
    const std::vector<CReportTrace> traces = Traces(*running);
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_EQ(traces[0].EndPayload["ShutdownReason"].asInt(), 11);
    EXPECT_FALSE(traces[0].StartPayload.isMember("IPs"));
}

// The facade's own choices between stream operations: by the exit's error code, by an empty campaign ID.
TEST_F(ReportFacadeTest, ExitsAndPlayingErrorsPickTheStreamOperationTheirCodeNames)
{
    struct Case {
        const char* name;
        std::function<void()> call;
        size_t traces;
        int errorCode;  // in the closed trace's end payload; -1: not there
    };
    // The third argument, 7, differs from every exit code in the table, so an ErrorCode taken from
    // the wrong argument would fail the row.
    const Case cases[] = {
        { "install exit 1: nothing", [] { ReportSoftwareInstallExit("pkg", 1, 7, "log"); }, 0, -1 },
        { "install exit 2: ended with the error", [] { ReportSoftwareInstallExit("pkg", 2, 7, "log"); }, 1, 2 },
        { "install exit 4: closed without an error", [] { ReportSoftwareInstallExit("pkg", 4, 7, "log"); }, 1, -1 },
        { "upgrade exit 3: ended with the error", [] { ReportSoftwareUpgradeExit("ver", 3, 7, "log"); }, 1, 3 },
        { "upgrade exit 4: closed without an error", [] { ReportSoftwareUpgradeExit("ver", 4, 7, "log"); }, 1, -1 },
        { "upgrade exit 0: nothing", [] { ReportSoftwareUpgradeExit("ver", 0, 7, "log"); }, 0, -1 },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        NewManager();
        auto* install = Add<CSoftwareInstallStateStream>("pkg");
        auto* upgrade = Add<CSoftwareUpgradeStateStream>("ver");
        // Both streams are started before the exit, so a row expecting 0 traces shows that the
        // exit code left a started stream alone.
        ReportSoftwareInstallRunning("pkg");
        ReportSoftwareUpgradeRestart("ver");
        Traces(*install);
        Traces(*upgrade);
        CBaseStateStream& stream = std::string(row.name).rfind("install", 0) == 0
                                       ? static_cast<CBaseStateStream&>(*install)
                                       : static_cast<CBaseStateStream&>(*upgrade);
        row.call();
        const std::vector<CReportTrace> traces = Traces(stream);
        // A wrong count leaves the whole test here, including the remaining rows and the campaign
        // check after the loop, because traces[0] is read next.
        ASSERT_EQ(traces.size(), row.traces);
        if (!traces.empty()) {
            // Presence is checked separately because a missing member would read as 0; with -1 the
            // member must be absent.
            EXPECT_EQ(traces[0].EndPayload.isMember("ErrorCode"), row.errorCode >= 0);
            if (row.errorCode >= 0) {
                EXPECT_EQ(traces[0].EndPayload["ErrorCode"].asInt(), row.errorCode);
            }
        }
    }

    // This uses the manager that the last row left registered.
    auto* playing = Add<CCampaignPlayingStateStream>();
    ReportCampaignPlaying("", 2);
    Json::Value start;
    m_manager->Lock();
    // Reads the start payload from the stream itself, so no trace has to be closed first; the lock
    // is taken by hand as in Traces.
    playing->GetStartPayload(start);
    m_manager->Unlock();
    EXPECT_EQ(start["PlayingCampaign"].asString(), "");
    EXPECT_EQ(start["CampaignError"].asInt(), 2);
}

TEST_F(ReportFacadeTest, AMissingStreamSkipsOnlyItsStepOfASeveralStreamOperation)
{
    auto* voidRunning = Add<CVoidRunningStateStream>();
    ReportVoidStarted();
    // None of the processor, accepting or payment streams exists.
    ReportPaymentProcessorDisconnected();
    // The void trace is closed although the operation's other streams are absent, so a failed
    // lookup does not end the operation early.
    EXPECT_FALSE(voidRunning->IsTraceOpen());
    EXPECT_EQ(Traces(*voidRunning).size(), 1u);
}

}  // namespace
