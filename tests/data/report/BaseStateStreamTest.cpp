/*
 * Checks how a base state stream moves between closed and open traces, what it persists as JSON
 * and what it queues. Most tests drive a small derived stream whose single payload field shows
 * when fields are reset and which value a queued trace carries. A close queues a trace, and the
 * tests drain the queues through PopTrace and PopEvent to see what each step left behind. Where an
 * order of calls is unusual, such as two opens or two closes in a row, the captured log text is
 * checked as well as the traces.
 */
#include "data/report/shared/BaseStateStream.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testing_support::LogCapture;

namespace {

// A stream with one start payload field, counting its resets.
class CountingStream : public CBaseStateStream {
public:
    CountingStream()
        : CBaseStateStream("", "Counting", ReportCategory::SERVICE)
    {}
    // Replaces whatever out held, so a value reused between calls carries no stale keys, and
    // returns the same reference so that callers can use the result in an expression.
    Json::Value& GetStartPayload(Json::Value& out) override
    {
        out = Json::Value(Json::objectValue);
        out["Value"] = value;
        return out;
    }
    // Runs the base reset first and then clears the derived field. The counter lets a test tell a
    // load, which must not reset, from an open, which does.
    void ResetTraceData() override
    {
        CBaseStateStream::ResetTraceData();
        value = 0;
        ++resets;
    }
    int value = 0;
    int resets = 0;
};

// Empties the trace queue in the order in which it pops, so a second call sees only traces queued
// since. The one trace object is reused by each pop; push_back keeps a copy.
std::vector<CReportTrace> PopTraces(CBaseStateStream& stream)
{
    std::vector<CReportTrace> traces;
    CReportTrace trace;
    while (stream.PopTrace(trace)) {
        traces.push_back(trace);
    }
    return traces;
}

// Both texts are compared whole, so the gap after "ID: " is the empty ID that CountingStream
// passes to its base.
const std::string kOpenWarning =
    "Warning | Stream (Type: Counting, ID: ) opened while already opened, losing existing start data";
const std::string kCloseWarning = "Warning | Stream (Type: Counting, ID: ) closed while already closed, creating "
                                  "historical trace with invalid start data";

}  // namespace

TEST(BaseStateStream, NewStreamPersistsClosedAtTheEpoch)
{
    CBaseStateStream stream("", "Car", ReportCategory::SERVICE);
    EXPECT_FALSE(stream.IsTraceOpen());
    // A new stream already counts as changed, so tests that look for the mark of one operation
    // call ClearChanges first.
    EXPECT_TRUE(stream.HasChanges());
    EXPECT_TRUE(stream.IsStreamActive());
    EXPECT_FALSE(stream.IsDeprecated());
    Json::Value payload;
    // The payload goes in as null and must come back as an empty object, which is a different Json
    // value.
    EXPECT_EQ(stream.GetStartPayload(payload), Json::Value(Json::objectValue));
    EXPECT_EQ(stream.GetEndPayload(payload), Json::Value(Json::objectValue));

    Json::Value expected(Json::objectValue);
    expected["ID"] = "";
    expected["Type"] = "Car";
    expected["Category"] = 1;
    expected["IsStreamActive"] = true;
    expected["IsTraceOpen"] = false;
    // An end time that was never set is written as the epoch. The key is EndTime, not StartTime,
    // because the stream is closed.
    expected["EndTime"] = "1970-01-01T00:00:00.000";
    Json::Value persisted;
    EXPECT_EQ(stream.ToJson(persisted), expected);
}

TEST(BaseStateStream, KeyIsTypeWithIdWhenThereIsOne)
{
    struct Case {
        const char* id;
        const char* type;
        const char* key;
    };
    // With an ID the key is type, underscore, ID; with an empty ID the underscore goes too, giving
    // "Car" rather than "Car_".
    for (const Case& c : { Case { "Retail", "PaymentDriver", "PaymentDriver_Retail" }, Case { "", "Car", "Car" },
                           Case { "Sonar", "BadSensor", "BadSensor_Sonar" } }) {
        EXPECT_EQ(CBaseStateStream(c.id, c.type, 0).GetKey(), c.key);
    }
}

TEST(BaseStateStream, OpenPersistsStartTimeAndPayloadThenCloseQueuesTheTrace)
{
    CountingStream stream;
    stream.ClearChanges();
    stream.OpenTrace(CSystemTime(2021, 3, 4, 5, 6, 7, 8));
    // Set after the open, because opening resets the fields and would turn an earlier 7 back into
    // 0.
    stream.value = 7;
    EXPECT_TRUE(stream.HasChanges());

    Json::Value persisted;
    stream.ToJson(persisted);
    EXPECT_TRUE(persisted["IsTraceOpen"].asBool());
    EXPECT_EQ(persisted["StartTime"], "2021-03-04T05:06:07.008");
    EXPECT_EQ(persisted["StartPayload"]["Value"], 7);
    EXPECT_FALSE(persisted.isMember("EndTime"));

    // Cleared again so that the next HasChanges can only come from the close.
    stream.ClearChanges();
    stream.CloseTrace(CSystemTime(2021, 3, 4, 5, 7, 0, 0));
    EXPECT_TRUE(stream.HasChanges());
    const std::vector<CReportTrace> traces = PopTraces(stream);
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_EQ(traces[0].Category, 1);
    EXPECT_EQ(traces[0].Type, "Counting");
    EXPECT_EQ(traces[0].StartTime, CSystemTime(2021, 3, 4, 5, 6, 7, 8));
    EXPECT_EQ(traces[0].EndTime, CSystemTime(2021, 3, 4, 5, 7, 0, 0));
    EXPECT_EQ(traces[0].StartPayload["Value"], 7);
    // CountingStream does not override the end payload, so this is the empty object of the base.
    EXPECT_EQ(traces[0].EndPayload, Json::Value(Json::objectValue));
    // Closing keeps the fields: the persisted form now carries the end time only.
    EXPECT_EQ(stream.value, 7);
    stream.ToJson(persisted);
    EXPECT_EQ(persisted["EndTime"], "2021-03-04T05:07:00.000");
    EXPECT_FALSE(persisted.isMember("StartPayload"));
}

TEST(BaseStateStream, EndTraceAlwaysYieldsOneTraceReadFromTheClock)
{
    CountingStream closed;
    // The two clock readings bracket the call, so the test checks order rather than exact times.
    // The comparisons allow equality because successive readings may coincide.
    const CSystemTime before = GetUtcNow();
    closed.EndTrace();
    const CSystemTime after = GetUtcNow();
    std::vector<CReportTrace> traces = PopTraces(closed);
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_LE(before, traces[0].StartTime);
    EXPECT_LE(traces[0].StartTime, traces[0].EndTime);
    EXPECT_LE(traces[0].EndTime, after);

    // An open stream keeps the start it was opened with; only the end is read from the clock.
    CountingStream open;
    open.OpenTrace(CSystemTime(2020, 1, 1));
    open.EndTrace();
    traces = PopTraces(open);
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_EQ(traces[0].StartTime, CSystemTime(2020, 1, 1));
    EXPECT_FALSE(open.IsTraceOpen());
}

TEST(BaseStateStream, RestartQueuesTheOldTraceAndOpensANewOne)
{
    CountingStream stream;
    stream.OpenTrace(CSystemTime(2020, 1, 1));
    stream.RestartTrace();
    const std::vector<CReportTrace> traces = PopTraces(stream);
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_TRUE(stream.IsTraceOpen());
    // The old trace may end at the very moment the new one starts, but not after it.
    EXPECT_LE(traces[0].EndTime, stream.GetStartTime());
}

TEST(BaseStateStream, OpeningTwiceWarnsAndKeepsTheSecondStart)
{
    LogCapture log;
    CountingStream stream;
    stream.OpenTrace(CSystemTime(2020, 1, 1));
    stream.value = 5;
    stream.OpenTrace(CSystemTime(2020, 1, 2));
    EXPECT_EQ(log.Messages(), std::vector<std::string> { kOpenWarning });
    // The first open is dropped without a trace: the second open replaces its start time and
    // resets value from 5 to 0.
    EXPECT_TRUE(PopTraces(stream).empty());
    EXPECT_EQ(stream.GetStartTime(), CSystemTime(2020, 1, 2));
    EXPECT_EQ(stream.value, 0);
}

TEST(BaseStateStream, ClosingTwiceWarnsAndQueuesTwoTracesWithTheSameStart)
{
    LogCapture log;
    CountingStream stream;
    stream.OpenTrace(CSystemTime(2020, 1, 1));
    stream.value = 5;
    stream.CloseTrace(CSystemTime(2020, 1, 2));
    // Rules out the first close as the source of the warning checked below.
    EXPECT_TRUE(log.Messages().empty());
    // A close does not reset the fields, so this second one still finds the first start time and
    // value 5 and queues them with its own end time.
    stream.CloseTrace(CSystemTime(2020, 1, 3));
    EXPECT_EQ(log.Messages(), std::vector<std::string> { kCloseWarning });
    const std::vector<CReportTrace> traces = PopTraces(stream);
    ASSERT_EQ(traces.size(), 2u);
    EXPECT_EQ(traces[1].StartTime, traces[0].StartTime);
    EXPECT_EQ(traces[1].StartPayload["Value"], 5);
    EXPECT_EQ(traces[1].EndTime, CSystemTime(2020, 1, 3));
}

TEST(BaseStateStream, QueuesComeOutInOrderAndEmptyPopsLeaveTheArgument)
{
    CountingStream stream;
    CReportTrace trace;
    // Marker text: a pop from an empty queue returns false and must not write to its argument.
    trace.ID = "untouched";
    EXPECT_FALSE(stream.PopTrace(trace));
    EXPECT_EQ(trace.ID, "untouched");
    CReportEvent event;
    event.Event = "untouched";
    EXPECT_FALSE(stream.PopEvent(event));
    EXPECT_EQ(event.Event, "untouched");

    Json::Value payload(Json::objectValue);
    payload["RedButton"] = 3;
    stream.AddEvent(2, "First", CSystemTime(2020, 1, 1), 4, payload);
    stream.AddEvent(2, "Second", CSystemTime(2020, 1, 2), 4, Json::Value());
    // Each round opens, sets and closes, so the two queued traces carry 1 and 2 and show the queue
    // order. Events are held apart from traces and pop separately.
    for (int value : { 1, 2 }) {
        stream.OpenTraceNow();
        stream.value = value;
        stream.CloseTraceNow();
    }
    ASSERT_TRUE(stream.PopEvent(event));
    EXPECT_EQ(event.Event, "First");
    EXPECT_EQ(event.Category, 2);
    EXPECT_EQ(event.Version, 4);
    EXPECT_EQ(event.Time, CSystemTime(2020, 1, 1));
    EXPECT_EQ(event.Payload, payload);
    EXPECT_TRUE(event.Stall.empty());
    ASSERT_TRUE(stream.PopEvent(event));
    EXPECT_EQ(event.Event, "Second");
    EXPECT_FALSE(stream.PopEvent(event));
    const std::vector<CReportTrace> traces = PopTraces(stream);
    ASSERT_EQ(traces.size(), 2u);
    EXPECT_EQ(traces[0].StartPayload["Value"], 1);
    EXPECT_EQ(traces[1].StartPayload["Value"], 2);
}

TEST(BaseStateStream, LoadTakesOnlyWellTypedBaseKeys)
{
    LogCapture log;
    CountingStream stream;
    stream.ClearChanges();
    // The first three values have the wrong type and are passed over. ID, Type and Category are
    // well typed but ignored too, since a stream keeps the identity it was constructed with.
    Json::Value mistyped(Json::objectValue);
    mistyped["IsTraceOpen"] = "yes";
    mistyped["IsStreamActive"] = 0;
    mistyped["StartTime"] = 5;
    mistyped["ID"] = "other";
    mistyped["Type"] = "Other";
    mistyped["Category"] = 4;
    stream.LoadFromJson(mistyped);
    EXPECT_FALSE(stream.IsTraceOpen());
    EXPECT_TRUE(stream.IsStreamActive());
    EXPECT_FALSE(stream.GetStartTime().IsSet());
    EXPECT_EQ(stream.GetKey(), "Counting");
    EXPECT_EQ(stream.GetCategory(), 1);

    Json::Value open(Json::objectValue);
    open["IsTraceOpen"] = true;
    open["StartTime"] = "2021-03-04T05:06:07.008";
    stream.LoadFromJson(open);
    EXPECT_TRUE(stream.IsTraceOpen());
    EXPECT_EQ(stream.GetStartTime(), CSystemTime(2021, 3, 4, 5, 6, 7, 8));
    // Loading sets the open state directly instead of going through OpenTrace, so there is no
    // reset, no change mark and no warning.
    EXPECT_EQ(stream.resets, 0);
    EXPECT_FALSE(stream.HasChanges());
    EXPECT_TRUE(log.Messages().empty());

    // Not an object at all: nothing changes.
    stream.LoadFromJson(Json::Value("text"));
    EXPECT_TRUE(stream.IsTraceOpen());
}

TEST(BaseStateStream, DeactivateMarksAChange)
{
    CBaseStateStream stream("LearnMoreModal", "Modal", ReportCategory::EXPERIENCE);
    // Construction leaves the change mark set, which would hide the one made by Deactivate.
    stream.ClearChanges();
    stream.Deactivate();
    EXPECT_FALSE(stream.IsStreamActive());
    EXPECT_TRUE(stream.HasChanges());
    Json::Value persisted;
    EXPECT_FALSE(stream.ToJson(persisted)["IsStreamActive"].asBool());
}
