/*
 * Opens the FFmpeg libraries at run time and fills one table of function pointers from them.
 * LoadVideoLibraries does this once per process and keeps the outcome, so a failed load is not
 * tried again. VideoLib returns the same table without a check, so LoadVideoLibraries must have
 * returned non-null before anything is called through it.
 */
#include "utilities/video_playback/VideoLibraries.h"

#include "utilities/log_manager/Log_Manager.h"

#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace {

constexpr const char* kVideoLibrariesCategory = "VideoDecoder";
constexpr size_t kMaxMessageLength = 8191;

// Two steps are needed: the outer macro expands its argument before the inner one quotes it. A
// major version of 7 gives "libavutil.so.7"; with one step the macro's name would end up in the
// file name.
#define VALKO_STRINGIFY_INNER(value) #value
#define VALKO_STRINGIFY(value) VALKO_STRINGIFY_INNER(value)

// The names the build's headers were made for: a library of another major version is not taken.
struct LibraryName {
    const char* shortName;
    const char* fileName;
};
// Each library after those it needs.
constexpr LibraryName kLibraries[] = {
    { "avutil", "libavutil.so." VALKO_STRINGIFY(LIBAVUTIL_VERSION_MAJOR) },
    { "swscale", "libswscale.so." VALKO_STRINGIFY(LIBSWSCALE_VERSION_MAJOR) },
    { "avcodec", "libavcodec.so." VALKO_STRINGIFY(LIBAVCODEC_VERSION_MAJOR) },
    { "avformat", "libavformat.so." VALKO_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR) },
};

void LogFfmpegMessage(void* /*context*/, int level, const char* format, va_list args)
{
    // Lower levels are more serious. FFmpeg's own level setting is applied by its default
    // callback, so a replacement like this one has to filter for itself.
    if (level > AV_LOG_ERROR || !g_pLogManager) {
        return;
    }
    char message[kMaxMessageLength + 1] = {};
    // A longer message is cut to 8191 characters and still ends in a zero.
    std::vsnprintf(message, sizeof(message), format, args);
    // FFmpeg ends its messages with a line feed; the log adds its own.
    size_t length = std::strlen(message);
    while (length > 0 && (message[length - 1] == '\n' || message[length - 1] == '\r')) {
        message[--length] = '\0';
    }
    LOG_ERROR(kVideoLibrariesCategory, "AV MESSAGE: %s", message);
}

// Never closed: frames and contexts they made may outlive any owner here.
bool Open(VideoLibraries& libraries)
{
    void* handles[std::size(kLibraries)] = {};
    for (size_t i = 0; i < std::size(kLibraries); ++i) {
        // RTLD_NOW makes an unresolved symbol fail here, where it can be logged, and not at some
        // later call.
        handles[i] = dlopen(kLibraries[i].fileName, RTLD_NOW | RTLD_LOCAL);
        if (!handles[i]) {
            const char* error = dlerror();
            LOG_ERROR(kVideoLibrariesCategory, "Video library %s could not be loaded: %s", kLibraries[i].fileName,
                      error ? error : "");
            return false;
        }
    }
    const auto handleOf = [&](const char* shortName) -> void* {
        for (size_t i = 0; i < std::size(kLibraries); ++i) {
            if (std::strcmp(kLibraries[i].shortName, shortName) == 0) {
                return handles[i];
            }
        }
        return nullptr;
    };
    bool found = true;
// The pointer's type comes from the FFmpeg header through decltype, which does not make the
// program link to the function. A missing function does not end the search, so one run logs all
// that are missing.
#define VALKO_VIDEO_FIND(library, function)                                                                            \
    libraries.function = reinterpret_cast<decltype(&::function)>(dlsym(handleOf(#library), #function));                \
    if (!libraries.function) {                                                                                         \
        LOG_ERROR(kVideoLibrariesCategory, "Video library function %s is missing", #function);                         \
        found = false;                                                                                                 \
    }
    VALKO_VIDEO_FUNCTIONS(VALKO_VIDEO_FIND)
#undef VALKO_VIDEO_FIND
    if (found) {
        // Both calls go through the table, so they wait until every entry is known to be filled.
        libraries.av_log_set_level(AV_LOG_ERROR);
        libraries.av_log_set_callback(&LogFfmpegMessage);
    }
    return found;
}

VideoLibraries g_libraries;
bool g_loaded = false;
std::once_flag g_once;

}  // namespace

const VideoLibraries* LoadVideoLibraries()
{
    // Threads that arrive during the first load wait here until it is done, so the flag read below
    // is final.
    std::call_once(g_once, [] { g_loaded = Open(g_libraries); });
    return g_loaded ? &g_libraries : nullptr;
}

const VideoLibraries& VideoLib() { return g_libraries; }
