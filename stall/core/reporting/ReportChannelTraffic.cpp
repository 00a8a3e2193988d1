// The report manager's side of the report channel: trace uploads and their pruning, generated report files
// handed over to the store, and the store's picture of the streams (snapshot, then changes).

#include "stall/core/reporting/ReportManager.h"

#include "data/report/shared/ReportMessage.h"
#include "data/volm4/VOLM4_MarketingStatus.h"
#include "data/volm4/VOLM4_SoftwareStatus.h"
#include "stall/BusPost.h"
#include "stall/core/reporting/SQLiteReportDatabase.h"
#include "utilities/FileSystem.h"
#include "utilities/Md5.h"
#include "utilities/TimeUtil.h"
#include "utilities/log_manager/Log_Manager.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace {

constexpr const char* kCategory = "Report Mgr";
// The most trace records one answer holds, whatever the store asks for: a batch is built whole in memory, and
// the remaining count tells the store to ask again.
constexpr int kMaxRecordsPerBatch = 2000;

// Takes over the message and puts it in the first payload slot, the same one HandleChannelPacket
// reads on the way in. Verb and resource stay "-" unless the caller names them: SendRecords does,
// the other senders here let the type and resource inside the message say what it is.
std::unique_ptr<CAppBusPacket> MakeChannelPacket(std::unique_ptr<CReportMessage> message, const char* verb = "-",
                                                 const char* resource = "-")
{
    std::unique_ptr<CAppBusPacket> packet = MakePacket(verb, resource, "DATA");
    packet->SetPayload(CAppBusPacket::PayloadIndex::First, std::move(message));
    return packet;
}

std::unique_ptr<CReportMessage> MakePost(const char* resource)
{
    auto message = std::make_unique<CReportMessage>();
    message->SetType("POST");
    message->SetFor(resource);
    return message;
}

// Goes through the text once and resumes behind each inserted piece, so it ends even when the new
// text contains the old one. With "//" to "/", "a////b" becomes "a//b", as passed text is not
// searched again. The searched string must not be empty: it would be found at each position and
// the loop would not end.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

bool HasExtensionDb(const std::string& name)
{
    // A bare ".db" has no name in front and does not count. The check also keeps size() - 3 from
    // wrapping around on shorter names.
    if (name.size() <= 3) {
        return false;
    }
    std::string extension = name.substr(name.size() - 3);
    // tolower takes unsigned char values or EOF, so a negative char from a non-ASCII name has to
    // be converted first.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".db";
}

// True when the path names an entry inside the folder once both are resolved (links followed); a path with a
// ".." component or one that is not absolute is refused before anything is resolved.
bool IsInsideFolder(const std::string& path, const std::string& folder)
{
    namespace fs = std::filesystem;
    const fs::path given(path);
    if (!given.is_absolute()) {
        return false;
    }
    for (const fs::path& part : given) {
        if (part == "..") {
            return false;
        }
    }
    // The error_code overloads report failure without throwing, and a path that cannot be resolved
    // counts as outside.
    std::error_code error;
    // weakly_canonical resolves the part that exists and normalises the rest, so a report that is
    // already gone can still be placed inside the folder.
    const fs::path base = fs::weakly_canonical(fs::path(folder), error);
    if (error) {
        return false;
    }
    const fs::path resolved = fs::weakly_canonical(given, error);
    if (error) {
        return false;
    }
    // Compares whole path components, not characters. With base /r/generated, /r/generated/a.db
    // gives "a.db" and passes, /r/generated2/a.db gives "../generated2/a.db" and is refused, and
    // the folder itself gives "." and is refused too.
    const fs::path relative = resolved.lexically_relative(base);
    return !relative.empty() && relative != "." && *relative.begin() != "..";
}

}  // namespace

// ---- From the store -----------------------------------------------------------------------------------------

void CReportManager::HandleChannelPacket(std::unique_ptr<CAppBusPacket> packet)
{
    // Judged by verb and resource alone, before the payload is taken, so the link-lost notice
    // needs no report message.
    if (packet->Matches("POST", kReportLinkLostResource)) {
        RewindHandedOutRecords();
        return;
    }
    std::unique_ptr<CReportMessage> message = packet->TakePayload<CReportMessage>(CAppBusPacket::PayloadIndex::First);
    if (!message) {
        LOG_ERROR(kCategory, "Report channel packet without a report message (%s,%s)", packet->GetVerb().c_str(),
                  packet->GetResource().c_str());
        return;
    }
    // The message's own type and resource choose the branch; the packet's verb and resource serve
    // just the error text above. Both references point into the message, which therefore has to
    // live until the function ends.
    const std::string& type = message->GetType();
    const std::string& resource = message->GetFor();
    if (type == "RQST" && resource == "/report/ownership") {
        HandleOwnershipRequest(*message);
    } else if (type == "RQST" && resource == "/records") {
        SendRecords(message->GetRequestedTraces());
    } else if (type == "RESP" && resource == "/records/prune") {
        LOG_TRACE(kCategory, "Pruning records since %s.", message->GetPruneTime().c_str());
        if (m_database) {
            m_database->PruneTraces(message->GetPruneTime());
        }
    } else if (type == "RQST" || type == "RESP") {
        LOG_ERROR(kCategory, "Received unhandled packet for %s %s", type.c_str(), resource.c_str());
    } else {
        LOG_ERROR(kCategory, "Unhandled channel packet type %s for %s", type.c_str(), resource.c_str());
    }
}

void CReportManager::HandleOwnershipRequest(CReportMessage& message)
{
    // The info is moved out of the message and travels back in the answer, so the store gets its
    // own file names returned. A request without info gets no answer; one with info gets an
    // approval or a refusal.
    std::unique_ptr<CReportInfo> info = message.TakeReportInfo();
    if (!info) {
        LOG_WARNING(kCategory, "Report ownership request without report info dropped");
        return;
    }
    // The store names the file: only a generated report may go, and the store is told whether it went.
    bool deleted = false;
    // RemoteFilename is the full path on this machine and LocalFilename the name below the
    // generated folder, as MakeReportInfo filled them. Hence the path check and the deletion use
    // the remote one.
    if (!IsInsideFolder(info->RemoteFilename, GeneratedReportsFolder())) {
        LOG_ERROR(kCategory, "Refusing to delete %s: not a generated report", info->RemoteFilename.c_str());
    } else {
        deleted = DeleteGeneratedReport(info->RemoteFilename);
    }
    if (deleted) {
        LOG_DEBUG(kCategory, "Sending Stall Report ownership approval to QRN for %s", info->LocalFilename.c_str());
    } else {
        LOG_WARNING(kCategory, "Refusing Stall Report ownership to QRN for %s", info->LocalFilename.c_str());
    }
    SendOwnershipApproval(std::move(info), deleted);
}

// Must end with a slash: SendGeneratedReports appends file names to it and strips the last
// character for the listing, and MakeReportInfo cuts it off the front of paths.
std::string CReportManager::GeneratedReportsFolder() const { return ReportsFolder() + "generated/"; }

// ---- Trace records ------------------------------------------------------------------------------------------

void CReportManager::SendRecords(int count)
{
    // One clock reading serves both the database read and the stall time in the answer, so the two
    // agree.
    const std::string now = FormatDateTimeT(GetUtcNow());
    std::vector<CReportRecord> records;
    int remaining = 0;
    if (m_database) {
        // A request for 5000 is cut to 2000, one for 100 stays 100. The remaining count is taken
        // after the read, so it reflects the state this batch leaves behind.
        m_database->ReadRecords(records, std::min(count, kMaxRecordsPerBatch), now);
        remaining = m_database->CountRemainingRecords();
    }
    if (!records.empty()) {
        LOG_INFO(kCategory, "Sending %d records. %d remaining records in database.", static_cast<int>(records.size()),
                 remaining);
    }
    // The answer goes out even with no records or no database, then with an empty list and,
    // lacking a database, a remaining count of 0.
    std::unique_ptr<CReportMessage> message = MakePost("/records");
    message->SetRecords(records);
    message->SetRemainingTraces(remaining);
    message->SetStallNowTime(now);
    SendToChannel(MakeChannelPacket(std::move(message), "RESP", "/records"));
}

void CReportManager::RewindHandedOutRecords()
{
    // The store prunes by the stamps of what it received; a batch lost with the link is handed out again. The
    // channel's word comes after the lost link's requests and prunes and before the next link's, so the batch
    // of each request is known to belong to one link.
    if (m_database) {
        m_database->RewindHandedOut();
    }
}

// ---- Generated reports --------------------------------------------------------------------------------------

void CReportManager::SendOwnershipApproval(std::unique_ptr<CReportInfo> info, bool approved)
{
    // Carries refusals as well as approvals; the success flag tells them apart. It is built by
    // hand because MakePost would make it a POST instead of a RESP.
    auto message = std::make_unique<CReportMessage>();
    message->SetType("RESP");
    message->SetFor("/report/ownership");
    message->SetSuccess(approved);
    message->SetReportInfo(std::move(info));
    SendToChannel(MakeChannelPacket(std::move(message)));
}

// Does not check where the path lies, so the caller must have passed it through IsInsideFolder. A
// file that is already gone counts as deleted, which lets a repeated request for the same report
// be approved again.
bool CReportManager::DeleteGeneratedReport(const std::string& path)
{
    if (!PathExists(path)) {
        return true;
    }
    const int error = RemoveFile(path);
    if (error == 0) {
        LOG_TRACE(kCategory, "Cleaned up generated report at path: %s.", path.c_str());
        return true;
    }
    LOG_WARNING(kCategory, "Could not clean up generated report at path: %s. Error: %s", path.c_str(),
                std::strerror(error));
    return false;
}

void CReportManager::SendGeneratedReports()
{
    // The listing gets the folder without its final slash, the sent paths keep it. Sending deletes
    // nothing: a report stays in the folder, and is offered again by the next call, until an
    // ownership request removes it.
    const std::string folder = GeneratedReportsFolder();
    for (const std::string& name : ListFileNames(folder.substr(0, folder.size() - 1))) {
        // "*.db", matched without regard to case.
        if (HasExtensionDb(name)) {
            SendGeneratedReport(folder + name);
        }
    }
}

void CReportManager::SendGeneratedReport(const std::string& path)
{
    LOG_DEBUG(kCategory, "Sending generated report at %s to QRN.", path.c_str());
    std::unique_ptr<CReportMessage> message = MakePost("/report/new");
    message->SetReportInfo(MakeReportInfo(path));
    SendToChannel(MakeChannelPacket(std::move(message)));
}

// Describes the file by name, size and MD5; the contents themselves are not part of the info.
// Returns null when the file cannot be opened.
std::unique_ptr<CReportInfo> CReportManager::MakeReportInfo(std::string path)
{
    ReplaceAll(path, "//", "/");
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return nullptr;
    }
    // The extra parentheses keep this from being parsed as a function declaration. The whole file
    // is held in memory, so size and digest come from the same bytes.
    const std::string contents((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    CMD5 md5;
    md5.Update(contents.data(), static_cast<unsigned>(contents.size()));
    md5.Finalize();

    // Path and folder get the same slash clean-up, otherwise the folder might not be found in the
    // path. Folder /r/generated/ and path /r/generated/a.db give the local name "a.db".
    std::string folder = GeneratedReportsFolder();
    ReplaceAll(folder, "//", "/");
    std::string relative = path;
    ReplaceAll(relative, folder, "");

    auto info = std::make_unique<CReportInfo>();
    info->LocalFilename = relative;
    info->RemoteFilename = path;
    info->FileSize = static_cast<uint32_t>(contents.size());
    info->MD5 = md5.HexDigest();
    return info;
}

// ---- Stream sync --------------------------------------------------------------------------------------------

void CReportManager::SyncStreamChanges()
{
    Json::Value changes(Json::arrayValue);
    for (const auto& [key, stream] : m_streams) {
        // A deprecated stream's changes go out just when m_keepDeprecatedTraces is set, whereas
        // SendSnapshot leaves deprecated streams out in either case.
        if (stream->HasChanges() && (!stream->IsDeprecated() || m_keepDeprecatedTraces)) {
            Json::Value json;
            changes.append(stream->ToJson(json));
        }
    }
    SendStreamChanges(changes);
}

void CReportManager::SendStreamChanges(const Json::Value& changes)
{
    // Changes are sent only while m_syncState is 2. In another state they are not queued here for
    // later.
    if (m_syncState != 2) {
        return;
    }
    LOG_DEBUG(kCategory, "Sending stream changes to QRN.");
    auto sync = std::make_unique<CSyncInfo>();
    sync->Streams = changes;
    std::unique_ptr<CReportMessage> message = MakePost("/sync/changes");
    message->SetSyncInfo(std::move(sync));
    SendToChannel(MakeChannelPacket(std::move(message)));
}

void CReportManager::SendSnapshot()
{
    LOG_DEBUG(kCategory, "Sending stream snapshot to QRN.");
    auto sync = std::make_unique<CSyncInfo>();
    sync->Streams = Json::Value(Json::arrayValue);
    {
        // The two locks are taken one after the other, not nested, and both are released before
        // the message is posted.
        CMutexLock managerLock(m_managerLock);
        for (const auto& [key, stream] : m_streams) {
            if (!stream->IsDeprecated()) {
                Json::Value json;
                sync->Streams.append(stream->ToJson(json));
            }
        }
    }
    {
        CMutexLock infoLock(m_infoLock);
        if (m_softwareInfo) {
            sync->Software = m_softwareInfo->ToJson();
        }
        if (m_marketingInfo) {
            sync->Marketing = m_marketingInfo->ToJson();
        }
    }
    std::unique_ptr<CReportMessage> message = MakePost("/sync/snapshot");
    message->SetSyncInfo(std::move(sync));
    SendToChannel(MakeChannelPacket(std::move(message)));
}

void CReportManager::SendInfoChanges()
{
    // The lock covers both the flags and the infos. Each flag is cleared in the same hold that
    // reads its info, so a change made under this lock afterwards sets the flag anew and goes out
    // with the next call.
    CMutexLock infoLock(m_infoLock);
    if (!m_softwareInfoChanged && !m_marketingInfoChanged) {
        return;
    }
    auto sync = std::make_unique<CSyncInfo>();
    if (m_softwareInfoChanged) {
        m_softwareInfoChanged = false;
        if (m_softwareInfo) {
            sync->Software = m_softwareInfo->ToJson();
        }
    }
    if (m_marketingInfoChanged) {
        m_marketingInfoChanged = false;
        if (m_marketingInfo) {
            sync->Marketing = m_marketingInfo->ToJson();
        }
    }
    // Shares the resource with SendStreamChanges, but fills in the software and marketing parts
    // and leaves the streams unset. A part whose flag was not set, or whose info is missing, stays
    // unset as well.
    std::unique_ptr<CReportMessage> message = MakePost("/sync/changes");
    message->SetSyncInfo(std::move(sync));
    SendToChannel(MakeChannelPacket(std::move(message)));
}

// The single way out for the messages built in this code; the packet's ownership passes on to
// PostPacket.
void CReportManager::SendToChannel(std::unique_ptr<CAppBusPacket> packet)
{
    PostPacket(m_toChannel, std::move(packet), kCategory);
}
