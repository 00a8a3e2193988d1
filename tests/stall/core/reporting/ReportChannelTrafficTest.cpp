// The report manager's side of the report channel, driven step by step as its worker would: trace batches
// and their pruning, generated reports announced and handed over, stream snapshot and changes.

#include "data/report/shared/ReportMessage.h"
#include "stall/core/reporting/ReportFacade.h"

#include "ReportManagerFixture.h"
#include "support/LogCapture.h"

#include <filesystem>
#include <functional>
#include <vector>

namespace {

using testing_support::LogCapture;

// Plays the store's end of the report channel against a booted report manager. FromStore queues a
// message for the manager, a step makes it work through its input, and ToStore empties the queue
// of what it sent back. The helpers for records and ownership requests build on these, and
// StepAndAnswer adds the check that a step sent exactly one message. Nothing runs in the
// background here, so a queued message has no effect until the next step.
class ReportChannelTrafficTest : public ReportManagerFixture {
protected:
    void SetUp() override
    {
        ReportManagerFixture::SetUp();
        Boot();
    }

    void FromStore(const std::string& type, const std::string& resource,
                   const std::function<void(CReportMessage&)>& fill = {})
    {
        auto message = std::make_unique<CReportMessage>();
        message->SetType(type);
        message->SetFor(resource);
        if (fill) {
            // The callback runs before this function returns, so callers may capture their locals
            // by reference.
            fill(*message);
        }
        auto packet = std::make_unique<CAppBusPacket>();
        packet->SetVerbResource("POST", "/channel/data");
        packet->SetType("DATA");
        packet->SetPayload(CAppBusPacket::PayloadIndex::First, std::move(message));
        ASSERT_TRUE(m_fromChannel.Push(packet));
    }

    // Every message the manager sent to the store so far, in order.
    std::vector<std::unique_ptr<CReportMessage>> ToStore()
    {
        std::vector<std::unique_ptr<CReportMessage>> messages;
        // Popping removes the messages, so each is returned once; the loop ends when the queue
        // gives back null.
        while (std::unique_ptr<CAppBusPacket> packet = m_toChannel.Pop()) {
            EXPECT_EQ(packet->GetType(), "DATA");
            messages.push_back(packet->TakePayload<CReportMessage>(CAppBusPacket::PayloadIndex::First));
        }
        return messages;
    }

    // The only message the step sent.
    std::unique_ptr<CReportMessage> StepAndAnswer()
    {
        // Messages still queued from an earlier step would be counted too, so a test has to empty
        // the queue with ToStore first, as the trace test does after storing its traces.
        m_manager->Step();
        std::vector<std::unique_ptr<CReportMessage>> messages = ToStore();
        EXPECT_EQ(messages.size(), 1u);
        // The size check above doesn't stop the test, so an empty result becomes null and callers
        // must assert on the pointer before using it.
        return messages.empty() ? nullptr : std::move(messages.front());
    }

    void RequestRecords(int count)
    {
        FromStore("RQST", "/records", [count](CReportMessage& m) { m.SetRequestedTraces(count); });
    }

    std::unique_ptr<CReportMessage> AskOwnership(const std::string& path)
    {
        FromStore("RQST", "/report/ownership", [&](CReportMessage& m) {
            auto info = std::make_unique<CReportInfo>();
            info->LocalFilename = std::filesystem::path(path).filename();
            // The full path travels in RemoteFilename, the same field in which the manager
            // announces a generated report's path.
            info->RemoteFilename = path;
            m.SetReportInfo(std::move(info));
        });
        return StepAndAnswer();
    }
};

// Each row creates its files, sends one ownership request and compares the answer with what is
// left on disk. Approval means the report no longer exists, so a refusal must leave the named
// survivor in place.
TEST_F(ReportChannelTrafficTest, OnlyAGeneratedReportIsDeletedAndApprovalFollowsOnlyItsDeletion)
{
    struct Case {
        const char* name;
        // Makes what the request names; returns the path the store sends and a file that must survive
        // (empty when none must).
        std::function<std::pair<std::string, std::string>()> make;
        bool approved;
    };
    // Three rows aim at this one file, by its plain path, through .. and through a link, so each
    // of them must leave it intact for the next.
    const std::string outside = m_dir.Write("elsewhere/keep.db", "not a report");
    const Case cases[] = {
        { "a generated report",
          [&] {
              return std::pair { m_dir.Write("root/data/stall/reports/generated/a.db", "report"), std::string() };
          },
          true },
        { "a generated report already gone",
          [&] {
              // Nothing is left to delete, yet the request is approved: a store that repeats its
              // request after a successful deletion still gets a yes.
              return std::pair { Generated() + "gone.db", std::string() };
          },
          true },
        { "a file elsewhere",
          [&] {
              return std::pair { outside, outside };
          },
          false },
        { "a report database beside the folder",
          [&] {
              // The row doesn't create this file; the survivor check relies on the manager having
              // made its database by now.
              const std::string live = m_dir.Str() + "root/data/stall/reports/Stall_Report.db";
              return std::pair { live, live };
          },
          false },
        { "a way out with ..",
          [&] {
              // Five steps up lead from generated through reports, stall, data and root to the
              // temporary folder, and from there down to the outside file. The path starts with
              // the allowed folder, so comparing prefixes alone would accept it.
              return std::pair { Generated() + "../../../../../elsewhere/keep.db", outside };
          },
          false },
        { "a link out of the folder",
          [&] {
              // The link itself lies in the folder and only its target is outside, so the path's
              // text doesn't give it away.
              std::filesystem::create_symlink(outside, Generated() + "link.db");
              return std::pair { Generated() + "link.db", outside };
          },
          false },
        { "a relative path",
          [&] {
              return std::pair { std::string("a.db"), std::string() };
          },
          false },
        // A folder with something in it cannot be deleted like a file.
        { "a report that cannot be deleted",
          [&] {
              m_dir.Write("root/data/stall/reports/generated/stuck.db/inner", "x");
              return std::pair { Generated() + "stuck.db", Generated() + "stuck.db/inner" };
          },
          false },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const auto [path, survivor] = row.make();
        const std::unique_ptr<CReportMessage> answer = AskOwnership(path);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->GetType(), "RESP");
        EXPECT_EQ(answer->GetFor(), "/report/ownership");
        EXPECT_EQ(answer->GetSuccess(), row.approved);
        ASSERT_TRUE(answer->GetReportInfo());
        // The answer repeats the path exactly as it was sent, for refusals as well.
        EXPECT_EQ(answer->GetReportInfo()->RemoteFilename, path);
        if (!survivor.empty()) {
            EXPECT_TRUE(std::filesystem::exists(survivor));
        }
        if (row.approved) {
            EXPECT_FALSE(std::filesystem::exists(path));
        }
    }
}

TEST_F(ReportChannelTrafficTest, TracesGoUpInTheBatchesAskedForAndArePrunedOnTheStoresWord)
{
    // 250 closed car traces reach the database in the next step.
    for (int i = 0; i < 250; ++i) {
        ReportCarLeft();
    }
    m_manager->Step();
    // Empties the queue so that the first StepAndAnswer below counts only the reply to its own
    // request.
    ToStore();

    // Batch size and traces left after it: 250 - 100 = 150, 150 - 100 = 50, then the last 50 leave
    // 0, and a further request gets an empty batch rather than no answer. The request carries only
    // a count, so the manager itself must move on from batch to batch.
    const std::pair<size_t, int> batches[] = { { 100, 150 }, { 100, 50 }, { 50, 0 }, { 0, 0 } };
    std::string lastInsert;
    for (const auto& [size, remaining] : batches) {
        RequestRecords(100);
        const std::unique_ptr<CReportMessage> answer = StepAndAnswer();
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->GetType(), "POST");
        EXPECT_EQ(answer->GetFor(), "/records");
        EXPECT_EQ(answer->GetRecords().size(), size);
        EXPECT_EQ(answer->GetRemainingTraces(), remaining);
        EXPECT_FALSE(answer->GetStallNowTime().empty());
        for (const CReportRecord& record : answer->GetRecords()) {
            EXPECT_EQ(record.StreamType, "Car");
            // The timestamps are compared as text, which finds the latest one only while they
            // share a format that sorts by time.
            lastInsert = std::max(lastInsert, record.InsertTimestampUTC);
        }
    }

    // Pruning up to the latest insert time seen covers all 250 traces. The message gets no reply,
    // hence the plain step and the empty queue after it.
    FromStore("RESP", "/records/prune", [&](CReportMessage& m) { m.SetPruneTime(lastInsert); });
    m_manager->Step();
    EXPECT_TRUE(ToStore().empty());
    RequestRecords(100);
    const std::unique_ptr<CReportMessage> afterPrune = StepAndAnswer();
    ASSERT_TRUE(afterPrune);
    EXPECT_TRUE(afterPrune->GetRecords().empty());
    EXPECT_EQ(afterPrune->GetRemainingTraces(), 0);
}

TEST_F(ReportChannelTrafficTest, OnlineAnnouncesEachGeneratedReportThenSendsTheSnapshotAndGoesLive)
{
    m_dir.Write("root/data/stall/reports/generated/Stall_Report_20210304_050607.db", "abc");
    // The upper-case extension and the empty content must not keep this report from being
    // announced, while the text file below is skipped.
    m_dir.Write("root/data/stall/reports/generated/Stall_Report_20210305_050607.DB", "");
    m_dir.Write("root/data/stall/reports/generated/notes.txt", "not a report");
    SendDevice("/stall/online");
    m_manager->Step();
    std::vector<std::unique_ptr<CReportMessage>> sent = ToStore();
    // One step sends everything: two announcements, then the snapshot.
    ASSERT_EQ(sent.size(), 3u);
    std::vector<std::string> announced;
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(sent[i]->GetFor(), "/report/new");
        ASSERT_TRUE(sent[i]->GetReportInfo());
        announced.push_back(sent[i]->GetReportInfo()->LocalFilename);
        // The announcements may come in either order, so the details are checked by name. The
        // content abc gives a size of 3 and the well-known MD5 of that string.
        if (announced.back() == "Stall_Report_20210304_050607.db") {
            EXPECT_EQ(sent[i]->GetReportInfo()->RemoteFilename, Generated() + announced.back());
            EXPECT_EQ(sent[i]->GetReportInfo()->FileSize, 3u);
            EXPECT_EQ(sent[i]->GetReportInfo()->MD5, "900150983cd24fb0d6963f7d28e17f72");
        }
    }
    std::sort(announced.begin(), announced.end());
    EXPECT_EQ(announced,
              (std::vector<std::string> { "Stall_Report_20210304_050607.db", "Stall_Report_20210305_050607.DB" }));
    EXPECT_EQ(sent[2]->GetFor(), "/sync/snapshot");
    ASSERT_TRUE(sent[2]->GetSyncInfo());
    EXPECT_TRUE(sent[2]->GetSyncInfo()->Streams.isArray());
    EXPECT_GT(sent[2]->GetSyncInfo()->Streams.size(), 0u);
    EXPECT_TRUE(sent[2]->GetSyncInfo()->Software.isNull());

    // Live: a changed stream goes up as a change of that stream only.
    ReportCarArrived();
    // The queue was emptied above, so this one message can only come from the car's arrival.
    const std::unique_ptr<CReportMessage> change = StepAndAnswer();
    ASSERT_TRUE(change && change->GetSyncInfo());
    EXPECT_EQ(change->GetFor(), "/sync/changes");
    ASSERT_EQ(change->GetSyncInfo()->Streams.size(), 1u);
    EXPECT_EQ(change->GetSyncInfo()->Streams[0]["Type"].asString(), "Car");
}

TEST_F(ReportChannelTrafficTest, ChangesWhileLocalAreNotSentAndUnknownMessagesAreLogged)
{
    // Created before the steps so that it is there when their log lines are written.
    LogCapture log;
    ReportCarArrived();
    // This test never goes online, so the changed car stream must stay unsent.
    m_manager->Step();
    EXPECT_TRUE(ToStore().empty());

    // Two ways to be unknown: a type that isn't handled even for a known resource, and a known
    // type for a resource nobody serves. Each has its own log line, and a single step takes both
    // messages without answering either.
    FromStore("EVENT", "/records");
    FromStore("RQST", "/nowhere");
    m_manager->Step();
    EXPECT_TRUE(ToStore().empty());
    EXPECT_TRUE(log.Has("Unhandled channel packet type EVENT for /records"));
    EXPECT_TRUE(log.Has("Received unhandled packet for RQST /nowhere"));
}

}  // namespace
