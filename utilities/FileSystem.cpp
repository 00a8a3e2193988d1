/*
 * Wraps POSIX calls and std::filesystem behind functions that take paths and report failure
 * through their results. ForEachEntry is the walk beneath the name lists, tree copy, tree sync and
 * delete, while ExistsWithoutLink reads its folders itself. Atomic writes and moves between file
 * systems go through ReplaceThroughTemporary, which fills a file beside the target and renames it
 * into place. Where a change is made durable, a file's data is synced first and the folder holding
 * its name after it. State kept between calls is the start folder, taken during static
 * initialization, and the listings inside each CFolderSnapshot.
 */
#include "utilities/FileSystem.h"

#include "utilities/Path.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>

namespace {

bool IsDotEntry(const char* name) { return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0; }

// The kind given by readdir decides without a system call where it can. Only an unknown kind, or a
// link that is to be followed, costs an fstatat, made relative to the open folder so that no full
// path has to be built.
DirectoryEntry Describe(int folderFd, const dirent& entry, Links links)
{
    DirectoryEntry described { entry.d_name, EntryKind::File };
    if (entry.d_type == DT_DIR) {
        described.kind = EntryKind::Folder;
        return described;
    }
    const bool mayBeFolder = entry.d_type == DT_UNKNOWN || (entry.d_type == DT_LNK && links == Links::Follow);
    if (!mayBeFolder)
        return described;
    struct stat info {};
    const int flags = links == Links::Follow ? 0 : AT_SYMLINK_NOFOLLOW;
    // When the look fails, as for a dangling link, the entry stays a File; the walk goes on and
    // still reports its name.
    if (fstatat(folderFd, entry.d_name, &info, flags) == 0 && S_ISDIR(info.st_mode))
        described.kind = EntryKind::Folder;
    return described;
}

// Adds a "/" only where one is missing: "/a" and "/a/" both give "/a/b" for "b". An empty folder
// gives the bare name, not "/b", which would point at the root.
std::string JoinName(const std::string& folder, const std::string& name)
{
    if (folder.empty() || folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

// Gives a folder that can be opened for every form of path: "x/y" gives "x", "/x" gives "/", and a
// bare "x" gives ".". A trailing "/" must be removed first, since "x/y/" would give "x/y" and not
// the parent.
std::string FolderOf(const std::string& path)
{
    const size_t last = path.rfind('/');
    if (last == std::string::npos)
        return ".";
    if (last == 0)
        return "/";
    return path.substr(0, last);
}

// The file that path finally names: links are followed (a relative one from its own folder) until a path
// that is not a link, existing or not. False after as many links as the system itself follows.
bool FollowLinks(const std::string& path, std::string& target)
{
    target = path;
    for (int links = 0; links < 40; ++links) {
        std::error_code ec;
        // A missing path has the status "not found", which is no link, so a file still to be
        // created ends the search with success.
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(target, ec)))
            return true;
        const std::filesystem::path next = std::filesystem::read_symlink(target, ec);
        if (ec)
            return false;
        // A link's relative content counts from the folder of the link, not from the current
        // folder: "/a/b" leading to "../c" becomes "/a/../c".
        target = next.is_absolute() ? next.string() : JoinName(FolderOf(target), next.string());
    }
    return false;
}

// A failure is not told here; callers notice it when the file or folder they need next cannot be
// opened or made.
void CreateFolders(const std::string& folder)
{
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
}

// Makes a rename in the folder durable.
void SyncFolder(const std::string& folder)
{
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    fsync(fd);
    close(fd);
}

// Repeats write until all bytes are taken, since one call may accept only a part. written grows
// with each part, so after a failure it tells how far the data got. A signal that interrupts the
// call is not a failure, while a count of 0 is, or the loop could spin forever.
bool WriteAll(int fd, const char* data, size_t length, size_t& written)
{
    written = 0;
    while (written < length) {
        const ssize_t count = write(fd, data + written, length - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        written += static_cast<size_t>(count);
    }
    return true;
}

// A new, empty temporary file beside target; -1 when none can be made.
int CreateTemporaryBeside(const std::string& target, std::string& temporaryPath)
{
    // mkostemp replaces the six X in this string, so the caller gets the real name back. Staying
    // in the target's folder keeps the later rename within one file system.
    temporaryPath = target + ".tmp-XXXXXX";
    return mkostemp(temporaryPath.data(), O_CLOEXEC);
}

// Never leaves out both syncs, that of the file before the rename and that of the folder after it.
enum class SyncPoint { BeforeRename, Never };

// Fills the temporary file through fill(fd), syncs it (unless told not to), and renames it over target. The
// temporary file never outlives a failure.
bool ReplaceThroughTemporary(const std::string& target, unsigned permissions, const std::function<bool(int)>& fill,
                             SyncPoint sync = SyncPoint::BeforeRename)
{
    std::string temporaryPath;
    const int fd = CreateTemporaryBeside(target, temporaryPath);
    if (fd < 0)
        return false;
    // mkostemp makes the file for its owner alone; fchmod sets the wanted permissions exactly, as
    // the umask does not apply to it. The sync comes before the rename so that the new name cannot
    // reach the disk ahead of its data.
    bool ok =
        fchmod(fd, static_cast<mode_t>(permissions)) == 0 && fill(fd) && (sync == SyncPoint::Never || fsync(fd) == 0);
    // close stands first in the expression so that the descriptor is released after a failed step
    // too. It can itself report a late write error, which then prevents the rename.
    ok = (close(fd) == 0) && ok;
    ok = ok && rename(temporaryPath.c_str(), target.c_str()) == 0;
    if (!ok) {
        unlink(temporaryPath.c_str());
        return false;
    }
    // The new content is already in place here, so the outcome of the folder sync does not change
    // the result.
    if (sync == SyncPoint::BeforeRename)
        SyncFolder(FolderOf(target));
    return true;
}

// Copies from the current position of one descriptor to that of the other until the end of the
// input. It neither syncs nor closes; both are left to the caller.
bool CopyFileContents(int from, int to)
{
    char buffer[65536];
    for (;;) {
        const ssize_t count = read(from, buffer, sizeof(buffer));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return false;
        if (count == 0)
            return true;
        size_t written = 0;
        if (!WriteAll(to, buffer, static_cast<size_t>(count), written))
            return false;
    }
}

// Stands in for a rename that cannot cross file systems. The source is unlinked only after the
// copy has been synced and renamed into place, so a failure at any step leaves at least one whole
// file. When only the unlink fails, both files exist and the result is false.
bool MoveAcrossFileSystems(const std::string& from, const std::string& to)
{
    const int source = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0)
        return false;
    struct stat info {};
    // The open descriptor is examined, not the path, so the check and the copy concern the same
    // file even if the name is replaced meanwhile. Folders and devices are refused.
    bool ok = fstat(source, &info) == 0 && S_ISREG(info.st_mode);
    // The mask keeps the permission, set-id and sticky bits and drops the file type, which fchmod
    // does not take.
    ok = ok && ReplaceThroughTemporary(to, info.st_mode & 07777,
                                       [source](int target) { return CopyFileContents(source, target); });
    close(source);
    return ok && unlink(from.c_str()) == 0;
}

// The folder the program was started in, taken before main can change it.
const std::string& StartFolder()
{
    // Filled by the first call and then fixed. An empty string records that the folder could not
    // be told, which GetModuleDirectory checks before joining onto it.
    static const std::string folder = [] {
        std::error_code ec;
        const std::filesystem::path current = std::filesystem::current_path(ec);
        return ec ? std::string() : current.string();
    }();
    return folder;
}

// The value is not read; its initializer is here to make the first StartFolder call during static
// initialization. Without it the folder would be taken at the first use, perhaps after a change of
// the current folder.
[[maybe_unused]] const bool g_startFolderTaken = !StartFolder().empty();

// Appends the names of the entries of that kind; ForEachEntry's result.
int CollectNames(const std::string& folder, EntryKind wanted, std::vector<std::string>& names)
{
    return ForEachEntry(folder, Links::Follow, [&](const DirectoryEntry& entry) {
        if (entry.kind == wanted)
            names.emplace_back(entry.name);
        return true;
    });
}

// fsync accepts a descriptor opened for reading, so files and folders take the same way. The extra
// flags make open fail when the path is not what the caller listed: O_DIRECTORY for a folder,
// O_NOFOLLOW against a link.
bool SyncPath(const std::string& path, int flags)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | flags);
    const bool ok = fd >= 0 && fsync(fd) == 0;
    if (fd >= 0)
        close(fd);
    return ok;
}

// folder without trailing "/": its files, its sub-folders' trees, then the folder itself.
bool SyncFolderTree(const std::string& folder)
{
    // Stays true until the first failure; the visitor returns it, which stops the walk there. A
    // stopped walk still yields 0 from ForEachEntry, so ok and listed must both be checked at the
    // end.
    bool ok = true;
    const int listed = ForEachEntry(folder, Links::Keep, [&](const DirectoryEntry& entry) {
        const std::string path = JoinName(folder, entry.name);
        struct stat info {};
        // Links, sockets and FIFOs match no branch that opens them and leave ok as it was. Opening
        // a FIFO for reading would wait for a writer.
        if (entry.kind == EntryKind::Folder)
            ok = SyncFolderTree(path);
        else if (lstat(path.c_str(), &info) != 0)
            ok = false;
        else if (S_ISREG(info.st_mode))
            ok = SyncPath(path, O_NOFOLLOW);
        return ok;
    });
    return ok && listed == 0 && SyncPath(folder, O_DIRECTORY);
}

// Copies depth first and stops at the first failure, leaving what was copied until then. skipLower
// must hold normalized, lower-case paths, because each source file is brought to that form before
// the lookup. Folders are not looked up, so one named there is still copied.
bool CopyTree(const std::string& from, const std::string& to, const std::set<std::string>& skipLower)
{
    if (!PathExists(to))
        CreateFolders(to);
    bool ok = true;
    // A source that cannot be listed is a failure: callers delete the source after a successful copy.
    const int listed = ForEachEntry(from, Links::Keep, [&](const DirectoryEntry& entry) {
        const std::string source = JoinName(from, entry.name);
        const std::string target = JoinName(to, entry.name);
        if (entry.kind == EntryKind::Folder) {
            // The "/" is put back because JoinName produces none at the end, and this function is
            // called with folder paths that end in one.
            ok = CopyTree(source + "/", target + "/", skipLower);
        } else if (skipLower.count(NormalizePath(source).MakeLower()) == 0) {
            std::error_code ec;
            // copy_file follows links: a link to a file arrives as a plain file with that file's
            // content, although the walk itself keeps links. An existing target is overwritten.
            ok = std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing, ec) &&
                 !ec;
        }
        return ok;
    });
    return ok && listed == 0;
}

}  // namespace

// An entry's name points into the buffer of readdir and holds only during the visit, so a visitor
// that keeps it must copy it. A visitor may walk a sub-folder from inside its call, as each walk
// has its own listing; the outer one stays open meanwhile.
int ForEachEntry(const std::string& folder, Links links, const std::function<bool(const DirectoryEntry&)>& visit)
{
    DIR* listing = opendir(folder.c_str());
    if (!listing)
        return -1;
    const int folderFd = dirfd(listing);
    int result = 0;
    for (;;) {
        // readdir returns null both at the end and on an error, and only errno tells them apart.
        // It is cleared before each call because the visitor's own system calls may have left a
        // value in it.
        errno = 0;
        const dirent* entry = readdir(listing);
        if (!entry) {
            result = errno;
            break;
        }
        if (IsDotEntry(entry->d_name))
            continue;
        if (!visit(Describe(folderFd, *entry, links)))
            break;
    }
    closedir(listing);
    return result;
}

// Device and inode together identify a folder whatever path leads to it, through links too, since
// stat follows them. id is left unchanged on failure.
bool GetFolderId(const std::string& folder, FolderId& id)
{
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    id = { static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino) };
    return true;
}

// Walks relative element by element, looking each one up in the listing of the folder reached so
// far. For "a/b.txt" it finds "a" in folder's listing and "b.txt" in that of "folder/a". Listings
// are not read again, so answers hold for the time of the first reading; use a new snapshot after
// changing the tree.
bool CFolderSnapshot::ExistsWithoutLink(const std::string& folder, const std::string& relative)
{
    if (relative.empty() || relative.front() == '/' || relative.front() == '\\' ||
        relative.find('\0') != std::string::npos)
        return false;
    std::string current = folder;
    // Becomes true once a real element was found, so that a name such as "./" does not count as
    // existing.
    bool named = false;
    size_t start = 0;
    while (start <= relative.size()) {
        // With no separator left, find_first_of gives npos and min turns it into the length. start
        // then becomes length + 1, which ends the loop.
        const size_t end = std::min(relative.find_first_of("/\\", start), relative.size());
        const std::string element = relative.substr(start, end - start);
        start = end + 1;
        if (element.empty() || element == ".")
            continue;
        if (element == "..")
            return false;
        // The entry is made before the folder is opened, so a folder that cannot be read keeps an
        // empty listing and is not tried again.
        auto [listing, added] = m_folders.try_emplace(current);
        if (added) {
            if (DIR* dir = opendir(current.c_str())) {
                while (const dirent* entry = readdir(dir))
                    listing->second.emplace(entry->d_name, entry->d_type);
                closedir(dir);
            }
        }
        const auto found = listing->second.find(element);
        if (found == listing->second.end())
            return false;
        // A link, or a kind the listing does not tell, is left to the usual look; a file with more elements
        // after it is not found in the next (empty) listing.
        if (found->second != DT_DIR && found->second != DT_REG)
            return false;
        current = JoinName(current, element);
        named = true;
    }
    return named;
}

// stat follows links, so a dangling link does not exist here. A path that may not be looked at
// also gives false.
bool PathExists(const std::string& path)
{
    struct stat info {};
    return !path.empty() && stat(path.c_str(), &info) == 0;
}

void EnsureDirectoryExists(const std::string& folder)
{
    if (!PathExists(folder))
        CreateFolders(folder);
}

void CreateDirectoryTree(const std::string& path)
{
    std::string folder = path;
    std::replace(folder.begin(), folder.end(), '\\', '/');
    CreateFolders(folder);
}

void EnsureFileExists(const std::string& path)
{
    // Mode "a" creates a missing file but does not cut an existing one short, as "w" would.
    FILE* file = std::fopen(path.c_str(), "a+be");
    if (!file) {
        // Without a "/" the file belongs in the current folder, which exists: there is nothing to create.
        const size_t last = path.rfind('/');
        if (last == std::string::npos || last == 0)
            return;
        CreateFolders(path.substr(0, last));
        file = std::fopen(path.c_str(), "a+be");
    }
    if (file)
        std::fclose(file);
}

int RemoveFile(const std::string& path) { return unlink(path.c_str()) == 0 ? 0 : errno; }

bool MoveFileReplace(const std::string& from, const std::string& to)
{
    if (rename(from.c_str(), to.c_str()) == 0) {
        SyncFolder(FolderOf(to));
        return true;
    }
    // errno still comes from the rename, as no call stands between. Any other error means that
    // copying is not the answer, and the move fails.
    return errno == EXDEV && MoveAcrossFileSystems(from, to);
}

std::string GetModuleDirectory()
{
    // The kernel passes the path given to execve in this entry. It may be relative, and then
    // counts from the folder the program was started in.
    const auto* started = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
    if (!started || !*started)
        return {};
    std::string path = started;
    if (path.front() != '/') {
        if (StartFolder().empty())
            return {};
        path = JoinName(StartFolder(), path);
    }
    // "./" pieces are dropped; ".." is kept, since only the file system can say where it leads.
    for (size_t dot; (dot = path.find("/./")) != std::string::npos;)
        path.erase(dot, 2);
    // The path is absolute by now, so a "/" is certain to be found. "/opt/./x/prog" has become
    // "/opt/x/prog" and yields "/opt/x/".
    const size_t last = path.rfind('/');
    return path.substr(0, last + 1);
}

std::vector<std::string> ListFileNames(const std::string& folder)
{
    std::vector<std::string> names;
    CollectNames(folder, EntryKind::File, names);
    return names;
}

std::vector<std::string> ListFolderNames(const std::string& folder)
{
    std::vector<std::string> names { ".", ".." };
    // Only a folder that cannot be opened clears the list, the two dot names included. A read
    // error part way keeps the names gathered so far.
    if (CollectNames(folder, EntryKind::Folder, names) == -1)
        names.clear();
    return names;
}

std::vector<std::string> ListSubdirectories(const std::string& folder)
{
    std::vector<std::string> names;
    CollectNames(folder, EntryKind::Folder, names);
    return names;
}

// Deletes depth first, because rmdir accepts only an empty folder. A failure inside the visitor
// stops the walk but leaves listed at 0, so it is carried out in failure and checked separately.
// What was deleted before a failure stays deleted.
int DeleteDirectory(const std::string& folder, bool recursive)
{
    int failure = 0;
    bool subFolderRemains = false;
    const int listed = ForEachEntry(folder, Links::Keep, [&](const DirectoryEntry& entry) {
        const std::string path = JoinName(folder, entry.name);
        if (entry.kind == EntryKind::Folder) {
            if (!recursive) {
                // The walk goes on, so the plain files still go; the flag then prevents an rmdir
                // that would fail, and the result is 0 although the folder remains.
                subFolderRemains = true;
                return true;
            }
            failure = DeleteDirectory(path, true);
            return failure == 0;
        }
        // A file without its write bit is the read-only file of the design: make it writable first.
        struct stat info {};
        // lstat looks at the link itself, so a link is unlinked without touching the mode of the
        // file it leads to. A mode of 0444 becomes 0644.
        if (lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && !(info.st_mode & S_IWUSR) &&
            chmod(path.c_str(), (info.st_mode & 07777) | S_IWUSR) != 0) {
            failure = errno;
            return false;
        }
        if (unlink(path.c_str()) != 0) {
            failure = errno;
            return false;
        }
        return true;
    });
    if (listed == -1)
        return 0;
    if (failure != 0)
        return failure;
    if (listed != 0)
        return listed;
    if (!subFolderRemains && rmdir(folder.c_str()) != 0)
        return errno;
    return 0;
}

bool CopyDirectory(const std::string& from, const std::string& to, const std::set<std::string>& skip)
{
    // Prepared once in the form that CopyTree compares with, so that the recursion needs only a
    // set lookup for each file.
    std::set<std::string> skipLower;
    for (const std::string& path : skip)
        skipLower.insert(NormalizePath(path).MakeLower());
    // Callers mark the copy whole or delete its source next: after a power cut a copy left in the page cache
    // comes back as empty files under their names.
    return CopyTree(from, to, skipLower) && SyncTree(to);
}

bool SyncTree(const std::string& folder)
{
    // Without the cut, FolderOf("/a/b/") would give "/a/b" again and the parent would not be
    // synced. A lone "/" is kept, being its own parent.
    const std::string bare = folder.size() > 1 && folder.back() == '/' ? folder.substr(0, folder.size() - 1) : folder;
    return SyncFolderTree(bare) && SyncPath(FolderOf(bare), O_DIRECTORY);
}

// Writes straight into to, so readers can see it empty or half filled, unlike with
// WriteFileAtomically.
bool CopyFileChecked(const std::string& from, const std::string& to)
{
    const int source = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0)
        return false;
    const int target = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    struct stat before {
    }, after {};
    // The source's size is taken before the copy and compared with the finished target, so a
    // source that grows or shrinks meanwhile makes the copy fail.
    bool ok = target >= 0 && fstat(source, &before) == 0 && CopyFileContents(source, target) &&
              fstat(target, &after) == 0 && after.st_size == before.st_size && fsync(target) == 0;
    ok = (target < 0 || close(target) == 0) && ok;
    close(source);
    // Nothing is deleted when the target could not be opened, since then this call has not changed
    // what stands there.
    if (!ok && target >= 0)
        unlink(to.c_str());
    return ok;
}

namespace {

// Shared body of the two atomic writers, which differ only in sync and the optional count. A
// failure to resolve the link or to make the temporary file reports 0 bytes.
bool WriteFileReplacing(const std::string& path, const std::string& contents, unsigned permissions,
                        size_t* bytesWritten, SyncPoint sync)
{
    if (bytesWritten)
        *bytesWritten = 0;
    // Renaming over a link would put a plain file in its place: the file it leads to is replaced instead.
    std::string target;
    if (path.empty() || !FollowLinks(path, target))
        return false;
    const std::string folder = FolderOf(target);
    if (!PathExists(folder))
        CreateFolders(folder);
    size_t written = 0;
    // written is captured by reference, so the count of a write that broke off survives the failed
    // replacement.
    const bool ok = ReplaceThroughTemporary(
        target, permissions, [&](int fd) { return WriteAll(fd, contents.data(), contents.size(), written); }, sync);
    if (bytesWritten)
        *bytesWritten = written;
    return ok;
}

}  // namespace

bool WriteFileAtomically(const std::string& path, const std::string& contents, unsigned permissions,
                         size_t* bytesWritten)
{
    return WriteFileReplacing(path, contents, permissions, bytesWritten, SyncPoint::BeforeRename);
}

bool WriteFileAtomicallyUnsynced(const std::string& path, const std::string& contents, unsigned permissions)
{
    return WriteFileReplacing(path, contents, permissions, nullptr, SyncPoint::Never);
}

bool SyncFile(const std::string& path)
{
    // Links are followed just as the writers do, so the folder synced below is the one in which
    // their rename took place.
    std::string target;
    if (path.empty() || !FollowLinks(path, target))
        return false;
    const int fd = open(target.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = fsync(fd) == 0;
    close(fd);
    SyncFolder(FolderOf(target));
    return ok;
}

std::string ResolveFileNameNoCase(const std::string& path)
{
    if (path.empty() || PathExists(path))
        return path;
    const size_t last = path.rfind('/');
    // The "/" stays on the folder so that the found name can simply be appended. "." serves only
    // for listing a bare name and is left out of the result.
    const std::string folder = last == std::string::npos ? "." : path.substr(0, last + 1);
    const CTString leaf = CTString(last == std::string::npos ? path : path.substr(last + 1)).MakeLower();
    std::string resolved = path;
    // Only the last element is matched without regard to case; the folder part must be right as
    // given. For "data/Foo.TXT" an entry "foo.txt" gives "data/foo.txt". The first match in
    // listing order ends the walk.
    ForEachEntry(folder, Links::Follow, [&](const DirectoryEntry& entry) {
        if (CTString(entry.name).MakeLower() != leaf)
            return true;
        resolved = (last == std::string::npos ? std::string() : folder) + entry.name;
        return false;
    });
    return resolved;
}

std::optional<std::string> JoinInsideFolder(const std::string& folder, const std::string& relative,
                                            bool* existsWithoutLink)
{
    if (existsWithoutLink)
        *existsWithoutLink = false;
    // A NUL would cut the name short at the system call, past every check made on the whole.
    if (relative.empty() || relative.front() == '/' || relative.front() == '\\' ||
        relative.find('\0') != std::string::npos)
        return std::nullopt;
    // The name is split completely before the disk is touched, so a ".." anywhere refuses it
    // whether or not the parts before it exist. Empty and "." elements vanish: "a//./b" becomes a,
    // b.
    std::vector<std::string> elements;
    size_t start = 0;
    while (start <= relative.size()) {
        const size_t end = std::min(relative.find_first_of("/\\", start), relative.size());
        std::string element = relative.substr(start, end - start);
        if (element == "..")
            return std::nullopt;
        if (!element.empty() && element != ".")
            elements.push_back(std::move(element));
        start = end + 1;
    }
    if (elements.empty())
        return std::nullopt;

    // Links are resolved at the deepest part that exists; below it nothing exists to lead anywhere.
    std::string joined = folder;
    std::string deepestExisting;
    bool exists = true;
    bool throughLink = false;
    for (const std::string& element : elements) {
        joined = JoinName(joined, element);
        struct stat info {};
        // Once one part is missing, exists stays false and lstat is not called again, leaving
        // deepestExisting at the last part found. lstat also finds a dangling link, which stat
        // would report as missing.
        exists = exists && lstat(joined.c_str(), &info) == 0;
        if (exists) {
            deepestExisting = joined;
            throughLink = throughLink || S_ISLNK(info.st_mode);
        }
    }
    // Without "..", and with no link below the folder, the name cannot lead out: resolving (costly, one
    // system call per part) is only needed past a link.
    if (throughLink) {
        namespace fs = std::filesystem;
        std::error_code ec;
        // The folder is resolved as well, since it may itself be reached through a link and both
        // sides must be compared in real paths.
        const fs::path base = fs::weakly_canonical(folder.empty() ? std::string(".") : folder, ec);
        if (ec)
            return std::nullopt;
        // canonical needs every part to exist, so a dangling link ends here with nullopt.
        const fs::path real = fs::canonical(deepestExisting, ec);
        if (ec)
            return std::nullopt;
        // Compared by elements, not as text: with base "/srv/data", the real path "/srv/data2/x"
        // gives "../data2/x" and is refused, though the strings share a prefix. A link back to the
        // folder itself gives "." and is refused too.
        const fs::path inside = real.lexically_relative(base);
        if (inside.empty() || *inside.begin() == ".." || inside == ".")
            return std::nullopt;
    }
    if (existsWithoutLink)
        *existsWithoutLink = exists && !throughLink;
    // The joined name is returned with its links unresolved.
    return joined;
}
