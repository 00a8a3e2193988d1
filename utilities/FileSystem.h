#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

// File-system functions. Paths are "/" paths; failures show only in the results (errno values, false,
// empty lists), nothing throws or logs.

bool PathExists(const std::string& path);
void EnsureDirectoryExists(const std::string& folder);
// Also turns "\" into "/" first; an existing folder or a failure is not reported.
void CreateDirectoryTree(const std::string& path);
// Creates the file (and its folder when needed) without changing an existing one.
void EnsureFileExists(const std::string& path);
// 0 on success, else the errno value (ENOENT for a missing file).
int RemoveFile(const std::string& path);
// Renames over an existing target; across file systems copies, syncs and unlinks. True once it is on disk.
bool MoveFileReplace(const std::string& from, const std::string& to);

// The folder of the path the program was started by, absolute, links not resolved, ending in "/";
// empty when it cannot be told.
std::string GetModuleDirectory();

// folder without trailing "/": names of the entries that are not folders.
std::vector<std::string> ListFileNames(const std::string& folder);
// folder without trailing "/": names of the folders, "." and ".." included.
std::vector<std::string> ListFolderNames(const std::string& folder);
// folder with trailing "/": names of the sub-folders, without "." and "..".
std::vector<std::string> ListSubdirectories(const std::string& folder);

// folder without trailing "/". 0 on success and when the folder cannot be listed, else an errno value.
// Without recursive only the plain files go, and the folder too when it held no sub-folder.
int DeleteDirectory(const std::string& folder, bool recursive);
// from and to with trailing "/". Source file paths in skip (compared in lower case) are not copied.
// True only when the source could be listed, every copy succeeded and the copy is on the disk (SyncTree).
bool CopyDirectory(const std::string& from, const std::string& to, const std::set<std::string>& skip);
// Makes a folder's tree durable: every file and folder in it, the folder itself and its name in its parent.
// Links are not followed. False when something in it cannot be opened or synced.
bool SyncTree(const std::string& folder);
// Copies from's content into to (made or emptied) with checked writes, then syncs and closes it. True only when
// all of it arrived: a write that fails or falls short (a full disk) fails, and the part written is deleted.
bool CopyFileChecked(const std::string& from, const std::string& to);

// Writes a temporary file beside path (creating missing folders), syncs it and renames it over path, so
// readers see the old or the new content whole. When path is a link, the file it leads to is replaced
// that way and the link stays. On failure the temporary file is removed, the target is untouched and
// *bytesWritten (when given) tells how much reached the temporary file.
bool WriteFileAtomically(const std::string& path, const std::string& contents, unsigned permissions,
                         size_t* bytesWritten);
// The same, but renamed with no sync: a killed process leaves the new content as soon as the rename is done.
// Until SyncFile has run on path, a lost machine can find the old content, or on a file system that does not
// write the data before the rename, an empty file.
bool WriteFileAtomicallyUnsynced(const std::string& path, const std::string& contents, unsigned permissions);
// Makes what path holds now, under its name, durable (the file, then its folder). False when it cannot be opened
// or its sync fails.
bool SyncFile(const std::string& path);

// For file names taken from outside data (authored on case-insensitive systems): path itself when it
// exists, else the one entry of its folder whose name matches the leaf without regard to case, else path.
std::string ResolveFileNameNoCase(const std::string& path);

// For names taken from outside data that must stay inside folder ("/" and "\\" both separate elements):
// folder joined with relative, or nullopt when relative names no element, is absolute, holds a ".."
// element, or leads through an existing link (anywhere along it, a dangling one included) out of folder.
// existsWithoutLink, when given, tells whether the joined name exists with no link along it: a caller that
// only asks whether it exists then needs no further look.
std::optional<std::string> JoinInsideFolder(const std::string& folder, const std::string& relative,
                                            bool* existsWithoutLink = nullptr);

// For checking many names below one folder at once: each folder along them is read once, and a name counts
// as existing when every element of it stands in its folder's listing as a plain file or folder (no link).
// False says only "not known so": the caller then looks the usual way.
class CFolderSnapshot {
public:
    bool ExistsWithoutLink(const std::string& folder, const std::string& relative);

private:
    // Entry names of a folder and their kinds as the listing gave them.
    std::unordered_map<std::string, std::unordered_map<std::string, unsigned char>> m_folders;
};

// The one directory walk under every listing, copy and delete.
enum class EntryKind { Folder, File };
// Listings follow links; deleting and copying keep them (a link to a folder counts as a file), so they
// never walk through one.
enum class Links { Follow, Keep };

// Where a folder lives: a walk that follows links tells by it that it came back to a folder it is in.
struct FolderId {
    uint64_t device = 0;
    uint64_t inode = 0;
    auto operator<=>(const FolderId&) const = default;
};

struct DirectoryEntry {
    const char* name = "";
    EntryKind kind = EntryKind::File;
};

// Calls visit for every entry of folder but "." and ".." until it returns false. Returns 0 when the whole
// folder was read (or visit stopped it), the errno value of a failed read, or -1 when the folder could not
// be opened.
int ForEachEntry(const std::string& folder, Links links, const std::function<bool(const DirectoryEntry&)>& visit);
// False when folder is not a folder that can be looked at.
bool GetFolderId(const std::string& folder, FolderId& id);
