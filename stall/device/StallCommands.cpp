// The store's commands to the stall, and the bounds the device puts on its waits for the components and the OS.

#include "stall/device/StallDevice.h"

#include "data/volm4/VOLM4_StallScript.h"
#include "platform/process/Process.h"
#include "platform/system/DryRun.h"
#include "stall/Application.h"
#include "stall/BusPost.h"
#include "stall/core/reporting/ReportFacade.h"
#include "utilities/JsonRead.h"
#include "utilities/TString.h"
#include "utilities/log_manager/Log_Manager.h"
#include "utilities/transport/volm_4.0/VOLM4Envelope.h"
#include "utilities/transport/volm_4.0/VOLM4_DeviceCommand.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <thread>

namespace {

constexpr const char* kStallCommandsCategory = "STALL DEVICE";
constexpr size_t kScriptLogChars = 24;
// A component that never answers would hold its step for good. The module manager answers "/boot" only
// once its modules have loaded their content, so the boot waits are the longer ones.
constexpr int64_t kBootAnswerWaitSeconds = 300;
constexpr int64_t kShutdownAnswerWaitSeconds = 120;
// A machine going down ends the program well within this once it has taken the request.
constexpr int64_t kPcActionWaitSeconds = 300;
// A script killed at the stop is reaped within this; one that is not is given up on.
constexpr auto kScriptEndWait = std::chrono::milliseconds(3000);

using Peer = CStallDevice::Peer;

// Named as in the log lines of the bounded waits; the admin module is only ever awaited for the UI.
constexpr const char* kPeerNames[CStallDevice::kPeerCount] = {
    "ModuleManager", "UI",          "MarketingManager", "SoftwareManager",     "FileTransferManager",
    "ReportManager", "SupportCore", "PaymentService",   "CarDetectionService", "RedButtonService",
};

// The script list of a "/stall/script" or "/get/files" payload; false when there is none.
bool ReadScriptList(const CMemoryBuffer2* payload, CVOLM4_StallScript& list)
{
    Json::Value json;
    std::string fault;
    return payload && ParseJsonText(EnvelopePayloadText(payload), json) && list.FromJson(json, fault);
}

bool IsRestartCommand(const std::string& resource)
{
    static constexpr const char* kRestarts[] = {
        "/stall/reboot/hard",    "/stall/reboot/soft",      "/stall/os/reboot/soft",
        "/stall/os/reboot/hard", "/stall/os/shutdown/soft", "/stall/os/shutdown/hard",
    };
    return std::find(std::begin(kRestarts), std::end(kRestarts), resource) != std::end(kRestarts);
}

// The exit code of a reaped script, 128 + the signal when one ended it.
void LogScriptExit(bool reaped, int status)
{
    if (reaped && WIFEXITED(status)) {
        LOG_INFO(kStallCommandsCategory, "Script exited with code %d", WEXITSTATUS(status));
    } else if (reaped && WIFSIGNALED(status)) {
        LOG_INFO(kStallCommandsCategory, "Script exited with code %d", 128 + WTERMSIG(status));
    } else {
        LOG_WARNING(kStallCommandsCategory, "Failed to get the script exit code");
    }
}

std::vector<std::string> ScriptTexts(const CVOLM4_StallScript& list)
{
    std::vector<std::string> texts;
    for (int i = 0; i < list.GetCount(); ++i) {
        texts.push_back(list.GetScript(i));
    }
    return texts;
}

}  // namespace

// ---- Commands ----------------------------------------------------------------------------------------------

CStallDevice::CommandEffect CStallDevice::FindCommand(const std::string& resource)
{
    struct Row {
        const char* resource;
        CommandEffect effect;
    };
    static constexpr Row kCommands[] = {
        { "/stall/reboot/hard", &CStallDevice::CommandHardRestart },
        { "/stall/reboot/soft", &CStallDevice::CommandSoftRestart },
        { "/stall/os/reboot/soft", &CStallDevice::CommandOsRebootSoft },
        { "/stall/os/reboot/hard", &CStallDevice::CommandOsRebootHard },
        { "/stall/os/shutdown/soft", &CStallDevice::CommandOsShutdownSoft },
        { "/stall/os/shutdown/hard", &CStallDevice::CommandOsShutdownHard },
        { "/stall/script", &CStallDevice::CommandScript },
        { "/get/files", &CStallDevice::CommandGetFiles },
        { "/stall/sonar/record", &CStallDevice::CommandSonarRecord },
    };
    for (const Row& row : kCommands) {
        if (resource == row.resource) {
            return row.effect;
        }
    }
    return nullptr;
}

void CStallDevice::HandleStallCommand(std::unique_ptr<CVOLM4_DeviceCommand> message)
{
    // "/heartbeat" and anything unknown are consumed silently.
    if (!FindCommand(message->GetFor())) {
        return;
    }
    // The store's way to recover a stall never waits behind a script that hangs.
    if ((m_scriptBatch || !m_waitingCommands.empty()) && !IsRestartCommand(message->GetFor())) {
        m_waitingCommands.push_back(std::move(message));
        return;
    }
    ExecuteStallCommand(std::move(message));
}

void CStallDevice::ExecuteStallCommand(std::unique_ptr<CVOLM4_DeviceCommand> command)
{
    (this->*FindCommand(command->GetFor()))(command);
    if (command) {
        // For and any payload left in it go back unchanged.
        command->SetType("RESP");
        SendDeviceMessage(std::move(command));
    }
}

void CStallDevice::StepStallCommands()
{
    if (!IsOnline()) {
        // What came on a link that is gone is not answered on the next one.
        if (m_scriptBatch) {
            m_scriptBatch->linkLost = true;
        }
        if (!m_waitingCommands.empty()) {
            LOG_INFO(kStallCommandsCategory, "Dropping %zu store commands of a lost link", m_waitingCommands.size());
            m_waitingCommands.clear();
        }
    }
    if (m_scriptBatch) {
        PollScript();
    }
    while (!m_scriptBatch && !m_waitingCommands.empty()) {
        std::unique_ptr<CVOLM4_DeviceCommand> command = std::move(m_waitingCommands.front());
        m_waitingCommands.pop_front();
        ExecuteStallCommand(std::move(command));
    }
}

void CStallDevice::CommandHardRestart(std::unique_ptr<CVOLM4_DeviceCommand>&)
{
    ReportStallCommandReceived(0, Json::Value(), Json::Value());
    // The program ends at once, without the shutdown sequence.
    if (g_pApplication) {
        g_pApplication->SetStopEvent(1);
    }
}

void CStallDevice::CommandSoftRestart(std::unique_ptr<CVOLM4_DeviceCommand>&)
{
    ReportStallCommandReceived(1, Json::Value(), Json::Value());
    ProposeShutdown(ShutdownAction::CloseApp, 11);
}

void CStallDevice::CommandOsRebootSoft(std::unique_ptr<CVOLM4_DeviceCommand>&)
{
    ReportStallCommandReceived(3, Json::Value(), Json::Value());
    ProposeShutdown(ShutdownAction::OsReboot, 12);
}

void CStallDevice::CommandOsRebootHard(std::unique_ptr<CVOLM4_DeviceCommand>&)
{
    ReportStallCommandReceived(2, Json::Value(), Json::Value());
    RebootNow();
}

void CStallDevice::CommandOsShutdownSoft(std::unique_ptr<CVOLM4_DeviceCommand>&)
{
    ReportStallCommandReceived(5, Json::Value(), Json::Value());
    ProposeShutdown(ShutdownAction::OsShutdown, 13);
}

void CStallDevice::CommandOsShutdownHard(std::unique_ptr<CVOLM4_DeviceCommand>&)
{
    ReportStallCommandReceived(4, Json::Value(), Json::Value());
    ShutdownNow();
}

void CStallDevice::CommandScript(std::unique_ptr<CVOLM4_DeviceCommand>& command)
{
    // Answered without the payload.
    const std::unique_ptr<CMemoryBuffer2> payload = command->TakePayload();
    CVOLM4_StallScript scripts;
    if (!ReadScriptList(payload.get(), scripts)) {
        return;
    }
    ReportStallCommandReceived(6, scripts.ToJson(), Json::Value());
    if (scripts.GetCount() == 0) {
        return;
    }
    m_scriptBatch = std::make_unique<ScriptBatch>();
    m_scriptBatch->command = std::move(command);
    m_scriptBatch->scripts = ScriptTexts(scripts);
    PollScript();
}

void CStallDevice::CommandGetFiles(std::unique_ptr<CVOLM4_DeviceCommand>& command)
{
    const std::unique_ptr<CMemoryBuffer2> payload = command->TakePayload();
    CVOLM4_StallScript entries;
    if (!ReadScriptList(payload.get(), entries)) {
        return;
    }
    ReportStallCommandReceived(7, Json::Value(), entries.ToJson());
    for (const std::string& text : ScriptTexts(entries)) {
        Json::Value entry;
        if (!ParseJsonText(text, entry) || !entry.isObject() || !entry["Src"].isString() || !entry["Dest"].isString()) {
            LOG_WARNING(kStallCommandsCategory, "Get Files Stall Cmd ill-formed: %s", EscapeForLog(text).c_str());
            continue;
        }
        auto packet = MakePacket("GET", "/file/size");
        packet->SetPayload(CAppBusPacket::PayloadIndex::First, std::make_unique<std::string>(entry["Src"].asString()));
        packet->SetPayload(CAppBusPacket::PayloadIndex::Second,
                           std::make_unique<std::string>(entry["Dest"].asString()));
        SendToPeer(Peer::FileTransferManager, std::move(packet));
    }
}

void CStallDevice::CommandSonarRecord(std::unique_ptr<CVOLM4_DeviceCommand>&)
{
    ReportStallCommandReceived(8, Json::Value(), Json::Value());
    SendToPeer(Peer::CarDetectionService, MakePacket("POST", "/record/sonar"));
}

// ---- Scripts -----------------------------------------------------------------------------------------------

bool CStallDevice::StartNextScript()
{
    ScriptBatch& batch = *m_scriptBatch;
    while (batch.next < batch.scripts.size()) {
        const size_t index = batch.next++;
        // In the working folder, named by its place in the list alone.
        batch.file = "TempStallScript_" + std::to_string(index) + ".bat";
        if (WriteScriptFile(batch.scripts[index], batch.file)) {
            batch.pid = RunScript(batch.file);
        } else {
            // Never a stale file of that name instead.
            LOG_WARNING(kStallCommandsCategory, "Script %s failed", batch.file.c_str());
            batch.pid = -1;
        }
        if (batch.pid > 0) {
            batch.limit.SetTimeout(m_scriptTimeoutSeconds);
            batch.limit.Start();
            return true;
        }
        std::remove(batch.file.c_str());
    }
    return false;
}

void CStallDevice::PollScript()
{
    ScriptBatch& batch = *m_scriptBatch;
    if (batch.pid > 0) {
        EndOverdueScript();
        int status = 0;
        const pid_t ended = waitpid(batch.pid, &status, WNOHANG);
        if (ended == 0 || (ended < 0 && errno == EINTR)) {
            return;
        }
        LogScriptExit(ended == batch.pid, status);
        batch.pid = -1;
        std::remove(batch.file.c_str());
    }
    if (StartNextScript()) {
        return;
    }
    std::unique_ptr<CVOLM4_DeviceCommand> command = std::move(batch.command);
    const bool linkLost = batch.linkLost;
    m_scriptBatch.reset();
    if (linkLost) {
        LOG_ERROR(kStallCommandsCategory, "Tried to send stall packet while disconnected.");
        return;
    }
    command->SetType("RESP");
    SendDeviceMessage(std::move(command));
}

void CStallDevice::EndOverdueScript()
{
    ScriptBatch& batch = *m_scriptBatch;
    if (!batch.limit.IsRunning() || !batch.limit.IsExpired()) {
        return;
    }
    LOG_WARNING(kStallCommandsCategory, "Script %s still running after %d seconds; ending it", batch.file.c_str(),
                m_scriptTimeoutSeconds);
    // Not yet reaped, so the group is still the script's own.
    if (!EndProcessGroup(batch.pid)) {
        LOG_ERROR(kStallCommandsCategory, "Could not end script %s: %d", batch.file.c_str(), errno);
    }
    batch.limit.Stop();
}

bool CStallDevice::WriteScriptFile(const std::string& text, const std::string& fileName)
{
    LOG_TRACE(kStallCommandsCategory, "Writing script \"%s\": %s...", fileName.c_str(),
              EscapeForLog(text.substr(0, kScriptLogChars)).c_str());
    const int file = open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (file < 0) {
        return false;
    }
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t count = write(file, text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        written += static_cast<size_t>(count);
    }
    return close(file) == 0 && written == text.size();
}

int CStallDevice::RunScript(const std::string& fileName)
{
    int pid = -1;
    // Run by the shell from the working folder, which holds the file; it is reaped by PollScript.
    if (SpawnProgram({ "/bin/sh", fileName }, false, pid, true) != 0) {
        LOG_WARNING(kStallCommandsCategory, "Script %s failed", fileName.c_str());
        return -1;
    }
    LOG_INFO(kStallCommandsCategory, "Executing script %s", fileName.c_str());
    return pid;
}

void CStallDevice::AbandonScripts()
{
    // A worker left running still owns them.
    if (m_leftRunning) {
        return;
    }
    m_waitingCommands.clear();
    if (m_scriptBatch && m_scriptBatch->pid > 0) {
        EndScriptAtStop(*m_scriptBatch);
    }
    m_scriptBatch.reset();
}

void CStallDevice::EndScriptAtStop(ScriptBatch& batch)
{
    int status = 0;
    pid_t ended = 0;
    const auto reap = [&] {
        do {
            ended = waitpid(batch.pid, &status, WNOHANG);
        } while (ended < 0 && errno == EINTR);
    };
    reap();
    if (ended == 0) {
        LOG_WARNING(kStallCommandsCategory, "Script %s still running as the stall device stops; ending it",
                    batch.file.c_str());
        // Not yet reaped, so the group is still the script's own.
        if (!EndProcessGroup(batch.pid)) {
            LOG_ERROR(kStallCommandsCategory, "Could not end script %s: %d", batch.file.c_str(), errno);
        }
        const auto deadline = std::chrono::steady_clock::now() + kScriptEndWait;
        for (reap(); ended == 0 && std::chrono::steady_clock::now() < deadline; reap()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    LogScriptExit(ended == batch.pid, status);
    batch.pid = -1;
    std::remove(batch.file.c_str());
}

// ---- PC actions and bounded waits --------------------------------------------------------------------------

void CStallDevice::CarryOutPcAction(ShutdownAction action)
{
    const char* what = action == ShutdownAction::OsShutdown ? "OS shutdown"
                       : action == ShutdownAction::OsReboot ? "OS reboot"
                                                            : "user logoff";
    bool accepted = true;
    if (m_pcActionForTest) {
        accepted = m_pcActionForTest(action);
    } else {
        if (action == ShutdownAction::OsShutdown) {
            accepted = ShutdownNow();
        } else if (action == ShutdownAction::OsReboot) {
            accepted = RebootNow();
        } else if (action == ShutdownAction::LogOff) {
            accepted = LogOffCurrentUser();
        }
        if (accepted && IsSystemDryRun()) {
            // The machine going down would end the program (SIGTERM, the path of closing the window) and its
            // supervisor would start it again; the dry run leaves the machine up, so the program closes itself.
            LOG_INFO(kStallCommandsCategory, "Dry run: the machine stays up; closing the app as the %s would.", what);
            ProposeShutdown(ShutdownAction::CloseApp, m_shutdownReason);
            return;
        }
    }
    if (accepted) {
        m_awaitedPcAction = what;
        m_pcActionTimer.SetTimeout(kPcActionWaitSeconds);
        m_pcActionTimer.Start();
        return;
    }
    // Every component is shut down by now: without a new boot the stall would serve nothing.
    LOG_ERROR(kStallCommandsCategory, "The %s was refused; booting again.", what);
    SetProposals(BootShutdownProposals { false, true, ShutdownAction::Boot });
}

void CStallDevice::CloseWhenPcActionOverdue()
{
    if (m_awaitedPcAction == nullptr || !m_pcActionTimer.IsExpired()) {
        return;
    }
    // Every component is shut down: the stall would show its last shutdown text for good.
    LOG_ERROR(kStallCommandsCategory, "The %s took the request but did not come within %lld seconds; closing the app.",
              m_awaitedPcAction, static_cast<long long>(m_pcActionTimer.GetTimeout()));
    m_awaitedPcAction = nullptr;
    ProposeShutdown(ShutdownAction::CloseApp, m_shutdownReason);
}

bool CStallDevice::MayGoOn(const PeerFlags& flags, std::initializer_list<Peer> peers, bool booting)
{
    std::string missing;
    for (Peer peer : peers) {
        if (!flags[static_cast<int>(peer)]) {
            missing += (missing.empty() ? "" : ", ");
            missing += kPeerNames[static_cast<int>(peer)];
        }
    }
    if (missing.empty()) {
        m_answerWaitStep = -1;
        return true;
    }
    const int step = static_cast<int>(m_mode.load()) * 16 +
                     (booting ? static_cast<int>(m_bootStep) : static_cast<int>(m_shutdownStep));
    if (step != m_answerWaitStep) {
        m_answerWaitStep = step;
        m_answerWaitTimer.SetTimeout(booting ? kBootAnswerWaitSeconds : kShutdownAnswerWaitSeconds);
        m_answerWaitTimer.Start();
        return false;
    }
    if (!m_answerWaitTimer.IsExpired()) {
        return false;
    }
    m_answerWaitStep = -1;
    LOG_WARNING(kStallCommandsCategory, "%s: no answer from %s within %lld seconds; going on.",
                booting ? "Boot" : "Shutdown", missing.c_str(), static_cast<long long>(m_answerWaitTimer.GetTimeout()));
    return true;
}
