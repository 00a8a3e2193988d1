#include "stall/core/reporting/SQLiteReportDatabase.h"

#include "data/report/shared/ReportEvent.h"
#include "data/report/shared/ReportTrace.h"
#include "utilities/FileSystem.h"
#include "utilities/IsoTime.h"
#include "utilities/Path.h"
#include "utilities/TimeUtil.h"
#include "utilities/configuration/Configuration.h"
#include "utilities/log_manager/Log_Manager.h"
#include "utilities/transport/volm_4.0/VOLM4Envelope.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <thread>

namespace {

constexpr const char* kSQLiteReportDatabaseCategory = "SQLite Report DB";
constexpr const char* kSource = "STALL";

}  // namespace

// Named, not anonymous: the database class's own batch texts hold a table.
namespace sqlite_report_db {

struct Column {
    const char* name;
    const char* type;
};

struct Table {
    const char* name;
    std::vector<Column> columns;
};

}  // namespace sqlite_report_db

namespace {

using sqlite_report_db::Column;
using sqlite_report_db::Table;

// The instant as the stamps are written, "2021-03-04 05:06:07.008": within the years 1601 to 9999 their fields have
// fixed widths, so the texts sort as the times do. False outside those years.
bool StampText(int64_t utcMilliseconds, std::string& out)
{
    const int64_t seconds = utcMilliseconds >= 0 ? utcMilliseconds / 1000 : -((999 - utcMilliseconds) / 1000);
    CSystemTime time = UnixSecondsToSystemTime(seconds);
    if (!time.IsSet() || time.wYear > 9999) {
        return false;
    }
    time.wMilliseconds = static_cast<uint16_t>(utcMilliseconds - seconds * 1000);
    out = FormatDateTime(time);
    return true;
}

const Table kEventsTable = { "Events",
                             { { "DataTimestampUTC", "TEXT" },
                               { "DataTimestampLocal", "TEXT" },
                               { "Store", "TEXT" },
                               { "Stall", "TEXT" },
                               { "StallType", "TEXT" },
                               { "Source", "TEXT" },
                               { "Version", "NUMERIC" },
                               { "Category", "TEXT" },
                               { "Event", "TEXT" },
                               { "Payload", "TEXT" } } };

const Table kTracesTable = [] {
    Table table { "Traces", {} };
    for (const ReportRecordField& field : kReportRecordFields) {
        table.columns.push_back({ field.column, "TEXT" });
    }
    return table;
}();

const Table kSchemaInfoTable = { "SchemaInfo", { { "Timestamp", "TEXT" }, { "SchemaVersion", "TEXT" } } };

std::string ColumnList(const Table& table)
{
    std::string list;
    for (const Column& column : table.columns) {
        list += (list.empty() ? "" : ", ") + std::string(column.name);
    }
    return list;
}

// The layout of the original statement: SQLite ignores the tabs, readers of the file's schema see them.
std::string CreateTableStatement(const Table& table)
{
    const std::string eightTabs(8, '\t');
    std::string text = "CREATE TABLE IF NOT EXISTS " + std::string(table.name) + " " + eightTabs + "(";
    for (size_t index = 0; index < table.columns.size(); ++index) {
        text +=
            (index ? ", " : "") + std::string(9, '\t') + table.columns[index].name + " " + table.columns[index].type;
    }
    return text + " " + eightTabs + ");";
}

std::string InsertOrReplaceStatement(const Table& table)
{
    std::string parameters;
    for (size_t index = 0; index < table.columns.size(); ++index) {
        parameters += index ? ", ?" : "?";
    }
    return "INSERT OR REPLACE INTO " + std::string(table.name) + " (" + ColumnList(table) + ") VALUES (" + parameters +
           ");";
}

// Rows are handed out in rowid order, so a rowid marks how far the rows handed out, and the batches the store
// has, reach: only rows up to the batch pruned by may go, whatever their stamps (rows stored in one step share
// one, and the clock may go back).
std::string SelectTracesAfterStatement()
{
    return "SELECT rowid, " + ColumnList(kTracesTable) + " FROM Traces WHERE rowid > ? ORDER BY rowid LIMIT ?;";
}

std::string FormatInt(int value) { return std::to_string(value); }

std::vector<SqlValue> MakeRow(const CReportEvent& event)
{
    return { FormatDateTime(event.Time),
             FormatDateTime(UtcToLocal(event.Time)),
             FormatInt(event.Store),
             event.Stall,
             event.StallType,
             std::string(kSource),
             event.Version,
             std::string(ReportCategoryName(event.Category)),
             event.Event,
             WriteCompactJson(event.Payload) };
}

std::vector<SqlValue> MakeRow(const CReportTrace& trace)
{
    return { FormatInt(trace.Store),
             trace.Stall,
             trace.StallType,
             std::string(kSource),
             std::string(ReportCategoryName(trace.Category)),
             trace.ID,
             trace.Type,
             FormatDateTime(trace.StartTime),
             FormatDateTime(trace.EndTime),
             WriteCompactJson(trace.StartPayload),
             WriteCompactJson(trace.EndPayload),
             FormatDateTime(GetUtcNow()) };
}

}  // namespace

struct CSQLiteReportDatabase::BatchTexts {
    const Table& table;
    const char* beginFailed;
    const char* committed;
    const char* commitFailed;
    const char* rolledBack;
    const char* rollbackFailed;
    const char* dropped;
};

std::string ReportsFolderPath(const std::string& rootFolder)
{
    return CPath(rootFolder + "/data/stall/reports/").ToString();
}

const char* ReportCategoryName(int category)
{
    static const char* const kNames[] = { "SYSTEM", "SERVICE", "VISIT", "EXPERIENCE", "INTERACTION" };
    return category >= 0 && category < 5 ? kNames[category] : "";
}

CSQLiteReportDatabase::CSQLiteReportDatabase()
    : CSQLiteReportDatabase(g_pConfiguration ? g_pConfiguration->GetString("App", "RootFolder") : std::string())
{}

CSQLiteReportDatabase::CSQLiteReportDatabase(std::string rootFolder)
    : m_rootFolder(std::move(rootFolder))
{}

CSQLiteReportDatabase::~CSQLiteReportDatabase() = default;

std::string CSQLiteReportDatabase::GetDatabasePath() const
{
    return ReportsFolderPath(m_rootFolder) + "Stall_Report.db";
}

std::string CSQLiteReportDatabase::GetGeneratedFolder() const { return ReportsFolderPath(m_rootFolder) + "generated/"; }

void CSQLiteReportDatabase::LogSqliteError(int code, const std::string& sql)
{
    const char* message = sqlite3_errmsg(m_connection);
    if (FirstOfKind("SQLite " + std::to_string(code) + " " + message)) {
        LOG_ERROR(kSQLiteReportDatabaseCategory, "SQLite API error code: %d, msg: %s, Stmt: \n%s", code, message,
                  sql.c_str());
    }
}

bool CSQLiteReportDatabase::FirstOfKind(const std::string& kind)
{
    if (m_failuresSaid.insert(kind).second) {
        return true;
    }
    ++m_failuresUnsaid;
    return false;
}

void CSQLiteReportDatabase::NoteWritten()
{
    if (m_failuresSaid.empty()) {
        return;
    }
    LOG_WARNING(kSQLiteReportDatabaseCategory,
                "The report database is written again. Meanwhile %d repeated failures were not logged, %d events "
                "and %d traces were dropped",
                m_failuresUnsaid, m_droppedSinceWritten[kEventsTable.name], m_droppedSinceWritten[kTracesTable.name]);
    m_failuresSaid.clear();
    m_failuresUnsaid = 0;
    m_droppedSinceWritten.clear();
}

int CSQLiteReportDatabase::RetryWhileBusy(const std::function<int()>& call, const std::string& sql)
{
    const auto deadline = std::chrono::steady_clock::now() + kBusyTimeLimit;
    int result = call();
    while (result == SQLITE_BUSY && std::chrono::steady_clock::now() + kBusyRetryPeriod <= deadline) {
        LOG_WARNING(kSQLiteReportDatabaseCategory,
                    "SQLite API error code: %d, msg: %s. Sleeping for 100 ms, then trying again. Stmt: \n%s", result,
                    sqlite3_errmsg(m_connection), sql.c_str());
        std::this_thread::sleep_for(kBusyRetryPeriod);
        result = call();
    }
    return result;
}

bool CSQLiteReportDatabase::Execute(const std::string& sql)
{
    if (!m_connection) {
        LOG_ERROR(kSQLiteReportDatabaseCategory,
                  "Could not execute statement because not connected to SQLite DB. Stmt: \n%s", sql.c_str());
        return false;
    }
    char* error = nullptr;
    const int result = RetryWhileBusy(
        [&] {
            sqlite3_free(error);
            error = nullptr;
            return sqlite3_exec(m_connection, sql.c_str(), nullptr, nullptr, &error);
        },
        sql);
    if (result != SQLITE_OK || error) {
        LogSqliteError(result, sql);
        sqlite3_free(error);
        return false;
    }
    return true;
}

bool CSQLiteReportDatabase::RunForEachRow(const std::string& sql, const std::vector<std::vector<SqlValue>>& rows)
{
    if (!m_connection) {
        LOG_ERROR(kSQLiteReportDatabaseCategory,
                  "Could not execute statement because not connected to SQLite DB. Stmt: \n%s", sql.c_str());
        return false;
    }
    sqlite3_stmt* statement = nullptr;
    int result = sqlite3_prepare_v2(m_connection, sql.c_str(), -1, &statement, nullptr);
    for (size_t index = 0; result == SQLITE_OK && index < rows.size(); ++index) {
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        result = BindSqlValues(statement, rows[index]);
        if (result == SQLITE_OK) {
            result = RetryWhileBusy(
                [statement] {
                    sqlite3_reset(statement);
                    return sqlite3_step(statement);
                },
                sql);
            result = result == SQLITE_DONE ? SQLITE_OK : result;
        }
    }
    if (result != SQLITE_OK) {
        LogSqliteError(result, sql);
    }
    sqlite3_finalize(statement);
    return result == SQLITE_OK;
}

bool CSQLiteReportDatabase::BeginTransaction()
{
    if (!Execute("BEGIN TRANSACTION;\n")) {
        return false;
    }
    m_changesAtBegin = sqlite3_total_changes64(m_connection);
    return true;
}

bool CSQLiteReportDatabase::Commit()
{
    if (!Execute("COMMIT;\n")) {
        return false;
    }
    // A transaction that changed nothing commits even on a full disk: only rows stored say the file takes writes.
    if (sqlite3_total_changes64(m_connection) > m_changesAtBegin) {
        NoteWritten();
    }
    return true;
}

bool CSQLiteReportDatabase::Rollback() { return Execute("ROLLBACK;\n"); }

bool CSQLiteReportDatabase::Open()
{
    if (m_connection) {
        return true;
    }
    LOG_DEBUG(kSQLiteReportDatabaseCategory, "Opening connection to SQLite Database");
    EnsureDirectoryExists(GetGeneratedFolder());
    const std::string path = GetDatabasePath();
    if (sqlite3_open(path.c_str(), &m_connection) != SQLITE_OK) {
        LOG_ERROR(kSQLiteReportDatabaseCategory,
                  "Failed to connected to Stall Report sqlite database. Error opening %s: %s\n", path.c_str(),
                  sqlite3_errmsg(m_connection));
        sqlite3_close(m_connection);
        m_connection = nullptr;
        return false;
    }
    LOG_DEBUG(kSQLiteReportDatabaseCategory, "Connected to Stall Report sqlite database");
    // A file opened anew may be another file: it is handed out from its first row.
    m_lastHandedOutRowid = 0;
    m_prunedUpToRowid = 0;
    m_batchesOut.clear();
    return true;
}

void CSQLiteReportDatabase::Close()
{
    if (sqlite3_close(m_connection) != SQLITE_OK) {
        LOG_ERROR(kSQLiteReportDatabaseCategory, "Could not properly disconnect from Stall Report sqlite database");
    }
    m_connection = nullptr;
}

bool CSQLiteReportDatabase::CheckSchema()
{
    CSQLiteIterator exists(m_connection, "SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?;",
                           { std::string(kSchemaInfoTable.name) });
    exists.Prepare();
    if (exists.HasRow()) {
        CSQLiteIterator row(m_connection, "SELECT * FROM SchemaInfo LIMIT 1;");
        row.Prepare();
        if (!row.HasRow()) {
            m_corrupt = true;
            LOG_ERROR(kSQLiteReportDatabaseCategory,
                      "Schema version of report database is invalid. Schema version read from DB: '%s'.", "");
            return false;
        }
        const std::string text = row.GetText(1);
        const int version = std::atoi(text.c_str());
        // A file that reads but carries a version this program does not know (a newer program's, met after the
        // store switched back to an older one) may hold rows not yet sent: it is set aside, never deleted.
        if (version < 1 || version > kSchemaVersion) {
            LOG_WARNING(kSQLiteReportDatabaseCategory,
                        "Schema version of report database is not known. Schema version read from DB: '%s'.",
                        text.c_str());
            return false;
        }
        if (version == kSchemaVersion) {
            LOG_INFO(kSQLiteReportDatabaseCategory, "Schema is already up to date. No migration performed.");
            return true;
        }
        LOG_INFO(kSQLiteReportDatabaseCategory, "Database is an old schema (%d), should be generated and rebuilt",
                 version);
        return false;
    }

    if (!Execute(CreateTableStatement(kEventsTable) + CreateTableStatement(kTracesTable) +
                 CreateTableStatement(kSchemaInfoTable))) {
        LOG_ERROR(kSQLiteReportDatabaseCategory, "Could not create tables in newly created database.");
        m_corrupt = true;
        return false;
    }
    if (!WriteSchemaVersion()) {
        LOG_ERROR(kSQLiteReportDatabaseCategory, "Could not update schema version in database.");
        m_corrupt = true;
        return false;
    }
    LOG_INFO(kSQLiteReportDatabaseCategory,
             "Database was just created so created all tables from current schema and set schema version in db to "
             "current version: %d.",
             kSchemaVersion);
    return true;
}

bool CSQLiteReportDatabase::WriteSchemaVersion()
{
    const std::string time = FormatDateTime(GetUtcNow());
    const std::string version = std::to_string(kSchemaVersion);
    return RunForEachRow("INSERT OR IGNORE INTO SchemaInfo (rowid, Timestamp, SchemaVersion) VALUES (1, ?, ?);",
                         { { time, version } }) &&
           RunForEachRow("UPDATE SchemaInfo SET Timestamp = ?, SchemaVersion = ? WHERE rowid = 1;",
                         { { time, version } });
}

void CSQLiteReportDatabase::Recover()
{
    LOG_DEBUG(kSQLiteReportDatabaseCategory, "Deleting and reopening database connection");
    m_corrupt = false;
    Close();
    const std::string path = GetDatabasePath();
    RemoveFile(path);
    // A journal left by a broken write would be played back into the new file.
    RemoveFile(path + "-journal");
    if (Open()) {
        CheckSchema();
    }
}

bool CSQLiteReportDatabase::GenerateReport(std::string& path)
{
    LOG_TRACE(kSQLiteReportDatabaseCategory, "Generating a report.");
    path.clear();
    Close();
    const std::string databasePath = GetDatabasePath();
    if (!PathExists(databasePath)) {
        LOG_WARNING(kSQLiteReportDatabaseCategory, "Database file does not exist at %s. Cannot generate report.",
                    databasePath.c_str());
        return false;
    }
    for (;;) {
        path = GetGeneratedFolder() + "Stall_Report_" + FormatTimeStr(GetLocalNow(), "%Y%m%d_%H%M%S") + ".db";
        if (!PathExists(path)) {
            break;
        }
        // The name is taken within this second: wait for the next one.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!MoveFileReplace(databasePath, path)) {
        // The old rows stay where they are for the next start to try again; nothing is written over them.
        LOG_ERROR(kSQLiteReportDatabaseCategory, "Could not move %s to %s. Cannot generate report.",
                  databasePath.c_str(), path.c_str());
        path.clear();
        return false;
    }
    Open();
    CheckSchema();
    return true;
}

template <typename Record>
void CSQLiteReportDatabase::InsertBatch(std::deque<Record>& queue, const BatchTexts& texts, int& failedPasses)
{
    const int count = static_cast<int>(queue.size());
    bool stored = false;
    if (!BeginTransaction()) {
        if (FirstOfKind(texts.beginFailed)) {
            LOG_ERROR(kSQLiteReportDatabaseCategory, "%s", texts.beginFailed);
        }
        m_corrupt = true;
    } else {
        std::vector<std::vector<SqlValue>> rows;
        rows.reserve(queue.size());
        for (const Record& record : queue) {
            rows.push_back(MakeRow(record));
        }
        if (RunForEachRow(InsertOrReplaceStatement(texts.table), rows)) {
            stored = Commit();
            if (stored) {
                LOG_DEBUG(kSQLiteReportDatabaseCategory, texts.committed, count);
            } else {
                if (FirstOfKind(texts.commitFailed)) {
                    LOG_ERROR(kSQLiteReportDatabaseCategory, texts.commitFailed, count);
                }
                m_corrupt = true;
            }
        } else {
            m_corrupt = true;
        }
        // A failed statement or commit leaves the transaction open; the next batch could not begin.
        if (!stored && sqlite3_get_autocommit(m_connection) == 0) {
            if (Rollback()) {
                if (FirstOfKind(texts.rolledBack)) {
                    LOG_DEBUG(kSQLiteReportDatabaseCategory, texts.rolledBack, count);
                }
            } else if (FirstOfKind(texts.rollbackFailed)) {
                LOG_ERROR(kSQLiteReportDatabaseCategory, texts.rollbackFailed, count);
            }
        }
    }
    if (stored) {
        queue.clear();
        failedPasses = 0;
        return;
    }
    // The records stay queued for the next pass, but not for ever: a file that keeps failing must not
    // let the queue grow without end.
    if (++failedPasses > kMaxFailedInsertPasses) {
        if (FirstOfKind(texts.dropped)) {
            LOG_ERROR(kSQLiteReportDatabaseCategory, texts.dropped, count, failedPasses);
        }
        m_droppedSinceWritten[texts.table.name] += count;
        queue.erase(queue.begin(), queue.begin() + count);
        failedPasses = 0;
    }
}

void CSQLiteReportDatabase::InsertEvents(std::deque<CReportEvent>& queue)
{
    static const BatchTexts kTexts { kEventsTable,
                                     "Failed to start events transaction",
                                     "Successfully committed %d events",
                                     "Failed to commit %d events",
                                     "Successfully rolled back %d events",
                                     "Failed to roll back %d events",
                                     "Dropped %d events that failed to be stored in %d passes" };
    InsertBatch(queue, kTexts, m_failedEventPasses);
}

void CSQLiteReportDatabase::InsertTraces(std::deque<CReportTrace>& queue)
{
    static const BatchTexts kTexts { kTracesTable,
                                     "Failed to start traces transaction",
                                     "Successfully committed %d traces",
                                     "Failed to commit %d traces",
                                     "Successfully rolled back %d traces",
                                     "Failed to roll back %d traces",
                                     "Dropped %d traces that failed to be stored in %d passes" };
    InsertBatch(queue, kTexts, m_failedTracePasses);
}

bool CSQLiteReportDatabase::ReadRecords(std::vector<CReportRecord>& out, int count, const std::string& answerTime)
{
    if (count <= 0) {
        return true;
    }
    CSQLiteIterator rows(m_connection, SelectTracesAfterStatement(), { m_lastHandedOutRowid, int64_t { count } });
    HandedOutBatch batch;
    if (CIsoTime answer; ReadIsoTime(answerTime, answer)) {
        batch.answerTime = answer.utcMilliseconds;
    }
    for (rows.Prepare(); rows.HasRow(); rows.Next()) {
        CReportRecord record;
        for (size_t column = 0; column < kReportRecordFields.size(); ++column) {
            record.*kReportRecordFields[column].field = rows.GetText(static_cast<int>(column) + 1);
        }
        CIsoTime stamp;
        // A stamp that does not read lies up to no time: its batch goes only with a prune that names a later one.
        batch.latestStamp = std::max(batch.latestStamp, ReadIsoTime(record.InsertTimestampUTC, stamp)
                                                            ? stamp.utcMilliseconds
                                                            : std::numeric_limits<int64_t>::max());
        out.push_back(std::move(record));
        m_lastHandedOutRowid = std::strtoll(rows.GetText(0).c_str(), nullptr, 10);
        batch.lastRowid = m_lastHandedOutRowid;
    }
    if (batch.lastRowid != 0) {
        m_batchesOut.push_back(std::move(batch));
    }
    return true;
}

void CSQLiteReportDatabase::RewindHandedOut()
{
    m_lastHandedOutRowid = m_prunedUpToRowid;
    m_batchesOut.clear();
}

void CSQLiteReportDatabase::LowerMarksToRowsLeft()
{
    CSQLiteIterator highest(m_connection, "SELECT IFNULL(MAX(rowid), 0) FROM Traces;");
    highest.Prepare();
    // Unread, every mark goes to 0: rows are handed out again rather than skipped.
    const int64_t rowsUpTo = highest.HasRow() ? std::strtoll(highest.GetText(0).c_str(), nullptr, 10) : 0;
    m_lastHandedOutRowid = std::min(m_lastHandedOutRowid, rowsUpTo);
    m_prunedUpToRowid = std::min(m_prunedUpToRowid, rowsUpTo);
    for (HandedOutBatch& batch : m_batchesOut) {
        batch.lastRowid = std::min(batch.lastRowid, rowsUpTo);
    }
}

int CSQLiteReportDatabase::CountRemainingRecords()
{
    CSQLiteIterator rows(m_connection, "SELECT COUNT(*) FROM Traces WHERE rowid > ?;", { m_lastHandedOutRowid });
    rows.Prepare();
    return rows.HasRow() ? std::atoi(rows.GetText(0).c_str()) : 0;
}

void CSQLiteReportDatabase::PruneTraces(const std::string& time)
{
    CIsoTime pruneTime;
    std::string upToStamp;
    if (!ReadIsoTime(time, pruneTime) || !StampText(pruneTime.utcMilliseconds, upToStamp)) {
        LOG_WARNING(kSQLiteReportDatabaseCategory,
                    "Could not prune traces: %s does not read as a time. Keeping every trace", time.c_str());
        return;
    }
    // The store received the batches in the order they went out. Pruning by the last stamp of a batch, or by
    // the time of its answer, it vouches for that batch and those before it only: a later batch may end on the
    // same stamp (rows stored in one step share it) or, after the clock was set back, on an earlier one, and
    // still be on its way. A time no batch ends on (a store that asked until nothing remained, then pruned once
    // by its own clock) vouches for every batch whose stamps all lie up to it, oldest first. The store may write
    // a time in another form than it was sent in, or cut off its milliseconds: a batch ends on the time when its
    // time lies within the span of the time's last digit.
    const auto endsOnTime = std::find_if(m_batchesOut.begin(), m_batchesOut.end(), [&](const HandedOutBatch& batch) {
        return pruneTime.Covers(batch.latestStamp) || (batch.answerTime && pruneTime.Covers(*batch.answerTime));
    });
    size_t batchesPruned = 0;
    if (endsOnTime != m_batchesOut.end()) {
        batchesPruned = static_cast<size_t>(endsOnTime - m_batchesOut.begin()) + 1;
    } else {
        while (batchesPruned < m_batchesOut.size() &&
               m_batchesOut[batchesPruned].latestStamp <= pruneTime.utcMilliseconds) {
            ++batchesPruned;
        }
    }
    const auto upToBatch = [&](size_t count) {
        return count == 0 ? m_prunedUpToRowid : std::max(m_prunedUpToRowid, m_batchesOut[count - 1].lastRowid);
    };
    const int64_t upTo = upToBatch(batchesPruned);
    // Rows of the batch that ends on the time but are stamped after it stay, and so does that batch: it is handed
    // out again after a drop, not taken unsent by a later prune.
    const size_t batchesDone =
        batchesPruned > 0 && m_batchesOut[batchesPruned - 1].latestStamp > pruneTime.utcMilliseconds ? batchesPruned - 1
                                                                                                     : batchesPruned;
    if (!BeginTransaction()) {
        LOG_ERROR(kSQLiteReportDatabaseCategory, "Failed to start transaction to prune traces");
    } else if (RunForEachRow("DELETE FROM Traces WHERE InsertTimestampUTC <= ? AND rowid <= ?;",
                             { { upToStamp, upTo } })) {
        if (Commit()) {
            LOG_DEBUG(kSQLiteReportDatabaseCategory, "Successfully committed transaction to prune traces older than %s",
                      time.c_str());
            m_prunedUpToRowid = upToBatch(batchesDone);
            m_batchesOut.erase(m_batchesOut.begin(), m_batchesOut.begin() + static_cast<std::ptrdiff_t>(batchesDone));
            LowerMarksToRowsLeft();
            return;
        }
        LOG_ERROR(kSQLiteReportDatabaseCategory, "Failed to commit transaction to prune traces");
        Rollback();
    } else if (Rollback()) {
        LOG_DEBUG(kSQLiteReportDatabaseCategory, "Successfully rolled back transaction to prune traces");
    } else {
        LOG_ERROR(kSQLiteReportDatabaseCategory, "Failed to roll back transaction to prune traces");
    }
    LOG_WARNING(kSQLiteReportDatabaseCategory, "Could not prune traces. Keeping traces older than %s", time.c_str());
}
