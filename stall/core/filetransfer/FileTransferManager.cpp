/*
 * Fetches packages of files from the store in blocks and writes them under each package's
 * destination folder, and in the other direction offers the stall's own files and serves their
 * blocks. Stall device packets fill m_queue and set m_online, channel packets bring or ask for
 * blocks, and DownloadStep then moves the mode machine in m_pkgMode on by one step. m_current
 * borrows a pointer to the package at the front of m_queue and m_fileIndex names its file. The
 * actual block and offset say what has been accepted and written, the requested pair how far the
 * asking has gone. Two JSON files record the queue and the accepted position, so that Restore can
 * resume at the next boot; it must run before the first DownloadStep.
 */
#include "stall/core/filetransfer/FileTransferManager.h"

#include "data/volm4/FileTransferPackage.h"
#include "data/volm4/VOLM4_FileTransferMessage.h"
#include "data/volm4/VOLM4_PackageMessage.h"
#include "stall/BusPost.h"
#include "stall/core/filetransfer/TransferState.h"
#include "stall/core/reporting/ReportFacade.h"
#include "utilities/FileSystem.h"
#include "utilities/Md5.h"
#include "utilities/Path.h"
#include "utilities/TString.h"
#include "utilities/TestHold.h"
#include "utilities/configuration/Configuration.h"
#include "utilities/log_manager/Log_Manager.h"
#include "utilities/transport/volm_4.0/VOLM4Transport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>

namespace {

constexpr const char* kCategory = "File Transfer Mgr";
constexpr const char* kBusName = "FileTransferMgr";

constexpr CStallComponent::Traits kTraits {
    .category = kCategory,
    .threadName = "FileTransferMgr",
    .periodMs = 30,
};

// Lets the prefix comparisons and the searches for '/' further down work on either style of name:
// data\a\b.txt becomes data/a/b.txt. It changes its own copy, so the caller's text stays as it
// came.
std::string Slashed(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// A path named by the store that must be a file under the root folder: the path, or nullopt.
std::optional<std::string> StallFileUnderRoot(const std::string& root, const std::string& named)
{
    const std::string path = Slashed(named);
    std::string base = Slashed(root);
    // Without its trailing slashes the root's length is also the position where a file's separator
    // must stand. A lone "/" is kept, so the loop cannot turn it into an empty root.
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    // An empty root comes from running without a configuration or before boot. Nothing counts as
    // being under it, so no file is offered or served then.
    if (base.empty())
        return std::nullopt;
    // A relative name is taken from the root folder.
    if (path.empty() || path.front() != '/')
        return JoinInsideFolder(base, path);
    // The character after the prefix must be a slash: with root /opt/stall the name /opt/stall2/a
    // shares the first ten characters but has '2' at position 10 and is refused. The length test
    // refuses the root folder itself, with or without a slash at its end, and keeps the index
    // within the text.
    if (path.size() <= base.size() + 1 || path.compare(0, base.size(), base) != 0 || path[base.size()] != '/')
        return std::nullopt;
    // The part behind the root goes through the same join as a relative name, so an absolute name
    // gets no way round the checks made there. For /opt/stall/a/b under /opt/stall that part is
    // a/b.
    return JoinInsideFolder(base, path.substr(base.size() + 1));
}

// One write may take fewer bytes than it is given, so the loop goes on with the rest, and an
// interrupted call is repeated. Length 0 succeeds without touching the data pointer, which lets
// AcceptBlock pass null for an answer without bytes. After a write that returned -1, errno still
// tells the caller why.
bool WriteAllBytes(int fd, const uint8_t* data, size_t length)
{
    while (length > 0) {
        const ssize_t wrote = write(fd, data, length);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        data += wrote;
        length -= static_cast<size_t>(wrote);
    }
    return true;
}

// Answers -1 for a path that is missing or is not a regular file, which keeps it apart from the 0
// of an empty file. Callers use ">= 0" as the test for an existing regular file.
int64_t FileSizeOf(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? static_cast<int64_t>(info.st_size) : -1;
}

// Free bytes of the disk holding a folder (or its nearest existing parent); nullopt when it cannot be read.
std::optional<uint64_t> FreeBytesOf(std::string folder)
{
    // A destination folder may not exist yet, so the question is put to its parents in turn: for
    // /a/b/c, then /a/b, /a and at last "/".
    struct statvfs info {};
    while (statvfs(folder.c_str(), &info) != 0) {
        const size_t slash = folder.find_last_of('/');
        // A relative name whose last part is used up has no parent left to ask.
        if (slash == std::string::npos || folder.empty())
            return std::nullopt;
        folder = slash == 0 ? "/" : folder.substr(0, slash);
        // The parent of "/" is "/" again, so without this exit a failure there would keep the loop
        // turning for ever.
        if (folder == "/" && statvfs("/", &info) != 0)
            return std::nullopt;
    }
    // f_bavail counts the blocks open to ordinary users, without those reserved for root, and is
    // measured in units of f_frsize. Widening before the multiplication keeps a large disk from
    // overflowing a narrower type.
    return static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
}

// An empty file reads as success with empty text, leaving it to the JSON reader to refuse it.
// False means that the file could not be opened or that reading it broke.
bool ReadWholeFile(const std::string& path, std::string& text)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    std::ostringstream content;
    content << file.rdbuf();
    text = content.str();
    return !file.bad();
}

}  // namespace

CFileTransferManager::CFileTransferManager()
    : CStallComponent(kTraits)
{
}

CFileTransferManager::~CFileTransferManager() = default;

// Drops boot and shutdown requests left from before, so that the component waits in idle for a new
// boot request.
void CFileTransferManager::Initialize()
{
    SetMode(ComponentMode::Idle);
    m_bootRequested = false;
    m_shutdownRequested = false;
}

// The pointers are borrowed: the queues belong to the container and must outlive this component's
// thread. Until they are set DrainChannel does nothing.
void CFileTransferManager::SetChannelQueues(CAppBusQueue* toChannel, CAppBusQueue* fromChannel)
{
    m_toChannel = toChannel;
    m_fromChannel = fromChannel;
}

// ---- Component steps ---------------------------------------------------------------------------------------

void CFileTransferManager::Step()
{
    // The stall device's packets are taken only while idle or running; boot and shutdown last one step.
    switch (GetMode()) {
    case ComponentMode::Idle:
        DrainStallDevice();
        TickIdle();
        break;
    // Blocks are taken in before TickRun, so DownloadStep judges lost answers and finished files
    // by what has already arrived and does not ask again for a block waiting in the queue. A
    // cancel from the stall device likewise takes effect before the next request goes out.
    case ComponentMode::Run:
        DrainChannel();
        DrainStallDevice();
        TickRun();
        break;
    default:
        TickMode();
        break;
    }
}

void CFileTransferManager::TickIdle()
{
    // The change of mode counts from the next step, which runs TickBoot instead of draining
    // queues.
    if (m_bootRequested) {
        LOG_INFO(kCategory, "**** Boot started.");
        m_bootRequested = false;
        SetMode(ComponentMode::Boot);
    }
}

void CFileTransferManager::TickBoot()
{
    // m_rootFolder keeps the bare root as the limit for offered and served files, while m_folder
    // goes on to the data folder. With root /opt/stall the list lies at
    // /opt/stall/data/stall/filetransfer/packagelist.json. Both file paths must be set before
    // Restore reads them.
    m_folder = m_rootFolder = g_pConfiguration ? Slashed(g_pConfiguration->GetString("App", "RootFolder")) : "";
    m_folder += "/data/stall/filetransfer";
    m_packageListPath = m_folder + "/packagelist.json";
    m_downloadStatePath = m_folder + "/downloadstate.json";
    ReadSettings();
    AnswerStallDevice("/boot", "RESP");
    Restore();
    LOG_INFO(kCategory, "**** Boot complete.");
    SetMode(ComponentMode::Run);
}

void CFileTransferManager::TickRun()
{
    // The download gets its step before the shutdown request is looked at. Shutdown leaves
    // m_pkgMode and the saved files as they are, so an interrupted transfer is picked up by
    // Restore at the next boot.
    DownloadStep();
    if (m_shutdownRequested) {
        LOG_INFO(kCategory, "**** Shutdown started.");
        m_shutdownRequested = false;
        SetMode(ComponentMode::Shutdown);
    }
}

void CFileTransferManager::TickShutdown()
{
    // Nothing to save: both files are current after every change.
    AnswerStallDevice("/shutdown", "RESP");
    LOG_INFO(kCategory, "**** Shutdown complete.");
    SetMode(ComponentMode::Idle);
}

// Runs at boot and again on a configuration reload, which may come in the middle of a file. Blocks
// already asked for keep their old size; LongestAnswer allows for that through
// m_largestBlockAsked.
void CFileTransferManager::ReadSettings()
{
    // These values hold when there is no configuration. Together they let 8 x 65536 = 524288 bytes
    // be on their way at once.
    m_blocksInFlightLimit = 8;
    m_blockSize = 65536;
    if (g_pConfiguration) {
        m_blocksInFlightLimit = GetIntInRange(*g_pConfiguration, "FileTransfer", "BlocksInFlight");
        m_blockSize = GetIntInRange(*g_pConfiguration, "FileTransfer", "BlockSizeBytes");
    }
}

// ---- Stall device packets ----------------------------------------------------------------------------------

void CFileTransferManager::HandleStallDevicePacket(std::unique_ptr<CAppBusPacket> packet)
{
    // Before boot there is no restored queue to work on, so a packet is logged and dropped. The
    // two branches differ in the log text alone.
    if (GetMode() == ComponentMode::Idle) {
        if (packet->Matches("CANCEL", "/package")) {
            LOG_WARNING(kCategory, "Ignoring pkt from stall device for %s %s", packet->GetVerb().c_str(),
                        packet->GetResource().c_str());
        } else {
            LOG_WARNING(kCategory, "Unhandled pkt from stall device in IDLE for %s %s", packet->GetVerb().c_str(),
                        packet->GetResource().c_str());
        }
        return;
    }
    if (packet->Matches("POST", "/reload/config")) {
        ReadSettings();
    } else if (packet->Matches("POST", "/stall/online")) {
        // Just the flag changes here. DownloadStep compares it with the mode in its next step and
        // makes the move between the online and local modes, with the saving and reporting that go
        // with it.
        m_online = true;
    } else if (packet->Matches("POST", "/stall/local")) {
        m_online = false;
        // The old link's answers are gone with it.
        m_judgedAtFileEnd.reset();
    } else if (packet->Matches("GET", "/file/size")) {
        OfferFile(std::move(packet));
    } else if (packet->Matches("GET", "/package")) {
        QueuePackage(std::move(packet));
    } else if (packet->Matches("CANCEL", "/package")) {
        CancelPackage(std::move(packet));
    } else if (packet->Matches("GET", "/pending/package")) {
        AnswerPendingPackage(std::move(packet));
    } else {
        LOG_WARNING(kCategory, "Unhandled pkt from stall device in RUN for %s %s", packet->GetVerb().c_str(),
                    packet->GetResource().c_str());
    }
}

// Takes the package out of the packet and puts it behind those already waiting. Packages from the
// same requester are not merged; a search by requester finds the one nearest the front.
void CFileTransferManager::QueuePackage(std::unique_ptr<CAppBusPacket> packet)
{
    std::unique_ptr<CFileTransferPackage> package =
        packet->TakePayload<CFileTransferPackage>(CAppBusPacket::PayloadIndex::First);
    if (!package) {
        LOG_WARNING(kCategory, "Package request without a package from %s", packet->GetFrom().c_str());
        return;
    }
    // Status 1 marks a file as waiting, whatever the request carried. StartFile sets 2 while it is
    // fetched and FinishFile 3 once it is complete; a failure puts another status in its place.
    for (int i = 0; i < package->GetEntryCount(); ++i)
        package->SetEntryStatus(i, 1);
    // The deque holds owning pointers, so adding or removing other packages does not move the
    // package m_current points to.
    m_queue.push_back(std::move(package));
    SavePackageList();
}

// The request packet is turned round and serves as the answer, so the requester's name is read
// from it first. The requester gets a clone because the queue goes on changing the statuses in its
// own package.
void CFileTransferManager::AnswerPendingPackage(std::unique_ptr<CAppBusPacket> packet)
{
    const std::string requester = PayloadText(*packet, CAppBusPacket::PayloadIndex::First);
    packet->ReturnToSender();
    const auto found = std::find_if(m_queue.begin(), m_queue.end(),
                                    [&](const auto& package) { return package->GetPkgRequestSource() == requester; });
    if (found != m_queue.end()) {
        packet->SetPayload(CAppBusPacket::PayloadIndex::Second, (*found)->Clone());
        packet->SetSucceeded();
    } else {
        packet->SetFailed();
        packet->SetStatusDescription("No package available from this source");
    }
    PostToStallDevice(std::move(packet));
}

// Sends the store a package description of one stall file, without its contents. The store then
// asks for the contents block by block, and ServeBlock answers. A refused file is logged and
// nothing goes to the channel.
void CFileTransferManager::OfferFile(std::unique_ptr<CAppBusPacket> packet)
{
    const std::string source = PayloadText(*packet, CAppBusPacket::PayloadIndex::First);
    const std::string destination = PayloadText(*packet, CAppBusPacket::PayloadIndex::Second);
    // Only the stall's own files under its root folder are offered to the store.
    const std::optional<std::string> path = StallFileUnderRoot(m_rootFolder, source);
    if (!path) {
        LOG_ERROR(kCategory, "Refusing to offer %s to the store: it is not a file under the root folder",
                  source.c_str());
        return;
    }
    auto package = std::make_unique<CFileTransferPackage>();
    package->SetDestinationFolder(destination);
    package->SetPkgPersistence(0);
    package->AddFile(CPath(*path));
    // Persistence 0 above is the value that Restore resumes after a restart. The offer itself is
    // not put into m_queue, so no state is kept here for it.
    auto message = std::make_unique<CVOLM4_FileTransferMessage>();
    message->SetType("RQST");
    message->SetFor("PKG");
    message->SetFilePackage(std::move(package));
    auto offer = MakePacket("GET", "/package", "DATA");
    offer->SetPayload(CAppBusPacket::PayloadIndex::First, std::move(message));
    PostToChannel(std::move(offer));
}

// Cancels one package per request, the first in the queue from that requester. Outside a transfer
// the package is just taken off the queue; during one, the kind decides which files of the current
// package are deleted.
void CFileTransferManager::CancelPackage(std::unique_ptr<CAppBusPacket> packet)
{
    const std::unique_ptr<CPackageRequest> request =
        packet->TakePayload<CPackageRequest>(CAppBusPacket::PayloadIndex::First);
    packet.reset();
    if (!request) {
        LOG_WARNING(kCategory, "Cancel request without a package request");
        return;
    }
    const std::string& requester = request->GetRequestSource();
    const int kind = request->GetPackageKind();
    // The range test stands for the two package and two file download modes, so kPkgDownloadLocal
    // and kFileDownloadOnline must keep their places between the two ends in the enum.
    const bool transferring = m_pkgMode >= kPkgDownloadOnline && m_pkgMode <= kFileDownloadLocal;
    if (transferring && kind != 1 && kind != 2) {
        LOG_ERROR(kCategory, "Received an invalid file persistance for cancel request");
        return;
    }
    const bool currentIsFromRequester = m_current && m_current->GetPkgRequestSource() == requester;
    // The current package stands at the front, so when it comes from this requester it is the one
    // found. A second package of the same requester stays queued until another cancel.
    const auto found = std::find_if(m_queue.begin(), m_queue.end(),
                                    [&](const auto& package) { return package->GetPkgRequestSource() == requester; });
    if (found == m_queue.end()) {
        LOG_WARNING(kCategory,
                    "Could not find package to cancel from %s. Package is already completed or we received a cancel "
                    "request for a package we didn't ever receive.",
                    requester.c_str());
        return;
    }
    const size_t index = static_cast<size_t>(found - m_queue.begin());
    if (!transferring) {
        RemovePackage(index);
        LOG_DEBUG(kCategory, "Cancelled package successfully for %s", requester.c_str());
        SaveBoth();
        return;
    }
    // In a local mode nothing is reported here. Online, a file being fetched is reported as
    // stopped before its package.
    if (currentIsFromRequester && found->get() == m_current) {
        if (m_pkgMode == kFileDownloadOnline)
            ReportFileTransferStopped();
        if (m_pkgMode == kPkgDownloadOnline || m_pkgMode == kFileDownloadOnline)
            ReportPackageTransferStopped();
        // Kind 1 removes all files of the package, finished ones too. Kind 2 leaves the finished
        // files and removes just the one being fetched; between two files there is no such file,
        // so nothing is deleted.
        if (kind == 1)
            DeleteAllFiles();
        else if (m_pkgMode == kFileDownloadOnline || m_pkgMode == kFileDownloadLocal)
            DeletePartialFile("Cancelling with No Partial Persistance");
        // The reports and deletions above still need m_current and m_fileIndex. RemovePackage
        // clears the pointer and destroys the package, so it has to come after them.
        RemovePackage(index);
        GoIdle();
        LOG_DEBUG(kCategory,
                  m_online ? "Cancelled the package from %s that was currently downloading. Moving back to "
                             "IDLE_ONLINE"
                           : "Cancelled the package from %s that was currently downloading. Moving back to "
                             "IDLE_LOCAL",
                  requester.c_str());
    } else {
        RemovePackage(index);
        LOG_DEBUG(kCategory,
                  "Cancelled the package from %s that was in the package queue. Continuing to download current "
                  "package",
                  requester.c_str());
    }
    SaveBoth();
}

// ---- Channel packets ---------------------------------------------------------------------------------------

bool CFileTransferManager::PostToChannel(std::unique_ptr<CAppBusPacket> packet)
{
    return PostPacket(m_toChannel, std::move(packet), kCategory);
}

// Empties the queue in one step. An answer with a block goes to AcceptBlock, the store's own
// request for a block to ServeBlock, and what fits neither is logged and dropped.
void CFileTransferManager::DrainChannel()
{
    if (!m_fromChannel)
        return;
    while (std::unique_ptr<CAppBusPacket> packet = m_fromChannel->Pop()) {
        if (!packet->IsType("DATA")) {
            LOG_WARNING(kCategory, "Unhandled packet from channel: %s %s", packet->GetVerb().c_str(),
                        packet->GetResource().c_str());
            continue;
        }
        auto* message = packet->GetPayload<CVOLM4_FileTransferMessage>(CAppBusPacket::PayloadIndex::First);
        if (!message) {
            LOG_WARNING(kCategory, "Unhandled transfer packet from channel: %s %s", packet->GetVerb().c_str(),
                        packet->GetResource().c_str());
            continue;
        }
        if (message->GetType() == "RESP" && message->GetFor() == "BLOCK") {
            AcceptBlock(*message);
        } else if (message->GetType() == "RQST" && message->GetFor() == "BLOCK") {
            // The message lies inside the packet and is changed in place to become the answer, so
            // packet and reference travel together. The reference must not be used once the packet
            // has been posted.
            ServeBlock(std::move(packet), *message);
        } else {
            LOG_WARNING(kCategory, "Unhandled transfer packet from channel: %s %s", message->GetType().c_str(),
                        message->GetFor().c_str());
        }
    }
}

// Takes an answer just when it continues the current file at m_actualOffset and m_actualBlock,
// because its bytes are appended to the file. After two full blocks of 65536 bytes, that is block
// 2 at offset 131072. Other answers leave the file alone but still feed the judgement on whether
// the link is slow or has lost something.
void CFileTransferManager::AcceptBlock(CVOLM4_FileTransferMessage& message)
{
    const CVOLM4_FileBlock* block = message.GetFileBlock();
    const std::string localName = block ? block->GetLocalName() : std::string();
    if (m_pkgMode != kFileDownloadOnline || !block) {
        LOG_TRACE(kCategory, "Rejecting file transfer block for %s b/c we are not expecting a block.",
                  localName.c_str());
        // Even an unwanted answer tells something: it may be the late second copy of a block from
        // the file before, which shows that asking again was too early.
        if (block)
            NoteAnswerOfAnotherFile(localName, block->GetBlockId());
        return;
    }
    const CPackageFileEntry* entry = CurrentEntry();
    if (entry && localName != entry->localFilename)
        NoteAnswerOfAnotherFile(localName, block->GetBlockId());
    if (!entry || block->GetOffsetBytes() != m_actualOffset || block->GetBlockId() != m_actualBlock ||
        localName != entry->localFilename) {
        LOG_TRACE(kCategory,
                  "Rejecting file transfer block for %s b/c offset or block id don't match. Expected: (%d, %d) "
                  "Received: (%d, %d)",
                  localName.c_str(), m_actualOffset, m_actualBlock, block->GetOffsetBytes(), block->GetBlockId());
        // It belongs to this file but is out of order or came already, so it proves that answers
        // are still arriving.
        if (entry && localName == entry->localFilename)
            NoteUntakenAnswer(block->GetBlockId());
        return;
    }
    switch (message.GetStatus()) {
    case 1: {
        const std::optional<std::string> path = EntryPath(*entry);
        if (!path) {
            // A name that leads out of the destination folder will do so on each try, so the file
            // is failed without a retry.
            FailFile(CFileTransferPackage::kStatusMissing, false);
            return;
        }
        const std::vector<uint8_t>* bytes = block->GetBytes();
        const size_t count = bytes ? bytes->size() : 0;
        // Never more than was asked for: a longer answer would grow the file past its size.
        const int64_t asked = LongestAnswer(*entry);
        if (static_cast<int64_t>(count) > asked) {
            LOG_WARNING(kCategory,
                        "Block for file %s is longer than asked (%zu bytes, at most %lld). Deleting file "
                        "from disk.",
                        entry->localFilename.c_str(), count, static_cast<long long>(asked));
            // The same order holds for each failure below: delete the file while its entry is
            // current, then let FailFile plan a retry or move on, then report. A retry begins with
            // an empty file.
            DeleteFileFor(*path, "Block for file was longer than asked");
            FailFile(CFileTransferPackage::kStatusUnreadable, true);
            ReportFileTransferEnded(false);
            return;
        }
        // The store's file ends before the size its package names: asked again, it would answer the same.
        if (count == 0 && asked > 0) {
            LOG_WARNING(kCategory,
                        "Block for file %s at offset %d came without bytes; the file ends before its size %d. "
                        "Deleting file from disk.",
                        entry->localFilename.c_str(), m_actualOffset, entry->size);
            DeleteFileFor(*path, "Block for file came without bytes");
            FailFile(CFileTransferPackage::kStatusUnreadable, true);
            ReportFileTransferEnded(false);
            return;
        }
        // Checked for each block, since a folder may have gone since StartFile made it.
        bool written = CreateMissingFolders(*path);
        if (written) {
            // O_APPEND writes at the end of the file, not at m_actualOffset. The two agree because
            // StartFile empties the file, blocks are accepted in order, and RewindPartialFile cuts
            // a restored file back to the saved offset.
            const int fd = open(path->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
            written = fd >= 0 && WriteAllBytes(fd, bytes ? bytes->data() : nullptr, count);
            // close may overwrite errno, and the branch below needs the error of open or write to
            // tell a full disk from other failures.
            const int error = errno;
            if (fd >= 0)
                close(fd);
            errno = error;
        }
        if (!written) {
            // Left open by the design: a file we cannot write is a failed file, tried again like a lost read;
            // one the disk has no room for goes back to its requester, who asks again once there may be room.
            const int error = errno;
            LOG_ERROR(kCategory, "Unable to write block for file %s (error %d)", entry->localFilename.c_str(), error);
            DeleteFileFor(*path, "Block for file could not be written");
            // A full disk or quota would defeat a retry as well, so the whole package goes back at
            // once. Other write errors are retried after a pause.
            if (error == ENOSPC || error == EDQUOT)
                HandBackForWantOfRoom();
            else
                FailFile(CFileTransferPackage::kStatusUnreadable, true);
            return;
        }
        LOG_TRACE(kCategory, "Accepted block for file %s %d:%d", entry->localFilename.c_str(), m_actualBlock,
                  m_actualOffset);
        m_actualOffset += static_cast<int32_t>(count);
        ++m_actualBlock;
        // The count may already stand at 0 when an answer to an earlier asking still fits the
        // accepted position, as after AskFromAcceptedOffset has cleared it. The floor keeps it
        // from going negative, which would widen the request window.
        m_blocksInFlight = std::max(0, m_blocksInFlight - 1);
        m_repeatsSinceBlock = 0;
        StartAnswerWait();
        JudgeRepeat(block->GetBlockId());
        // A short answer leaves a gap before the requests after it: their answers would not continue the file.
        while (!m_asked.empty() && m_asked.front().blockId < m_actualBlock)
            m_asked.pop_front();
        // Compares where the next outstanding request begins, or where the next one would, with
        // the accepted offset. If block 0 at offset 0 and block 1 at 65536 were asked for and
        // block 0 brings 60000 bytes, the offset is 60000 and not 65536, so the requests are
        // dropped and block 1 is asked for again from 60000.
        if ((m_asked.empty() ? m_requestedOffset : m_asked.front().offset) != m_actualOffset)
            AskFromAcceptedOffset();
        // Saved after the bytes are written, so an interruption between the two leaves the file
        // longer than the saved offset, which RewindPartialFile can cut back.
        SaveDownloadState();
        if (m_actualBlock == 2)
            KillAtTestPoint("VALKO_TRANSFER_KILL_AT", "BlockAccepted");
        break;
    }
    // Status 2 is a read that failed and may succeed later, so it is retried; status 3 is a file
    // the store does not have, so the transfer moves on to the next file.
    case 2:
    case 3: {
        const bool missing = message.GetStatus() == 3;
        LOG_WARNING(kCategory,
                    missing ? "File %s does not exist on server. Deleting file from disk."
                            : "File %s could not be read from server. Deleting file from disk.",
                    entry->localFilename.c_str());
        if (const std::optional<std::string> path = EntryPath(*entry))
            DeleteFileFor(*path,
                          missing ? "File does not exist on server" : "Block for file could not be read from server");
        FailFile(missing ? CFileTransferPackage::kStatusMissing : CFileTransferPackage::kStatusUnreadable, !missing);
        // The store hears of the failed file as of the others, not only of the package.
        ReportFileTransferEnded(false);
        break;
    }
    // The block still counts as asked for and the answer wait goes on, so AskAgainIfLost deals
    // with it if no usable answer follows.
    default:
        LOG_ERROR(kCategory, "Invalid FileTransferStatus received on GetBlockResp: %d", message.GetStatus());
        break;
    }
}

// Turns the store's request into its own answer by filling in the bytes and a status. A refused
// path, a file that cannot be opened and a short read all end in status 2, so the store gets an
// answer in each of these cases.
void CFileTransferManager::ServeBlock(std::unique_ptr<CAppBusPacket> packet, CVOLM4_FileTransferMessage& message)
{
    CVOLM4_FileBlock* block = message.GetFileBlock();
    if (!block) {
        LOG_WARNING(kCategory, "Unhandled transfer packet from channel: %s %s", message.GetType().c_str(),
                    message.GetFor().c_str());
        return;
    }
    const int32_t offset = block->GetOffsetBytes();
    const int32_t wanted = block->GetSizeBytes();
    LOG_TRACE(kCategory, "Fulfilling file transfer request from store for bytes [%d-%d] of file %s", offset,
              static_cast<int32_t>(static_cast<int64_t>(offset) + wanted), block->GetRemoteName().c_str());
    std::vector<uint8_t> bytes;
    bool complete = false;
    // The store may read only the stall's files under its root folder.
    const std::optional<std::string> path = StallFileUnderRoot(m_rootFolder, block->GetRemoteName());
    const int fd = path ? open(path->c_str(), O_RDONLY | O_CLOEXEC) : -1;
    if (!path)
        LOG_ERROR(kCategory, "Refusing the store's read of %s: not a file under the root folder",
                  block->GetRemoteName().c_str());
    if (fd >= 0) {
        struct stat info {};
        // A negative offset or size, or a path that is no regular file, leaves the bytes empty and
        // the answer marked as failed.
        if (offset >= 0 && wanted >= 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
            // Never more than a block, nor more than the file still holds, whatever size is asked for: the
            // answer is held in memory several times over on its way out.
            const int64_t serve = std::min<int64_t>(wanted, BlockSize());
            // Zero when the offset lies beyond the end, so the buffer size cannot become negative.
            const int64_t left = std::max<int64_t>(0, static_cast<int64_t>(info.st_size) - offset);
            bytes.resize(static_cast<size_t>(std::min<int64_t>(left, serve)));
            size_t got = 0;
            // pread may return less than asked, and does not depend on a file position. A result
            // of 0 means the file has become shorter since fstat; what was read up to there is
            // kept.
            while (got < bytes.size()) {
                const ssize_t read =
                    pread(fd, bytes.data() + got, bytes.size() - got, offset + static_cast<off_t>(got));
                if (read < 0 && errno == EINTR)
                    continue;
                if (read <= 0)
                    break;
                got += static_cast<size_t>(read);
            }
            bytes.resize(got);
            // Complete means the full request, capped at one block, was read. With blocks of
            // 65536, a request for 100000 bytes gets 65536 and counts as complete. A request for
            // 65536 bytes at offset 65536 of a 100000 byte file gets 34464 and counts as failed,
            // so the last request must name the exact remainder.
            complete = static_cast<int64_t>(got) == serve;
        }
        close(fd);
    }
    block->SetBytes(std::move(bytes));
    message.SetStatus(complete ? 1 : 2);
    message.SetType("RESP");
    packet->ReturnToSender();
    packet->SetSource("file_transfer");
    PostToChannel(std::move(packet));
}

// ---- Download machine --------------------------------------------------------------------------------------

void CFileTransferManager::DownloadStep()
{
    // Makes at most one change of mode per step. Each online mode has a local twin that keeps the
    // position while the link is down, and each change is saved so that a restart finds it.
    switch (m_pkgMode) {
    case kIdleOnline:
        if (!m_online) {
            LOG_DEBUG(kCategory, "No longer online... pkg mode is now Idle Local");
            m_pkgMode = kIdleLocal;
            SaveDownloadState();
        } else if (!m_queue.empty()) {
            // From here until HandBack or RemovePackage this pointer refers to the package the
            // queue owns. The position and failure counters are cleared with it, since they still
            // describe the package before.
            m_current = m_queue.front().get();
            m_fileIndex = 0;
            m_requestedBlock = m_actualBlock = m_requestedOffset = m_actualOffset = m_blocksInFlight = 0;
            m_directoriesCreated.clear();
            m_failuresOfFile = 0;
            m_retryAt.reset();
            LOG_INFO(kCategory, "Beginning package transfer for %s to %s", m_current->GetPkgRequestSource().c_str(),
                     m_current->GetDestinationFolder().c_str());
            ReportPackageTransferStarted(*m_current);
            m_pkgMode = kPkgDownloadOnline;
            SaveDownloadState();
        }
        break;
    case kIdleLocal:
        if (m_online) {
            LOG_DEBUG(kCategory, "Online... pkg mode is now Idle Online");
            m_pkgMode = kIdleOnline;
            SaveDownloadState();
        }
        break;
    case kPkgDownloadOnline:
        StepPkgDownloadOnline();
        break;
    case kPkgDownloadLocal:
        if (m_online) {
            LOG_DEBUG(kCategory, "Online... pkg mode is now PkgDownload Online");
            m_pkgMode = kPkgDownloadOnline;
            SaveDownloadState();
            ReportPackageTransferStarted(*m_current);
            if (const CPackageFileEntry* entry = CurrentEntry())
                ReportFileTransferStarted(entry->localFilename);
        }
        break;
    case kFileDownloadOnline:
        StepFileDownloadOnline();
        break;
    case kFileDownloadLocal:
        if (m_online) {
            // Requests sent over the old link will not be answered over the new one. Asking starts
            // again at the accepted offset, and the bytes already written are kept.
            AskFromAcceptedOffset();
            // The old link's answers are gone with it; the wait keeps what it learnt of the network.
            m_repeatEndBlock.reset();
            StartAnswerWait();
            m_pkgMode = kFileDownloadOnline;
            SaveDownloadState();
            LOG_DEBUG(kCategory,
                      "Online... pkg mode is now FileDownload Online. Rqsted block idx: %d, Rqsted offset: %d",
                      m_requestedBlock, m_requestedOffset);
            if (const CPackageFileEntry* entry = CurrentEntry())
                ReportFileTransferStarted(entry->localFilename);
        }
        break;
    default:
        break;
    }
}

// The stage between files: it waits out a retry pause, starts the file at m_fileIndex or, with the
// index past the last file, finishes the package. A package without files is therefore finished on
// its first step here.
void CFileTransferManager::StepPkgDownloadOnline()
{
    if (!m_online) {
        LOG_DEBUG(kCategory, "No longer online... pkg mode is now PkgDownload Local");
        m_pkgMode = kPkgDownloadLocal;
        SaveDownloadState();
        ReportFileTransferStopped();
        ReportPackageTransferStopped();
        return;
    }
    if (!m_current) {
        GoIdle();
        SaveDownloadState();
        return;
    }
    if (m_fileIndex < static_cast<uint32_t>(m_current->GetEntryCount())) {
        // A failed file waits out its pause before it is fetched again.
        if (m_retryAt && Now() < *m_retryAt)
            return;
        m_retryAt.reset();
        // Asked before each file and not just once per package, since other writers use the same
        // disk. A true result means that the package has been handed back and m_current is null,
        // so nothing more may be done with it in this step.
        if (!RefuseWhatDoesNotFit())
            StartFile();
        return;
    }
    FinishPackage();
}

// Returns true after handing the package back, either for too many files or for too little room.
// Just the files from m_fileIndex on are counted: with sizes 10, 20 and 30 and index 1, the room
// wanted is 50 bytes plus the margin.
bool CFileTransferManager::RefuseWhatDoesNotFit()
{
    const int count = m_current->GetEntryCount();
    uint64_t wanted = 0;
    // The sum is kept in 64 bits, as several 32-bit sizes can exceed their own range together. A
    // negative size counts as 0 here; StartFile refuses that file.
    for (int i = static_cast<int>(m_fileIndex); i < count; ++i)
        wanted += static_cast<uint64_t>(std::max<int32_t>(0, m_current->GetEntry(i)->size));
    const std::string folder = DestinationFolder();
    const std::optional<uint64_t> free = m_timing.freeBytes ? m_timing.freeBytes(folder) : FreeBytesOf(folder);
    // Free space that cannot be read does not stop the package; a disk that turns out to be full
    // is caught when a block is written. Past the branch for too many files, free must hold a
    // value, and the log below relies on that.
    if (count <= kMaxPackageEntries && (!free || wanted + kFreeSpaceMarginBytes <= *free))
        return false;
    if (count > kMaxPackageEntries) {
        LOG_ERROR(kCategory, "Refusing package for %s to %s: %d files, at most %d",
                  m_current->GetPkgRequestSource().c_str(), folder.c_str(), count, kMaxPackageEntries);
        // The status every requester takes as the end of the package: no later try would fit it.
        for (int i = static_cast<int>(m_fileIndex); i < count; ++i)
            m_current->SetEntryStatus(i, CFileTransferPackage::kStatusMissing);
        m_fileIndex = static_cast<uint32_t>(count);
        m_failuresOfFile = 0;
        FinishPackage();
        return true;
    }
    LOG_ERROR(kCategory,
              "Refusing package for %s to %s: its %llu bytes would leave less than %llu bytes free (%llu free)",
              m_current->GetPkgRequestSource().c_str(), folder.c_str(), static_cast<unsigned long long>(wanted),
              static_cast<unsigned long long>(kFreeSpaceMarginBytes), static_cast<unsigned long long>(*free));
    HandBackForWantOfRoom();
    return true;
}

// Ends the current package early and returns it with its remaining files marked as having found no
// room. m_current must be set. The reports come before HandBack because HandBack takes the package
// out of the queue and clears the pointer.
void CFileTransferManager::HandBackForWantOfRoom()
{
    // Only the unfinished files: those done are whole on the disk, and the requester asks again for the rest.
    const int count = m_current->GetEntryCount();
    for (int i = static_cast<int>(m_fileIndex); i < count; ++i)
        m_current->SetEntryStatus(i, CFileTransferPackage::kStatusNoRoom);
    m_fileIndex = static_cast<uint32_t>(count);
    m_failuresOfFile = 0;
    m_retryAt.reset();
    LOG_WARNING(kCategory, "Package transfer for %s to %s stopped: no room on the disk",
                m_current->GetPkgRequestSource().c_str(), m_current->GetDestinationFolder().c_str());
    ReportFileTransferStopped();
    ReportPackageTransferStopped();
    HandBack();
}

// Prepares the file at m_fileIndex from byte 0, for a first try and for a retry alike. The index
// must be within the package, as StepPkgDownloadOnline has checked. Requests go out from the next
// step on.
void CFileTransferManager::StartFile()
{
    const CPackageFileEntry* entry = CurrentEntry();
    m_actualBlock = m_actualOffset = 0;
    AskFromAcceptedOffset();
    m_repeatsSinceBlock = 0;
    m_largestBlockAsked = 0;
    const std::optional<std::string> path = entry->size >= 0 ? EntryPath(*entry) : std::nullopt;
    if (entry->size < 0) {
        LOG_ERROR(kCategory, "Refusing file %s of the package for %s: its size %d is no size",
                  EscapeForLog(entry->localFilename).c_str(), EscapeForLog(m_current->GetPkgRequestSource()).c_str(),
                  entry->size);
    }
    if (!path) {
        // Status 7 makes the requester give up the package; nothing is written or deleted.
        m_current->SetEntryStatus(static_cast<int>(m_fileIndex), CFileTransferPackage::kStatusMissing);
        // The mode stays at the package stage, so the next step goes to the following file or
        // finishes the package.
        NextFile();
        SaveBoth();
        return;
    }
    // Blocks are appended, so bytes left by an earlier try would end up in front of the new ones.
    if (PathExists(*path) || FileSizeOf(*path) >= 0)
        DeleteFileFor(*path, "File (or partial file) already existed before downloading.");
    // Creates the file empty at once, because an entry of size 0 gets no block that would create
    // it. A failure is logged without failing the file, as the write of the first block tries to
    // create it again.
    bool created = CreateMissingFolders(*path);
    if (created) {
        const int fd = open(path->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        created = fd >= 0;
        if (fd >= 0)
            close(fd);
    }
    if (!created)
        LOG_ERROR(kCategory, "Unable to create file %s (error %d)", path->c_str(), errno);
    m_current->SetEntryStatus(static_cast<int>(m_fileIndex), 2);
    LOG_INFO(kCategory, "Transferring file %s", entry->localFilename.c_str());
    ReportFileTransferStarted(entry->localFilename);
    m_pkgMode = kFileDownloadOnline;
    m_repeatEndBlock.reset();
    StartAnswerWait();
    SaveBoth();
}

// Keeps up to m_blocksInFlightLimit requests outstanding and finishes the file once the accepted
// bytes reach its size. Going offline keeps the partial file and its position for
// kFileDownloadLocal.
void CFileTransferManager::StepFileDownloadOnline()
{
    if (!m_online) {
        LOG_DEBUG(kCategory, "No longer online... pkg mode is now FileDownload Local");
        m_pkgMode = kFileDownloadLocal;
        SaveDownloadState();
        ReportFileTransferStopped();
        return;
    }
    const CPackageFileEntry* entry = CurrentEntry();
    if (!entry) {
        // A restored index past the package's files: the package is done.
        m_pkgMode = kPkgDownloadOnline;
        SaveDownloadState();
        return;
    }
    // Judged by the accepted offset, not the requested one, which reaches the size while answers
    // are still on their way. A file of size 0 is finished here at once.
    if (m_actualOffset >= entry->size) {
        FinishFile();
        return;
    }
    // False means that the file was given up and m_fileIndex has moved on, so this entry must not
    // be asked for any more.
    if (!AskAgainIfLost(*entry))
        return;
    // With blocks of 65536 bytes and a limit of 8, a file of 200000 bytes is asked for in one go
    // as three full blocks and one of 3392.
    while (m_requestedOffset < entry->size && m_blocksInFlight < m_blocksInFlightLimit)
        RequestBlock(*entry);
}

// Asks for the next piece and moves the requested position on without waiting for the answer. The
// last piece is cut to what is left of the file.
void CFileTransferManager::RequestBlock(const CPackageFileEntry& entry)
{
    const int32_t size = std::min(entry.size - m_requestedOffset, BlockSize());
    auto block = std::make_unique<CVOLM4_FileBlock>();
    block->SetLocalName(entry.localFilename);
    block->SetRemoteName(entry.remoteFilename);
    block->SetOffsetBytes(m_requestedOffset);
    block->SetBlockId(m_requestedBlock);
    block->SetSizeBytes(size);
    auto message = std::make_unique<CVOLM4_FileTransferMessage>();
    message->SetType("RQST");
    message->SetFor("BLOCK");
    message->SetFileBlock(std::move(block));
    auto packet = MakePacket("GET", "/block", "DATA");
    packet->SetPayload(CAppBusPacket::PayloadIndex::First, std::move(message));
    PostToChannel(std::move(packet));
    LOG_TRACE(kCategory, "Requesting block for file %s %d:%d", entry.localFilename.c_str(), m_requestedBlock,
              m_requestedOffset);
    // The wait begins with the first request of an empty window; later ones do not prolong it.
    // This must come before the count goes up below.
    if (m_blocksInFlight == 0)
        StartAnswerWait();
    m_asked.push_back({ m_requestedBlock, m_requestedOffset });
    m_largestBlockAsked = std::max(m_largestBlockAsked, size);
    m_requestedOffset += size;
    ++m_requestedBlock;
    ++m_blocksInFlight;
}

// Forgets the requests under way and goes back to the first byte not yet accepted. Old answers may
// still come in; AcceptBlock goes by their position, so one that fits is used and the rest are
// ignored.
void CFileTransferManager::AskFromAcceptedOffset()
{
    m_requestedBlock = m_actualBlock;
    m_requestedOffset = m_actualOffset;
    m_blocksInFlight = 0;
    m_asked.clear();
}

// The bytes the next answer may bring: what is left of the file, but no more than a block. For a
// file of 100000 bytes at offset 65536 that is 34464. The largest size asked for in this file
// counts too, because a reload may have made blocks smaller while larger ones were on their way.
int64_t CFileTransferManager::LongestAnswer(const CPackageFileEntry& entry) const
{
    return std::min<int64_t>(static_cast<int64_t>(entry.size) - m_actualOffset,
                             std::max(m_largestBlockAsked, BlockSize()));
}

// Time and link counter are taken together, since BytesOnTheWaySinceWaitStart measures against the
// same moment.
void CFileTransferManager::StartAnswerWait()
{
    m_answerWaitStart = Now();
    m_linkBytesAtWaitStart = LinkReceivedBytes();
}

// Doubles the wait for each repeat that has not been found needless or needed yet, up to a limit.
// With a timeout of 10 s and a longest wait of 60 s, say, three repeats give 10, 20, 40 and then
// 80, cut to 60. If the longest wait is set below the timeout, the timeout holds.
std::chrono::milliseconds CFileTransferManager::AnswerWait() const
{
    std::chrono::milliseconds wait = m_timing.blockAnswerTimeout;
    for (int i = 0; i < m_repeatsWithoutAnswer && wait < m_timing.longestBlockAnswerWait; ++i)
        wait *= 2;
    return std::min(wait, std::max(m_timing.blockAnswerTimeout, m_timing.longestBlockAnswerWait));
}

// Relaxed order is enough because the number is used alone, with no other data read on the
// strength of it. Without a counter the answer is 0.
uint64_t CFileTransferManager::LinkReceivedBytes() const
{
    return m_linkReceivedBytes ? m_linkReceivedBytes->total.load(std::memory_order_relaxed) : 0;
}

// Estimates how much of the message now being received arrived during this wait. With 50000 bytes
// of it in and 20000 received on the link since the start, the answer is 20000; with 5000 in and
// 90000 received, it is 5000.
uint64_t CFileTransferManager::BytesOnTheWaySinceWaitStart() const
{
    if (!m_linkReceivedBytes)
        return 0;
    const uint64_t partial = m_linkReceivedBytes->partial.load(std::memory_order_relaxed);
    // A message that began within the wait came in whole within it; one that began before, only by what the link
    // received since.
    return std::min(partial, LinkReceivedBytes() - m_linkBytesAtWaitStart);
}

void CFileTransferManager::NoteUntakenAnswer(int32_t blockId)
{
    // The transfer's answers are still coming, those asked for behind them at the store.
    if (m_blocksInFlight > 0)
        StartAnswerWait();
    // An id below the accepted block has been taken already, so this is a second copy: the first
    // asking was answered after all, just late.
    if (blockId < m_actualBlock)
        m_answerCameTwice = true;
}

// Decides, once the answers have passed the end of a repeat, whether the repeat was needed. If
// blocks 3 to 10 were asked for and then repeated, the end block is 11. When 11 is accepted
// without any second copy seen, the first answers were lost and the wait goes back to its short
// length; with one seen, the link is slow and the longer wait stays.
void CFileTransferManager::JudgeRepeat(int32_t blockId)
{
    // Over a slow link the answers asked for before a repeat come first, then the repeat's own again, then the
    // first answer asked for after it; an answer lost at the store comes only once.
    if (!m_repeatEndBlock || blockId < *m_repeatEndBlock)
        return;
    if (!m_answerCameTwice)
        m_repeatsWithoutAnswer = 0;
    m_repeatEndBlock.reset();
}

// A finished file brings no block beyond the repeat's end, so the judgement is made here. The
// count is put aside before it is cleared, which lets NoteAnswerOfAnotherFile bring it back if a
// second copy arrives late.
void CFileTransferManager::JudgeRepeatAtFileEnd()
{
    if (!m_repeatEndBlock)
        return;
    if (!m_answerCameTwice) {
        // Its own answers may yet come again behind it, while the next file is fetched.
        m_judgedAtFileEnd =
            RepeatJudgedAtFileEnd { CurrentEntry()->localFilename, *m_repeatEndBlock, m_repeatsWithoutAnswer };
        m_repeatsWithoutAnswer = 0;
    }
    m_repeatEndBlock.reset();
}

// Undoes the judgement made at the end of an earlier file when one of its repeated blocks turns up
// after all. Ids from the end block on were not asked for twice and prove nothing. The larger
// count is kept, as the present file may have raised its own.
void CFileTransferManager::NoteAnswerOfAnotherFile(const std::string& localName, int32_t blockId)
{
    if (!m_judgedAtFileEnd || localName != m_judgedAtFileEnd->localName || blockId >= m_judgedAtFileEnd->endBlock)
        return;
    m_repeatsWithoutAnswer = std::max(m_repeatsWithoutAnswer, m_judgedAtFileEnd->repeatsWithoutAnswer);
    m_judgedAtFileEnd.reset();
}

// Returns true when asking may go on, whether or not a repeat was made, and false when the file
// has been given up. It looks at time first, then at bytes still coming in, then at the number of
// repeats since the last accepted block.
bool CFileTransferManager::AskAgainIfLost(const CPackageFileEntry& entry)
{
    // An answer lost on the way (or rejected for its order) would hold the file for ever. But a slow or lossy link
    // may take minutes over the answers asked for, and each repeat queues them all again at the store, ahead of
    // everything else it sends. What the link carries for other channels tells nothing of these answers; the
    // message being received may be one of them.
    const Clock::duration waited = Now() - m_answerWaitStart;
    if (m_blocksInFlight <= 0 || waited < AnswerWait())
        return true;
    const uint64_t received = BytesOnTheWaySinceWaitStart();
    const auto waitedMs = std::chrono::duration_cast<std::chrono::milliseconds>(waited).count();
    // Compares rates without a division: 20000 bytes in 10000 ms stand for 2000 bytes per second.
    // If the message is coming in fast enough, the wait starts afresh and no repeat is counted.
    if (received * 1000 >= kAnswerOnItsWayBytesPerSecond * static_cast<uint64_t>(waitedMs)) {
        LOG_TRACE(kCategory, "Block answers for file %s still on their way (%llu bytes in %lld ms)",
                  entry.localFilename.c_str(), static_cast<unsigned long long>(received),
                  static_cast<long long>(waitedMs));
        StartAnswerWait();
        return true;
    }
    if (m_repeatsSinceBlock >= kMostRepeatsWithoutABlock) {
        // Not fetched again here: a store silent this long is not a block that failed on its way. The requester
        // decides when to ask again; the packages behind this one go first.
        LOG_WARNING(kCategory,
                    "No block of file %s came after %d repeats (last wait %lld ms). Deleting file from disk.",
                    entry.localFilename.c_str(), m_repeatsSinceBlock, static_cast<long long>(waitedMs));
        if (const std::optional<std::string> path = EntryPath(entry))
            DeleteFileFor(*path, "Block requests for file were not answered");
        // Failed without a retry, so FailFile moves on to the next file of the package.
        FailFile(CFileTransferPackage::kStatusUnreadable, false);
        ReportFileTransferEnded(false);
        return false;
    }
    ++m_repeatsSinceBlock;
    LOG_WARNING(kCategory, "No answer to %d block request(s) for file %s in %lld ms; asking again from offset %d",
                m_blocksInFlight, entry.localFilename.c_str(), static_cast<long long>(waitedMs), m_actualOffset);
    // Two counts are kept on purpose. m_repeatsSinceBlock goes back to 0 with each accepted block
    // and limits how long a silent store is asked; this one lasts across blocks and files until a
    // judgement clears it, and sets the length of the wait.
    ++m_repeatsWithoutAnswer;
    m_judgedAtFileEnd.reset();
    // Must be noted before AskFromAcceptedOffset moves m_requestedBlock back. Further repeats
    // before the judgement keep the first mark and what was seen of second copies.
    if (!m_repeatEndBlock) {
        m_repeatEndBlock = m_requestedBlock;
        m_answerCameTwice = false;
    }
    AskFromAcceptedOffset();
    return true;
}

void CFileTransferManager::FinishFile()
{
    const CPackageFileEntry* entry = CurrentEntry();
    const int index = static_cast<int>(m_fileIndex);
    // Needs the name of the current entry, so it comes before NextFile moves the index.
    JudgeRepeatAtFileEnd();
    // The file goes to the disk before anything marks it complete: a power cut after the mark would otherwise
    // leave an empty file behind it. The check below then reads what the disk holds.
    if (const std::optional<std::string> path = EntryPath(*entry); path && !MakeDurable(*path)) {
        LOG_ERROR(kCategory, "Unable to write file %s to the disk (error %d). Deleting file from disk.",
                  entry->localFilename.c_str(), errno);
        DeleteFileFor(*path, "File could not be written to the disk");
        FailFile(CFileTransferPackage::kStatusUnreadable, true);
        ReportFileTransferEnded(false);
        return;
    }
    // Without a checksum the file is accepted as it is; the warning is the one trace of that.
    if (entry->md5.empty()) {
        LOG_WARNING(kCategory, "Missing MD5 for file %s, cannot verify file transfer", entry->localFilename.c_str());
    } else {
        const std::optional<std::string> path = EntryPath(*entry);
        const std::string actual = path ? Md5OfFile(*path) : std::string();
        // The package may spell its checksum in capitals, so it is lowered before the comparison.
        // A refused path gives an empty checksum, which differs from the expected one and fails
        // the file.
        std::string expected = entry->md5;
        std::transform(expected.begin(), expected.end(), expected.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (actual != expected) {
            LOG_WARNING(kCategory,
                        "File %s was corrupted during download. Deleting file from disk. (Correct MD5: %s, Actual "
                        "MD5: %s)",
                        entry->localFilename.c_str(), entry->md5.c_str(), actual.c_str());
            if (path)
                DeleteFileFor(*path, "MD5 check failed");
            // Status 4 stands for a failed checksum. The retry fetches the whole file again, as
            // nothing tells which block was bad.
            FailFile(4, true);
            ReportFileTransferEnded(false);
            return;
        }
        LOG_INFO(kCategory, "File transfer for %s complete!", entry->localFilename.c_str());
    }
    m_current->SetEntryStatus(index, 3);
    NextFile();
    SaveBoth();
    KillAtTestPoint("VALKO_TRANSFER_KILL_AT", "FileComplete");
    ReportFileTransferEnded(true);
}

// Marks the current file with the status, then either plans another try or goes on to the next
// file. A retry leaves m_fileIndex where it is and returns to the package stage, where
// StepPkgDownloadOnline waits for m_retryAt. The pause and the failure count are not in the saved
// state, so a restart begins with neither.
void CFileTransferManager::FailFile(int32_t status, bool mayRetry)
{
    const CPackageFileEntry* entry = CurrentEntry();
    m_current->SetEntryStatus(static_cast<int>(m_fileIndex), status);
    if (mayRetry && m_failuresOfFile < m_timing.retries) {
        auto pause = m_timing.firstRetryPause;
        // Each earlier failure doubles the pause: with a first pause of 5 s, say, the tries wait
        // 5, 10 and 20 s until the longest pause cuts them off.
        for (int i = 0; i < m_failuresOfFile && pause < m_timing.longestRetryPause; ++i)
            pause *= 2;
        pause = std::min(pause, m_timing.longestRetryPause);
        ++m_failuresOfFile;
        m_retryAt = Now() + pause;
        LOG_WARNING(kCategory, "File %s failed (status %d); fetching it again in %lld ms", entry->localFilename.c_str(),
                    status, static_cast<long long>(pause.count()));
        m_pkgMode = kPkgDownloadOnline;
    } else {
        NextFile();
    }
    SaveBoth();
}

void CFileTransferManager::NextFile()
{
    ++m_fileIndex;
    m_failuresOfFile = 0;
    m_retryAt.reset();
    m_pkgMode = kPkgDownloadOnline;
}

// Reached once each file has had its turn, failed ones included; the requester sees from the entry
// statuses which of them arrived. The report needs m_current and so precedes HandBack.
void CFileTransferManager::FinishPackage()
{
    LOG_INFO(kCategory, "Package transfer for %s to %s complete!", m_current->GetPkgRequestSource().c_str(),
             m_current->GetDestinationFolder().c_str());
    ReportPackageTransferFinished();
    HandBack();
}

// Returns the front package, statuses included, to the component that asked for it and gives up
// ownership. The front must be the current package. If the link has gone meanwhile, the next
// DownloadStep turns the idle mode set here into the local one.
void CFileTransferManager::HandBack()
{
    std::unique_ptr<CFileTransferPackage> package = std::move(m_queue.front());
    m_queue.pop_front();
    m_current = nullptr;
    auto answer = MakePacket("GET", "/package", "RESP");
    answer->SetSource(kBusName);
    // Read from the package before the next line moves it into the answer.
    answer->SetDestination(package->GetPkgRequestSource());
    answer->SetPayload(CAppBusPacket::PayloadIndex::First, std::move(package));
    PostToStallDevice(std::move(answer));
    m_pkgMode = kIdleOnline;
    SavePackageList();
    SaveDownloadState();
}

// Leaves the package in the queue and saves nothing; callers do that themselves. Reset depends on
// this, as saving here would bring back the files it has just removed.
void CFileTransferManager::GoIdle()
{
    m_current = nullptr;
    m_retryAt.reset();
    m_failuresOfFile = 0;
    m_pkgMode = m_online ? kIdleOnline : kIdleLocal;
}

void CFileTransferManager::RemovePackage(size_t index)
{
    // Cleared before the package is destroyed, so that m_current does not point to freed memory.
    // Index must be within the queue.
    if (m_queue[index].get() == m_current)
        m_current = nullptr;
    m_queue.erase(m_queue.begin() + static_cast<std::ptrdiff_t>(index));
}

// ---- Restore -----------------------------------------------------------------------------------------------

void CFileTransferManager::Restore()
{
    {
        std::string text;
        const bool exists = PathExists(m_packageListPath);
        const bool opened = exists && ReadWholeFile(m_packageListPath, text);
        std::deque<std::unique_ptr<CFileTransferPackage>> packages;
        if (exists && !opened)
            LOG_WARNING(kCategory, "Unable to open package list persistence file.");
        const bool loaded = opened && ReadPackageList(text, packages);
        if (opened && !loaded)
            LOG_WARNING(kCategory, "Unable to parse JSON persisted pkg list.");
        // The two files belong together, since the saved index and offset refer to the first
        // package of the list. If either is missing or unreadable, both are dropped and the queue
        // starts empty; a first boot, with no files yet, takes this way too.
        if (!loaded) {
            LOG_WARNING(kCategory, "Failed to load persistent Package List from file so delete Persisted Package List "
                                   "and Downloaded State files.");
            Reset();
            return;
        }
        m_queue = std::move(packages);
        // Provisional: the saved mode decides below whether the front package was really being
        // fetched.
        m_current = m_queue.empty() ? nullptr : m_queue.front().get();
        LOG_DEBUG(kCategory, "Loaded persistent package list from file with %u packages",
                  static_cast<unsigned>(m_queue.size()));
    }
    FileTransferDownloadState state;
    {
        std::string text;
        const bool exists = PathExists(m_downloadStatePath);
        const bool opened = exists && ReadWholeFile(m_downloadStatePath, text);
        if (exists && !opened)
            LOG_WARNING(kCategory, "Unable to open download state persistence file");
        const bool loaded = opened && ReadDownloadState(text, state);
        if (opened && !loaded)
            LOG_WARNING(kCategory, "Unable to parse JSON persisted download state.");
        if (!loaded) {
            LOG_WARNING(kCategory, "Failed to load persistent Downloaded State from file so delete Persisted Package "
                                   "List and Downloaded State files.");
            Reset();
            return;
        }
        // The requested position is not part of the saved state, because requests do not outlive a
        // restart; AskFromAcceptedOffset derives it from the accepted one.
        m_fileIndex = state.currentFileIdx;
        m_actualBlock = state.actualBlockIdx;
        m_actualOffset = state.actualOffset;
        m_pkgMode = state.pkgMode;
        m_directoriesCreated = state.directoriesCreated;
        LOG_TRACE(kCategory, "Loaded persistent download state from file.");
    }
    const char* const unhandled =
        "Loaded current package from persisted package list that has an unhandled persistence type";
    switch (m_pkgMode) {
    case kIdleOnline:
    case kIdleLocal:
        // Nothing was being fetched, so DownloadStep picks the front package itself and starts it
        // from its first file.
        m_current = nullptr;
        break;
    case kPkgDownloadOnline:
    case kPkgDownloadLocal:
        if (!m_current) {
            LOG_WARNING(kCategory, "Booting in PKGMODE_PKGDOWNLOAD without a package, returning to idle");
            GoIdle();
        } else if (m_current->GetPkgPersistence() == 1) {
            GoIdle();
        } else if (m_current->GetPkgPersistence() == 2) {
            // Deletion works on m_current, so it comes before GoIdle clears the pointer.
            DeleteAllFiles();
            GoIdle();
        } else if (m_current->GetPkgPersistence() == 0) {
            if (m_online)
                ReportPackageTransferStarted(*m_current);
            m_pkgMode = m_online ? kPkgDownloadOnline : kPkgDownloadLocal;
        } else {
            LOG_ERROR(kCategory, "%s", unhandled);
        }
        break;
    case kFileDownloadOnline:
    case kFileDownloadLocal:
        if (!m_current) {
            LOG_WARNING(kCategory, "Booting in PKGMODE_FILEDOWNLOAD without a package, returning to idle");
            GoIdle();
        } else if (m_current->GetPkgPersistence() == 0) {
            // First the accepted position is brought into line with the file on the disk, then
            // asking is set to start from it. The other way round, blocks would be requested from
            // an offset that has since been changed.
            RewindPartialFile();
            AskFromAcceptedOffset();
            if (m_online) {
                ReportPackageTransferStarted(*m_current);
                if (const CPackageFileEntry* entry = CurrentEntry())
                    ReportFileTransferStarted(entry->localFilename);
            }
            m_pkgMode = m_online ? kFileDownloadOnline : kFileDownloadLocal;
        } else if (m_current->GetPkgPersistence() == 1) {
            DeletePartialFile("Booting with current package that has NO_PARTIALS setting");
            GoIdle();
        } else if (m_current->GetPkgPersistence() == 2) {
            DeleteAllFiles();
            GoIdle();
        } else {
            LOG_ERROR(kCategory, "%s", unhandled);
        }
        break;
    default:
        Reset();
        LOG_ERROR(kCategory, "Downloaded state loaded from persisted file was invalid");
        return;
    }
    // Comes after the switch, which still needs the current package to delete its files. Saving
    // afterwards keeps dropped packages from coming back at the next boot.
    DropPackagesThatDoNotPersist();
    SaveDownloadState();
    SavePackageList();
}

// Makes file and saved offset agree, since new blocks are appended. A file of 196608 bytes with a
// saved offset of 131072 is cut to 131072 and the last block is fetched again. A file of 100000
// bytes with that same offset is fetched again from 0, and a missing one, whose size reads as -1,
// too.
void CFileTransferManager::RewindPartialFile()
{
    const CPackageFileEntry* entry = CurrentEntry();
    const std::optional<std::string> path = entry ? EntryPath(*entry) : std::nullopt;
    if (!path)
        return;
    const int64_t size = FileSizeOf(*path);
    if (m_actualOffset < 0 || size < m_actualOffset) {
        // The saved position is not in the file: fetch the file from its start.
        m_actualOffset = 0;
        m_actualBlock = 0;
    }
    if (size > m_actualOffset && truncate(path->c_str(), m_actualOffset) != 0)
        LOG_WARNING(kCategory, "Unable to cut %s back to offset %d (error %d)", path->c_str(), m_actualOffset, errno);
}

void CFileTransferManager::DropPackagesThatDoNotPersist()
{
    // Persistence 1 and 2 mean that a package does not survive a restart, wherever it stands in
    // the queue. The index stays put after a removal because the next package has moved into its
    // place.
    for (int32_t persistence : { 1, 2 }) {
        for (size_t i = 0; i < m_queue.size();) {
            if (m_queue[i]->GetPkgPersistence() == persistence)
                RemovePackage(i);
            else
                ++i;
        }
    }
}

// Starts again with an empty queue and without either saved file. m_fileIndex is left alone, as
// DownloadStep sets it when a package begins.
void CFileTransferManager::Reset()
{
    m_requestedBlock = m_actualBlock = m_requestedOffset = m_actualOffset = m_blocksInFlight = 0;
    RemoveFile(m_downloadStatePath);
    m_directoriesCreated.clear();
    m_queue.clear();
    m_current = nullptr;
    RemoveFile(m_packageListPath);
    GoIdle();
}

// ---- Files of the current package --------------------------------------------------------------------------

const CPackageFileEntry* CFileTransferManager::CurrentEntry() const
{
    // Callers take null to mean that there is no file to work on, be it for want of a package or
    // because a restored index lies past the last file.
    return m_current ? m_current->GetEntry(static_cast<int>(m_fileIndex)) : nullptr;
}

std::string CFileTransferManager::DestinationFolder() const
{
    std::string folder = m_current ? Slashed(m_current->GetDestinationFolder()) : std::string();
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

// Joins the entry's name, which comes from the package, to the destination folder, and gives
// nullopt when it would lead outside. An empty destination is refused as well. Writing and
// deleting package files goes through here, so a check changed here changes for both.
std::optional<std::string> CFileTransferManager::EntryPath(const CPackageFileEntry& entry) const
{
    const std::string folder = DestinationFolder();
    std::optional<std::string> path = folder.empty() ? std::nullopt : JoinInsideFolder(folder, entry.localFilename);
    if (!path)
        LOG_ERROR(kCategory, "Refusing file %s of the package for %s: its name leads out of %s",
                  entry.localFilename.c_str(), m_current ? m_current->GetPkgRequestSource().c_str() : "",
                  folder.c_str());
    return path;
}

// Creates the folders above the file and returns whether its parent exists at the end, no matter
// who made it. For /d/pkg/a/b/f.bin in package folder /d/pkg the levels are /d/pkg/a and
// /d/pkg/a/b. The package folder itself is not recorded, so DeleteAllFiles leaves it standing.
bool CFileTransferManager::CreateMissingFolders(const std::string& filePath)
{
    const std::string folder = DestinationFolder();
    CreateDirectoryTree(folder);
    // Every level below the package folder that this package creates is recorded for its deletion.
    for (size_t slash = filePath.find('/', folder.size() + 1); slash != std::string::npos;
         slash = filePath.find('/', slash + 1)) {
        const std::string level = filePath.substr(0, slash);
        if (!PathExists(level)) {
            // Parents are recorded ahead of their children. The list reaches the disk with the
            // next SaveDownloadState.
            m_directoriesCreated.push_back(level);
            EnsureDirectoryExists(level);
        }
    }
    const size_t last = filePath.rfind('/');
    return last == std::string::npos || PathExists(filePath.substr(0, last));
}

bool CFileTransferManager::MakeDurable(const std::string& filePath) const
{
    // False at the first failure; FinishFile then deletes the file and has it fetched again
    // instead of marking it complete.
    if (!SyncFile(filePath))
        return false;
    // Each folder's entry in its parent too, up to the root folder: the package may have made them all.
    std::string root = m_rootFolder;
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    std::string folder = filePath;
    for (size_t slash = folder.rfind('/'); slash != std::string::npos && slash > root.size();
         slash = folder.rfind('/')) {
        folder.resize(slash);
        if (!SyncFile(folder))
            return false;
    }
    return true;
}

// A failed deletion is logged and the caller carries on, so the file may still be there
// afterwards. StartFile opens with O_TRUNC and therefore copes with one left behind.
void CFileTransferManager::DeleteFileFor(const std::string& path, const char* reason)
{
    const int error = RemoveFile(path);
    if (error == 0)
        LOG_TRACE(kCategory, "Deleted file at %s successfully (reason to delete: %s).", path.c_str(), reason);
    else
        LOG_WARNING(kCategory, "Delete failed for file at %s because of error %d (reason to delete: %s).", path.c_str(),
                    error, reason);
}

// The file at m_fileIndex is the partial one, so this must run before the index moves or m_current
// is cleared.
void CFileTransferManager::DeletePartialFile(const char* reason)
{
    if (const CPackageFileEntry* entry = CurrentEntry()) {
        if (const std::optional<std::string> path = EntryPath(*entry))
            DeleteFileFor(*path, reason);
    }
}

void CFileTransferManager::DeleteAllFiles()
{
    if (!m_current)
        return;
    for (int i = 0; i < m_current->GetEntryCount(); ++i) {
        const std::optional<std::string> path = EntryPath(*m_current->GetEntry(i));
        // Files not fetched yet are passed over, which spares the log a warning for each of them.
        if (path && FileSizeOf(*path) >= 0)
            DeleteFileFor(*path, "Deleting all files in package");
    }
    // Only folders inside the package folder go, whatever the saved state names.
    const std::string folder = DestinationFolder();
    for (const std::string& created : m_directoriesCreated) {
        // The same prefix test as for the root folder: /d/pkg2/a begins like /d/pkg but has no
        // slash at the next position, so it is skipped.
        if (created.size() <= folder.size() + 1 || created.compare(0, folder.size(), folder) != 0 ||
            created[folder.size()] != '/')
            continue;
        const std::optional<std::string> inside = JoinInsideFolder(folder, created.substr(folder.size() + 1));
        // A folder that went together with its parent earlier in the loop is no longer found and
        // is passed over.
        if (inside && PathExists(*inside))
            DeleteDirectory(*inside, true);
    }
}

// ---- Persistence -------------------------------------------------------------------------------------------

void CFileTransferManager::SaveDownloadState()
{
    // Filled in by position, so the order must follow the fields of the struct. A failed save is
    // logged and the transfer goes on; the next change tries to save again.
    const FileTransferDownloadState state { m_fileIndex, m_actualBlock, m_actualOffset, m_pkgMode,
                                            m_directoriesCreated };
    if (!WriteFileAtomically(m_downloadStatePath, WriteDownloadState(state), 0644, nullptr))
        LOG_WARNING(kCategory, "Unable to save the download state to %s", m_downloadStatePath.c_str());
}

// The whole list is written anew each time, because the entry statuses are part of it.
void CFileTransferManager::SavePackageList()
{
    if (!WriteFileAtomically(m_packageListPath, WritePackageList(m_queue), 0644, nullptr))
        LOG_WARNING(kCategory, "Unable to save the package list to %s", m_packageListPath.c_str());
}

// The two writes are separate. If a stop after FinishFile falls between them, the state still
// names the finished file at its full offset, and a package with persistence 0 simply goes through
// FinishFile for it again after the boot.
void CFileTransferManager::SaveBoth()
{
    SavePackageList();
    SaveDownloadState();
}
