#pragma once

#include "utilities/Mutex.h"
#include "utilities/Path.h"
#include "utilities/TString.h"
#include "utilities/TimeUtil.h"

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CThread;
class CEvent;

// Log one line when the process-wide log manager exists; the call site's file and line go with it.
#define LOG_TRACE(category, format, ...) \
    do { if (g_pLogManager) g_pLogManager->Trace((category), __FILE__, __LINE__, (format) __VA_OPT__(,) __VA_ARGS__); } while (0)
#define LOG_DEBUG(category, format, ...) \
    do { if (g_pLogManager) g_pLogManager->Debug((category), __FILE__, __LINE__, (format) __VA_OPT__(,) __VA_ARGS__); } while (0)
#define LOG_INFO(category, format, ...) \
    do { if (g_pLogManager) g_pLogManager->Info((category), __FILE__, __LINE__, (format) __VA_OPT__(,) __VA_ARGS__); } while (0)
#define LOG_WARNING(category, format, ...) \
    do { if (g_pLogManager) g_pLogManager->Warning((category), __FILE__, __LINE__, (format) __VA_OPT__(,) __VA_ARGS__); } while (0)
#define LOG_ERROR(category, format, ...) \
    do { if (g_pLogManager) g_pLogManager->Error((category), __FILE__, __LINE__, (format) __VA_OPT__(,) __VA_ARGS__); } while (0)
#define LOG_FATAL(category, format, ...) \
    do { if (g_pLogManager) g_pLogManager->Fatal((category), __FILE__, __LINE__, (format) __VA_OPT__(,) __VA_ARGS__); } while (0)

enum class LogLevel : int32_t {
    Trace = 1,
    Debug = 2,
    Info = 3,
    Warning = 4,
    Error = 5,
    Fatal = 6,
};

// One queued line: the whole formatted text including its final newline.
struct CLogRecord {
    std::string text;
    LogLevel level = LogLevel::Trace;
};

class CLogListener {
public:
    virtual ~CLogListener() = default;
    virtual void Write(LogLevel level, const std::string& text) = 0;
};

// Standard output, in the level's colour when it is a terminal. It never waits for the output: what standard
// output cannot take at once is dropped and counted, and the count is shown once output moves again. The log
// writer calls it, and the day's file must not stall behind a console nobody reads.
class CConsole : public CLogListener {
public:
    void Write(LogLevel level, const std::string& text) override;

private:
    // The rest of a text standard output took only in part; it goes out before anything else.
    std::string m_pending;
    uint64_t m_dropped = 0;
};

// Every process has standard output here; true when it is open.
bool OpenConsole();

// The text after the last "\" when the path holds one, else after the last "/", else the whole path.
std::string GetFileNameFromPath(const std::string& path);

// Compresses the whole input into a gzip stream on the output, pausing chunkDelay + 10 ms after every
// chunksPerPause input chunks of 16384 bytes. 0 on success, -1 on a read or write error, else zlib's code.
int GzipFile(FILE* input, FILE* output, int level, int chunkDelayMs, int chunksPerPause);

class CLogManager {
public:
    CLogManager();
    ~CLogManager();
    CLogManager(const CLogManager&) = delete;
    CLogManager& operator=(const CLogManager&) = delete;

    void Trace(const char* category, const char* file, int line, const char* format, ...) VALKO_PRINTF_FORMAT(5, 6);
    void Debug(const char* category, const char* file, int line, const char* format, ...) VALKO_PRINTF_FORMAT(5, 6);
    void Info(const char* category, const char* file, int line, const char* format, ...) VALKO_PRINTF_FORMAT(5, 6);
    void Warning(const char* category, const char* file, int line, const char* format, ...) VALKO_PRINTF_FORMAT(5, 6);
    void Error(const char* category, const char* file, int line, const char* format, ...) VALKO_PRINTF_FORMAT(5, 6);
    void Fatal(const char* category, const char* file, int line, const char* format, ...) VALKO_PRINTF_FORMAT(5, 6);
    // Formats on the calling thread into a buffer of bufferSize bytes and queues the line.
    void LogV(LogLevel level, const char* category, const char* file, int line, const char* format, va_list args,
              int bufferSize) VALKO_PRINTF_FORMAT(6, 0);

    void SetLogFolder(const CPath& folder);
    void SetCompression(bool compress, int chunkDelayMs, int chunksPerPause);
    void SetDailyFiles(int daysToKeep);
    void SetGlobalLevel(int level);
    // Creates the folder and opens today's file; true when a file is open.
    bool Open();
    void SetListener(CLogListener* listener);
    // Lines below this level go to the file only: the console is for a person watching, the file for the
    // record. Every level by default.
    void SetListenerLevel(int level);
    void Start();

    void Shutdown();
    void Stop();
    // One pass of the writer's work. Waits a moment for a pass running on another thread and never enters
    // one from inside itself (a crash in the writer's own pass), so the crash handler may call it.
    void Flush();

    // The wall clock for line stamps and the day's file; tests move the day with it. Set before Start.
    void SetClock(std::function<std::time_t()> clock);

    // While no file can be written (none opened yet, none can be opened, or writing fails) at most this many
    // lines wait; the oldest go first. While a file is open and takes the lines nothing is dropped.
    static constexpr size_t kMaxQueuedLines = 10000;

private:
    void LogEntry(LogLevel level, const char* category, const char* file, int line, const char* format, va_list args)
        VALKO_PRINTF_FORMAT(6, 0);
    int ThreadLoop();
    void RunPass();
    void WriteQueuedLines();
    void RotateDailyFiles();
    struct DaysToKeep {
        std::vector<CSystemTime> past;
        std::vector<CSystemTime> ahead;
    };
    // Of the days with a log in the folder, the days-to-keep written last before today and, counted apart, the
    // days-to-keep + 1 newest after it; newest first.
    DaysToKeep NewestDaysAroundToday(const CSystemTime& today);
    // The days in the order their files were last opened, oldest first, kept beside the log folder so that a
    // restart knows it too.
    const std::vector<CSystemTime>& OpenedDays();
    void NoteDayOpened(const CSystemTime& day);
    void ForgetDaysWithoutLog(const CSystemTime& today);
    void SaveOpenedDays() const;
    std::string OpenedDaysPath() const;
    void CompressPastDays(const std::vector<CSystemTime>& days, std::vector<std::string>& keep);
    void DeleteUnkeptFiles(const std::vector<std::string>& keep) const;
    std::string LogFolder() const;
    std::string PathInFolder(const std::string& name) const;
    void ReportCannotWrite(const std::string& path, int error);
    // Called with the queue lock held.
    void BoundQueueWhileUnwritable();
    bool OpenTodaysFile(const std::string& path);

    std::unique_ptr<CThread> m_thread;
    std::unique_ptr<CEvent> m_doneEvent;
    std::unique_ptr<CEvent> m_stopEvent;
    CPath m_folder;
    std::atomic<bool> m_compress = false;
    std::atomic<int> m_chunkDelayMs = 0;
    std::atomic<int> m_chunksPerPause = 1;
    std::atomic<int> m_daysToKeep = 20;
    std::atomic<bool> m_dailyFiles = false;
    std::atomic<int> m_globalLevel = 1;
    CLogListener* m_listener = nullptr;
    std::atomic<int> m_listenerLevel = 1;
    FILE* m_file = nullptr;
    std::string m_filePath;
    // The day of every daily file this run has opened, whatever day the clock said.
    std::vector<CSystemTime> m_writtenDays;
    std::vector<CSystemTime> m_openedDays;
    bool m_openedDaysRead = false;
    // Set while a file is open and its last write succeeded: only then does the queue grow without bound.
    std::atomic<bool> m_fileWritable = false;
    // A log that cannot be written is said once on standard error, again only after a write succeeded.
    bool m_saidCannotWrite = false;
    std::deque<std::unique_ptr<CLogRecord>> m_incoming;
    std::deque<std::unique_ptr<CLogRecord>> m_outgoing;
    // Guards the incoming queue, the exchange and the listener.
    CMutex m_lock;
    // Held by whoever drains the outgoing queue and touches the file: the writer thread, Stop, the crash handler.
    CMutex m_drainLock;
    bool m_inPass = false;
    std::function<std::time_t()> m_clock = [] { return std::time(nullptr); };
};

extern CLogManager* g_pLogManager;
