#pragma once

#include <json/json.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

// File work of the marketing manager. Paths are "/" paths; nothing here logs except ReadJsonFile.

// Whole file parsed as one JSON object (comments dropped). Logs and returns false when the file cannot be
// opened, is no JSON or its root is no object.
bool ReadMarketingJsonFile(const std::string& path, Json::Value& document, const char* category);

// Every file (not folder) under folder at any depth, as full paths. Links are not walked into, so nothing
// outside the folder is ever listed (and so never deleted).
std::vector<std::string> ListFilesRecursive(const std::string& folder);
// Names of folder's direct sub-folders, skipping names that begin with ".", in the order they are listed.
std::vector<std::string> ListSubfolders(const std::string& folder);
// Puts source's tree into destination (made when missing), replacing files: each file gets a second name where
// both lie on one file system (no room taken twice), else a checked copy. Stops at the first failure. A missing
// source holds nothing to copy; one that cannot be listed fails.
bool CopyFolder(const std::string& source, const std::string& destination);
// Empties folder (links removed, never followed); stops at the first failure. A folder that cannot be
// listed counts as emptied. The folder itself stays.
bool DeleteFolderContents(const std::string& folder);

// Puts the finished folder staged in place of live in one step: the two are exchanged, so a reader sees
// either the old or the new folder whole, and staged then holds the old content.
bool SwapInFolder(const std::string& staged, const std::string& live);
// Swaps each staged folder in place of its live one (as SwapInFolder), all as one: the journal file first
// records the staged folders' inode numbers, one decimal number a line in the pairs' order, and is removed
// once every swap is done. False when a swap failed; the journal then stays for FinishFolderSwaps.
bool SwapInFolders(const std::string& journal, const std::vector<std::pair<std::string, std::string>>& pairs);
// Completes the swaps a journal left behind (a stop between two of them): a pair whose live folder is not yet
// the recorded one is swapped when its staged folder is. True when no journal is left.
bool FinishFolderSwaps(const std::string& journal, const std::vector<std::pair<std::string, std::string>>& pairs);
// Puts a file at a destination that must not exist yet: a second name where both lie on one file system, else a
// copy through a temporary file renamed in only when whole (its size the source's, and its MD5 md5 unless that
// is empty), so a short or wrong copy never carries the destination's name.
bool CopyFileNoReplace(const std::string& source, const std::string& destination, const std::string& md5 = "");

// relative (either separator) below folder, each name matched exactly first and else without regard to
// case, as content is authored on case-insensitive systems. The path as given when nothing matches.
std::string ResolveBelowNoCase(const std::string& folder, const std::string& relative);

// Test hook, off unless VALKO_MARKETING_HOLD_AT names this point of an install: the first time the point is
// reached the file named by VALKO_MARKETING_HOLD_MARK is created and the calling thread stops there for good,
// so that a test can kill the program at that point.
void HoldForKillTest(const char* point);

// Whether files hold the content their media lists name. A digest is read once per state of the file (its
// identity, size and change time) and kept, so the media checks of every schedule step do not read the media
// again and again.
class CMediaDigests {
public:
    // True when path exists and, unless md5 is empty, is a regular file whose MD5 equals md5 (without regard to case).
    bool Matches(const std::string& path, const std::string& md5);

private:
    struct Seen {
        unsigned long long device = 0;
        unsigned long long inode = 0;
        long long size = -1;
        long long changedNs = 0;
        std::string md5;
    };
    std::map<std::string, Seen> m_seen;
};

// An exclusive hold on a file that exists: taken only when no one else holds it.
class CExclusiveFileLock {
public:
    CExclusiveFileLock() = default;
    ~CExclusiveFileLock() { Release(); }
    CExclusiveFileLock(const CExclusiveFileLock&) = delete;
    CExclusiveFileLock& operator=(const CExclusiveFileLock&) = delete;

    // False when the file does not exist, cannot be opened or someone holds it.
    bool Acquire(const std::string& path);
    // True when a hold was released.
    bool Release();
    bool IsHeld() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};
