/*
 * Drives the concrete state streams through their own operations and checks which traces and
 * events they queue and what the payloads hold. Most tests follow one pattern: call an operation,
 * drain the queue, then look at the drained traces or at the start payload the stream would write
 * now. Because draining empties the queue, the expected counts cover only the steps since the last
 * drain. The last two tests also depend on the shared configuration, which has to exist with its
 * secrets marked before a config stream is started or loaded.
 */
#include "data/report/shared/ExperienceStateStreams.h"
#include "data/report/shared/InteractionStateStreams.h"
#include "data/report/shared/MarketingStateStreams.h"
#include "data/report/shared/PaymentStateStreams.h"
#include "data/report/shared/SoftwareStateStreams.h"
#include "data/report/shared/SystemStateStreams.h"
#include "data/report/shared/VisitStateStreams.h"
#include "data/volm4/VOLM4_TransactionInfo.h"
#include "support/LogCapture.h"
#include "utilities/configuration/ConfigWriter.h"

#include <gtest/gtest.h>

#include <vector>

namespace state_stream_catalogue_test {

using testing_support::LogCapture;

namespace {

// Drains the queue, so each count in the tests below covers only what was queued since the
// previous call.
std::vector<CReportTrace> PopTraces(CBaseStateStream& stream)
{
    std::vector<CReportTrace> traces;
    CReportTrace trace;
    while (stream.PopTrace(trace)) {
        traces.push_back(trace);
    }
    return traces;
}

// Gives the start payload as the stream would write it now, even when no trace is open. The result
// is returned by value, because the local it was built in ends with the call.
Json::Value StartPayload(CBaseStateStream& stream)
{
    Json::Value payload;
    return stream.GetStartPayload(payload);
}

}  // namespace

TEST(PaymentRunningStateStream, FailedReadClosesAtOnceAndCompletionMasksCardTexts)
{
    CPaymentRunningStateStream stream;
    // With false as the last argument the trace is opened and closed in one call, and its end
    // payload carries zeros for the resolution and the amounts.
    stream.StartPayment("T1", "S1", false);
    std::vector<CReportTrace> traces = PopTraces(stream);
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_FALSE(stream.IsTraceOpen());
    for (const char* key : { "Resolution", "OriginalAmountDue", "AmountPaid", "AmountRemaining" }) {
        EXPECT_EQ(traces[0].EndPayload[key], 0) << key;
    }

    stream.StartPayment("T2", "S2", true);
    EXPECT_TRUE(stream.IsTraceOpen());
    CVOLM4_PaymentInfo info;
    info.SetResolution(1);
    info.SetAmountPaid(1250);
    info.SetEpsNumber("E5");
    info.SetCustomerReceipt("receipt with card 4111111111111111");
    info.SetStoreReceipt("store copy");
    info.SetCardNumber("4111111111111111");
    info.SetCardHolder("PAT DOE");
    info.SetCardType("VISA");
    stream.CompletePayment(info);
    traces = PopTraces(stream);
    ASSERT_EQ(traces.size(), 1u);
    const Json::Value& end = traces[0].EndPayload;
    // These four texts are replaced by a fixed mask whatever their length, while the amount, the
    // sequence number and the card type go out as given.
    for (const char* key : { "CustomerReceipt", "StoreReceipt", "CardNumber", "CardHolder" }) {
        EXPECT_EQ(end[key], "XXXXXXXX") << key;
    }
    EXPECT_EQ(end["AmountPaid"], 1250);
    EXPECT_EQ(end["EPSSequenceNumber"], "E5");
    EXPECT_EQ(end["CardType"], "VISA");
    EXPECT_EQ(traces[0].StartPayload["TicketID"], "T2");

    // Cancel needs an open trace; End does not look.
    LogCapture log;
    // CompletePayment has already closed the trace, so this call finds nothing to cancel and
    // queues nothing.
    stream.CancelPayment();
    EXPECT_TRUE(PopTraces(stream).empty());
    stream.EndPayment();
    EXPECT_EQ(PopTraces(stream).size(), 1u);
    EXPECT_TRUE(log.Has("closed while already closed"));
}

TEST(VisitPhaseStateStream, OnlyTheRedButtonReasonQueuesAnEvent)
{
    CVisitPhaseStateStream stream;
    stream.StartPhase("Idle", 1);
    CReportEvent event;
    EXPECT_FALSE(stream.PopEvent(event));
    // The reason text decides whether an event is queued; the number is only carried along, here
    // as RedButton 3.
    stream.StartPhase("RedButtonPreOrder", 3);
    ASSERT_TRUE(stream.PopEvent(event));
    EXPECT_EQ(event.Event, "Red Button Push");
    // The event takes the start time of the trace opened by the same call, so the two can be
    // matched exactly.
    EXPECT_EQ(event.Time, stream.GetStartTime());
    EXPECT_EQ(event.Category, 2);
    EXPECT_EQ(event.Version, 4);
    EXPECT_EQ(event.Payload["RedButton"], 3);
    EXPECT_FALSE(stream.PopEvent(event));
}

TEST(StateStreamCatalogue, SetWhileDifferentStreamsReopenOnlyOnChange)
{
    CPaymentDriverStateStream retail("Retail");
    CPaymentDriverStateStream carhop("Carhop");
    // The first call opens a trace, the repeated state leaves it alone, and state 2 closes it and
    // opens the next, which makes one queued trace.
    retail.SetState(1);
    retail.SetState(1);
    EXPECT_TRUE(PopTraces(retail).empty());
    retail.SetState(2);
    EXPECT_EQ(PopTraces(retail).size(), 1u);
    EXPECT_EQ(StartPayload(retail)["State"], 2);
    // Streams of the same type with different IDs are separate: the changes to retail leave carhop
    // closed.
    EXPECT_FALSE(carhop.IsTraceOpen());

    CDaypartStateStream daypart;
    // An empty daypart still opens a trace on a new stream, unlike the empty campaign below, which
    // closes the open one and starts nothing.
    daypart.SetDaypart("");
    EXPECT_TRUE(daypart.IsTraceOpen());
    EXPECT_EQ(StartPayload(daypart)["Daypart"], "");

    CCampaignActivatedStateStream campaign;
    campaign.SetActiveCampaign("Spring");
    campaign.SetActiveCampaign("Spring");
    EXPECT_TRUE(PopTraces(campaign).empty());
    campaign.SetActiveCampaign("Summer");
    EXPECT_EQ(PopTraces(campaign).size(), 1u);
    EXPECT_EQ(StartPayload(campaign)["ActiveCampaign"], "Summer");
    campaign.SetActiveCampaign("");
    EXPECT_EQ(PopTraces(campaign).size(), 1u);
    EXPECT_FALSE(campaign.IsTraceOpen());
}

TEST(StateStreamCatalogue, ActiveTicketEndsOnStatesThreeAndFive)
{
    CActiveTicketStateStream stream;
    stream.SetTicket("T1", "S1", 2);
    // Unlike the streams that reopen only on a change, this one starts a new trace even for
    // identical values, so the repeat queues the first.
    stream.SetTicket("T1", "S1", 2);
    EXPECT_EQ(PopTraces(stream).size(), 1u);
    EXPECT_TRUE(stream.IsTraceOpen());
    // State 5 closes the open trace without starting another.
    stream.SetTicket("T1", "S1", 5);
    EXPECT_EQ(PopTraces(stream).size(), 1u);
    EXPECT_FALSE(stream.IsTraceOpen());
}

TEST(StateStreamCatalogue, ConditionalPayloadKeys)
{
    CSuggestiveSellStateStream_v2 suggestion;
    // The last three arguments are empty. Two of them leave no key at all, but RuleName stays in
    // the payload as null, so a reader has to expect both forms.
    suggestion.StartSuggestion("1001", "P1", "", "", "");
    Json::Value expected(Json::objectValue);
    expected["PLU"] = "1001";
    expected["PrimaryMediaID"] = "P1";
    expected["RuleName"] = Json::Value();
    EXPECT_EQ(StartPayload(suggestion), expected);

    CCampaignPlayingStateStream playing;
    playing.StartPlaying("Spring");
    EXPECT_FALSE(StartPayload(playing).isMember("CampaignError"));
    // An error takes the place of the playing campaign: the name goes back to "" and the
    // CampaignError key appears.
    playing.StartError(2);
    EXPECT_EQ(StartPayload(playing)["PlayingCampaign"], "");
    EXPECT_EQ(StartPayload(playing)["CampaignError"], 2);

    CStallDisconnectedStateStream disconnected;
    // The payload holds the key for the way the trace began, so a handshake failure writes its
    // reason and leaves out the disconnect error code.
    disconnected.StartHandshakeFailure(7);
    // With no reconnect errors the end payload holds an empty array, not null.
    disconnected.EndDisconnected({});
    const std::vector<CReportTrace> traces = PopTraces(disconnected);
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_EQ(traces[0].StartPayload["HandshakeFailReason"], 7);
    EXPECT_FALSE(traces[0].StartPayload.isMember("DisconnectErrorCode"));
    EXPECT_EQ(traces[0].EndPayload["ReconnectErrorCodes"], Json::Value(Json::arrayValue));
    disconnected.StartDisconnected(0);
    // The codes come out in ascending order rather than as listed here: 5 is first, so index 1 is
    // 10061 with its frequency of 3.
    disconnected.EndDisconnected({ { 10061, 3 }, { 5, 1 } });
    const Json::Value codes = PopTraces(disconnected)[0].EndPayload["ReconnectErrorCodes"];
    ASSERT_EQ(codes.size(), 2u);
    EXPECT_EQ(codes[0]["ErrorCode"], 5);
    EXPECT_EQ(codes[1]["Frequency"], 3);
}

TEST(StateStreamCatalogue, KeptFieldsSurviveANewTrace)
{
    CActionStateStream action("A1");
    action.StartAction(3, "D1", "Btn", "a.png", RecordRect { 1, 2, 3, 4 }, "");
    action.EndTrace();
    // The stream is already closed, so this second end makes a new trace from what the reset left.
    // The type is back to 0, while the control and the media are still those of A1's first trace.
    action.EndTrace();
    const std::vector<CReportTrace> traces = PopTraces(action);
    ASSERT_EQ(traces.size(), 2u);
    const Json::Value& payload = traces[1].StartPayload;
    EXPECT_EQ(payload["Type"], 0);
    EXPECT_EQ(payload["ControlID"], "Btn");
    EXPECT_EQ(payload["Media"]["DeploymentID"], "D1");
    EXPECT_EQ(payload["Media"]["Height"], 4.0);
    // The empty promo name goes out as null, not as "".
    EXPECT_TRUE(payload["Media"]["PromoName"].isNull());

    CBadSensorStateStream sensor("Sonar");
    sensor.StartBadSensor(5, 60);
    sensor.StartBadSensor(9, 30);
    // The second start, with 9 events, does not replace the count of the first, so 5 is still
    // reported.
    EXPECT_EQ(StartPayload(sensor)["NumEvents"], 5);
}

TEST(StateStreamCatalogue, SecondaryTouchCountsContacts)
{
    CSecondaryTouchStateStream stream;
    // The arguments are contacts added and contacts lifted. The running count goes 2, then 1, then
    // 0, and the trace closes only when it reaches 0.
    stream.UpdateTouches(2, 0);
    EXPECT_TRUE(stream.IsTraceOpen());
    stream.UpdateTouches(0, 1);
    EXPECT_TRUE(stream.IsTraceOpen());
    stream.UpdateTouches(0, 1);
    EXPECT_FALSE(stream.IsTraceOpen());
    EXPECT_EQ(StartPayload(stream), Json::Value(Json::objectValue));
}

TEST(StateStreamCatalogue, MarketingInboxPackagesTraceCarriesTheLists)
{
    CMarketingInboxStateStream inbox;
    inbox.StartInbox();
    inbox.EnterChecking();
    // Drops the traces of the first steps, so that the next one checked belongs to the checking
    // state alone.
    PopTraces(inbox);
    // Entering a state closes the trace of the state before it. The lists given here therefore
    // land in the end payload of the trace that started with State 1.
    inbox.EnterPackages({ { { "G1", true } }, { { "C1", false } }, { "m.mp4" } });
    std::vector<CReportTrace> traces = PopTraces(inbox);
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_EQ(traces[0].StartPayload["State"], 1);
    EXPECT_EQ(traces[0].EndPayload["Campaigns"][0]["GUID"], "G1");
    EXPECT_EQ(traces[0].EndPayload["Catalogs"][0]["IsTargetedHere"], false);
    EXPECT_EQ(traces[0].EndPayload["Media"][0], "m.mp4");
    // The trace with State 2 ends here and still carries the lists. They are gone only in the
    // trace after it, which closes with an empty end payload.
    inbox.EnterCleared();
    traces = PopTraces(inbox);
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_EQ(traces[0].StartPayload["State"], 2);
    EXPECT_EQ(traces[0].EndPayload["Media"][0], "m.mp4");
    inbox.CloseTraceNow();
    EXPECT_EQ(PopTraces(inbox)[0].EndPayload, Json::Value(Json::objectValue));
}

TEST(StateStreamCatalogue, SoftwareInstallAndUpgradeTraces)
{
    const CSystemTime at(2022, 5, 6, 7, 8);
    CSoftwareInstallStateStream install("P1");
    install.StartInstall();
    // Closes the trace from StartInstall, marking it as targeted, and opens one that carries the
    // install time.
    install.Schedule(at);
    std::vector<CReportTrace> traces = PopTraces(install);
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_EQ(traces[0].EndPayload["Targeted"], true);
    // The same time again changes nothing; only a different time, as in the call further down,
    // closes the trace and opens another.
    install.Schedule(at);
    EXPECT_TRUE(PopTraces(install).empty());
    EXPECT_EQ(StartPayload(install)["InstallTime"], "2022-05-06T07:08:00.000");
    install.Schedule(CSystemTime(2022, 5, 7));
    EXPECT_EQ(PopTraces(install).size(), 1u);
    install.StartRunning();
    // Two traces are waiting: the scheduled one, closed when running started, and the running one
    // closed here with the error and exit codes.
    install.EndWithError(3, 9, "log");
    traces = PopTraces(install);
    ASSERT_EQ(traces.size(), 2u);
    EXPECT_EQ(traces[1].EndPayload["ErrorCode"], 3);
    EXPECT_EQ(traces[1].EndPayload["ExitCode"], 9);
    // Without an open trace the install stream ignores the call. The upgrade stream at the end of
    // this test does not: it warns and queues a trace anyway.
    install.EndWithError(3, 9, "log");
    EXPECT_TRUE(PopTraces(install).empty());

    CSoftwareUpgradeStateStream upgrade("V2");
    upgrade.StartRestart();
    // The outcome is in the second of the two traces. A success leaves out ErrorCode altogether
    // instead of writing 0.
    upgrade.EndWithLog(0, "done");
    traces = PopTraces(upgrade);
    ASSERT_EQ(traces.size(), 2u);
    EXPECT_EQ(traces[1].EndPayload["Success"], true);
    EXPECT_FALSE(traces[1].EndPayload.isMember("ErrorCode"));
    upgrade.StartRestart();
    upgrade.EndWithError(4, 1, "failed");
    traces = PopTraces(upgrade);
    EXPECT_EQ(traces.back().EndPayload["Success"], false);
    EXPECT_EQ(traces.back().EndPayload["ErrorCode"], 4);
    LogCapture log;
    upgrade.EndWithError(4, 1, "again");
    EXPECT_EQ(PopTraces(upgrade).size(), 1u);
    EXPECT_TRUE(log.Has("closed while already closed"));
}

TEST(StateStreamCatalogue, DirtyShutdownEndsTracesByType)
{
    // The time is fixed in the past so that an end time taken from it cannot be confused with one
    // read from the clock.
    DirtyShutdownInfo crashed;
    crashed.Dirty = true;
    crashed.Crashed = true;
    crashed.CrashText = "stack";
    crashed.Time = CSystemTime(2021, 1, 1, 12);

    CRunningStateStream running;
    running.StartRunning(CSystemTime(2021, 1, 1), "1.0", "", {});
    // The running trace ends at the recorded shutdown time, not at the time of the call. That
    // closes the stream, so the second call below has nothing to end.
    running.OnDirtyShutdown(crashed);
    std::vector<CReportTrace> traces = PopTraces(running);
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_EQ(traces[0].EndPayload["ShutdownReason"], 21);
    EXPECT_EQ(traces[0].EndPayload["CrashCallStack"], "stack");
    EXPECT_EQ(traces[0].EndTime, crashed.Time);
    running.OnDirtyShutdown(crashed);
    EXPECT_TRUE(PopTraces(running).empty());

    CStallDisconnectedStateStream dirty;
    // A stream with no open trace starts one here at the recorded shutdown time, with 0 as the
    // error code.
    dirty.OnDirtyShutdown(crashed);
    EXPECT_EQ(dirty.GetStartTime(), crashed.Time);
    EXPECT_EQ(StartPayload(dirty)["DisconnectErrorCode"], 0);
    CStallDisconnectedStateStream clean;
    const CSystemTime before = GetUtcNow();
    // The same past time is passed but with Dirty false, so the start has to come from the clock
    // instead.
    clean.OnDirtyShutdown(DirtyShutdownInfo { false, crashed.Time, false, false, "" });
    EXPECT_LE(before, clean.GetStartTime());

    // Screen streams end now: the last run's shutdown time says nothing about them.
    CModalStateStream modal("LearnMoreModal");
    CPrimaryTouchStateStream touch;
    modal.RestartTrace();
    touch.TouchDown(1, 2);
    modal.OnDirtyShutdown(crashed);
    touch.OnDirtyShutdown(crashed);
    EXPECT_LE(before, PopTraces(modal)[0].EndTime);
    const CReportTrace touchTrace = PopTraces(touch)[0];
    EXPECT_LE(before, touchTrace.EndTime);
    // The touch was never lifted, so the up position is reported as -1.
    EXPECT_EQ(touchTrace.EndPayload["UpX"], -1.0);

    CCampaignActivatedStateStream campaign;
    campaign.SetActiveCampaign("Spring");
    // The campaign trace stays open through the shutdown, unlike those of the streams above.
    campaign.OnDirtyShutdown(crashed);
    EXPECT_TRUE(campaign.IsTraceOpen());

    LogCapture log;
    CLowMemoryStateStream memory;
    // Recovery is recorded even when no low memory trace was open; the base stream then logs its
    // warning about the second close.
    memory.EndRecovered();
    EXPECT_EQ(PopTraces(memory)[0].EndPayload["Recovered"], true);
    EXPECT_TRUE(log.Has("closed while already closed"));
}

TEST(CurrentConfigStateStream, SecretSettingsNeverReachTracesOrTheStreamFile)
{
    // Secrets are marked on the shared configuration, so this comes before StartConfig, and the
    // configuration is deleted only after both texts have been produced.
    CConfiguration& config = *CreateConfiguration();
    config.MarkSecret("App", "AdminPassword");
    Json::Value document;
    document["App"]["AdminPassword"] = "hunter2";
    document["App"]["Title"] = "Stall";

    CCurrentConfigStateStream stream;
    stream.StartConfig(document, document, document, document, document, document);
    Json::Value persisted;
    const std::string file = Json::StyledWriter().write(stream.ToJson(persisted));
    stream.CloseTraceNow();
    CReportTrace trace;
    ASSERT_TRUE(stream.PopTrace(trace));
    const std::string traced = Json::FastWriter().write(trace.StartPayload);
    DeleteConfiguration();

    for (const std::string& text : { file, traced }) {
        // The second check shows that the secret was masked rather than its key dropped, and the
        // third that ordinary settings stay readable.
        EXPECT_EQ(text.find("hunter2"), std::string::npos) << text;
        EXPECT_NE(text.find(kMaskedConfigValue), std::string::npos);
        EXPECT_NE(text.find("Stall"), std::string::npos);
    }
}

TEST(CurrentConfigStateStream, AStreamFileOfAnUnmaskedRunIsMaskedWhenLoaded)
{
    CConfiguration& config = *CreateConfiguration();
    config.MarkSecret("App", "AdminPassword");
    Json::Value document;
    document["App"]["AdminPassword"] = "hunter2";
    document["App"]["Title"] = "Stall";
    // A stream file kept before secrets were masked.
    Json::Value persisted;
    {
        // The writer gives the JSON the shape of a real stream file; its start payload is then
        // overwritten with plain documents, as an unmasked run would have left it.
        CCurrentConfigStateStream writer;
        writer.StartConfig(document, document, document, document, document, document);
        writer.ToJson(persisted);
        DeleteConfiguration();
        // The configuration is created anew, so the secret has to be marked again before the load.
        CreateConfiguration()->MarkSecret("App", "AdminPassword");
        Json::Value start;
        for (const char* key :
             { "CurrentConfig", "AppConfig", "SetupConfig", "FeaturesConfig", "TuningConfig", "PaymentConfig" }) {
            start[key] = document;
        }
        persisted["StartPayload"] = start;
    }
    // Guards the test itself: if the input did not hold the plain secret, its absence later would
    // prove nothing.
    ASSERT_NE(Json::FastWriter().write(persisted).find("hunter2"), std::string::npos);

    CCurrentConfigStateStream stream;
    // StartConfig is not called on this stream, so the masking it does cannot help here. The
    // loaded documents must be masked on the way in or out, both for the rewritten file and for
    // the start payload.
    stream.LoadFromJson(persisted);
    Json::Value rewritten;
    const std::string file = Json::StyledWriter().write(stream.ToJson(rewritten));
    Json::Value startPayload;
    const std::string traced = Json::FastWriter().write(stream.GetStartPayload(startPayload));
    DeleteConfiguration();

    for (const std::string& text : { file, traced }) {
        EXPECT_EQ(text.find("hunter2"), std::string::npos) << text;
        EXPECT_NE(text.find("Stall"), std::string::npos);
    }
}

}  // namespace state_stream_catalogue_test
