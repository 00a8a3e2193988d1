#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

class CFileTransferPackage;

// The file transfer manager's position, as "downloadstate.json" holds it.
struct FileTransferDownloadState {
    uint32_t currentFileIdx = 0;
    int32_t actualBlockIdx = 0;
    int32_t actualOffset = 0;
    int32_t pkgMode = 0;
    // Folder paths with "/" separators.
    std::vector<std::string> directoriesCreated;
};

// Readers of the two persisted files: false when the text is not the file's form (a missing member reads as
// its default, a member of the wrong kind fails). The package list is appended to packages.
bool ReadPackageList(const std::string& text, std::deque<std::unique_ptr<CFileTransferPackage>>& packages);
bool ReadDownloadState(const std::string& text, FileTransferDownloadState& state);

// The files' texts, in the JSON library's styled form.
std::string WritePackageList(const std::deque<std::unique_ptr<CFileTransferPackage>>& packages);
std::string WriteDownloadState(const FileTransferDownloadState& state);
