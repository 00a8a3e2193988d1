#include "stall/core/reporting/SQLiteReportDatabase.h"

#include "data/report/shared/ReportEvent.h"
#include "data/report/shared/ReportTrace.h"
#include "support/LogCapture.h"
#include "support/OutsideConnection.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <regex>
#include <set>

using testing_support::LogCapture;
using testing_support::OutsideConnection;
using testing_support::TempDir;

namespace {

CReportEvent Event(const std::string& name, int category = 0)
{
    CReportEvent event;
    event.Category = category;
    event.Time = CSystemTime(2021, 3, 4, 5, 6, 7, 8);
    event.Version = 2;
    event.Event = name;
    event.Payload["Key"] = "value";
    event.Store = 12;
    event.Stall = "3";
    event.StallType = "VOLM4";
    return event;
}

CReportTrace Trace(int index)
{
    CReportTrace trace;
    trace.Category = 2;
    trace.ID = "T" + std::to_string(index);
    trace.Type = "Car";
    trace.StartTime = CSystemTime(2021, 3, 4, 5, 6, 7, 8);
    trace.EndTime = CSystemTime(2021, 3, 4, 5, 6, 9, 0);
    trace.Store = -1;
    trace.Stall = "-1";
    trace.StallType = "VOLM4";
    return trace;
}

class SQLiteReportDatabaseTest : public ::testing::Test {
protected:
    std::string DbPath() const { return m_root.Str() + "data/stall/reports/Stall_Report.db"; }

    // A file left by an earlier run with the given SchemaInfo rows.
    void WriteOldFile(const std::vector<std::string>& schemaRows)
    {
        std::filesystem::create_directories(m_root.Path() / "data/stall/reports");
        OutsideConnection old(DbPath());
        ASSERT_TRUE(old.Run("CREATE TABLE Events (Event TEXT); INSERT INTO Events VALUES ('old');"
                            "CREATE TABLE SchemaInfo (Timestamp TEXT, SchemaVersion TEXT);"));
        for (const std::string& version : schemaRows) {
            ASSERT_TRUE(old.Run("INSERT INTO SchemaInfo VALUES ('2020-01-01 00:00:00.000', '" + version + "');"));
        }
    }

    // A new file holding `count` traces T0, T1, ..., their stamps then set by `stamps` (an SQL expression of rowid).
    void StartWithTraces(int count, const std::string& stamps)
    {
        m_db.Close();
        std::filesystem::remove_all(m_root.Path() / "data");
        ASSERT_TRUE(m_db.Open());
        ASSERT_TRUE(m_db.CheckSchema());
        std::deque<CReportTrace> traces;
        for (int index = 0; index < count; ++index) {
            traces.push_back(Trace(index));
        }
        m_db.InsertTraces(traces);
        ASSERT_TRUE(OutsideConnection(DbPath()).Run("UPDATE Traces SET InsertTimestampUTC = " + stamps + ";"));
    }

    LogCapture m_log;
    TempDir m_root;
    CSQLiteReportDatabase m_db { m_root.Str() };
};

TEST_F(SQLiteReportDatabaseTest, NewFileGetsTheCurrentSchema)
{
    ASSERT_TRUE(m_db.Open());
    EXPECT_TRUE(m_db.CheckSchema());
    EXPECT_TRUE(std::filesystem::is_directory(m_root.Path() / "data/stall/reports/generated"));
    OutsideConnection outside(DbPath());
    EXPECT_EQ(outside.Rows("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name;"),
              (std::vector<std::string> { "Events", "SchemaInfo", "Traces" }));
    EXPECT_EQ(outside.Rows("SELECT rowid, SchemaVersion, typeof(SchemaVersion) FROM SchemaInfo;"),
              (std::vector<std::string> { "1|5|text" }));
    // A second start finds it current.
    EXPECT_TRUE(m_db.CheckSchema());
    EXPECT_TRUE(m_log.Has("Schema is already up to date. No migration performed."));
    EXPECT_FALSE(m_db.IsCorrupt());
    m_db.Close();
}

TEST_F(SQLiteReportDatabaseTest, OldSchemaIsSetAsideAsAGeneratedReport)
{
    WriteOldFile({ "3" });
    ASSERT_TRUE(m_db.Open());
    EXPECT_FALSE(m_db.CheckSchema());
    EXPECT_FALSE(m_db.IsCorrupt());

    std::string path;
    ASSERT_TRUE(m_db.GenerateReport(path));
    EXPECT_TRUE(std::regex_match(std::filesystem::path(path).filename().string(),
                                 std::regex(R"(Stall_Report_\d{8}_\d{6}\.db)")))
        << path;
    EXPECT_EQ(std::filesystem::path(path).parent_path(), m_root.Path() / "data/stall/reports/generated");
    EXPECT_EQ(OutsideConnection(path).Rows("SELECT Event FROM Events;"), (std::vector<std::string> { "old" }));
    EXPECT_EQ(OutsideConnection(DbPath()).Rows("SELECT SchemaVersion FROM SchemaInfo;"),
              (std::vector<std::string> { "5" }));
    EXPECT_TRUE(OutsideConnection(DbPath()).Rows("SELECT * FROM Events;").empty());

    // A second report within the same second gets its own name.
    std::string second;
    ASSERT_TRUE(m_db.GenerateReport(second));
    EXPECT_NE(second, path);
    m_db.Close();
}

// The old file must not be lost, nor a path reported that does not exist.
TEST_F(SQLiteReportDatabaseTest, ReportThatCannotBeMovedStaysInPlace)
{
    WriteOldFile({ "3" });
    // A file where the generated-reports folder belongs: nothing can be moved into it.
    m_root.Write("data/stall/reports/generated", "in the way");
    ASSERT_TRUE(m_db.Open());
    ASSERT_FALSE(m_db.CheckSchema());

    std::string path = "stale";
    EXPECT_FALSE(m_db.GenerateReport(path));
    EXPECT_EQ(path, "");
    EXPECT_TRUE(m_log.Has("Cannot generate report."));
    EXPECT_FALSE(m_db.IsOpen());
    EXPECT_EQ(OutsideConnection(DbPath()).Rows("SELECT Event FROM Events;"), (std::vector<std::string> { "old" }));
}

// A file that reads but carries a version this program does not know (a newer program's, or garbage) may hold
// rows not yet sent: it is set aside like an old schema, never deleted.
TEST_F(SQLiteReportDatabaseTest, AnUnknownSchemaVersionIsSetAsideWithItsRows)
{
    for (const char* version : { "99", "6", "x" }) {
        SCOPED_TRACE(version);
        std::filesystem::remove_all(m_root.Path() / "data");
        WriteOldFile({ version });
        CSQLiteReportDatabase db(m_root.Str());
        ASSERT_TRUE(db.Open());
        EXPECT_FALSE(db.CheckSchema());
        EXPECT_FALSE(db.IsCorrupt());
        EXPECT_TRUE(m_log.Has("Schema version of report database is not known. Schema version read from DB: '" +
                              std::string(version) + "'."));

        std::string path;
        ASSERT_TRUE(db.GenerateReport(path));
        EXPECT_EQ(OutsideConnection(path).Rows("SELECT Event FROM Events;"), (std::vector<std::string> { "old" }));
        EXPECT_EQ(OutsideConnection(DbPath()).Rows("SELECT SchemaVersion FROM SchemaInfo;"),
                  (std::vector<std::string> { "5" }));
        db.Close();
    }
}

// Only a file without its version row, or one that cannot be read, is taken as damaged and started anew.
TEST_F(SQLiteReportDatabaseTest, AFileWithoutItsVersionOrUnreadableIsCorruptAndRecoverStartsAnew)
{
    for (const bool unreadable : { false, true }) {
        SCOPED_TRACE(unreadable ? "unreadable" : "no row");
        std::filesystem::remove_all(m_root.Path() / "data");
        if (unreadable) {
            m_root.Write("data/stall/reports/Stall_Report.db", std::string(4096, 'x'));
        } else {
            WriteOldFile({});
        }
        CSQLiteReportDatabase db(m_root.Str());
        ASSERT_TRUE(db.Open());
        EXPECT_FALSE(db.CheckSchema());
        EXPECT_TRUE(db.IsCorrupt());

        db.Recover();
        EXPECT_FALSE(db.IsCorrupt());
        EXPECT_TRUE(db.CheckSchema());
        EXPECT_TRUE(OutsideConnection(DbPath()).Rows("SELECT * FROM Events;").empty());
        db.Close();
    }
}

TEST_F(SQLiteReportDatabaseTest, EventsAndTracesAreStoredAsWritten)
{
    ASSERT_TRUE(m_db.Open());
    ASSERT_TRUE(m_db.CheckSchema());
    std::deque<CReportEvent> events { Event("O'Brien', 'x'); DROP TABLE Traces; --"), Event("Other", 9) };
    m_db.InsertEvents(events);
    EXPECT_TRUE(events.empty());
    std::deque<CReportTrace> traces { Trace(1) };
    m_db.InsertTraces(traces);
    EXPECT_TRUE(traces.empty());
    m_db.Close();

    OutsideConnection outside(DbPath());
    const std::string local = FormatDateTime(UtcToLocal(CSystemTime(2021, 3, 4, 5, 6, 7, 8)));
    EXPECT_EQ(outside.Rows("SELECT *, typeof(Version) FROM Events ORDER BY rowid;"),
              (std::vector<std::string> { "2021-03-04 05:06:07.008|" + local +
                                              "|12|3|VOLM4|STALL|2|SYSTEM|O'Brien', 'x'); DROP TABLE Traces; "
                                              "--|{\"Key\":\"value\"}\n|integer",
                                          "2021-03-04 05:06:07.008|" + local +
                                              "|12|3|VOLM4|STALL|2||Other|{\"Key\":\"value\"}\n|integer" }));
    const std::vector<std::string> rows = outside.Rows("SELECT * FROM Traces;");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].substr(0, rows[0].rfind('|')),
              "-1|-1|VOLM4|STALL|VISIT|T1|Car|2021-03-04 05:06:07.008|2021-03-04 05:06:09.000|null\n|null\n");
    EXPECT_TRUE(std::regex_match(rows[0].substr(rows[0].rfind('|') + 1),
                                 std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3})")));
}

// A batch whose statements fail stays queued and is stored by a later pass; after too many failed passes it goes.
TEST_F(SQLiteReportDatabaseTest, FailedBatchIsKeptForTheNextPass)
{
    ASSERT_TRUE(m_db.Open());
    ASSERT_TRUE(m_db.CheckSchema());
    OutsideConnection outside(DbPath());
    ASSERT_TRUE(outside.Run("ALTER TABLE Events RENAME TO Hidden;"));

    std::deque<CReportEvent> events { Event("one"), Event("two"), Event("three") };
    m_db.InsertEvents(events);
    EXPECT_EQ(events.size(), 3u);
    EXPECT_TRUE(m_db.IsCorrupt());
    EXPECT_TRUE(m_log.Has("Successfully rolled back 3 events"));

    ASSERT_TRUE(outside.Run("ALTER TABLE Hidden RENAME TO Events;"));
    events.push_back(Event("four"));
    m_db.InsertEvents(events);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(outside.Rows("SELECT Event FROM Events ORDER BY rowid;"),
              (std::vector<std::string> { "one", "two", "three", "four" }));

    ASSERT_TRUE(outside.Run("ALTER TABLE Events RENAME TO Hidden;"));
    events = { Event("lost") };
    for (int pass = 0; pass < CSQLiteReportDatabase::kMaxFailedInsertPasses; ++pass) {
        m_db.InsertEvents(events);
        ASSERT_EQ(events.size(), 1u) << pass;
    }
    m_db.InsertEvents(events);
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(m_log.Has("Dropped 1 events that failed to be stored in 11 passes"));
    m_db.Close();
}

// A file held by another writer makes the insert give up within its time limit rather than wait for ever.
TEST_F(SQLiteReportDatabaseTest, BusyFileIsRetriedForABoundedTime)
{
    ASSERT_TRUE(m_db.Open());
    ASSERT_TRUE(m_db.CheckSchema());
    OutsideConnection outside(DbPath());
    ASSERT_TRUE(outside.Run("BEGIN EXCLUSIVE;"));

    std::deque<CReportTrace> traces { Trace(1), Trace(2) };
    std::future<void> insert = std::async(std::launch::async, [&] { m_db.InsertTraces(traces); });
    const bool returned = insert.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    ASSERT_TRUE(outside.Run("COMMIT;"));
    insert.wait();
    ASSERT_TRUE(returned) << "the insert waited for the busy file without a limit";
    EXPECT_TRUE(m_log.Has("Sleeping for 100 ms, then trying again."));
    EXPECT_EQ(traces.size(), 2u);

    m_db.InsertTraces(traces);
    EXPECT_TRUE(traces.empty());
    EXPECT_EQ(outside.Rows("SELECT StreamIdentifier FROM Traces ORDER BY rowid;"),
              (std::vector<std::string> { "T1", "T2" }));
    m_db.Close();
}

// A full file fails every pass alike: each kind of failure is logged once, until rows are stored again, which says
// what was dropped meanwhile; a later failure is logged anew. The file is made full by capping its pages.
TEST_F(SQLiteReportDatabaseTest, AFileThatTakesNoWriteLogsEachKindOfFailureOnceUntilRowsAreStoredAgain)
{
    ASSERT_TRUE(m_db.Open());
    ASSERT_TRUE(m_db.CheckSchema());
    // Not below the file's size: no page may be added.
    ASSERT_TRUE(m_db.Execute("PRAGMA max_page_count = 1;"));
    const auto count = [this](const std::string& part) {
        const std::string text = m_log.Text();
        int found = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
            ++found;
        }
        return found;
    };
    // Larger than a page: it needs pages of its own.
    const auto bigEvent = [] {
        CReportEvent event = Event("big");
        event.Payload["Key"] = std::string(20000, 'x');
        return event;
    };

    std::deque<CReportEvent> events;
    std::deque<CReportTrace> traces;
    // Three batches of events dropped, each after its failed passes; one batch of traces failing meanwhile.
    for (int pass = 0; pass < 3 * (CSQLiteReportDatabase::kMaxFailedInsertPasses + 1); ++pass) {
        if (events.empty()) {
            events.push_back(bigEvent());
        }
        m_db.InsertEvents(events);
        if (pass < 3) {
            traces.push_back(Trace(pass));
            traces.back().EndPayload["Key"] = std::string(20000, 'y');
            m_db.InsertTraces(traces);
        }
    }
    EXPECT_TRUE(events.empty());
    ASSERT_EQ(traces.size(), 3u);
    EXPECT_EQ(count("SQLite API error code: 13, msg: database or disk is full"), 1);
    EXPECT_EQ(count("Dropped 1 events that failed to be stored in 11 passes"), 1);
    // Another kind of failure is a line of its own.
    OutsideConnection outside(DbPath());
    ASSERT_TRUE(outside.Run("ALTER TABLE Events RENAME TO Hidden;"));
    events = { Event("small") };
    m_db.InsertEvents(events);
    m_db.InsertEvents(events);
    EXPECT_EQ(count("no such table: Events"), 1);
    EXPECT_EQ(count("The report database is written again"), 0);

    ASSERT_TRUE(outside.Run("ALTER TABLE Hidden RENAME TO Events;"));
    ASSERT_TRUE(m_db.Execute("PRAGMA max_page_count = 1000000;"));
    m_db.InsertTraces(traces);
    EXPECT_TRUE(traces.empty());
    EXPECT_EQ(count("The report database is written again."), 1);
    EXPECT_TRUE(m_log.Has("repeated failures were not logged, 3 events and 0 traces were dropped")) << m_log.Text();

    ASSERT_TRUE(m_db.Execute("PRAGMA max_page_count = 1;"));
    events = { bigEvent() };
    m_db.InsertEvents(events);
    EXPECT_EQ(count("SQLite API error code: 13, msg: database or disk is full"), 2);
    m_db.Close();
}

// 250 rows, each with its own stamp, and three requests for 100: batches of 100, 100 and 50, then none. One prune by
// a time not earlier than every stamp takes them all, whichever time the store prunes by, and the next request
// starts at the first row left.
TEST_F(SQLiteReportDatabaseTest, RecordsAreHandedOutInBatchesUntilPruned)
{
    const struct {
        const char* what;
        const char* time;
    } prunes[] = {
        { "the store's own clock", "2021-03-04 06:00:00.000" },
        { "the last stamp", "2021-03-04 05:04:10.000" },
        { "the time of the last answer", "2021-03-04T05:10:03.000" },
    };
    for (const auto& prune : prunes) {
        SCOPED_TRACE(prune.what);
        ASSERT_NO_FATAL_FAILURE(StartWithTraces(250, "printf('2021-03-04 05:%02d:%02d.000', rowid / 60, rowid % 60)"));
        OutsideConnection outside(DbPath());

        std::vector<CReportRecord> none;
        EXPECT_TRUE(m_db.ReadRecords(none, 0));
        EXPECT_TRUE(none.empty());
        std::vector<int> sizes;
        std::vector<int> remaining;
        std::vector<CReportRecord> all;
        for (int batch = 1; batch <= 4; ++batch) {
            std::vector<CReportRecord> records;
            EXPECT_TRUE(m_db.ReadRecords(records, 100, "2021-03-04T05:10:0" + std::to_string(batch) + ".000"));
            sizes.push_back(static_cast<int>(records.size()));
            remaining.push_back(m_db.CountRemainingRecords());
            all.insert(all.end(), records.begin(), records.end());
        }
        EXPECT_EQ(sizes, (std::vector<int> { 100, 100, 50, 0 }));
        EXPECT_EQ(remaining, (std::vector<int> { 150, 50, 0, 0 }));
        ASSERT_EQ(all.size(), 250u);
        for (int index = 0; index < 250; ++index) {
            ASSERT_EQ(all[index].StreamIdentifier, "T" + std::to_string(index));
        }
        EXPECT_EQ(all[0].StreamCategory, "VISIT");
        EXPECT_EQ(all[249].InsertTimestampUTC, "2021-03-04 05:04:10.000");

        m_db.PruneTraces(prune.time);
        EXPECT_EQ(outside.Rows("SELECT COUNT(*) FROM Traces;"), std::vector<std::string> { "0" });
        std::deque<CReportTrace> traces { Trace(300) };
        m_db.InsertTraces(traces);
        EXPECT_EQ(m_db.CountRemainingRecords(), 1);
        std::vector<CReportRecord> next;
        m_db.ReadRecords(next, 100);
        ASSERT_EQ(next.size(), 1u);
        EXPECT_EQ(next[0].StreamIdentifier, "T300");
    }
    m_db.Close();
}

// Only rows the store has been given may go, whatever their stamps: rows stored in one step share one, and a
// clock set back gives later rows earlier stamps.
TEST_F(SQLiteReportDatabaseTest, PruneDeletesOnlyRowsHandedOut)
{
    ASSERT_TRUE(m_db.Open());
    ASSERT_TRUE(m_db.CheckSchema());
    std::deque<CReportTrace> traces;
    for (int index = 0; index < 5; ++index) {
        traces.push_back(Trace(index));
    }
    m_db.InsertTraces(traces);
    const std::string stamp = "2021-03-04 05:06:07.008";
    ASSERT_TRUE(OutsideConnection(DbPath()).Run("UPDATE Traces SET InsertTimestampUTC = '" + stamp + "';"));

    std::vector<CReportRecord> first;
    m_db.ReadRecords(first, 2);
    ASSERT_EQ(first.size(), 2u);
    m_db.PruneTraces(stamp);
    EXPECT_EQ(OutsideConnection(DbPath()).Rows("SELECT StreamIdentifier FROM Traces ORDER BY rowid;"),
              (std::vector<std::string> { "T2", "T3", "T4" }));
    EXPECT_EQ(m_db.CountRemainingRecords(), 3);

    // The clock went back: a row stored now gets an earlier stamp than the rows the store is about to prune.
    std::vector<CReportRecord> second;
    m_db.ReadRecords(second, 10);
    ASSERT_EQ(second.size(), 3u);
    EXPECT_EQ(second[0].StreamIdentifier, "T2");
    traces = { Trace(5) };
    m_db.InsertTraces(traces);
    ASSERT_TRUE(OutsideConnection(DbPath()).Run(
        "UPDATE Traces SET InsertTimestampUTC = '2021-03-04 05:00:00.000' WHERE StreamIdentifier = 'T5';"));
    m_db.PruneTraces(stamp);
    EXPECT_EQ(OutsideConnection(DbPath()).Rows("SELECT StreamIdentifier FROM Traces;"),
              (std::vector<std::string> { "T5" }));
    std::vector<CReportRecord> third;
    m_db.ReadRecords(third, 10);
    ASSERT_EQ(third.size(), 1u);
    EXPECT_EQ(third[0].StreamIdentifier, "T5");
    m_db.Close();
}

// The store writes its prune time in any ISO 8601 form, and it is compared with the stamps as a time. Three batches of
// 100 rows stamped 18 s apart with milliseconds: batch 1 up to 05:30:00.250, batch 2 up to 06:00:00.250, batch 3 up
// to 06:30:00.250. Batches 1 and 2 are handed out (their answers at 07:00:01.125 and 07:00:02.375) and batch 3 is
// not, the store prunes once with batch 2 on its way, and the link drops. A prune time without milliseconds still
// names the batch whose last stamp or answer lies within its second, but no row stamped after it goes.
TEST_F(SQLiteReportDatabaseTest, PruneTimesAreComparedAsTimesWhateverFormTheStoreWritesThem)
{
    const struct {
        const char* time;
        const char* what;
        int deleted;     // rows 1 to `deleted` go, the others stay
        int firstAgain;  // the first row handed out again after the drop
        bool unreadable = false;
    } cases[] = {
        { "2021-03-04T04:00:00.000", "before every stamp", 0, 1 },
        { "2021-03-04T05:15:00", "within batch 1, without milliseconds", 0, 1 },
        { "2021-03-04T05:30:00.250Z", "the last stamp of batch 1, with a Z", 100, 101 },
        { "2021-03-04T05:30:00.250999", "the last stamp of batch 1, in microseconds", 100, 101 },
        { "2021-03-04T05:30:00", "the last stamp of batch 1 without milliseconds: its last row stays out", 99, 100 },
        { "2021-03-04 05:45:00", "within batch 2, as the stamps are written but without milliseconds", 100, 101 },
        { "2021-03-04T01:00:00-05:00", "06:00 in another zone, the second of the last stamp of batch 2", 199, 200 },
        { "2021-03-04T00:59:59.999-05:00", "in another zone, just before the second of the last stamp of batch 2", 100,
          101 },
        { "2021-03-04T07:00:01.125", "the answer to batch 1", 100, 101 },
        { "2021-03-04T07:00:01Z", "the answer to batch 1 without milliseconds, with a Z", 100, 101 },
        { "2021-03-04 07:00:01.125", "the answer to batch 1 as the stamps are written", 100, 101 },
        { "2021-03-04T06:15:00Z", "after batch 2, within batch 3 not handed out", 200, 201 },
        { "2021-03-04T09:00:00+02:00", "after every stamp, in another zone", 200, 201 },
        { "yesterday", "no time", 0, 1, true },
        { "", "empty", 0, 1, true },
    };
    for (const auto& prune : cases) {
        SCOPED_TRACE(std::string(prune.time) + ": " + prune.what);
        ASSERT_NO_FATAL_FAILURE(StartWithTraces(
            300, "strftime('%Y-%m-%d %H:%M:%f', '2021-03-04 05:00:00.250', '+' || (rowid * 18) || ' seconds')"));
        OutsideConnection outside(DbPath());
        std::vector<CReportRecord> batch1;
        std::vector<CReportRecord> batch2;
        m_db.ReadRecords(batch1, 100, "2021-03-04T07:00:01.125");
        m_db.ReadRecords(batch2, 100, "2021-03-04T07:00:02.375");
        ASSERT_EQ(batch1.back().InsertTimestampUTC, "2021-03-04 05:30:00.250");
        ASSERT_EQ(batch2.back().InsertTimestampUTC, "2021-03-04 06:00:00.250");

        m_log.Messages();
        m_db.PruneTraces(prune.time);
        EXPECT_EQ(
            outside.Rows("SELECT COUNT(*), MIN(rowid) FROM Traces;"),
            std::vector<std::string> { std::to_string(300 - prune.deleted) + "|" + std::to_string(prune.deleted + 1) });
        const std::vector<std::string> logged = m_log.Messages();
        const bool warned = std::find(logged.begin(), logged.end(),
                                      "Warning | Could not prune traces: " + std::string(prune.time) +
                                          " does not read as a time. Keeping every trace") != logged.end();
        EXPECT_EQ(warned, prune.unreadable);

        m_db.RewindHandedOut();
        std::vector<CReportRecord> again;
        m_db.ReadRecords(again, 100);
        ASSERT_FALSE(again.empty());
        EXPECT_EQ(again.front().StreamIdentifier, "T" + std::to_string(prune.firstAgain - 1));
    }
    m_db.Close();
}

// The store's side of the trace upload, played over the database: "r" the stall hands out a batch of 100, "d" the
// oldest batch on the way reaches the store, "p" the stall takes the store's oldest prune, by the last stamp of a
// batch it received, "P" its newest, the older ones never sent (one prune for several batches), "c" one prune for
// every batch received, by the store's own clock, later than every stamp, "s" likewise by the time of the last
// answer received, "x" the link drops (batches and prunes on the way are lost) and the stall rewinds. Rows share stamps 150 at a time, so a batch's
// last stamp is also the first stamp of the next, and batches 2 and 3 end on the same stamp; with the clock set
// back, the rows after the first 200 are stamped an hour earlier. Each case then catches up on one clean link. A
// row comes again only when the store had it and the stall still held it at a drop.
TEST_F(SQLiteReportDatabaseTest, ARowIsDeletedOnlyOnceTheStoreHasItAndComesAgainOnlyWithABatchLostToADrop)
{
    constexpr int kRows = 1000;
    constexpr int kRowsPerStamp = 150;
    constexpr size_t kBatch = 100;
    struct Case {
        const char* steps;
        const char* what;
        bool clockSetBack = false;
    };
    const Case cases[] = {
        { "rdp rdp rdp", "one request at a time, no drop" },
        { "rdp r x rdp", "a batch lost on the way" },
        { "rdp rd x rdp", "a batch received, its prune lost with the link" },
        { "rdp rdp x x rdp", "a drop between a prune and the next request, twice over" },
        { "rr dp x rdp", "a second batch out when the first is pruned by the stamp they share" },
        { "rdp rdp r x rr dp dp", "the lost link's request and the new link's both answered" },
        { "rr dd pp rr dp x", "two requests at a time" },
        { "rdp rr dp x rdp", "the next batch, ending on the same stamp, out when the store prunes late" },
        { "rdp rr dp rdp x", "the same, the prune of the next batch before the drop" },
        { "rrr ddd p x rdp", "three batches received, the prunes of two lost with the link" },
        { "rrr ddd P x rdp", "three requests and one prune, the batch it keeps again after a drop" },
        { "rrr ddd P rdp", "three requests and one prune, the batch it keeps with a later prune" },
        { "rdp rr dp x rdp", "the next batch, stamped earlier, out when the store prunes late", true },
        { "rrr dd pp x rdp", "batches out across the clock set back", true },
        { "rrr ddd ppp", "every batch received across the clock set back", true },
        { "rrr ddd c", "asked until nothing remained, then one prune by the store's clock" },
        { "rrr ddd s", "asked until nothing remained, then one prune by the time of the last answer" },
        { "rrr ddd c x rdp", "one prune by the store's clock, then a drop" },
        { "rr d s x rdp", "a second batch out when the store prunes by the time of the answer it has" },
        { "rrr ddd c", "one prune by the store's clock across the clock set back", true },
        { "rrr ddd s", "one prune by the time of the last answer across the clock set back", true },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.steps) + ": " + test.what + (test.clockSetBack ? ", clock set back" : ""));
        ASSERT_NO_FATAL_FAILURE(StartWithTraces(
            kRows, "printf('2021-03-04 %02d:%02d:00.000', " +
                       std::string(test.clockSetBack ? "CASE WHEN rowid <= 200 THEN 6 ELSE 5 END" : "5") +
                       ", (rowid - 1) / " + std::to_string(kRowsPerStamp) + ")"));
        OutsideConnection outside(DbPath());

        // Each batch with the time of its answer.
        std::deque<std::pair<std::vector<CReportRecord>, std::string>> onTheWay;
        std::map<std::string, int> received;
        std::deque<std::string> prunes;
        int answers = 0;
        std::string lastAnswer;
        int mayComeAgain = 0;
        const auto kept = [&] {
            const std::vector<std::string> rows = outside.Rows("SELECT StreamIdentifier FROM Traces;");
            return std::set<std::string>(rows.begin(), rows.end());
        };
        const auto step = [&](char what) {
            if (what == 'r') {
                std::vector<CReportRecord> batch;
                const std::string answerTime = "2021-03-04T07:" + std::to_string(100 + ++answers).substr(1) + ":00.000";
                m_db.ReadRecords(batch, static_cast<int>(kBatch), answerTime);
                if (!batch.empty()) {
                    onTheWay.emplace_back(batch, answerTime);
                }
            } else if (what == 'd' && !onTheWay.empty()) {
                std::string last;
                for (const CReportRecord& record : onTheWay.front().first) {
                    ++received[record.StreamIdentifier];
                    last = std::max(last, record.InsertTimestampUTC);
                }
                lastAnswer = onTheWay.front().second;
                onTheWay.pop_front();
                prunes.push_back(last);
            } else if ((what == 'p' || what == 'P' || what == 'c' || what == 's') && !prunes.empty()) {
                const std::set<std::string> before = kept();
                if (what == 'P' || what == 'c' || what == 's') {
                    prunes.erase(prunes.begin(), prunes.end() - 1);
                }
                m_db.PruneTraces(what == 'c' ? "2021-03-04 08:00:00.000" : what == 's' ? lastAnswer : prunes.front());
                prunes.pop_front();
                const std::set<std::string> after = kept();
                std::vector<std::string> unsent;
                size_t receivedKept = 0;
                for (const std::string& row : before) {
                    if (after.count(row) == 0 && received.count(row) == 0) {
                        unsent.push_back(row);
                    }
                }
                for (const std::string& row : after) {
                    receivedKept += received.count(row);
                }
                EXPECT_TRUE(unsent.empty()) << unsent.size() << " rows deleted unsent, first " << unsent[0];
                // Once every batch out has arrived, one prune for all of them leaves none of their rows.
                if ((what == 'c' || what == 's') && onTheWay.empty()) {
                    EXPECT_EQ(receivedKept, 0u) << "rows the store had kept after its prune";
                }
            } else if (what == 'x') {
                for (const std::string& row : kept()) {
                    mayComeAgain += static_cast<int>(received.count(row));
                }
                onTheWay.clear();
                prunes.clear();
                m_db.RewindHandedOut();
            }
        };
        for (const char* at = test.steps; *at; ++at) {
            step(*at);
        }
        // Caught up on a clean link.
        for (int round = 0; round < 2 * kRows / static_cast<int>(kBatch) && !kept().empty(); ++round) {
            for (char what : std::string("rdp")) {
                step(what);
            }
        }
        EXPECT_TRUE(kept().empty());
        int repeats = 0;
        int lost = 0;
        for (int index = 0; index < kRows; ++index) {
            const auto row = received.find("T" + std::to_string(index));
            lost += row == received.end() ? 1 : 0;
            repeats += row == received.end() ? 0 : row->second - 1;
        }
        EXPECT_EQ(lost, 0) << "rows that never reached the store";
        EXPECT_LE(repeats, mayComeAgain) << "rows received again";
    }
    m_db.Close();
}

}  // namespace
