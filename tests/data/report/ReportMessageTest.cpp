/*
 * Checks that a report message written to JSON reads back with the same contents, and what reading
 * does with missing or mistyped members. Records are filled from the column table, so the
 * comparison covers the fields listed there. Reading replaces the whole message rather than
 * merging into it.
 */
#include "data/report/shared/ReportMessage.h"

#include "utilities/JsonRead.h"

#include <gtest/gtest.h>

namespace {

// Fills each field in the table through its member pointer with column name and id, such as
// "Store-1". The texts differ by column, so two swapped fields would show up in a comparison.
CReportRecord Record(const std::string& id)
{
    CReportRecord record;
    for (const ReportRecordField& field : kReportRecordFields) {
        record.*field.field = std::string(field.column) + "-" + id;
    }
    return record;
}

TEST(ReportMessageTest, RecordsAndReportInfoGoOutAndComeBack)
{
    CReportMessage message;
    message.SetType("POST");
    message.SetFor("/records");
    message.SetRecords({ Record("1"), Record("2") });
    message.SetRemainingTraces(150);
    message.SetStallNowTime("2021-03-04T05:06:07.008");
    message.SetReportInfo(std::make_unique<CReportInfo>(
        CReportInfo { "Stall_Report_20210304_050607.db", "/opt/valko/data/stall/reports/generated/x.db", 4096, "ab" }));

    Json::Value json;
    message.ToJson(json);
    // Success was not set here, so a new message starts as true, whereas reading JSON without the
    // member gives false.
    EXPECT_EQ(json["Success"], true);
    EXPECT_EQ(json["RequestedTraces"], 0);
    EXPECT_EQ(json["PruneTime"], "");
    // Optional parts that are not held are left out rather than written as null.
    EXPECT_FALSE(json.isMember("SyncInfo"));
    EXPECT_EQ(json["ReportInfo"]["FileSize"].type(), Json::uintValue);
    ASSERT_EQ(json["Records"].size(), 2u);
    // The JSON names are not always the column names: the column Store goes out as StoreNumber.
    EXPECT_EQ(json["Records"][0]["StoreNumber"], "Store-1");
    EXPECT_EQ(json["Records"][0]["Category"], "StreamCategory-1");
    EXPECT_EQ(json["Records"][1]["InsertTimestamp"], "InsertTimestampUTC-2");
    EXPECT_EQ(json["Records"][1].size(), 12u);

    CReportMessage back;
    ASSERT_TRUE(back.FromJson(json));
    EXPECT_EQ(back.GetType(), "POST");
    EXPECT_EQ(back.GetFor(), "/records");
    EXPECT_EQ(back.GetRecords(), message.GetRecords());
    EXPECT_EQ(back.GetRemainingTraces(), 150);
    EXPECT_EQ(back.GetStallNowTime(), "2021-03-04T05:06:07.008");
    ASSERT_TRUE(back.GetReportInfo());
    EXPECT_EQ(*back.GetReportInfo(), *message.GetReportInfo());
    EXPECT_FALSE(back.GetSyncInfo());
}

// A store message names only what it uses: the rest reads as "", false and 0, and earlier contents go.
TEST(ReportMessageTest, MissingMembersReadAsEmptyAndReplaceWhatWasHeld)
{
    CReportMessage message;
    // Old contents are put in first so that the read has something to replace.
    message.SetRecords({ Record("old") });
    message.SetReportInfo(std::make_unique<CReportInfo>());
    Json::Value json;
    ASSERT_TRUE(ParseJsonText(R"({"Type":"RQST","For":"/records","RequestedTraces":100})", json));
    ASSERT_TRUE(message.FromJson(json));
    EXPECT_EQ(message.GetType(), "RQST");
    EXPECT_EQ(message.GetRequestedTraces(), 100);
    EXPECT_FALSE(message.GetSuccess());
    EXPECT_TRUE(message.GetRecords().empty());
    EXPECT_FALSE(message.GetReportInfo());

    ASSERT_TRUE(ParseJsonText(R"({"Type":"POST","SyncInfo":{"Streams":[{"Type":"Car"}]}})", json));
    ASSERT_TRUE(message.FromJson(json));
    ASSERT_TRUE(message.GetSyncInfo());
    EXPECT_EQ(message.GetSyncInfo()->Streams[0]["Type"], "Car");
    EXPECT_TRUE(message.GetSyncInfo()->Software.isNull());

    // An array cannot be read as a number, so the whole read reports failure instead of falling
    // back to 0.
    ASSERT_TRUE(ParseJsonText(R"({"Type":"RQST","RequestedTraces":[1]})", json));
    EXPECT_FALSE(message.FromJson(json));
}

}  // namespace
