/*
 * Does the disk work behind installing marketing content: listing, copying, emptying and swapping
 * folders, checking media digests and locking a file. New content is staged beside the live folder
 * and then exchanged with it by rename. When several folders belong together, SwapInFolders first
 * writes a journal, and FinishFolderSwaps reads it after a stop to complete what is left. Copies
 * prefer a second hard link to the same file and fall back to a checked copy. Failures come back
 * as return values, which the caller has to act on.
 */
#include "stall/core/marketing/MarketingFiles.h"

#include "utilities/FileSystem.h"
#include "utilities/JsonRead.h"
#include "utilities/Md5.h"
#include "utilities/TestHold.h"
#include "utilities/log_manager/Log_Manager.h"

#include <fcntl.h>
#include <stdio.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

namespace {

// An empty folder gives the bare name, so no leading "/" turns a relative path into an absolute
// one. "/a" and "/a/" with "b" both give "/a/b".
std::string Join(const std::string& folder, const std::string& name)
{
    if (folder.empty() || folder.back() == '/') {
        return folder + name;
    }
    return folder + "/" + name;
}

void CollectFiles(const std::string& folder, std::vector<std::string>& out)
{
    ForEachEntry(folder, Links::Keep, [&](const DirectoryEntry& entry) {
        const std::string path = Join(folder, entry.name);
        if (entry.kind == EntryKind::Folder) {
            CollectFiles(path, out);
        } else {
            out.push_back(path);
        }
        return true;
    });
}

// Gives source a second name where both lie on one file system, so an install takes no room twice; a copy
// elsewhere. destination must not exist. A link names the checked file itself, so only a copy can come out short.
enum class Placed { Linked, Failed, CopyNeeded };

Placed LinkFile(const std::string& source, const std::string& destination)
{
    struct stat status {};
    // lstat looks at the name itself, so a symbolic link is not taken for a regular file and goes
    // the copy way. A source that cannot be looked at goes there too.
    if (::lstat(source.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return Placed::CopyNeeded;
    }
    if (::link(source.c_str(), destination.c_str()) == 0) {
        return Placed::Linked;
    }
    // These three errors mean that a link cannot be made here though a copy may work: another file
    // system, links not permitted, or too many links on the file. Others, such as an existing
    // destination, are final.
    return errno == EXDEV || errno == EPERM || errno == EMLINK ? Placed::CopyNeeded : Placed::Failed;
}

}  // namespace

bool ReadMarketingJsonFile(const std::string& path, Json::Value& document, const char* category)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        LOG_WARNING(category, "Failed to open file at %s", path.c_str());
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    // Parsed into a local value first, so document keeps its old content when the file turns out
    // to be unusable.
    Json::Value parsed;
    if (!ParseJsonText(text.str(), parsed) || !parsed.isObject()) {
        LOG_WARNING(category, "Unable to parse JSON from file %s", path.c_str());
        return false;
    }
    document = std::move(parsed);
    return true;
}

std::vector<std::string> ListFilesRecursive(const std::string& folder)
{
    std::vector<std::string> files;
    CollectFiles(folder, files);
    return files;
}

std::vector<std::string> ListSubfolders(const std::string& folder)
{
    std::vector<std::string> names;
    ForEachEntry(folder, Links::Follow, [&](const DirectoryEntry& entry) {
        if (entry.kind == EntryKind::Folder && entry.name[0] != '.') {
            names.emplace_back(entry.name);
        }
        return true;
    });
    return names;
}

bool CopyFolder(const std::string& source, const std::string& destination)
{
    CreateDirectoryTree(destination);
    if (!PathExists(source)) {
        return true;
    }
    bool ok = true;
    const int listed = ForEachEntry(source, Links::Keep, [&](const DirectoryEntry& entry) {
        const std::string from = Join(source, entry.name);
        const std::string to = Join(destination, entry.name);
        if (entry.kind == EntryKind::Folder) {
            ok = CopyFolder(from, to);
            return ok;
        }
        ::unlink(to.c_str());
        // The old name had to go first: link() refuses an existing destination, and a copy written
        // into the old file would also change whatever other names share it.
        const Placed placed = LinkFile(from, to);
        ok = placed == Placed::Linked || (placed == Placed::CopyNeeded && CopyFileChecked(from, to));
        return ok;
    });
    return ok && listed == 0;
}

bool DeleteFolderContents(const std::string& folder)
{
    bool ok = true;
    ForEachEntry(folder, Links::Keep, [&](const DirectoryEntry& entry) {
        const std::string path = Join(folder, entry.name);
        if (entry.kind == EntryKind::Folder) {
            // rmdir takes empty folders alone, so the content goes first; a failure further down
            // leaves the folder standing.
            ok = DeleteFolderContents(path) && ::rmdir(path.c_str()) == 0;
        } else {
            ok = ::unlink(path.c_str()) == 0;
        }
        return ok;
    });
    return ok;
}

bool SwapInFolder(const std::string& staged, const std::string& live)
{
    // The exchange needs both names to exist and happens in one step, so at no moment is the live
    // name missing. Both must lie on one file system.
    if (::renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, live.c_str(), RENAME_EXCHANGE) == 0) {
        return true;
    }
    // No live folder yet: a plain rename puts the staged one in whole.
    return errno == ENOENT && ::renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, live.c_str(), RENAME_NOREPLACE) == 0;
}

namespace {

// 0 stands for a path that cannot be looked at; FinishFolderSwaps relies on this when it meets a
// recorded 0.
ino_t InodeOf(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

// A new, renamed or removed name is an entry of its folder, so the folder is what has to be
// flushed. "/a/b/j" flushes "/a/b/"; a path without "/" flushes the current folder.
void SyncFolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool RemoveJournal(const std::string& journal)
{
    // The swaps must reach the disk before the record that they are pending leaves it.
    SyncFolderOf(journal);
    // A journal that is already gone counts as removed, so the call can be repeated.
    if (::unlink(journal.c_str()) != 0 && errno != ENOENT) {
        return false;
    }
    SyncFolderOf(journal);
    return true;
}

}  // namespace

// A folder keeps its inode number when it is renamed, which makes the number a mark of which side
// it is on. With staged 41 and live 17 the journal says 41; once swapped, live is 41.
bool SwapInFolders(const std::string& journal, const std::vector<std::pair<std::string, std::string>>& pairs)
{
    std::string record;
    for (const auto& [staged, live] : pairs) {
        record += std::to_string(InodeOf(staged)) + "\n";
    }
    // Nothing has been swapped yet, so a failure here leaves the live folders as they were.
    if (!WriteFileAtomically(journal, record, 0644, nullptr)) {
        return false;
    }
    for (const auto& [staged, live] : pairs) {
        if (!SwapInFolder(staged, live)) {
            return false;
        }
        // A program killed here leaves some pairs swapped and others not, the state
        // FinishFolderSwaps completes.
        HoldForKillTest("SwapInFolders");
    }
    return RemoveJournal(journal);
}

// The journal holds numbers without names, so pairs must come in the order SwapInFolders was
// given.
bool FinishFolderSwaps(const std::string& journal, const std::vector<std::pair<std::string, std::string>>& pairs)
{
    std::ifstream file(journal);
    if (!file) {
        return true;
    }
    for (const auto& [staged, live] : pairs) {
        unsigned long long recorded = 0;
        if (!(file >> recorded) || recorded == 0) {
            // The journal is written whole before any swap: one that cannot be read names nothing to finish.
            break;
        }
        // For a recorded 41: live 41 is already done, live 17 with staged 41 is swapped now, and a
        // pair with 41 on neither side is left alone. Without the first test a second run would
        // swap the old content back.
        if (InodeOf(live) != recorded && InodeOf(staged) == recorded && !SwapInFolder(staged, live)) {
            return false;
        }
    }
    return RemoveJournal(journal);
}

bool CopyFileNoReplace(const std::string& source, const std::string& destination, const std::string& md5)
{
    const Placed placed = LinkFile(source, destination);
    if (placed != Placed::CopyNeeded) {
        SyncFolderOf(destination);
        return placed == Placed::Linked;
    }
    const std::string temporary = destination + ".part";
    if (!CopyFileChecked(source, temporary)) {
        return false;
    }
    // The copy is checked under its temporary name. The rename refuses an existing destination, so
    // a file that appeared there meanwhile is kept and the temporary one is removed.
    if ((!md5.empty() && ::strcasecmp(Md5OfFile(temporary).c_str(), md5.c_str()) != 0) ||
        ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    SyncFolderOf(destination);
    return true;
}

// Walks down one name at a time, because a folder's spelling must be known before the next name
// can be looked up in it. "Media\Logo.PNG" finds "media/logo.png"; empty parts, as in "a//b", are
// skipped.
std::string ResolveBelowNoCase(const std::string& folder, const std::string& relative)
{
    std::string resolved = folder;
    std::string rest = relative;
    for (char& c : rest) {
        if (c == '\\') {
            c = '/';
        }
    }
    std::stringstream parts(rest);
    std::string part;
    while (std::getline(parts, part, '/')) {
        if (part.empty()) {
            continue;
        }
        std::string candidate = Join(resolved, part);
        if (!PathExists(candidate)) {
            ForEachEntry(resolved, Links::Follow, [&](const DirectoryEntry& entry) {
                if (::strcasecmp(entry.name, part.c_str()) == 0) {
                    candidate = Join(resolved, entry.name);
                    return false;
                }
                return true;
            });
        }
        // Without a match the name stays as given, and the following names are appended to it.
        resolved = candidate;
    }
    return resolved;
}

bool CMediaDigests::Matches(const std::string& path, const std::string& md5)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return false;
    }
    // Nothing to compare with: present is all a list without a digest can ask.
    if (md5.empty()) {
        return true;
    }
    if (!S_ISREG(status.st_mode)) {
        return false;
    }
    const Seen now { static_cast<unsigned long long>(status.st_dev), static_cast<unsigned long long>(status.st_ino),
                     static_cast<long long>(status.st_size),
                     static_cast<long long>(status.st_ctim.tv_sec) * 1000000000LL + status.st_ctim.tv_nsec, "" };
    // A path not met before gets a default entry with an empty digest, which forces the first read
    // below.
    Seen& seen = m_seen[path];
    if (seen.device != now.device || seen.inode != now.inode || seen.size != now.size ||
        seen.changedNs != now.changedNs || seen.md5.empty()) {
        // The state was taken before the digest is read, so a file changed during the reading
        // shows another change time on the next call and is read again.
        seen = now;
        seen.md5 = Md5OfFile(path);
    }
    return ::strcasecmp(seen.md5.c_str(), md5.c_str()) == 0;
}

bool CExclusiveFileLock::Acquire(const std::string& path)
{
    // flock belongs to the open file, not to the process: without this, taking the same path twice
    // would clash with our own hold.
    Release();
    // No O_CREAT, so a missing file fails; O_CLOEXEC keeps a started program from inheriting the
    // hold.
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

bool CExclusiveFileLock::Release()
{
    if (m_fd < 0) {
        return false;
    }
    ::flock(m_fd, LOCK_UN);
    const bool closed = ::close(m_fd) == 0;
    // Cleared whatever close() returned, so that a second Release, or the destructor's, does not
    // close a number that may have been given out again.
    m_fd = -1;
    return closed;
}

void HoldForKillTest(const char* point)
{
    HoldAtTestPoint("VALKO_MARKETING_HOLD_AT", "VALKO_MARKETING_HOLD_MARK", point);
}
