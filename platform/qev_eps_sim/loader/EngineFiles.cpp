/*
 * Replaces files whole through one template: it opens a temporary beside the target, lets a
 * callback fill it, then syncs, closes and renames it. The two public calls differ in the
 * callback, which copies a descriptor or writes a string. Callbacks return 0 or an errno value,
 * and the first error recorded is what the caller gets.
 */
#include "platform/qev_eps_sim/loader/EngineFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

// write may take fewer bytes than asked: if 4 of 10 go out, the next pass starts at offset 4 with
// 6 left.
int WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return 0;
}

int CopyContent(int in, int out)
{
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = read(in, buffer, sizeof buffer);
        if (got == 0) {
            return 0;
        }
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (const int error = WriteAll(out, buffer, static_cast<size_t>(got))) {
            return error;
        }
    }
}

// Writes the target's new content through fill (given the open temporary file), then syncs and renames it.
template <typename Fill>
int ReplaceThroughTemporary(const std::string& to, mode_t mode, Fill fill, bool synced = true)
{
    const std::string temporary = to + ".tmp";
    const int out = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (out < 0) {
        return errno;
    }
    int error = fill(out);
    // The sync comes before the rename, or a power loss could leave the new name on incomplete
    // content.
    if (!error && synced && fsync(out) != 0) {
        error = errno;
    }
    // Closing also happens after a failed fill, to release the descriptor, but its error must not
    // hide an earlier one.
    if (close(out) != 0 && !error) {
        error = errno;
    }
    if (!error && std::rename(temporary.c_str(), to.c_str()) != 0) {
        error = errno;
    }
    if (error) {
        unlink(temporary.c_str());
    }
    return error;
}

}  // namespace

int CopyFileReplacing(const std::string& from, const std::string& to)
{
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        return errno;
    }
    struct stat facts {};
    // Permission bits follow the source, with 0755 if they cannot be read; open applies them, less
    // the umask, only when it creates the temporary.
    const mode_t mode = fstat(in, &facts) == 0 ? (facts.st_mode & 07777) : 0755;
    const int error = ReplaceThroughTemporary(to, mode, [in](int out) { return CopyContent(in, out); });
    close(in);
    return error;
}

int WriteFileReplacing(const std::string& to, const std::string& content, bool synced)
{
    return ReplaceThroughTemporary(
        to, 0644, [&content](int out) { return WriteAll(out, content.data(), content.size()); }, synced);
}
