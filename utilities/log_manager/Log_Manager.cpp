#include "utilities/log_manager/Log_Manager.h"

#include "utilities/Event.h"
#include "utilities/FileSystem.h"
#include "utilities/Thread.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <stdio_ext.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <thread>

CLogManager* g_pLogManager = nullptr;

namespace {

constexpr const char* kCategory = "LogMgr";
constexpr uint32_t kPassPeriodMs = 1000;
constexpr uint32_t kStopTimeoutMs = 3000;
constexpr uint32_t kQueueLockTimeoutMs = 100;
// Long enough for a running pass to finish its writing; a compression pass may take longer and is then skipped.
constexpr uint32_t kFlushLockTimeoutMs = 1000;
constexpr size_t kGzipChunkSize = 16384;
constexpr int kGzipLevel = 9;

const char* LevelWord(LogLevel level)
{
    switch (level) {
    case LogLevel::Trace: return "Trace | ";
    case LogLevel::Debug: return "Debug | ";
    case LogLevel::Info: return "Info | ";
    case LogLevel::Warning: return "Warning | ";
    case LogLevel::Error: return "Error | ";
    case LogLevel::Fatal: return "Fatal | ";
    }
    return "";
}

// ANSI bright foregrounds; nullptr leaves the colour as it is.
const char* LevelColour(LogLevel level)
{
    switch (level) {
    case LogLevel::Trace: return "\x1b[97m";
    case LogLevel::Debug: return "\x1b[95m";
    case LogLevel::Info: return "\x1b[92m";
    case LogLevel::Warning: return "\x1b[93m";
    case LogLevel::Error: return "\x1b[91m";
    case LogLevel::Fatal: return "\x1b[95m";
    }
    return nullptr;
}

std::tm LocalTime(std::time_t when)
{
    std::tm local{};
    localtime_r(&when, &local);
    return local;
}

std::string FormatTime(const std::tm& local, const char* format)
{
    char text[64];
    const size_t length = std::strftime(text, sizeof(text), format, &local);
    return std::string(text, length);
}

CSystemTime CalendarDate(const std::tm& local)
{
    return CSystemTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

std::string DailyFileName(const CSystemTime& day)
{
    char name[32];
    std::snprintf(name, sizeof(name), "log_%02d-%02d-%04d.txt", day.wMonth, day.wDay, day.wYear);
    return name;
}

bool IsDigits(const std::string& text, size_t at, size_t count)
{
    for (size_t i = at; i < at + count; ++i) {
        if (i >= text.size() || text[i] < '0' || text[i] > '9') {
            return false;
        }
    }
    return true;
}

// The date of a daily file's name, plain or compressed; not set for any other name.
CSystemTime DateOfDailyFile(const std::string& name)
{
    const std::string suffix = name.size() > 14 ? name.substr(14) : "";
    if (name.rfind("log_", 0) != 0 || !IsDigits(name, 4, 2) || name[6] != '-' || !IsDigits(name, 7, 2) ||
        name[9] != '-' || !IsDigits(name, 10, 4) || (suffix != ".txt" && suffix != ".txt.gz")) {
        return {};
    }
    return CSystemTime(std::stoi(name.substr(10, 4)), std::stoi(name.substr(4, 2)), std::stoi(name.substr(7, 2)));
}

int GzipStream(FILE* input, FILE* output, int level, int chunkDelayMs, int chunksPerPause,
               const std::function<void()>& afterChunk)
{
    z_stream stream{};
    int result = deflateInit2(&stream, level, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    if (result != Z_OK) {
        return result;
    }
    unsigned char in[kGzipChunkSize];
    unsigned char out[kGzipChunkSize];
    int chunksSincePause = 0;
    int flush = Z_NO_FLUSH;
    do {
        stream.avail_in = static_cast<uInt>(std::fread(in, 1, kGzipChunkSize, input));
        if (std::ferror(input)) {
            deflateEnd(&stream);
            return -1;
        }
        flush = std::feof(input) ? Z_FINISH : Z_NO_FLUSH;
        stream.next_in = in;
        do {
            stream.avail_out = kGzipChunkSize;
            stream.next_out = out;
            deflate(&stream, flush);
            const size_t produced = kGzipChunkSize - stream.avail_out;
            if (std::fwrite(out, 1, produced, output) != produced || std::ferror(output)) {
                deflateEnd(&stream);
                return -1;
            }
        } while (stream.avail_out == 0);

        if (afterChunk) {
            afterChunk();
        }
        // Spreads the work of a large file; no pauses at all when chunksPerPause is 0 or less.
        if (chunksPerPause > 0 && ++chunksSincePause >= chunksPerPause) {
            std::this_thread::sleep_for(std::chrono::milliseconds(chunkDelayMs + 10));
            chunksSincePause = 0;
        }
    } while (flush != Z_FINISH);
    deflateEnd(&stream);
    return Z_OK;
}

// True only when the whole file went into a complete, closed .gz file.
bool CompressFile(const std::string& plainPath, const std::string& gzipPath, int chunkDelayMs, int chunksPerPause,
                  const std::function<void()>& afterChunk)
{
    FILE* input = std::fopen(plainPath.c_str(), "rb");
    if (!input) {
        return false;
    }
    FILE* output = std::fopen(gzipPath.c_str(), "wb");
    if (!output) {
        std::fclose(input);
        return false;
    }
    const int result = GzipStream(input, output, kGzipLevel, chunkDelayMs, chunksPerPause, afterChunk);
    std::fclose(input);
    // Buffered output fails only at close when the disk is full.
    const bool closed = std::fclose(output) == 0;
    return result == Z_OK && closed;
}

// Writes to the descriptor only as much as it takes without waiting; the count written.
size_t WriteWithoutWaiting(int fd, const char* data, size_t size)
{
    size_t written = 0;
    while (written < size) {
        pollfd ready { fd, POLLOUT, 0 };
        if (poll(&ready, 1, 0) != 1 || (ready.revents & POLLOUT) == 0) {
            break;
        }
        // A pipe with room takes up to PIPE_BUF bytes at once without blocking.
        const size_t part = std::min<size_t>(size - written, PIPE_BUF);
        const ssize_t count = write(fd, data + written, part);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        written += static_cast<size_t>(count);
    }
    return written;
}

// ---- Formatting ----

// Set while LogOwnLines formats its block: the line feeds of that one text stay.
thread_local bool t_keepLineFeeds = false;

// Control characters (line breaks and terminal escapes among them) and DEL become "\\n", "\\r", "\\t" or "\\xHH".
// Backslashes stay, so a text escaped by EscapeForLog passes unchanged.
std::string EscapeControls(const std::string& text, bool keepLineFeeds)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(text.size());
    for (const char character : text) {
        const auto byte = static_cast<unsigned char>(character);
        if (byte == '\n' && keepLineFeeds) {
            escaped += character;
        } else if (byte == '\n') {
            escaped += "\\n";
        } else if (byte == '\r') {
            escaped += "\\r";
        } else if (byte == '\t') {
            escaped += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            escaped += "\\x";
            escaped += kHex[byte >> 4];
            escaped += kHex[byte & 0x0F];
        } else {
            escaped += character;
        }
    }
    return escaped;
}

template <typename T>
void AppendFormatted(std::string& out, const std::string& spec, T value)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int length = std::snprintf(nullptr, 0, spec.c_str(), value);
    if (length <= 0) {
        return;
    }
    const size_t start = out.size();
    out.resize(start + static_cast<size_t>(length) + 1);
    std::snprintf(out.data() + start, static_cast<size_t>(length) + 1, spec.c_str(), value);
    out.resize(start + static_cast<size_t>(length));
#pragma GCC diagnostic pop
}

template <typename T>
void AppendEscaped(std::string& out, const std::string& spec, T value)
{
    std::string formatted;
    AppendFormatted(formatted, spec, value);
    out += EscapeControls(formatted, t_keepLineFeeds);
}

// One conversion of the format, its argument taken from args; false for one this does not know.
bool AppendConversion(std::string& out, const std::string& spec, const std::string& length, char conversion,
                      va_list& args)
{
    const bool isLong = length == "l";
    const bool isLongLong = length == "ll" || length == "q";
    switch (conversion) {
    case 'd':
    case 'i':
        if (isLong) {
            AppendFormatted(out, spec, va_arg(args, long));
        } else if (isLongLong) {
            AppendFormatted(out, spec, va_arg(args, long long));
        } else if (length == "j") {
            AppendFormatted(out, spec, va_arg(args, intmax_t));
        } else if (length == "z") {
            AppendFormatted(out, spec, va_arg(args, ssize_t));
        } else if (length == "t") {
            AppendFormatted(out, spec, va_arg(args, ptrdiff_t));
        } else {
            AppendFormatted(out, spec, va_arg(args, int));
        }
        return true;
    case 'o':
    case 'u':
    case 'x':
    case 'X':
        if (isLong) {
            AppendFormatted(out, spec, va_arg(args, unsigned long));
        } else if (isLongLong) {
            AppendFormatted(out, spec, va_arg(args, unsigned long long));
        } else if (length == "j") {
            AppendFormatted(out, spec, va_arg(args, uintmax_t));
        } else if (length == "z") {
            AppendFormatted(out, spec, va_arg(args, size_t));
        } else if (length == "t") {
            AppendFormatted(out, spec, va_arg(args, ptrdiff_t));
        } else {
            AppendFormatted(out, spec, va_arg(args, unsigned int));
        }
        return true;
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
        if (length == "L") {
            AppendFormatted(out, spec, va_arg(args, long double));
        } else {
            AppendFormatted(out, spec, va_arg(args, double));
        }
        return true;
    case 'c':
        if (isLong) {
            AppendEscaped(out, spec, va_arg(args, wint_t));
        } else {
            AppendEscaped(out, spec, va_arg(args, int));
        }
        return true;
    case 's':
        if (isLong) {
            AppendEscaped(out, spec, va_arg(args, const wchar_t*));
        } else {
            AppendEscaped(out, spec, va_arg(args, const char*));
        }
        return true;
    case 'p':
        AppendFormatted(out, spec, va_arg(args, void*));
        return true;
    default:
        return false;
    }
}

// printf, but every text argument (%s, %c) has its control characters escaped: line breaks in the format are
// the program's own, while a text argument may come from outside and must never start a line of its own.
std::string FormatEscapingText(const char* format, va_list arguments)
{
    va_list args;
    va_copy(args, arguments);
    std::string out;
    const char* at = format;
    while (*at) {
        if (*at != '%') {
            const char* next = std::strchr(at, '%');
            const size_t count = next ? static_cast<size_t>(next - at) : std::strlen(at);
            out.append(at, count);
            at += count;
            continue;
        }
        const char* start = at++;
        if (*at == '%') {
            out += '%';
            ++at;
            continue;
        }
        std::string spec = "%";
        while (*at && std::strchr("-+ #0'", *at)) {
            spec += *at++;
        }
        if (*at == '*') {
            spec += std::to_string(va_arg(args, int));
            ++at;
        }
        while (*at >= '0' && *at <= '9') {
            spec += *at++;
        }
        if (*at == '.') {
            ++at;
            if (*at == '*') {
                const int precision = va_arg(args, int);
                ++at;
                // A negative precision counts as none.
                if (precision >= 0) {
                    spec += "." + std::to_string(precision);
                }
            } else {
                spec += '.';
                while (*at >= '0' && *at <= '9') {
                    spec += *at++;
                }
            }
        }
        std::string length;
        while (*at && std::strchr("hlLqjzt", *at)) {
            length += *at++;
        }
        const char conversion = *at;
        if (conversion != '\0') {
            ++at;
        }
        if (!AppendConversion(out, spec + length + conversion, length, conversion, args)) {
            out.append(start, static_cast<size_t>(at - start));
        }
    }
    va_end(args);
    return out;
}

}  // namespace

std::string GetFileNameFromPath(const std::string& path)
{
    size_t separator = path.rfind('\\');
    if (separator == std::string::npos) {
        separator = path.rfind('/');
    }
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

int GzipFile(FILE* input, FILE* output, int level, int chunkDelayMs, int chunksPerPause)
{
    return GzipStream(input, output, level, chunkDelayMs, chunksPerPause, nullptr);
}

void CConsole::Write(LogLevel level, const std::string& text)
{
    if (!m_pending.empty()) {
        m_pending.erase(0, WriteWithoutWaiting(STDOUT_FILENO, m_pending.data(), m_pending.size()));
        if (!m_pending.empty()) {
            ++m_dropped;
            return;
        }
    }
    std::string out;
    if (m_dropped > 0) {
        out = "[" + std::to_string(m_dropped) + " log lines not shown]\n";
    }
    const char* colour = isatty(STDOUT_FILENO) ? LevelColour(level) : nullptr;
    if (colour) {
        out += colour;
    }
    out += text;
    if (colour) {
        // Back to the terminal's own foreground rather than forcing white on it.
        out += "\x1b[39m";
    }
    const size_t written = WriteWithoutWaiting(STDOUT_FILENO, out.data(), out.size());
    if (written == 0) {
        ++m_dropped;
        return;
    }
    m_dropped = 0;
    m_pending = out.substr(written);
}

bool OpenConsole()
{
    return fcntl(STDOUT_FILENO, F_GETFD) != -1;
}

CLogManager::CLogManager() = default;

CLogManager::~CLogManager()
{
    if (m_thread && m_thread->IsRunning()) {
        // Never free what the writer still touches: a thread left running by Stop ends after its pass.
        m_stopEvent->Set(1);
        while (!m_thread->Wait(kStopTimeoutMs)) {
        }
    }
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
}

#define LOG_MANAGER_ENTRY(name, level)                                                             \
    void CLogManager::name(const char* category, const char* file, int line, const char* format, ...) \
    {                                                                                              \
        va_list args;                                                                              \
        va_start(args, format);                                                                    \
        LogEntry(level, category, file, line, format, args);                                      \
        va_end(args);                                                                              \
    }

LOG_MANAGER_ENTRY(Trace, LogLevel::Trace)
LOG_MANAGER_ENTRY(Debug, LogLevel::Debug)
LOG_MANAGER_ENTRY(Info, LogLevel::Info)
LOG_MANAGER_ENTRY(Warning, LogLevel::Warning)
LOG_MANAGER_ENTRY(Error, LogLevel::Error)
LOG_MANAGER_ENTRY(Fatal, LogLevel::Fatal)

#undef LOG_MANAGER_ENTRY

void CLogManager::LogEntry(LogLevel level, const char* category, const char* file, int line, const char* format,
                           va_list args)
{
    // A filtered line costs this comparison only, not the formatting.
    if (static_cast<int>(level) < m_globalLevel) {
        return;
    }
    LogV(level, category, file, line, format, args, INT_MAX);
}

void CLogManager::LogV(LogLevel level, const char* /*category*/, const char* file, int line, const char* format,
                       va_list args, int bufferSize)
{
    if (static_cast<int>(level) < m_globalLevel) {
        return;
    }
    // Text arguments may come from outside: their control characters are escaped, the format's stay.
    std::string message = FormatEscapingText(format, args);
    const size_t limit = static_cast<size_t>(bufferSize > 1 ? bufferSize - 1 : 0);
    if (message.size() > limit) {
        message.resize(limit);
    }

    auto record = std::make_unique<CLogRecord>();
    record->level = level;
    std::string& text = record->text;
    text.reserve(64 + message.size());
    text += FormatTime(LocalTime(m_clock()), "%Y-%m-%d %H:%M:%S");
    text += " | ";
    text += LevelWord(level);
    text += "thread=";
    text += std::to_string(gettid());
    text += " | ";
    text += GetFileNameFromPath(file ? file : "");
    text += ':';
    text += std::to_string(line);
    text += " | ";
    text += message;
    text += '\n';

    if (!m_lock.TryLock(kQueueLockTimeoutMs)) {
        return;
    }
    m_incoming.push_back(std::move(record));
    BoundQueueWhileUnwritable();
    m_lock.Unlock();
}

void CLogManager::BoundQueueWhileUnwritable()
{
    if (m_fileWritable) {
        return;
    }
    while (m_incoming.size() > kMaxQueuedLines) {
        m_incoming.pop_front();
    }
}

void CLogManager::SetLogFolder(const CPath& folder)
{
    m_folder = folder;
}

void CLogManager::SetCompression(bool compress, int chunkDelayMs, int chunksPerPause)
{
    m_compress = compress;
    m_chunkDelayMs = chunkDelayMs;
    m_chunksPerPause = chunksPerPause;
}

void CLogManager::SetDailyFiles(int daysToKeep)
{
    m_daysToKeep = daysToKeep;
    m_dailyFiles = true;
}

void CLogManager::SetGlobalLevel(int level)
{
    m_globalLevel = level;
}

bool CLogManager::Open()
{
    if (m_chunksPerPause <= 0) {
        m_chunksPerPause = INT_MAX;
    }
    CreateDirectoryTree(m_folder.ToString());
    CMutexLock drain(m_drainLock);
    RotateDailyFiles();
    return m_file != nullptr;
}

void CLogManager::SetListener(CLogListener* listener)
{
    CMutexLock lock(m_lock);
    m_listener = listener;
}

void CLogManager::SetListenerLevel(int level) { m_listenerLevel = level; }

void CLogManager::Start()
{
    if (m_thread && m_thread->IsRunning()) {
        return;
    }
    m_thread = std::make_unique<CThread>();
    m_stopEvent = std::make_unique<CEvent>();
    m_doneEvent = std::make_unique<CEvent>();
    m_stopEvent->Reset();
    m_thread->SetName("Log Manager");
    m_thread->Start([this] { return ThreadLoop(); });
    Trace(kCategory, __FILE__, __LINE__, "Started Log Manager");
}

void CLogManager::Shutdown()
{
    Trace(kCategory, __FILE__, __LINE__, "Shutting down Log Manager");
    if (m_stopEvent) {
        m_stopEvent->Set(1);
    }
}

void CLogManager::Stop()
{
    if (m_thread) {
        m_stopEvent->Set(1);
        if (!m_thread->Wait(kStopTimeoutMs) && !m_thread->Terminate()) {
            // It cannot be killed here: it keeps running, finishes its pass and ends; the destructor waits for it.
            Warning(kCategory, __FILE__, __LINE__, "Log Manager thread did not stop within %u ms", kStopTimeoutMs);
        }
        m_doneEvent->Set(1);
    }
    Flush();
    Flush();
}

void CLogManager::Flush()
{
    if (!m_drainLock.TryLock(kFlushLockTimeoutMs)) {
        return;
    }
    // The lock is recursive: set here means this thread is inside a pass already (a crash during it).
    if (!m_inPass) {
        RunPass();
    }
    m_drainLock.Unlock();
}

void CLogManager::SetClock(std::function<std::time_t()> clock)
{
    m_clock = std::move(clock);
}

int CLogManager::ThreadLoop()
{
    while (!m_stopEvent->Wait(kPassPeriodMs)) {
        CMutexLock drain(m_drainLock);
        RunPass();
    }
    Flush();
    m_doneEvent->Set(1);
    return 0;
}

// Called with the drain lock held.
void CLogManager::RunPass()
{
    m_inPass = true;
    RotateDailyFiles();
    WriteQueuedLines();
    m_inPass = false;
}

// Called with the drain lock held. The file first, then the listener: the file never waits for the console.
void CLogManager::WriteQueuedLines()
{
    if (!m_file) {
        return;
    }
    CLogListener* listener = nullptr;
    {
        CMutexLock lock(m_lock);
        m_incoming.swap(m_outgoing);
        listener = m_listener;
    }
    if (m_outgoing.empty()) {
        return;
    }
    for (const std::unique_ptr<CLogRecord>& record : m_outgoing) {
        std::fwrite(record->text.data(), 1, record->text.size(), m_file);
    }
    if (std::fflush(m_file) != 0 || std::ferror(m_file)) {
        // A full disk: the lines go back to wait, and the file is opened anew on the next pass. What did reach
        // the disk before the failure may then appear twice; nothing is lost.
        const int error = errno;
        __fpurge(m_file);
        std::fclose(m_file);
        m_file = nullptr;
        ReportCannotWrite(m_filePath, error);
        CMutexLock lock(m_lock);
        while (!m_outgoing.empty()) {
            m_incoming.push_front(std::move(m_outgoing.back()));
            m_outgoing.pop_back();
        }
        BoundQueueWhileUnwritable();
        return;
    }
    m_saidCannotWrite = false;
    const int listenerLevel = m_listenerLevel;
    for (const std::unique_ptr<CLogRecord>& record : m_outgoing) {
        if (listener && static_cast<int>(record->level) >= listenerLevel) {
            listener->Write(record->level, record->text);
        }
    }
    m_outgoing.clear();
}

void CLogManager::ReportCannotWrite(const std::string& path, int error)
{
    m_fileWritable = false;
    if (m_saidCannotWrite) {
        return;
    }
    m_saidCannotWrite = true;
    // Without a log this is the only place anyone can see it.
    const std::string text = "Log Manager: cannot write the log file " + path + ": " + std::strerror(error) +
                             "; lines are kept and writing is tried again\n";
    WriteWithoutWaiting(STDERR_FILENO, text.data(), text.size());
}

std::string CLogManager::PathInFolder(const std::string& name) const
{
    return (m_folder + CPath(name)).ToString();
}

void CLogManager::RotateDailyFiles()
{
    if (!m_dailyFiles) {
        return;
    }
    const CSystemTime today = CalendarDate(LocalTime(m_clock()));
    const std::string todayPath = PathInFolder(DailyFileName(today));
    if (m_file && m_filePath == todayPath && PathExists(todayPath)) {
        return;
    }

    // Today's file first: the lines go on into it while past days are compressed.
    if (m_file) {
        std::fclose(m_file);
    }
    if (OpenTodaysFile(todayPath)) {
        if (std::find(m_writtenDays.begin(), m_writtenDays.end(), today) == m_writtenDays.end()) {
            m_writtenDays.push_back(today);
        }
        NoteDayOpened(today);
    }
    // Today's archive exists only when the clock went back to a day already compressed: both parts stay.
    std::vector<std::string> keep { todayPath, todayPath + ".gz" };
    // A retention of no days (a setting misread, or meant as "keep all") must not sweep every past log.
    if (m_daysToKeep <= 0) {
        return;
    }
    // The clock went back: the days this run wrote ahead of it are not past, however many there are. Days it
    // wrote that now lie behind are past days like any other, or a run of months would keep months of logs.
    for (const CSystemTime& written : m_writtenDays) {
        if (today < written) {
            const std::string path = PathInFolder(DailyFileName(written));
            keep.push_back(path);
            keep.push_back(path + ".gz");
        }
    }
    if (m_compress) {
        const DaysToKeep days = NewestDaysAroundToday(today);
        // The newest days ahead of the clock stay as they are until it reaches them: it ran ahead, or was set back.
        for (const CSystemTime& day : days.ahead) {
            const std::string path = PathInFolder(DailyFileName(day));
            keep.push_back(path);
            keep.push_back(path + ".gz");
        }
        CompressPastDays(days.past, keep);
    }
    DeleteUnkeptFiles(keep);
    ForgetDaysWithoutLog(today);
}

CLogManager::DaysToKeep CLogManager::NewestDaysAroundToday(const CSystemTime& today)
{
    // Counted among the logs present rather than back from today's date: a clock set years ahead (or back)
    // must not make every earlier log look too old. Days ahead are counted apart: nights logged while the
    // clock ran years ahead would otherwise be the newest, and push out every real day for years once it
    // is put right.
    DaysToKeep days;
    const std::string folder = LogFolder();
    if (folder.empty()) {
        return days;
    }
    for (const std::string& name : ListFileNames(folder)) {
        const CSystemTime date = DateOfDailyFile(name);
        if (!date.IsSet() || date == today) {
            continue;
        }
        std::vector<CSystemTime>& side = date < today ? days.past : days.ahead;
        if (std::find(side.begin(), side.end(), date) == side.end()) {
            side.push_back(date);
        }
    }
    // Before today, the days written last whatever their names say: nights logged while the clock ran behind
    // (a flat clock battery) are the ones that explain it. Days never noted as opened come after, newest first.
    const std::vector<CSystemTime>& opened = OpenedDays();
    const auto openedRank = [&opened](const CSystemTime& day) {
        const auto at = std::find(opened.begin(), opened.end(), day);
        return at == opened.end() ? -1 : static_cast<long>(at - opened.begin());
    };
    std::sort(days.past.begin(), days.past.end(), [&](const CSystemTime& a, const CSystemTime& b) {
        const long rankA = openedRank(a);
        const long rankB = openedRank(b);
        return rankA != rankB ? rankB < rankA : b < a;
    });
    // Ahead, as many as a rotation on the newest of them kept: that day and the days to keep before it. A
    // restart after the clock was set back then deletes none of them.
    std::sort(days.ahead.begin(), days.ahead.end(), [](const CSystemTime& a, const CSystemTime& b) { return b < a; });
    const size_t daysToKeep = static_cast<size_t>(m_daysToKeep);
    days.past.resize(std::min(days.past.size(), daysToKeep));
    days.ahead.resize(std::min(days.ahead.size(), daysToKeep + 1));
    return days;
}

std::string CLogManager::OpenedDaysPath() const
{
    const std::string folder = LogFolder();
    return folder.empty() || folder == "/" ? std::string() : folder + ".days";
}

const std::vector<CSystemTime>& CLogManager::OpenedDays()
{
    if (m_openedDaysRead) {
        return m_openedDays;
    }
    m_openedDaysRead = true;
    const std::string path = OpenedDaysPath();
    std::vector<CSystemTime> read;
    if (FILE* file = path.empty() ? nullptr : std::fopen(path.c_str(), "r")) {
        char line[64];
        while (std::fgets(line, sizeof(line), file)) {
            std::string name(line);
            while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) {
                name.pop_back();
            }
            // A line that does not read as a day (a torn or edited file) is skipped: those days rank by name.
            const CSystemTime day = DateOfDailyFile("log_" + name + ".txt");
            if (day.IsSet() && std::find(read.begin(), read.end(), day) == read.end()) {
                read.push_back(day);
            }
        }
        std::fclose(file);
    }
    // Days this run opened before the file was read are the newest.
    for (const CSystemTime& day : m_openedDays) {
        read.erase(std::remove(read.begin(), read.end(), day), read.end());
        read.push_back(day);
    }
    m_openedDays = std::move(read);
    return m_openedDays;
}

void CLogManager::NoteDayOpened(const CSystemTime& day)
{
    OpenedDays();
    if (!m_openedDays.empty() && m_openedDays.back() == day) {
        return;
    }
    m_openedDays.erase(std::remove(m_openedDays.begin(), m_openedDays.end(), day), m_openedDays.end());
    m_openedDays.push_back(day);
    SaveOpenedDays();
}

void CLogManager::ForgetDaysWithoutLog(const CSystemTime& today)
{
    const size_t before = m_openedDays.size();
    std::erase_if(m_openedDays, [&](const CSystemTime& day) {
        const std::string path = PathInFolder(DailyFileName(day));
        return !(day == today) && !PathExists(path) && !PathExists(path + ".gz");
    });
    if (m_openedDays.size() != before) {
        SaveOpenedDays();
    }
}

void CLogManager::SaveOpenedDays() const
{
    const std::string path = OpenedDaysPath();
    if (path.empty()) {
        return;
    }
    std::string text;
    for (const CSystemTime& day : m_openedDays) {
        // The day as the daily file names it, without "log_" and ".txt".
        text += DailyFileName(day).substr(4, 10) + "\n";
    }
    // Unsynced: a power cut that loses the newest order only makes those days rank by their names again.
    WriteFileAtomicallyUnsynced(path, text, 0644);
}

bool CLogManager::OpenTodaysFile(const std::string& path)
{
    m_filePath = path;
    m_file = std::fopen(path.c_str(), "a+");
    if (!m_file && errno == ENOENT) {
        // The folder went away, or could not be made at Open: it is made again on every try.
        CreateDirectoryTree(m_folder.ToString());
        m_file = std::fopen(path.c_str(), "a+");
    }
    if (!m_file) {
        ReportCannotWrite(path, errno);
        return false;
    }
    m_fileWritable = true;
    return true;
}

void CLogManager::CompressPastDays(const std::vector<CSystemTime>& days, std::vector<std::string>& keep)
{
    const auto writeLines = [this] { WriteQueuedLines(); };
    for (const CSystemTime& day : days) {
        const std::string plainPath = PathInFolder(DailyFileName(day));
        const std::string gzipPath = plainPath + ".gz";
        keep.push_back(gzipPath);
        if (!PathExists(plainPath)) {
            continue;
        }
        // After the clock went back across midnight a day can have both; its archive is never overwritten.
        if (PathExists(gzipPath)) {
            keep.push_back(plainPath);
            continue;
        }
        if (CompressFile(plainPath, gzipPath, m_chunkDelayMs, m_chunksPerPause, writeLines)) {
            RemoveFile(plainPath);
        } else {
            // The day's only copy stays as it is; a later rotation tries again.
            RemoveFile(gzipPath);
            keep.push_back(plainPath);
        }
    }
}

std::string CLogManager::LogFolder() const
{
    std::string folder = m_folder.ToString();
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return folder;
}

void CLogManager::DeleteUnkeptFiles(const std::vector<std::string>& keep) const
{
    const std::string folder = LogFolder();
    // An unset folder would sweep the working folder.
    if (folder.empty()) {
        return;
    }
    for (const std::string& name : ListFileNames(folder)) {
        const std::string path = PathInFolder(name);
        if (std::find(keep.begin(), keep.end(), path) == keep.end()) {
            RemoveFile(path);
        }
    }
}

namespace {

void LogFormatted(CLogManager& log, LogLevel level, const char* category, const char* file, int line,
                  const char* format, ...) VALKO_PRINTF_FORMAT(6, 7);

void LogFormatted(CLogManager& log, LogLevel level, const char* category, const char* file, int line,
                  const char* format, ...)
{
    va_list args;
    va_start(args, format);
    log.LogV(level, category, file, line, format, args, INT_MAX);
    va_end(args);
}

}  // namespace

void LogOwnLinesFormat(LogLevel level, const char* category, const char* file, int line, const char* format, ...)
{
    if (!g_pLogManager) {
        return;
    }
    t_keepLineFeeds = true;
    va_list args;
    va_start(args, format);
    g_pLogManager->LogV(level, category, file, line, format, args, INT_MAX);
    va_end(args);
    t_keepLineFeeds = false;
}

void LogOwnLines(LogLevel level, const char* category, const char* file, int line, const std::string& heading,
                 const std::string& lines)
{
    if (!g_pLogManager) {
        return;
    }
    t_keepLineFeeds = true;
    LogFormatted(*g_pLogManager, level, category, file, line, "%s", (heading + lines).c_str());
    t_keepLineFeeds = false;
}
