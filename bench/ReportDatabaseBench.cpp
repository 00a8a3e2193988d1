// Events per second through the report database layer, and through the report facade with a booted report
// manager, against plain SQLite inserts of the same rows, each with one transaction per batch of 100 events,
// into a file in a temporary folder.
// Run: build/bench/bench_ReportDatabaseBench   (the ratios are printed after the table)

#include "data/report/shared/ReportEvent.h"
#include "stall/BusPost.h"
#include "stall/StallConfig.h"
#include "stall/core/reporting/ReportFacade.h"
#include "stall/core/reporting/ReportManager.h"
#include "stall/core/reporting/SQLiteReportDatabase.h"
#include "support/TempDir.h"
#include "utilities/TimeUtil.h"
#include "utilities/transport/volm_4.0/VOLM4Envelope.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <deque>
#include <map>

namespace {

constexpr int kBatch = 100;

// Apart from the time, only the index in the payload differs between events. The database and
// plain SQLite loops both call this inside the timed part, so its cost weighs on both sides of
// their ratio.
CReportEvent MakeEvent(int index)
{
    CReportEvent event;
    event.Category = 2;
    event.Time = GetUtcNow();
    event.Version = 1;
    event.Event = "Red Button Push";
    event.Payload["Index"] = index;
    event.Store = 12;
    event.Stall = "3";
    event.StallType = "VOLM4";
    return event;
}

// Opening the database and checking the schema happen before the loop and stay out of the time.
// The index runs on across iterations, so it ends as the number of events handed over: three
// iterations give 300, which the rate counter divides by the elapsed time.
void BM_ReportDatabase(benchmark::State& state)
{
    testing_support::TempDir root;
    CSQLiteReportDatabase db(root.Str());
    db.Open();
    db.CheckSchema();
    int index = 0;
    for (auto _ : state) {
        std::deque<CReportEvent> queue;
        for (int count = 0; count < kBatch; ++count) {
            queue.push_back(MakeEvent(index++));
        }
        db.InsertEvents(queue);
    }
    db.Close();
    state.counters["events_per_second"] = benchmark::Counter(static_cast<double>(index), benchmark::Counter::kIsRate);
}

// The number of rows of a table, -1 when the file or the table cannot be read.
int CountRows(const std::string& path, const char* table)
{
    sqlite3* db = nullptr;
    int count = -1;
    // Read-only mode makes a missing file an error instead of creating an empty database, so the
    // count stays -1.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* select = nullptr;
        // SQLite can't bind a table name as a parameter, so it is joined into the text.
        const std::string sql = std::string("SELECT COUNT(*) FROM ") + table + ";";
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &select, nullptr) == SQLITE_OK &&
            sqlite3_step(select) == SQLITE_ROW) {
            count = sqlite3_column_int(select, 0);
        }
        sqlite3_finalize(select);
    }
    // A failed open can still leave a handle to release, so this runs on every path; closing or
    // finalizing a null pointer does nothing.
    sqlite3_close(db);
    return count;
}

// A red-button push as the visit manager reports it, drained by the manager's own run step on this thread
// (the worker would do it every 30 ms). Each push also closes the previous phase's trace, and the step
// persists the changed streams, so the manager's whole store path is measured, not the events' share alone.
void BM_ReportFacade(benchmark::State& state)
{
    constexpr int kPreOrderRedButton = 2;
    constexpr int kRedButtonPush = 3;
    testing_support::TempDir root;
    RegisterConfigDefaults();
    g_pConfiguration->SetString("App", "RootFolder", root.Str(), "Bench");
    // The queues are declared before the manager, which is given their addresses, so they are
    // destroyed after it.
    CAppBusQueue fromDevice;
    CAppBusQueue toDevice;
    CReportManager manager;
    manager.Reset();
    manager.SetDeviceInQueue(&fromDevice);
    manager.SetDeviceOutQueue(&toDevice);
    // The boot packet is queued first and then worked off by the two steps, all before timing
    // starts.
    PostPacket(&fromDevice, MakePacket("POST", "/boot", "CMD"), "Bench");
    manager.Step();
    manager.Step();
    // ReportVisitPhase is passed no manager, so the global is set once booting is done and cleared
    // again before shutdown.
    g_pReportManager = &manager;
    int index = 0;
    for (auto _ : state) {
        for (int count = 0; count < kBatch; ++count, ++index) {
            ReportVisitPhase(kPreOrderRedButton, kRedButtonPush);
        }
        manager.Step();
    }
    g_pReportManager = nullptr;
    // Checks that the pushes really became rows, since a rate for lost events would mean nothing.
    // After three iterations 300 rows are expected; 299, or -1 from an unreadable file, marks the
    // run as failed.
    const int stored = CountRows(ReportsFolderPath(root.Str()) + "Stall_Report.db", "Events");
    if (stored != index) {
        state.SkipWithError(("stored " + std::to_string(stored) + " of " + std::to_string(index) + " events").c_str());
    }
    PostPacket(&fromDevice, MakePacket("POST", "/shutdown", "CMD"), "Bench");
    manager.Step();
    manager.Step();
    DeleteConfiguration();
    state.counters["events_per_second"] = benchmark::Counter(static_cast<double>(index), benchmark::Counter::kIsRate);
}

// The same rows and the same columns, written straight through one prepared statement.
void BM_PlainSqlite(benchmark::State& state)
{
    testing_support::TempDir root;
    sqlite3* db = nullptr;
    sqlite3_open((root.Str() + "plain.db").c_str(), &db);
    sqlite3_exec(db,
                 "CREATE TABLE Events (DataTimestampUTC TEXT, DataTimestampLocal TEXT, Store TEXT, Stall TEXT, "
                 "StallType TEXT, Source TEXT, Version NUMERIC, Category TEXT, Event TEXT, Payload TEXT);",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    // Prepared once outside the loop, so parsing the SQL isn't part of the measured time.
    sqlite3_prepare_v2(db, "INSERT INTO Events VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?);", -1, &insert, nullptr);
    int index = 0;
    for (auto _ : state) {
        // Without an explicit transaction SQLite would commit each of the 100 inserts separately,
        // and the comparison with the batched layers would no longer be even.
        sqlite3_exec(db, "BEGIN TRANSACTION;", nullptr, nullptr, nullptr);
        for (int count = 0; count < kBatch; ++count) {
            const CReportEvent event = MakeEvent(index++);
            // Nine texts for ten columns: the version is missing here because it is bound as an
            // integer.
            const std::string texts[] = { FormatDateTime(event.Time),
                                          FormatDateTime(UtcToLocal(event.Time)),
                                          std::to_string(event.Store),
                                          event.Stall,
                                          event.StallType,
                                          "STALL",
                                          "VISIT",
                                          event.Event,
                                          WriteCompactJson(event.Payload) };
            // A statement that has been stepped must be reset before new values can be bound to
            // it.
            sqlite3_reset(insert);
            // The text index falls one behind after the version. Column 5 takes texts[5], column 6
            // takes the version, column 7 takes texts[6] and column 9 ends with texts[8]. SQLite
            // numbers parameters from 1, hence column + 1.
            for (int column = 0, text = 0; column < 10; ++column) {
                if (column == 6) {
                    sqlite3_bind_int(insert, column + 1, event.Version);
                } else {
                    // SQLite takes its own copy, because bindings outlast a reset while these
                    // strings end with each pass.
                    sqlite3_bind_text(insert, column + 1, texts[text].c_str(), -1, SQLITE_TRANSIENT);
                    ++text;
                }
            }
            sqlite3_step(insert);
        }
        sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
    }
    // The statement has to go first: sqlite3_close refuses to close a connection that still has
    // one.
    sqlite3_finalize(insert);
    sqlite3_close(db);
    state.counters["events_per_second"] = benchmark::Counter(static_cast<double>(index), benchmark::Counter::kIsRate);
}

// Wall-clock time is used so that waiting for the disk counts too. The names given here are the
// keys by which main finds the rates.
BENCHMARK(BM_ReportDatabase)->Name("ReportDatabase")->UseRealTime();
BENCHMARK(BM_ReportFacade)->Name("ReportFacade")->UseRealTime();
BENCHMARK(BM_PlainSqlite)->Name("PlainSqlite")->UseRealTime();

// Prints the usual table and also keeps each benchmark's rate for main. The counter has already
// been divided by time when it arrives here. Aggregates such as means are passed over, and with
// repetitions the last one overwrites the earlier ones.
class RateReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            auto counter = run.counters.find("events_per_second");
            if (counter != run.counters.end() && run.run_type == Run::RT_Iteration) {
                rates[run.run_name.function_name] = counter->second.value;
            }
        }
    }
    std::map<std::string, double> rates;
};

}  // namespace

// Runs the benchmarks, then prints each layer's rate divided by the plain one: 50,000 against
// 100,000 events per second gives 0.50, so a higher ratio is better.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto plain = reporter.rates.find("PlainSqlite");
    // A command-line filter can leave the plain run out; without its rate there is nothing to
    // divide by.
    if (plain == reporter.rates.end() || plain->second <= 0) {
        return 0;
    }
    for (const auto& [name, label] :
         { std::pair { "ReportDatabase", "report database" }, std::pair { "ReportFacade", "report facade" } }) {
        const auto measured = reporter.rates.find(name);
        if (measured != reporter.rates.end()) {
            std::printf("%s %.3g events/s, plain SQLite %.3g events/s, ratio %.2f\n", label, measured->second,
                        plain->second, measured->second / plain->second);
        }
    }
    return 0;
}
