// The file transfer manager's two state-file readers and the path check on one input. A reader may reject
// what it is given but must never crash, and what it writes it must read back the same. The path check must
// never join a name that leads out of its folder, whatever links stand in the folder.

#include "data/volm4/FileTransferPackage.h"
#include "stall/core/filetransfer/TransferState.h"
#include "utilities/FileSystem.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// A folder with links that lead out, into itself, in circles and nowhere, beside a folder outside it.
const std::string& Folder()
{
    static const std::string folder = [] {
        std::string base = (fs::temp_directory_path() / "transfer-state-fuzz-XXXXXX").string();
        if (!mkdtemp(base.data())) {
            std::abort();
        }
        const std::string inside = base + "/pkg";
        fs::create_directories(inside + "/sub/deeper");
        fs::create_directories(base + "/outside");
        std::error_code ec;
        fs::create_symlink(base + "/outside", inside + "/out", ec);
        fs::create_symlink("../outside", inside + "/sub/up", ec);
        fs::create_symlink("sub", inside + "/in", ec);
        fs::create_symlink("loop", inside + "/loop", ec);
        fs::create_symlink(base + "/missing", inside + "/dangling", ec);
        fs::create_symlink("/", inside + "/root", ec);
        return inside;
    }();
    // Removed when the fuzzer exits by itself; a crash leaves it for the inquest.
    static const bool removal = std::atexit([] {
                                    std::error_code error;
                                    fs::remove_all(fs::path(Folder()).parent_path(), error);
                                }) == 0;
    (void)removal;
    return folder;
}

void Fail(const char* what, const std::string& detail)
{
    std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
    std::abort();
}

void CheckPath(const std::string& relative)
{
    const std::string& folder = Folder();
    const auto joined = JoinInsideFolder(folder, relative);
    if (!joined)
        return;
    if (joined->compare(0, folder.size() + 1, folder + "/") != 0)
        Fail("joined path outside the folder", *joined);
    std::error_code ec;
    const fs::path real = fs::weakly_canonical(*joined, ec);
    const fs::path base = fs::canonical(folder);
    if (!ec) {
        const fs::path inside = real.lexically_relative(base);
        if (inside.empty() || inside == "." || *inside.begin() == "..")
            Fail("joined path resolves outside the folder", relative + " -> " + real.string());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);

    std::deque<std::unique_ptr<CFileTransferPackage>> packages;
    if (ReadPackageList(text, packages)) {
        const std::string written = WritePackageList(packages);
        std::deque<std::unique_ptr<CFileTransferPackage>> again;
        if (!ReadPackageList(written, again) || WritePackageList(again) != written)
            Fail("package list does not read back", written);
        for (const auto& package : packages) {
            for (int i = 0; i < package->GetEntryCount(); ++i)
                CheckPath(package->GetEntry(i)->localFilename);
        }
    }

    FileTransferDownloadState state;
    if (ReadDownloadState(text, state)) {
        const std::string written = WriteDownloadState(state);
        FileTransferDownloadState again;
        if (!ReadDownloadState(written, again) || WriteDownloadState(again) != written)
            Fail("download state does not read back", written);
        for (const std::string& folder : state.directoriesCreated)
            CheckPath(folder);
    }

    // The whole input as a name, and each of its lines.
    CheckPath(text);
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        CheckPath(text.substr(start, end - start));
        start = end + 1;
    }
    return 0;
}
