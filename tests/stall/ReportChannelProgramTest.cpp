// The report channel of the real headless stall program, against the store simulator playing the store's side.

#include "StoreSimulator.h"

#include "support/LoopbackPort.h"
#include "support/OutsideConnection.h"
#include "support/ProgramRun.h"
#include "support/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <thread>

namespace {

using store_sim_test::StoreOptions;
using store_sim_test::StoreSimulator;
using testing_support::CountLogMessage;
using testing_support::OutsideConnection;
using testing_support::ProgramRun;
using testing_support::ReadDayLog;
using testing_support::TempDir;

[[maybe_unused]] const bool g_dryRun = [] { return setenv("VALKO_DRY_RUN", "1", 1) == 0; }();

int KeepTracesWhileOffline(ProgramRun& run, const std::string& root, const std::string& database, int count,
                           int perStamp = 1);

// The store's side of the report channel, asking for this many traces at a time.
StoreOptions AskingForTraces(int count)
{
    StoreOptions options;
    options.reportTraces = count;
    return options;
}

// The kept traces the store received, with the copies of each, and the copies beyond the first.
struct KeptReceived {
    std::map<std::string, int> copies;
    int repeats = 0;
};

KeptReceived KeptTracesReceived(const StoreSimulator& store)
{
    KeptReceived received;
    for (const Json::Value& record : store.ReportedRows()) {
        if (record["StreamIdentifier"].asString().rfind("kept ", 0) == 0) {
            received.repeats += received.copies[record["StreamIdentifier"].asString()]++ > 0 ? 1 : 0;
        }
    }
    return received;
}

class ReportChannelProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string program = testing_support::BuildFolder() + "/stall/stall";
        ASSERT_TRUE(std::filesystem::exists(program)) << program;
        std::filesystem::create_directories(m_dir.Path() / "prog");
        testing_support::LinkStallProgram(m_dir.Str() + "prog", program);
    }

    std::string Root() const { return m_dir.Str() + "root"; }
    std::string Database() const { return Root() + "/data/stall/reports/Stall_Report.db"; }

    void WriteConfig(int port)
    {
        m_dir.Write("prog/app-config.json", R"({ "App": { "RootFolder": ")" + Root() +
                                                R"(", "RunHeadless": true, "AbleToChangeComputerSettings": false,
                                                "GlobalLogLevel": 1, "StallReconnectTimeoutSeconds": 1 } })");
        m_dir.Write("root/conf/stall/setup-config.json",
                    R"({ "Setup": { "StallNumber": 4, "StoreNumber": 12, "StoreIP": "127.0.0.1", "NetworkType": "Wired",
                                    "StorePort": )" +
                        std::to_string(port) + " } }");
    }

    // The stall set up to meet the store.
    void MeetTheStore(const StoreSimulator& store)
    {
        ASSERT_GT(store.Port(), 0);
        WriteConfig(store.Port());
    }

    // A first run with no store, its database then filled (KeepTracesWhileOffline); every trace it holds.
    int KeepTracesWithoutAStore(int count, int perStamp = 1)
    {
        WriteConfig(testing_support::FreeLoopbackPort());
        if (!m_run.Start(m_dir.Str() + "prog/stall", {}, m_dir.Str() + "out.txt")) {
            ADD_FAILURE() << "the first run did not start";
            return 0;
        }
        return KeepTracesWhileOffline(m_run, Root(), Database(), count, perStamp);
    }

    void CloseOnceTheKeptTracesArePruned(std::chrono::seconds within)
    {
        const auto keptLeft = [&] {
            return OutsideConnection(Database(), true)
                .Rows("SELECT COUNT(*) FROM Traces WHERE StreamIdentifier LIKE 'kept %';");
        };
        ASSERT_TRUE(m_run.WaitUntil([&] { return keptLeft() == std::vector<std::string> { "0" }; },
                                    "the kept traces pruned", within));
        ASSERT_EQ(m_run.Close(SIGTERM, std::chrono::seconds(30)), 0);
    }

    TempDir m_dir;
    ProgramRun m_run;
};

// The store asks for traces, gets the stall's closed ones (the link's own reconnection trace at least), says
// they are safe, and the stall deletes exactly those rows.
TEST_F(ReportChannelProgramTest, TracesAreUploadedOnRequestAndPrunedAfterTheStoreAcknowledgesThem)
{
    StoreSimulator store(m_dir.Str(), AskingForTraces(100));
    ASSERT_NO_FATAL_FAILURE(MeetTheStore(store));
    // A report set aside by an earlier run: announced once online, and deleted when the store takes it over.
    const std::string generated =
        m_dir.Write("root/data/stall/reports/generated/Stall_Report_20210304_050607.db", "old");
    ASSERT_TRUE(m_run.Start(m_dir.Str() + "prog/stall", {}, m_dir.Str() + "out.txt"));

    Json::Value batch;
    ASSERT_TRUE(m_run.WaitUntil(
        [&] {
            for (const Json::Value& message : store.ReportMessages("POST", "/records")) {
                if (!message["Records"].empty()) {
                    batch = message;
                    return true;
                }
            }
            return false;
        },
        "a batch of trace records", std::chrono::seconds(30)));
    const Json::Value& record = batch["Records"][0];
    EXPECT_EQ(record["StoreNumber"].asString(), "12");
    EXPECT_EQ(record["Stall"].asString(), "4");
    EXPECT_EQ(record["StallType"].asString(), "VOLM4");
    EXPECT_FALSE(record["StreamType"].asString().empty());
    EXPECT_FALSE(batch["StallNowTime"].asString().empty());
    std::string pruneTime;
    for (const Json::Value& row : batch["Records"]) {
        pruneTime = std::max(pruneTime, row["InsertTimestamp"].asString());
    }

    // The acknowledgement reaches the stall, which prunes up to its time.
    const std::string pruneLine = "Pruning records since " + pruneTime + ".";
    ASSERT_TRUE(m_run.WaitUntil([&] { return CountLogMessage(ReadDayLog(Root() + "/logs/stall"), pruneLine) > 0; },
                                pruneLine, std::chrono::seconds(30)));
    // Asked again after the prune: nothing handed out twice.
    ASSERT_TRUE(
        m_run.WaitUntil([&] { return store.ReportMessages("POST", "/records").size() >= 2; }, "the next answer"));
    ASSERT_TRUE(m_run.WaitUntil([&] { return !store.ReportMessages("RESP", "/report/ownership").empty(); },
                                "the old report handed over"));
    ASSERT_EQ(m_run.Close(SIGTERM, std::chrono::seconds(30)), 0);

    OutsideConnection database(Database(), true);
    EXPECT_EQ(database.Rows("PRAGMA integrity_check;"), std::vector<std::string> { "ok" });
    EXPECT_EQ(database.Rows("SELECT COUNT(*) FROM Traces WHERE InsertTimestampUTC <= '" + pruneTime + "';"),
              std::vector<std::string> { "0" });
    // The stall also told the store its streams once it was online, and handed the old report over.
    EXPECT_FALSE(store.ReportMessages("POST", "/sync/snapshot").empty());
    const std::vector<Json::Value> handedOver = store.ReportMessages("RESP", "/report/ownership");
    ASSERT_EQ(handedOver.size(), 1u);
    EXPECT_TRUE(handedOver[0]["Success"].asBool());
    EXPECT_EQ(handedOver[0]["ReportInfo"]["LocalFilename"].asString(), "Stall_Report_20210304_050607.db");
    EXPECT_EQ(handedOver[0]["ReportInfo"]["RemoteFilename"].asString(), generated);
    EXPECT_FALSE(std::filesystem::exists(generated));
}

// A database of a newer schema, met after the store switched the stall back to an older program, holds traces not
// yet sent: the stall sets it aside whole as a report and starts a new file.
TEST_F(ReportChannelProgramTest, ADatabaseOfANewerSchemaIsSetAsideWithItsUnsentTraces)
{
    WriteConfig(testing_support::FreeLoopbackPort());
    std::filesystem::create_directories(Root() + "/data/stall/reports");
    {
        OutsideConnection newer(Database());
        ASSERT_TRUE(newer.Run("CREATE TABLE SchemaInfo (Timestamp TEXT, SchemaVersion TEXT);"
                              "INSERT INTO SchemaInfo VALUES ('2030-01-01 00:00:00.000', '99');"
                              "CREATE TABLE Traces (StreamType TEXT, Payload TEXT, Extra TEXT);"
                              "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500) "
                              "INSERT INTO Traces SELECT 'Car', 'unsent ' || i, NULL FROM n;"));
    }
    ASSERT_TRUE(m_run.Start(m_dir.Str() + "prog/stall", {}, m_dir.Str() + "out.txt"));
    ASSERT_TRUE(m_run.WaitUntil(
        [&] { return CountLogMessage(ReadDayLog(Root() + "/logs/stall"), "**** Run: Local.") > 0; }, "the boot"));
    EXPECT_EQ(m_run.Close(SIGTERM), 0);

    std::vector<std::string> generated;
    for (const auto& entry : std::filesystem::directory_iterator(Root() + "/data/stall/reports/generated")) {
        generated.push_back(entry.path().string());
    }
    ASSERT_EQ(generated.size(), 1u);
    EXPECT_EQ(OutsideConnection(generated[0], true).Rows("SELECT COUNT(*), MAX(Payload) FROM Traces;"),
              std::vector<std::string> { "500|unsent 99" });
    EXPECT_EQ(OutsideConnection(Database(), true).Rows("SELECT SchemaVersion FROM SchemaInfo;"),
              std::vector<std::string> { "5" });
}

// Traces stored in one step share one stamp. The store, asking two at a time, prunes up to the stamp of each
// batch; no trace it has not been given may go with them.
TEST_F(ReportChannelProgramTest, EveryStoredTraceReachesTheStoreBeforeItIsPruned)
{
    // A first run without a store: its traces stay in the database when it closes.
    WriteConfig(testing_support::FreeLoopbackPort());
    ASSERT_TRUE(m_run.Start(m_dir.Str() + "prog/stall", {}, m_dir.Str() + "out.txt"));
    ASSERT_TRUE(m_run.WaitUntil(
        [&] {
            for (const testing_support::LogLine& line : testing_support::ParseLog(ReadDayLog(Root() + "/logs/stall"))) {
                if (line.file == "StallDevice.cpp" && line.message == "**** Boot complete.") {
                    return true;
                }
            }
            return false;
        },
        "the stall's boot"));
    ASSERT_EQ(m_run.Close(SIGTERM, std::chrono::seconds(30)), 0);
    const auto key = [](const std::string& type, const std::string& id, const std::string& start) {
        return type + "|" + id + "|" + start;
    };
    std::map<std::string, int> stored;
    {
        OutsideConnection database(Database());
        for (const std::string& row :
             database.Rows("SELECT StreamType || '|' || StreamIdentifier || '|' || StartTimeUTC FROM Traces;")) {
            ++stored[row];
        }
        // As one step stores them.
        ASSERT_TRUE(database.Run("UPDATE Traces SET InsertTimestampUTC = '2021-03-04 05:06:07.008';"));
    }
    ASSERT_GE(stored.size(), 3u);

    StoreSimulator store(m_dir.Str(), AskingForTraces(2));
    ASSERT_NO_FATAL_FAILURE(MeetTheStore(store));
    ASSERT_TRUE(m_run.Start(m_dir.Str() + "prog/stall", {}, m_dir.Str() + "out2.txt"));
    const auto firstRunRowsLeft = [&] {
        OutsideConnection database(Database(), true);
        return database.Rows("SELECT COUNT(*) FROM Traces WHERE InsertTimestampUTC = '2021-03-04 05:06:07.008';");
    };
    ASSERT_TRUE(m_run.WaitUntil([&] { return firstRunRowsLeft() == std::vector<std::string> { "0" }; },
                                "the first run's traces pruned", std::chrono::seconds(60)));
    ASSERT_EQ(m_run.Close(SIGTERM, std::chrono::seconds(30)), 0);

    std::map<std::string, int> received;
    for (const Json::Value& record : store.ReportedRows()) {
        ++received[key(record["StreamType"].asString(), record["StreamIdentifier"].asString(),
                       record["StartTime"].asString())];
    }
    for (const auto& [row, count] : stored) {
        EXPECT_GE(received[row], count) << row << " was pruned without reaching the store";
    }
}

// Fills the database of a first run, without a store, with `count` more traces named "kept N", stored over many
// steps (`perStamp` traces in each), as while the store was away; returns every trace it holds.
int KeepTracesWhileOffline(ProgramRun& run, const std::string& root, const std::string& database, int count,
                           int perStamp)
{
    EXPECT_TRUE(run.WaitUntil([&] { return CountLogMessage(ReadDayLog(root + "/logs/stall"), "**** Run: Local.") > 0; },
                              "the boot"));
    EXPECT_EQ(run.Close(SIGTERM, std::chrono::seconds(30)), 0);
    OutsideConnection connection(database);
    EXPECT_TRUE(connection.Run(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(count) +
        ") INSERT INTO Traces (Store, Stall, StallType, Source, StreamCategory, StreamIdentifier, StreamType, "
        "StartTimeUTC, EndTimeUTC, StartPayload, EndPayload, InsertTimestampUTC) "
        "SELECT t.Store, t.Stall, t.StallType, t.Source, t.StreamCategory, 'kept ' || i, t.StreamType, "
        "t.StartTimeUTC, t.EndTimeUTC, t.StartPayload, t.EndPayload, "
        "printf('2021-03-04 %02d:%02d:%02d.000', i / " +
        std::to_string(perStamp) + " / 3600, i / " + std::to_string(perStamp) + " / 60 % 60, i / " +
        std::to_string(perStamp) + " % 60) FROM n, (SELECT * FROM Traces LIMIT 1) AS t;"));
    const std::vector<std::string> rows = connection.Rows("SELECT COUNT(*) FROM Traces;");
    return rows.empty() ? 0 : std::stoi(rows[0]);
}

// Traces kept while the store was away are caught up in batches; the link is lost three times with a batch in
// flight. What was handed out on a lost link is sent again on the next: every trace reaches the store before the
// stall prunes it.
TEST_F(ReportChannelProgramTest, ABatchLostWithTheLinkDuringTheCatchUpIsSentAgain)
{
    constexpr int kKept = 4000;
    ASSERT_GT(KeepTracesWithoutAStore(kKept), kKept);

    StoreSimulator store(m_dir.Str(), AskingForTraces(100));
    ASSERT_NO_FATAL_FAILURE(MeetTheStore(store));
    // Each loss three batches into a link.
    for (int loss = 0; loss < 3; ++loss) {
        store.Command("lose-records 3");
    }
    ASSERT_TRUE(m_run.Start(m_dir.Str() + "prog/stall", {}, m_dir.Str() + "out2.txt"));
    ASSERT_TRUE(store.WaitForEvents("report-lost", 3));
    ASSERT_NO_FATAL_FAILURE(CloseOnceTheKeptTracesArePruned(std::chrono::seconds(120)));

    EXPECT_EQ(KeptTracesReceived(store).copies.size(), static_cast<size_t>(kKept))
        << "kept traces pruned without reaching the store";
    // One loss on each of the first three links.
    std::vector<int> lostOn;
    for (const Json::Value& lost : store.Events("report-lost")) {
        lostOn.push_back(lost["conn"].asInt());
    }
    EXPECT_EQ(lostOn, (std::vector<int> { 1, 2, 3 }));
}

// A flaky link during the catch-up: the store drops it (closed or reset) at random points of the request, batch,
// prune cycle, and every other time a moment after its request, which the stall then answers with the link
// already gone. Traces share their stamps 150 at a time across batches of 100. Only one request chain runs on each link,
// so the store gets every trace, again only with the batch that was on its way at a drop, and the stall deletes
// nothing the store did not get.
TEST_F(ReportChannelProgramTest, AFlakyLinkDuringTheCatchUpLosesNoTraceAndRepeatsAtMostABatchPerDrop)
{
    constexpr int kKept = 2500;
    constexpr int kDrops = 8;
    constexpr int kBatch = 100;
    ASSERT_GT(KeepTracesWithoutAStore(kKept, 150), kKept);

    StoreSimulator store(m_dir.Str(), AskingForTraces(kBatch));
    ASSERT_NO_FATAL_FAILURE(MeetTheStore(store));
    const unsigned seed = std::random_device {}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    ASSERT_TRUE(m_run.Start(m_dir.Str() + "prog/stall", {}, m_dir.Str() + "out2.txt"));
    for (int drop = 0; drop < kDrops; ++drop) {
        // A few batches into each link, then a moment into the cycle.
        const size_t batches = store.ReportMessages("POST", "/records").size() + 1 + random() % 3;
        ASSERT_TRUE(store.WaitForEvents("login", static_cast<size_t>(drop) + 1));
        ASSERT_TRUE(m_run.WaitUntil([&] { return store.ReportMessages("POST", "/records").size() >= batches; },
                                    "the next batches", std::chrono::seconds(30)));
        if (drop % 2 == 0) {
            store.Command("drop-after-request 0 " + std::to_string(random() % 25));
            ASSERT_TRUE(store.WaitForEvents("dropped-after-request", static_cast<size_t>(drop) / 2 + 1));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(random() % 60));
            store.Command(drop % 4 == 1 ? "reset" : "drop");
        }
    }
    ASSERT_NO_FATAL_FAILURE(CloseOnceTheKeptTracesArePruned(std::chrono::seconds(60)));

    const KeptReceived received = KeptTracesReceived(store);
    // An answer on a link before its login belongs to a lost link's conversation.
    std::set<int> loggedIn;
    int answersBeforeLogin = 0;
    for (const Json::Value& record : store.Read()) {
        if (record["event"] == "login") {
            loggedIn.insert(record["conn"].asInt());
        } else if (record["event"] == "report" && record["message"]["For"] == "/records") {
            answersBeforeLogin += loggedIn.count(record["conn"].asInt()) == 0 ? 1 : 0;
        }
    }
    EXPECT_EQ(answersBeforeLogin, 0);
    EXPECT_EQ(received.copies.size(), static_cast<size_t>(kKept)) << "kept traces pruned without reaching the store";
    const std::vector<Json::Value> closed = store.Events("closed");
    EXPECT_EQ(std::count_if(closed.begin(), closed.end(),
                            [](const Json::Value& event) { return event["by"].asString() == "store"; }),
              kDrops);
    EXPECT_LE(received.repeats, kDrops * kBatch) << "traces received again";
}

// A store that prunes late asks for the next batch before its prune of the last one reaches the stall, and drops
// the link right after a prune, with the stall's answers on their way. Traces share their stamps 500 at a time, so
// the batches out at a prune mostly end on the stamp it prunes by. The stall deletes only what the store had: every
// trace reaches the store, and one comes again only when its batch's prune was lost with the link.
TEST_F(ReportChannelProgramTest, AStoreThatPrunesLateAndDropsTheLinkRightAfterAPruneLosesNoTrace)
{
    constexpr int kKept = 4000;
    constexpr int kDrops = 8;
    ASSERT_GT(KeepTracesWithoutAStore(kKept, 500), kKept);

    StoreSimulator store(m_dir.Str(), AskingForTraces(100));
    ASSERT_NO_FATAL_FAILURE(MeetTheStore(store));
    store.Command("prune-late 50");
    for (int drop = 0; drop < kDrops; ++drop) {
        store.Command("drop-after-prune 3");
    }
    ASSERT_TRUE(m_run.Start(m_dir.Str() + "prog/stall", {}, m_dir.Str() + "out2.txt"));
    ASSERT_TRUE(m_run.WaitUntil([&] { return store.Events("dropped-after-prune").size() >= kDrops; },
                                "the drops after prunes", std::chrono::seconds(120)));
    ASSERT_NO_FATAL_FAILURE(CloseOnceTheKeptTracesArePruned(std::chrono::seconds(60)));

    // On each link, the batches received after the last prune sent on it had their prunes lost with it.
    std::map<int, std::vector<int>> keptInBatches;
    std::map<int, size_t> prunesSent;
    std::map<std::string, int> received;
    for (const Json::Value& record : store.Read()) {
        const int conn = record["conn"].asInt();
        if (record["event"] == "prune") {
            ++prunesSent[conn];
        } else if (record["event"] == "report" && record["message"]["For"] == "/records" &&
                   !record["message"]["Records"].empty()) {
            int kept = 0;
            for (const Json::Value& row : record["message"]["Records"]) {
                if (row["StreamIdentifier"].asString().rfind("kept ", 0) == 0) {
                    ++received[row["StreamIdentifier"].asString()];
                    ++kept;
                }
            }
            keptInBatches[conn].push_back(kept);
        }
    }
    int mayComeAgain = 0;
    for (const auto& [conn, batches] : keptInBatches) {
        for (size_t batch = prunesSent[conn]; batch < batches.size(); ++batch) {
            mayComeAgain += batches[batch];
        }
    }
    int repeats = 0;
    for (const auto& [row, copies] : received) {
        repeats += copies - 1;
    }
    EXPECT_EQ(received.size(), static_cast<size_t>(kKept)) << "kept traces pruned without reaching the store";
    EXPECT_LE(repeats, mayComeAgain) << "traces received again";
}

// A store may ask until nothing remains and then prune once for every batch by its own clock, a time no batch ends
// on: every trace it received goes with that prune, none is left uncounted, and none comes again after a drop.
TEST_F(ReportChannelProgramTest, AStoreThatAsksUntilNothingRemainsThenPrunesOnceByItsClockHasEveryTraceItGotDeleted)
{
    constexpr int kKept = 250;
    ASSERT_GT(KeepTracesWithoutAStore(kKept), kKept);

    StoreSimulator store(m_dir.Str(), AskingForTraces(100));
    ASSERT_NO_FATAL_FAILURE(MeetTheStore(store));
    store.Command("prune-once clock");
    ASSERT_TRUE(m_run.Start(m_dir.Str() + "prog/stall", {}, m_dir.Str() + "out2.txt"));
    // The stall answers the store's next request only after it has taken the prune sent before it.
    const auto answersAfterAPrune = [&] {
        int answers = -1;
        for (const Json::Value& record : store.Read("\"conn\": 1")) {
            if (record["event"] == "prune") {
                answers = std::max(answers, 0);
            } else if (answers >= 0 && record["event"] == "report" && record["message"]["For"] == "/records") {
                ++answers;
            }
        }
        return answers;
    };
    ASSERT_TRUE(m_run.WaitUntil([&] { return answersAfterAPrune() > 0; }, "an answer after the first prune",
                                std::chrono::seconds(30)));
    const auto keptLeft = [&] {
        return OutsideConnection(Database(), true)
            .Rows("SELECT COUNT(*) FROM Traces WHERE StreamIdentifier LIKE 'kept %';");
    };
    EXPECT_EQ(keptLeft(), std::vector<std::string> { "0" }) << "kept traces the store had were not pruned";

    // The next link asks until nothing remains again.
    store.Command("drop");
    ASSERT_TRUE(m_run.WaitUntil(
        [&] {
            for (const Json::Value& record : store.Events("report", 2)) {
                if (record["message"]["For"] == "/records" && record["message"]["RemainingTraces"] == 0) {
                    return true;
                }
            }
            return false;
        },
        "the next link's catch-up", std::chrono::seconds(30)));
    const KeptReceived received = KeptTracesReceived(store);
    EXPECT_EQ(received.copies.size(), static_cast<size_t>(kKept));
    EXPECT_EQ(received.repeats, 0) << "kept traces sent again after the drop";
    ASSERT_NO_FATAL_FAILURE(CloseOnceTheKeptTracesArePruned(std::chrono::seconds(30)));
}

// However many records the store asks for, one answer holds a bounded batch and counts the rest as remaining.
TEST_F(ReportChannelProgramTest, AnAnswerHoldsABoundedBatchWhateverTheStoreAsksFor)
{
    const int stored = KeepTracesWithoutAStore(2500);
    ASSERT_GT(stored, 2500);

    StoreSimulator store(m_dir.Str(), AskingForTraces(50000));
    ASSERT_NO_FATAL_FAILURE(MeetTheStore(store));
    ASSERT_TRUE(m_run.Start(m_dir.Str() + "prog/stall", {}, m_dir.Str() + "out2.txt"));
    ASSERT_TRUE(m_run.WaitUntil([&] { return store.ReportMessages("POST", "/records").size() >= 2; }, "two answers"));
    ASSERT_EQ(m_run.Close(SIGTERM, std::chrono::seconds(30)), 0);

    const std::vector<Json::Value> answers = store.ReportMessages("POST", "/records");
    EXPECT_EQ(answers[0]["Records"].size(), 2000u);
    EXPECT_GE(answers[0]["RemainingTraces"].asInt(), stored - 2000);
    for (const Json::Value& answer : answers) {
        EXPECT_LE(answer["Records"].size(), 2000u);
    }
}

// The store's texts reach the log with their control characters escaped wherever they are logged: a line break
// in a report message cannot forge a line of its own.
TEST_F(ReportChannelProgramTest, TheStoresTextsAreLoggedWithTheirLineBreaksEscaped)
{
    const std::string forged = R"(\n2024-01-01 00:00:00 | Fatal | thread=1 | x.cpp:1 | forged)";
    StoreOptions options;
    options.scriptPath = m_dir.Write(
        "store-script.txt", "service report {\"Type\":\"EVT" + forged + "\",\"For\":\"/x\\r\\u001b[2J\"}\n" +
                                "service report {\"Type\":\"RESP\",\"For\":\"/records/prune\",\"PruneTime\":\"2000" +
                                forged + "\"}\n");
    StoreSimulator store(m_dir.Str(), options);
    WriteConfig(store.Port());
    ASSERT_TRUE(m_run.Start(m_dir.Str() + "prog/stall", {}, m_dir.Str() + "out.txt"));

    const std::string escaped = "\\n2024-01-01 00:00:00 | Fatal | thread=1 | x.cpp:1 | forged";
    const std::string pruneLine = "Pruning records since 2000" + escaped + ".";
    const auto log = [&] { return ReadDayLog(Root() + "/logs/stall"); };
    ASSERT_TRUE(
        m_run.WaitUntil([&] { return CountLogMessage(log(), pruneLine) > 0; }, pruneLine, std::chrono::seconds(30)));
    EXPECT_EQ(CountLogMessage(log(), "Unhandled channel packet type EVT" + escaped + " for /x\\r\\x1B[2J"), 1);
    ASSERT_EQ(m_run.Close(SIGTERM, std::chrono::seconds(30)), 0);
    const std::string text = log();
    for (const testing_support::LogLine& line : testing_support::ParseLog(text)) {
        EXPECT_NE(line.level, "Fatal") << line.message;
    }
    EXPECT_EQ(std::count_if(text.begin(), text.end(),
                            [](char c) { return (static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7F; }),
              0);
}

}  // namespace
