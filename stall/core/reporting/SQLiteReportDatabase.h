#pragma once

#include "data/report/shared/ReportRecord.h"
#include "stall/core/reporting/SQLiteIterator.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

struct sqlite3;
struct CReportEvent;
struct CReportTrace;

// The stall's report records in one SQLite file, "Stall_Report.db" in the reports folder: the events, the
// closed traces of the state streams and the schema version. Used on the report manager's thread only.
// Every value reaches SQLite as a bound parameter; statement texts are fixed.
class CSQLiteReportDatabase {
public:
    static constexpr int kSchemaVersion = 5;
    // A busy file is tried again every 100 ms, for this long at most: the report worker waits meanwhile.
    static constexpr std::chrono::milliseconds kBusyRetryPeriod { 100 };
    static constexpr std::chrono::milliseconds kBusyTimeLimit { 500 };
    // A batch that failed is kept in its queue for this many more passes, then dropped.
    static constexpr int kMaxFailedInsertPasses = 10;

    // Reads App.RootFolder.
    CSQLiteReportDatabase();
    explicit CSQLiteReportDatabase(std::string rootFolder);
    // The owner closes first.
    ~CSQLiteReportDatabase();
    CSQLiteReportDatabase(const CSQLiteReportDatabase&) = delete;
    CSQLiteReportDatabase& operator=(const CSQLiteReportDatabase&) = delete;

    bool Open();
    void Close();
    bool IsOpen() const { return m_connection != nullptr; }

    // True when the file now holds the current schema (a new file gets it).
    bool CheckSchema();
    bool IsCorrupt() const { return m_corrupt; }
    // Deletes the file and starts a new one.
    void Recover();
    // Moves the file into the generated-reports folder and starts a new one; path receives the new name.
    // False when there is no file or it cannot be moved: the file stays in place, closed, path empty.
    bool GenerateReport(std::string& path);

    // Store the queued records in one transaction each and remove them; a batch that fails stays queued.
    void InsertEvents(std::deque<CReportEvent>& queue);
    void InsertTraces(std::deque<CReportTrace>& queue);

    // The next count Traces rows not yet handed out, as one batch; always true. answerTime: the StallNowTime of the
    // answer that carries the batch, which a store may prune by.
    bool ReadRecords(std::vector<CReportRecord>& out, int count, const std::string& answerTime = std::string());
    int CountRemainingRecords();
    // At a change of the store link: batches handed out and not yet pruned may never have arrived, so they are
    // handed out again; rows of batches the store has pruned by are not.
    void RewindHandedOut();
    // Deletes the rows inserted up to time (an ISO 8601 time in any of its forms, compared with the stamps as a
    // time) among those handed out up to the first batch out that ends on time (its last stamp, or its answer's
    // time, within the span of time's last digit: "05:06:07" names a batch ending at 05:06:07.008), or, when none
    // does, in the batches out, oldest first, whose stamps all lie up to time. Rows of a batch after the first
    // that ends on time stay whatever their stamps (the store may not have it yet), and so do rows not yet handed
    // out: they go with a later prune, or again after a rewind. A time that does not read deletes nothing.
    void PruneTraces(const std::string& time);

    // Runs a fixed statement text (one or more statements).
    bool Execute(const std::string& sql);
    bool BeginTransaction();
    bool Commit();
    bool Rollback();

    std::string GetDatabasePath() const;
    std::string GetGeneratedFolder() const;

private:
    struct BatchTexts;
    template <typename Record>
    void InsertBatch(std::deque<Record>& queue, const BatchTexts& texts, int& failedPasses);
    // Runs one SQLite call again while the file is busy, within kBusyTimeLimit; the last result.
    int RetryWhileBusy(const std::function<int()>& call, const std::string& sql);
    // Prepares the statement once and steps it for every row; false at the first failure.
    bool RunForEachRow(const std::string& sql, const std::vector<std::vector<SqlValue>>& rows);
    bool WriteSchemaVersion();
    void LogSqliteError(int code, const std::string& sql);
    // A file that takes no write (a full disk) fails every pass alike, and while the disk is full the log keeps
    // only its newest lines in memory: each kind of failure is logged once until rows are stored again.
    // True when the kind is new, the line to be logged.
    bool FirstOfKind(const std::string& kind);
    // Rows were committed: says what was left unsaid and dropped since the failures began.
    void NoteWritten();

    std::string m_rootFolder;
    sqlite3* m_connection = nullptr;
    bool m_corrupt = false;
    // A batch handed out and not yet pruned by: its last rowid, its latest stamp and its answer's time, in
    // milliseconds since 1970 UTC.
    struct HandedOutBatch {
        int64_t lastRowid = 0;
        int64_t latestStamp = INT64_MIN;
        std::optional<int64_t> answerTime;
    };
    // Keeps the marks below the highest rowid left: SQLite gives a new row the highest rowid plus one, which
    // after a prune could otherwise fall at or below a mark.
    void LowerMarksToRowsLeft();

    // Rows up to this rowid have been handed out (on the current link, or pruned by before it).
    int64_t m_lastHandedOutRowid = 0;
    // Rows up to this rowid were in batches the store has pruned by: it has them.
    int64_t m_prunedUpToRowid = 0;
    // Oldest first.
    std::deque<HandedOutBatch> m_batchesOut;
    int m_failedEventPasses = 0;
    int m_failedTracePasses = 0;
    int64_t m_changesAtBegin = 0;
    std::set<std::string> m_failuresSaid;
    int m_failuresUnsaid = 0;
    // Rows dropped per table since the failures began.
    std::map<std::string, int> m_droppedSinceWritten;
};

// The root folder's "/data/stall/reports/", ending in "/".
std::string ReportsFolderPath(const std::string& rootFolder);

// "SYSTEM", "SERVICE", "VISIT", "EXPERIENCE", "INTERACTION"; "" for any other value.
const char* ReportCategoryName(int category);
