/*
 * Runs the support worker as a small state machine: Idle waits for a boot request, Boot reads the
 * root folder, and Run polls both queues and three timers until a shutdown request leads back to
 * Idle. Store requests come in through DrainChannel, and answers, file chunks and wireless reports
 * go out on the channel queue. One file is sent at a time: RequestFile opens it, later Run ticks
 * send it piece by piece in ChunkStep, and CloseFile ends it. m_sending and m_fd carry that
 * transfer between ticks, so they are set and cleared together.
 */
#include "stall/core/support/SupportCore.h"

#include "data/volm4/VOLM4_NetworkInfo.h"
#include "data/volm4/VOLM4_SupportMessage.h"
#include "stall/BusPost.h"
#include "stall/StallConfig.h"
#include "stall/core/reporting/ReportFacade.h"
#include "stall/utility/EnvironmentUtil.h"
#include "utilities/Base64.h"
#include "utilities/FileSystem.h"
#include "utilities/configuration/Configuration.h"
#include "utilities/log_manager/Log_Manager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

namespace {

constexpr const char* kCategory = "SupportCore";

constexpr CStallComponent::Traits kTraits {
    .category = kCategory,
    .threadName = "SupportCore",
    .periodMs = 30,
    .stopText = "Shutting down...",
};

// The size test has to come first: for a text shorter than the ending the unsigned subtraction
// would wrap, and compare throws on a position past the end. For "log.txt.gz" and ".gz" the
// comparison starts at 10 - 3 = 7.
bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A regular file below the root folder, opened for reading; -1 when there is none or its name leads out.
int OpenUnderRoot(const std::string& root, const std::string& relative)
{
    const std::optional<std::string> path = JoinInsideFolder(root, relative);
    if (!path)
        return -1;
    const int fd = open(path->c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    // The type is checked on the open descriptor, so it is that of the very file that will be
    // read. A directory also opens read-only without error and is turned away here.
    if (fd >= 0 && (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

CSupportCore::CSupportCore(CTimer::Clock clock)
    : CStallComponent(kTraits)
    , m_chunkTimer(clock)
    , m_wirelessInfoTimer(clock)
    , m_adapterStateTimer(clock)
{
    // Only the lengths are set here. The adapter-state timer is started by boot, the wireless-info
    // timer when the stall goes online, and the chunk timer by an accepted file request.
    m_chunkTimer.SetTimeout(1);
    m_wirelessInfoTimer.SetTimeout(30);
    m_adapterStateTimer.SetTimeout(1);
}

// Covers the case where Cleanup did not close the file because Stop returned false; -1 means
// nothing is open.
CSupportCore::~CSupportCore()
{
    if (m_fd >= 0)
        close(m_fd);
}

void CSupportCore::Initialize()
{
    // Both request flags are cleared along with the mode, so a request left from an earlier run
    // cannot boot or shut down the new one.
    SetMode(ComponentMode::Idle);
    m_bootRequested = false;
    m_shutdownRequested = false;
}

void CSupportCore::Cleanup()
{
    // A worker left running still owns the file.
    if (Stop())
        CloseFile();
}

void CSupportCore::SetChannelQueues(CAppBusQueue* toChannel, CAppBusQueue* fromChannel)
{
    // The queues are kept as plain pointers and not deleted here, so they must outlive their use
    // by the worker. While m_fromChannel is null, DrainChannel does nothing.
    m_toChannel = toChannel;
    m_fromChannel = fromChannel;
}

// ---- Steps -------------------------------------------------------------------------------------------------

void CSupportCore::Step()
{
    switch (GetMode()) {
    case ComponentMode::Idle:
        if (m_bootRequested) {
            // Taken back before the mode changes, so one request gives one boot.
            m_bootRequested = false;
            LOG_INFO(kCategory, "**** Boot started.");
            SetMode(ComponentMode::Boot);
        } else {
            // Store requests are not read while Idle, as only TickRun calls DrainChannel; they
            // wait in their queue until Run.
            DrainStallDevice();
        }
        break;
    default:
        TickMode();
        break;
    }
}

// Boot takes a single tick. The root folder is read only here, so a changed setting takes effect
// at the next boot; without a configuration it is empty.
void CSupportCore::TickBoot()
{
    m_rootFolder = g_pConfiguration ? g_pConfiguration->GetString("App", "RootFolder") : std::string();
    std::replace(m_rootFolder.begin(), m_rootFolder.end(), '\\', '/');
    m_adapterStateTimer.Start();
    SetMode(ComponentMode::Run);
    AnswerStallDevice("/boot", "RESP");
    LOG_INFO(kCategory, "**** Boot complete.");
}

// A shutdown request is handled first and ends the tick, so no further store request is taken. The
// queues are drained before ChunkStep, so a cancel or a change to Local stops the file before
// another chunk goes out.
void CSupportCore::TickRun()
{
    if (m_shutdownRequested) {
        m_shutdownRequested = false;
        LOG_INFO(kCategory, "**** Shutdown started.");
        SetMode(ComponentMode::Shutdown);
        return;
    }
    DrainStallDevice();
    DrainChannel();
    if (m_wirelessInfoTimer.IsRunning() && m_wirelessInfoTimer.IsExpired()) {
        SendWirelessInfo();
        m_wirelessInfoTimer.Restart();
    }
    if (m_adapterStateTimer.IsRunning() && m_adapterStateTimer.IsExpired()) {
        ReportWirelessAdapterState(GetWlanInterfaceStateText(GetWifiAdapterGuid()).state);
        m_adapterStateTimer.Restart();
    }
    if (m_sending)
        ChunkStep();
}

void CSupportCore::TickShutdown()
{
    // A file left open would stay locked and half sent until the next request; the store asks again.
    if (m_sending) {
        LOG_WARNING(kCategory, "Shutting down while sending a file; the file is closed");
        m_chunkTimer.Stop();
        CloseFile();
    }
    SetMode(ComponentMode::Idle);
    AnswerStallDevice("/shutdown", "RESP");
    LOG_INFO(kCategory, "**** Shutdown complete.");
}

// Going online sends a wireless report at once and starts the 30-second count afresh; going Local
// drops a running transfer, without an end message to the store, and stops the reports. A config
// reload is accepted with nothing to do.
void CSupportCore::HandleStallDevicePacket(std::unique_ptr<CAppBusPacket> packet)
{
    if (packet->Matches("POST", "/stall/online")) {
        SendWirelessInfo();
        m_wirelessInfoTimer.Restart();
    } else if (packet->Matches("POST", "/stall/local")) {
        if (m_sending) {
            LOG_WARNING(kCategory, "Stall is Local while sending file");
            m_chunkTimer.Stop();
            CloseFile();
        }
        m_wirelessInfoTimer.Stop();
    } else if (!packet->Matches("POST", "/reload/config")) {
        LOG_ERROR(kCategory, "Unhandled packet from stall device for %s %s", packet->GetVerb().c_str(),
                  packet->GetResource().c_str());
    }
}

// ---- Store requests ----------------------------------------------------------------------------------------

void CSupportCore::DrainChannel()
{
    if (!m_fromChannel)
        return;
    while (std::unique_ptr<CAppBusPacket> packet = m_fromChannel->Pop()) {
        // The message is a plain pointer into the packet's payload, so it may be used only while
        // the packet is alive. The answers below reuse the same packet, with the request message
        // rewritten in place.
        auto* message = packet->GetPayload<CVOLM4_SupportMessage>(CAppBusPacket::PayloadIndex::First);
        if (!message) {
            LOG_ERROR(kCategory, "Unexpected support packet for %s", packet->GetResource().c_str());
            continue;
        }
        if (message->IsRequest("GET", "/stall/file")) {
            RequestFile(*message);
            PostPacket(m_toChannel, std::move(packet), kCategory);
        } else if (message->IsRequest("CANCEL", "/stall/file")) {
            CancelFile(std::move(packet), *message);
        } else if (message->IsRequest("POST", "/stall/update/config")) {
            UpdateConfig(*message);
        } else {
            LOG_ERROR(kCategory, "Unexpected support packet for %s", message->GetResource().c_str());
        }
    }
}

// Turns the request into its own answer: each return leaves either a failure with a status text or
// a success with the file's size, and DrainChannel then posts it. The file stays open only on
// success.
void CSupportCore::RequestFile(CVOLM4_SupportMessage& message)
{
    message.SetType("RESP");
    // A second request is refused while a file is being sent, because opening another would
    // overwrite m_fd and lose the first descriptor.
    if (GetMode() != ComponentMode::Run || m_sending) {
        LOG_ERROR(kCategory, "A download request was received while already downloading a file.");
        message.SetFailed();
        message.SetStatus("Stall is not ready to send the file");
        return;
    }
    std::string relative = message.GetFilePath();
    std::replace(relative.begin(), relative.end(), '\\', '/');
    LOG_DEBUG(kCategory, "Generating download request for %s", (m_rootFolder + "/" + relative).c_str());
    // Two dots anywhere in the name are refused, not just a parent folder step, so "notes..txt"
    // fails as well.
    if (relative.find("..") != std::string::npos) {
        message.SetFailed();
        message.SetStatus("\"..\" is not allowed in the file path.");
        return;
    }
    // The path is joined to the root as text: leading separators still name a file below it.
    relative.erase(0, relative.find_first_not_of('/'));
    // A compressed copy is preferred whichever name was asked for: both "a.log" and "a.log.gz" try
    // "a.log.gz" first and then "a.log". The gzipped flag tells the store which of them it gets.
    const bool named = EndsWith(relative, ".gz");
    const std::string compressed = named ? relative : relative + ".gz";
    const std::string plain = named ? relative.substr(0, relative.size() - 3) : relative;
    // Only files below the root folder are sent: a link leading out of it is not followed.
    bool gzipped = true;
    m_fd = OpenUnderRoot(m_rootFolder, compressed);
    if (m_fd < 0) {
        gzipped = false;
        m_fd = OpenUnderRoot(m_rootFolder, plain);
    }
    if (m_fd < 0) {
        message.SetFailed();
        message.SetStatus("Stall could not open file for reading");
        return;
    }
    struct stat info {};
    fstat(m_fd, &info);
    message.SetGzipped(gzipped);
    // The size field has 32 bits, so a file of 3,000,000,000 bytes is announced as 2,147,483,647.
    // ChunkStep does not use this number and reads on to the real end.
    message.SetFileSize(static_cast<int32_t>(std::min<off_t>(info.st_size, INT32_MAX)));
    message.SetSucceeded();
    // The first chunk waits for this timer to expire, and the answer to the request is posted
    // before that.
    m_chunkTimer.Restart();
    m_sending = true;
}

// A cancel with no transfer running is only logged and gets no answer. The message lives inside
// the packet, so it must be changed before the packet is moved away.
void CSupportCore::CancelFile(std::unique_ptr<CAppBusPacket> packet, CVOLM4_SupportMessage& message)
{
    if (GetMode() != ComponentMode::Run || !m_sending) {
        LOG_ERROR(kCategory, "Received cancel stall file request but not currently sending");
        return;
    }
    LOG_DEBUG(kCategory, "Canceling file request");
    m_chunkTimer.Stop();
    CloseFile();
    message.SetType("RESP");
    PostPacket(m_toChannel, std::move(packet), kCategory);
}

void CSupportCore::UpdateConfig(const CVOLM4_SupportMessage& message)
{
    LOG_INFO(kCategory, "Updating config file %s on prompt from QRN", message.GetFileIdentifier().c_str());
    const std::string& id = message.GetFileIdentifier();
    // Only the five names the store knows; the replacement itself takes any case.
    if (id == "APP" || id == "FEATURES" || id == "TUNING" || id == "SETUP" || id == "PAYMENT")
        (void)ReplaceConfigFile(message.GetConfigUpdate(), id);
    // The reload is posted after the replacement attempt, so that the new file is in place when it
    // is read again. The store gets no answer of its own.
    PostToStallDevice(MakePacket("POST", "/reload/config"));
}

// ---- Sending -----------------------------------------------------------------------------------------------

void CSupportCore::ChunkStep()
{
    if (m_chunkTimer.IsExpired()) {
        std::vector<uint8_t> bytes(kChunkBytes);
        size_t got = 0;
        // A read may return less than was asked for or be interrupted by a signal, so the loop
        // goes on until the chunk is full or nothing more comes.
        while (got < bytes.size()) {
            const ssize_t read = ::read(m_fd, bytes.data() + got, bytes.size() - got);
            if (read < 0 && errno == EINTR)
                continue;
            if (read <= 0)
                break;
            got += static_cast<size_t>(read);
        }
        auto chunk = std::make_unique<CVOLM4_SupportMessage>();
        chunk->SetType("RESP");
        chunk->SetRequest("POST", "/stall/file/chunk");
        chunk->SetChunk(Base64Encode(bytes.data(), static_cast<uint32_t>(got)));
        // The length counts the raw bytes, not the Base64 text, which is about a third longer.
        chunk->SetChunkLength(static_cast<int32_t>(got));
        SendToStore(std::move(chunk), true);
        m_chunkTimer.Restart();
    }
    struct stat info {};
    // Seeking by 0 returns the position without moving it. The size is fetched anew each time, so
    // bytes added during the transfer are sent too. An empty file has position 0 and size 0 and
    // ends at once without a chunk.
    const off_t at = lseek(m_fd, 0, SEEK_CUR);
    if (fstat(m_fd, &info) != 0 || at < 0 || at >= info.st_size) {
        auto end = std::make_unique<CVOLM4_SupportMessage>();
        end->SetType("RESP");
        end->SetRequest("POST", "/stall/file/end");
        SendToStore(std::move(end), true);
        m_chunkTimer.Stop();
        CloseFile();
    }
}

// Can be called repeatedly, since m_fd goes back to -1. Clearing m_sending is what keeps TickRun
// from calling ChunkStep on a closed file; the chunk timer is left to the callers.
void CSupportCore::CloseFile()
{
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
    m_sending = false;
}

void CSupportCore::SendWirelessInfo()
{
    LOG_TRACE(kCategory, "Sending wireless info");
    const AdapterId adapter = GetWifiAdapterGuid();
    const AdapterIpConfig config = GetAdapterIpConfig(adapter);
    const WlanInterfaceState state = GetWlanInterfaceStateText(adapter);
    auto info = std::make_unique<CVOLM4_NetworkInfo>();
    info->ip = config.ipAddress;
    info->subnetMask = config.subnetMask;
    info->gateway = config.gateway;
    info->adapterState = state.state;
    info->signalStrength = state.signal.empty() ? "0" : state.signal;
    const size_t comma = config.dnsServers.find(',');
    // The DNS fields are filled only from a list with exactly one comma: "A,B" gives A and B,
    // while "A" or "A,B,C" leaves both as they were constructed.
    if (comma != std::string::npos && config.dnsServers.find(',', comma + 1) == std::string::npos) {
        info->primaryDNS = config.dnsServers.substr(0, comma);
        info->secondaryDNS = config.dnsServers.substr(comma + 1);
    }
    auto message = std::make_unique<CVOLM4_SupportMessage>();
    message->SetRequest("POST", "/wireless/info");
    message->SetWirelessInfo(std::move(info));
    SendToStore(std::move(message), false);
}

// Takes over the message and wraps it in a packet. File chunks and the end message are addressed
// to /channel/data; a wireless report goes in a packet without an address of its own.
void CSupportCore::SendToStore(std::unique_ptr<CVOLM4_SupportMessage> message, bool channelData)
{
    auto packet = channelData ? MakePacket("POST", "/channel/data", "DATA") : std::make_unique<CAppBusPacket>();
    packet->SetType("DATA");
    packet->SetPayload(CAppBusPacket::PayloadIndex::First, std::move(message));
    PostPacket(m_toChannel, std::move(packet), kCategory);
}
