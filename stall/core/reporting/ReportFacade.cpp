/*
 * Turns events in the stall into operations on the state streams that the report manager owns,
 * through free functions that hide the manager from their callers. A typical call goes through
 * OnStream or Trace, which take the manager lock, look the stream up by class and optional ID, and
 * run one operation on it. If the manager or the stream is missing, nothing is recorded and the
 * caller is not told, so a stream has to be added before its events are reported. Operations that
 * touch several streams hold one CFacadeLock throughout and hand it to small step helpers, so
 * other users of that lock do not see them half done.
 */
#include "stall/core/reporting/ReportFacade.h"

#include "data/report/shared/ExperienceStateStreams.h"
#include "data/report/shared/InteractionStateStreams.h"
#include "data/report/shared/MarketingStateStreams.h"
#include "data/report/shared/PaymentStateStreams.h"
#include "data/report/shared/SoftwareStateStreams.h"
#include "data/report/shared/SystemStateStreams.h"
#include "data/report/shared/TransferStateStreams.h"
#include "data/report/shared/VisitStateStreams.h"
#include "data/volm4/VOLM4_TransactionInfo.h"
#include "lumenkraft/core/LKRect.h"
#include "platform/system/SystemReader.h"
#include "stall/StallConfig.h"
#include "stall/core/reporting/ReportManager.h"
#include "utilities/TimeUtil.h"

namespace {

// The manager lock for one facade call, with the finds that need it. Without a report manager (before the
// container made it, after it is deleted) every find comes back empty.
class CFacadeLock {
public:
    // The global pointer is read once, so the destructor unlocks the same manager that was locked
    // here even if the global changes in between. The manager must outlive this object.
    CFacadeLock()
        : m_manager(g_pReportManager)
    {
        if (m_manager) {
            m_manager->Lock();
        }
    }
    ~CFacadeLock()
    {
        if (m_manager) {
            m_manager->Unlock();
        }
    }
    // A copy would unlock the manager a second time.
    CFacadeLock(const CFacadeLock&) = delete;
    CFacadeLock& operator=(const CFacadeLock&) = delete;

    // The returned pointer belongs to the manager. Use it while this object lives, because
    // RemoveStateStream takes the same lock before it removes a stream.
    template <class T>
    T* Find(const std::string& id = {}) const
    {
        return m_manager ? m_manager->FindStreamByClass<T>(id) : nullptr;
    }
    template <class T>
    std::vector<T*> All() const
    {
        return m_manager ? m_manager->GetStreamsByClass<T>() : std::vector<T*> {};
    }
    // Can be null, so callers test it before use.
    CReportManager* Manager() const { return m_manager; }

private:
    CReportManager* m_manager;
};

// One row of the facade's tables: the operation on the stream of class T and ID id, when it is registered.
template <class T, class Operation>
void OnStream(const std::string& id, Operation&& operation)
{
    // The lock is held until the operation has returned, so lookup and operation form one step and
    // the stream cannot be removed through this facade in between.
    CFacadeLock lock;
    if (T* stream = lock.Find<T>(id)) {
        operation(*stream);
    }
}

// For classes looked up without an ID: passes an empty one on to the overload above.
template <class T, class Operation>
void OnStream(Operation&& operation)
{
    OnStream<T>(std::string(), std::forward<Operation>(operation));
}

// A row whose operation is one of the base's trace operations.
using TraceOperation = void (CBaseStateStream::*)();

// T has to derive from CBaseStateStream, since the operation is a pointer to a member of that
// base. If the member is virtual, the call still reaches T's override.
template <class T>
void Trace(TraceOperation operation, const std::string& id = {})
{
    OnStream<T>(id, [operation](T& stream) { (stream.*operation)(); });
}

// A step of a multi-stream operation under the caller's lock hold; a missing stream skips the step only.
template <class T>
void TraceStep(const CFacadeLock& lock, TraceOperation operation, const std::string& id = {})
{
    // Works with the lock the caller already holds and does not take it again, as Trace would. The
    // lock parameter makes it hard to call this without one.
    if (T* stream = lock.Find<T>(id)) {
        (stream->*operation)();
    }
}

// Short names for the table rows below. Clean-up code such as ReportStallShutdown uses
// kCloseIfOpen, because it cannot know which traces happen to be open.
constexpr TraceOperation kOpen = &CBaseStateStream::OpenTraceNow;
constexpr TraceOperation kClose = &CBaseStateStream::CloseTraceNow;
constexpr TraceOperation kCloseIfOpen = &CBaseStateStream::CloseTraceIfOpen;
constexpr TraceOperation kRestart = &CBaseStateStream::RestartTrace;
constexpr TraceOperation kEnd = &CBaseStateStream::EndTrace;

}  // namespace

// ---- Stream administration ---------------------------------------------------------------------------------

void AddStateStream(std::unique_ptr<CBaseStateStream> stream)
{
    // Ownership goes to the manager. Without one, the stream is destroyed when this function
    // returns, and later reports to it do nothing.
    CFacadeLock lock;
    if (lock.Manager()) {
        lock.Manager()->AddStream(std::move(stream));
    }
}

bool StateStreamExists(const std::string& type, const std::string& id)
{
    // The answer holds for the moment of the call; once the lock is released, another thread may
    // add or remove the stream.
    CFacadeLock lock;
    return lock.Manager() && lock.Manager()->FindStream(type, id) != nullptr;
}

void RemoveStateStream(const std::string& type, const std::string& id)
{
    CFacadeLock lock;
    if (lock.Manager()) {
        lock.Manager()->RemoveStream(type, id);
    }
}

// The pointers stay the manager's property and are returned after the lock is released, so each is
// valid only until its stream is removed.
std::vector<CBaseStateStream*> GetCatalogStatusStreams()
{
    std::vector<CCatalogStatusStateStream*> streams;
    {
        CFacadeLock lock;
        streams = lock.All<CCatalogStatusStateStream>();
    }
    // A vector of derived pointers does not convert to a vector of base pointers, so the new
    // vector is built from the iterator range, which converts them one by one.
    return { streams.begin(), streams.end() };
}

// ---- Visit, payment and interaction ------------------------------------------------------------------------

void ReportCarArrived() { Trace<CCarStateStream>(kRestart); }
void ReportCarLeft() { Trace<CCarStateStream>(kEnd); }
void ReportSonarActive() { Trace<CSonarActiveStateStream>(kRestart); }
void ReportSonarInactive() { Trace<CSonarActiveStateStream>(kCloseIfOpen); }
void ReportRedButtonPressed() { Trace<CRedButtonStateStream>(kRestart); }
void ReportRedButtonReleased() { Trace<CRedButtonStateStream>(kEnd); }

void ReportVisitPhase(const int& phase, int reason)
{
    // The phase number is turned into its name here, so the stream receives text together with the
    // reason.
    OnStream<CVisitPhaseStateStream>([&](auto& s) { s.StartPhase(VisitPhaseName(phase), reason); });
}

void ReportActiveTicket(const std::string& ticketId, const std::string& subticketId, int state)
{
    OnStream<CActiveTicketStateStream>([&](auto& s) { s.SetTicket(ticketId, subticketId, state); });
}

void ReportUIModeEntered(int mode)
{
    OnStream<CUIModeStateStream>([&](auto& s) { s.StartMode(mode); });
}

void ReportUIModeExited() { Trace<CUIModeStateStream>(kEnd); }

void ReportPaymentProcessorConnected(const std::string& version, const std::string& gateway,
                                     const Json::Value& processorInfo)
{
    OnStream<CPaymentProcessorConnectedStateStream>(
        [&](auto& s) { s.StartConnected(version, gateway, processorInfo); });
}

// Goes to the same stream as ReportPaymentProcessorConnected with the same values, but updates the
// info where that one starts the connection.
void ReportPaymentProcessorInfo(const std::string& version, const std::string& gateway,
                                const Json::Value& processorInfo)
{
    OnStream<CPaymentProcessorConnectedStateStream>([&](auto& s) { s.UpdateInfo(version, gateway, processorInfo); });
}

void ReportPaymentProcessorState(const std::string& state)
{
    OnStream<CPaymentProcessorStateStream>([&](auto& s) { s.SetState(state); });
}

void ReportAcceptingPaymentStarted() { Trace<CAcceptingPaymentStateStream>(kOpen); }
void ReportAcceptingPaymentEnded() { Trace<CAcceptingPaymentStateStream>(kClose); }
void ReportVoidStarted() { Trace<CVoidRunningStateStream>(kOpen); }
void ReportVoidEnded() { Trace<CVoidRunningStateStream>(kClose); }

void ReportPaymentAttempt(const std::string& ticketId, const std::string& subticketId, bool cardReadSuccess)
{
    OnStream<CPaymentRunningStateStream>([&](auto& s) { s.StartPayment(ticketId, subticketId, cardReadSuccess); });
}

// Completes the payment that ReportPaymentAttempt started. When an attempt may not have been
// reported, ReportFoundPaymentCompleted is the one to call.
void ReportPaymentCompleted(const CVOLM4_PaymentInfo& payment)
{
    OnStream<CPaymentRunningStateStream>([&](auto& s) { s.CompletePayment(payment); });
}

void ReportFoundPaymentCompleted(const CVOLM4_PaymentInfo& payment)
{
    // Start and completion run in one operation under one lock hold, so no other report gets in
    // between. A trace that is already open is completed as it is, without comparing its ticket
    // with the payment's.
    OnStream<CPaymentRunningStateStream>([&](auto& s) {
        if (!s.IsTraceOpen()) {
            // No attempt was reported, so one is started from the payment's own ticket and
            // subticket. The final true is the card read success flag.
            s.StartPayment(payment.GetTicket(), payment.GetSubticket(), true);
        }
        s.CompletePayment(payment);
    });
}

void ReportPaymentRunningEnded()
{
    OnStream<CPaymentRunningStateStream>([](auto& s) { s.EndPayment(); });
}

// The driver name is the stream's ID, so each driver has its own state. ReportStallShutdown closes
// drivers by name and has to know them.
void ReportPaymentDriverState(const std::string& driver, int state)
{
    OnStream<CPaymentDriverStateStream>(driver, [&](auto& s) { s.SetState(state); });
}

void ReportClickDown(const std::string& elementName, const std::string& controlId, float elementX, float elementY,
                     float screenX, float screenY)
{
    OnStream<CClickV2StateStream>(
        [&](auto& s) { s.StartClick(elementName, controlId, elementX, elementY, screenX, screenY); });
}

void ReportClickUp(const std::string& /*elementName: not recorded*/, bool clicked)
{
    // Finds the click by stream, not by element: it ends whatever click ReportClickDown started
    // last.
    OnStream<CClickV2StateStream>([&](auto& s) { s.EndClick(clicked); });
}

void ReportPrimaryTouchDown(float x, float y)
{
    OnStream<CPrimaryTouchStateStream>([&](auto& s) { s.TouchDown(x, y); });
}

void ReportPrimaryTouchUp(float x, float y)
{
    OnStream<CPrimaryTouchStateStream>([&](auto& s) { s.TouchUp(x, y); });
}

void ReportSecondaryTouch(int downs, int ups)
{
    OnStream<CSecondaryTouchStateStream>([&](auto& s) { s.UpdateTouches(downs, ups); });
}

// ---- Experience --------------------------------------------------------------------------------------------

void ReportActiveExperience(const std::string& experience, const std::string& daypart)
{
    OnStream<CActiveExperienceStateStream>([&](auto& s) { s.StartExperience(experience, daypart); });
}

void ReportExperiencePhase(const std::string& phase)
{
    OnStream<CExperiencePhaseStateStream>([&](auto& s) { s.StartPhase(phase); });
}

void ReportExperienceScreen(const std::string& screen)
{
    OnStream<CExperienceScreenStateStream>([&](auto& s) { s.StartScreen(screen); });
}

void ReportExperienceScreenEnded() { Trace<CExperienceScreenStateStream>(kClose); }

void ReportDaypart(const std::string& daypart)
{
    OnStream<CDaypartStateStream>([&](auto& s) { s.SetDaypart(daypart); });
}

void ReportOrderingLanguage(int language)
{
    OnStream<COrderingLanguageStateStream>([&](auto& s) { s.StartLanguage(language); });
}

void ReportSuggestiveSell(const std::string& plu, const std::string& primaryMediaId,
                          const std::string& secondaryMediaId, const std::string& copyId, const std::string& ruleName)
{
    OnStream<CSuggestiveSellStateStream_v2>(
        [&](auto& s) { s.StartSuggestion(plu, primaryMediaId, secondaryMediaId, copyId, ruleName); });
}

void ReportSuggestiveSellEnded() { Trace<CSuggestiveSellStateStream_v2>(kCloseIfOpen); }

// Uses a stream of its own, apart from ReportSuggestiveSell, so the two kinds of suggestion can be
// open side by side and ending one leaves the other alone.
void ReportDriveThruSuggestiveSell(const std::string& plu, const std::string& driveThruMediaId,
                                   const std::string& thumbnailMediaId, const std::string& copyId,
                                   const std::string& ruleName)
{
    OnStream<CDriveThruSuggestiveSellStateStream_v2>(
        [&](auto& s) { s.StartSuggestion(plu, driveThruMediaId, thumbnailMediaId, copyId, ruleName); });
}

void ReportDriveThruSuggestiveSellEnded() { Trace<CDriveThruSuggestiveSellStateStream_v2>(kCloseIfOpen); }

// The modal's name is the stream's ID. Different modals can therefore be open at the same time,
// and closing has to use the same name as opening.
void ReportModalOpened(const std::string& modal) { Trace<CModalStateStream>(kRestart, modal); }

void ReportModalClosed(const std::string& modal, int closeReason)
{
    OnStream<CModalStateStream>(modal, [&](auto& s) { s.EndModal(closeReason); });
}

void ReportActionStarted(const std::string& action, int type, const std::string& deploymentId,
                         const std::string& controlId, const std::string& relativeFilePath, const LKRect& rect,
                         const std::string& promoName)
{
    OnStream<CActionStateStream>(action, [&](auto& s) {
        // The rectangle is copied field by field into the record's own type, in the order x, y,
        // width, height.
        s.StartAction(type, deploymentId, controlId, relativeFilePath,
                      RecordRect { rect.x, rect.y, rect.width, rect.height }, promoName);
    });
}

void ReportActionEnded(const std::string& action) { Trace<CActionStateStream>(kEnd, action); }

// ---- Marketing and transfers -------------------------------------------------------------------------------

void ReportCampaignActivated(const std::string& campaign)
{
    OnStream<CCampaignActivatedStateStream>([&](auto& s) { s.SetActiveCampaign(campaign); });
}

void ReportCatalogActivated(const std::string& catalog)
{
    OnStream<CCatalogActivatedStateStream>([&](auto& s) { s.SetActiveCatalog(catalog); });
}

void ReportCampaignPlaying(const std::string& campaignId, int errorType)
{
    // The ID decides the branch: an empty one means that nothing plays and the error type says
    // why, otherwise the error type is ignored. ("", 3) leads to StartError(3), ("spring", 3) to
    // StartPlaying("spring").
    OnStream<CCampaignPlayingStateStream>([&](auto& s) {
        if (campaignId.empty()) {
            s.StartError(errorType);
        } else {
            s.StartPlaying(campaignId);
        }
    });
}

void ReportCatalogPlaying(const std::string& catalogId, int errorType)
{
    // Same rule as for campaigns: an empty ID selects the error, a filled one the playing catalog.
    OnStream<CCatalogPlayingStateStream>([&](auto& s) {
        if (catalogId.empty()) {
            s.StartError(errorType);
        } else {
            s.StartPlaying(catalogId);
        }
    });
}

// Each catalog has its own stream under its ID. A status for a catalog whose stream was not added,
// or was removed, is dropped.
void ReportCatalogStatus(const std::string& catalogId, int status)
{
    OnStream<CCatalogStatusStateStream>(catalogId, [&](auto& s) { s.StartStatus(status); });
}

// The inbox functions that follow all move this one stream from state to state. Their order is not
// checked here; it is up to the caller and the stream.
void ReportMarketingInboxStarted()
{
    OnStream<CMarketingInboxStateStream>([](auto& s) { s.StartInbox(); });
}

void ReportMarketingInboxChecking()
{
    OnStream<CMarketingInboxStateStream>([](auto& s) { s.EnterChecking(); });
}

void ReportMarketingInboxPackages(const InboxPackageLists& lists)
{
    OnStream<CMarketingInboxStateStream>([&](auto& s) { s.EnterPackages(lists); });
}

void ReportMarketingInboxCleared()
{
    OnStream<CMarketingInboxStateStream>([](auto& s) { s.EnterCleared(); });
}

void ReportMarketingInboxUnlocked()
{
    OnStream<CMarketingInboxStateStream>([](auto& s) { s.EnterUnlocked(); });
}

void ReportMarketingInboxEnded() { Trace<CMarketingInboxStateStream>(kClose); }

void ReportMarketingPackageTransferStarted(int type)
{
    OnStream<CMarketingPackageTransferStateStream>([&](auto& s) { s.StartTransfer(type); });
}

void ReportMarketingPackageTransferEnded(bool success)
{
    OnStream<CMarketingPackageTransferStateStream>([&](auto& s) { s.EndTransfer(success); });
}

void ReportMarketingPackageTransferCancelled()
{
    OnStream<CMarketingPackageTransferStateStream>([](auto& s) { s.CancelTransfer(); });
}

void ReportFileTransferStarted(const std::string& filename)
{
    OnStream<CFileTransferStateStream>([&](auto& s) { s.StartTransfer(filename); });
}

void ReportFileTransferEnded(bool success)
{
    OnStream<CFileTransferStateStream>([&](auto& s) { s.EndTransfer(success); });
}

// For a transfer that stops without a result: unlike ReportFileTransferEnded it passes no success
// value, and it may be called with no trace open.
void ReportFileTransferStopped() { Trace<CFileTransferStateStream>(kCloseIfOpen); }

void ReportPackageTransferStarted(const CFileTransferPackage& package)
{
    OnStream<CPackageTransferStateStream>([&](auto& s) { s.StartTransfer(package); });
}

void ReportPackageTransferFinished()
{
    OnStream<CPackageTransferStateStream>([](auto& s) { s.EndTransfer(); });
}

// Relates to ReportPackageTransferFinished as the stopped file transfer does to the ended one: the
// trace is closed without going through EndTransfer.
void ReportPackageTransferStopped() { Trace<CPackageTransferStateStream>(kCloseIfOpen); }

void ReportSoftwarePackageTransferStarted(const std::string& packageId)
{
    OnStream<CSoftwarePackageTransferStateStream>([&](auto& s) { s.StartTransfer(packageId); });
}

void ReportSoftwarePackageTransferEnded(bool success)
{
    OnStream<CSoftwarePackageTransferStateStream>([&](auto& s) { s.EndTransfer(success); });
}

// ---- Software and system -----------------------------------------------------------------------------------

void ReportSoftwareInstallStart(const std::string& packageId)
{
    // Installs are told apart by package ID, so several can be followed at once. Each step of one
    // install must use the same ID to reach its stream.
    OnStream<CSoftwareInstallStateStream>(packageId, [](auto& s) { s.StartInstall(); });
}

void ReportSoftwareInstallScheduled(const std::string& packageId, const CSystemTime& activationTime)
{
    OnStream<CSoftwareInstallStateStream>(packageId, [&](auto& s) { s.Schedule(activationTime); });
}

void ReportSoftwareInstallRunning(const std::string& packageId)
{
    OnStream<CSoftwareInstallStateStream>(packageId, [](auto& s) { s.StartRunning(); });
}

void ReportSoftwareInstallLog(const std::string& packageId, int exitCode, const std::string& log)
{
    OnStream<CSoftwareInstallStateStream>(packageId, [&](auto& s) { s.EndWithLog(exitCode, log); });
}

void ReportSoftwareInstallExit(const std::string& packageId, int errorCode, int exitCode, const std::string& log)
{
    // Codes 0, 2 and 8 end the trace with the code, the exit code and the log. Code 4 closes an
    // open trace without recording them. With another code, such as 1, the trace stays as it is.
    OnStream<CSoftwareInstallStateStream>(packageId, [&](auto& s) {
        if (errorCode == 0 || errorCode == 2 || errorCode == 8) {
            s.EndWithError(errorCode, exitCode, log);
        } else if (errorCode == 4) {
            s.CloseTraceIfOpen();
        }
    });
}

void ReportSoftwareUpgradeScheduled(const std::string& versionId, const CSystemTime& activationTime)
{
    OnStream<CSoftwareUpgradeStateStream>(versionId, [&](auto& s) { s.Schedule(activationTime); });
}

void ReportSoftwareUpgradeRunning(const std::string& versionId)
{
    OnStream<CSoftwareUpgradeStateStream>(versionId, [](auto& s) { s.StartRunning(); });
}

void ReportSoftwareUpgradeRestart(const std::string& versionId)
{
    OnStream<CSoftwareUpgradeStateStream>(versionId, [](auto& s) { s.StartRestart(); });
}

void ReportSoftwareUpgradeLog(const std::string& versionId, int exitCode, const std::string& log)
{
    OnStream<CSoftwareUpgradeStateStream>(versionId, [&](auto& s) { s.EndWithLog(exitCode, log); });
}

void ReportSoftwareUpgradeExit(const std::string& versionId, int errorCode, int exitCode, const std::string& log)
{
    // The codes differ from those of an install: here 1 and 3 end the trace with the error, 4
    // closes it without one, and 0 or 2, which end an install, change nothing.
    OnStream<CSoftwareUpgradeStateStream>(versionId, [&](auto& s) {
        if (errorCode == 1 || errorCode == 3) {
            s.EndWithError(errorCode, exitCode, log);
        } else if (errorCode == 4) {
            s.CloseTraceIfOpen();
        }
    });
}

void ReportStallRunning(const std::string& softwareVersion, const std::string& imageVersion)
{
    // The PC's start, read as UTC seconds here, is the local start time taken to UTC.
    const CSystemTime start = UnixSecondsToSystemTime(ReadSystemStartTime());
    // The start time has been read before the lock is taken, so the system query does not hold up
    // other reports. The last argument is passed as an empty list.
    OnStream<CRunningStateStream>(
        [&](auto& s) { s.StartRunning(start, softwareVersion, imageVersion, std::vector<std::string> {}); });
}

void ReportStallDisconnected(int errorCode)
{
    OnStream<CStallDisconnectedStateStream>([&](auto& s) { s.StartDisconnected(errorCode); });
}

// Uses the same stream as ReportStallDisconnected, but starts the trace from a handshake failure's
// reason instead of an error code. ReportStallReconnected ends either kind.
void ReportStallDisconnectReason(int reason)
{
    OnStream<CStallDisconnectedStateStream>([&](auto& s) { s.StartHandshakeFailure(reason); });
}

// The map goes on to the stream as a non-const reference, so the caller should not count on
// finding it unchanged.
void ReportStallReconnected(std::map<int32_t, int32_t>& reconnectErrorCodes)
{
    OnStream<CStallDisconnectedStateStream>([&](auto& s) { s.EndDisconnected(reconnectErrorCodes); });
}

void ReportCurrentConfig(const CConfigReport& configs)
{
    OnStream<CCurrentConfigStateStream>([&](auto& s) {
        // The six parts are passed by position, so their order has to match StartConfig's
        // parameters.
        s.StartConfig(configs.CurrentConfig, configs.AppConfig, configs.SetupConfig, configs.FeaturesConfig,
                      configs.TuningConfig, configs.PaymentConfig);
    });
}

// The caller supplies the start, which can lie before this call, for example when the check began
// earlier.
void ReportFileTooLarge(CSystemTime start, const int& fileSize, const std::string& filePath)
{
    OnStream<CFileSizeCheckStateStream>([&](auto& s) { s.StartTooLarge(start, fileSize, filePath); });
}

void ReportFileSizeOk() { Trace<CFileSizeCheckStateStream>(kCloseIfOpen); }

void ReportLowMemory(uint32_t availableBytes)
{
    OnStream<CLowMemoryStateStream>([&](auto& s) { s.StartLowMemory(availableBytes); });
}

void ReportLowMemoryRecovered()
{
    // Recovery has its own ending; ReportStallShutdown uses CancelLowMemory instead, as memory has
    // not recovered then.
    OnStream<CLowMemoryStateStream>([](auto& s) { s.EndRecovered(); });
}

void ReportWirelessAdapterState(const std::string& state)
{
    OnStream<CWirelessAdapaterStateStream>([&](auto& s) { s.SetAdapterState(state); });
}

// The three sensor names must match those used by the bad sensor functions below. With a different
// spelling the lookup finds nothing and the bad sensor trace stays open without a message.
void ReportRedButtonSensorOk() { Trace<CBadSensorStateStream>(kCloseIfOpen, "RedButton"); }
void ReportScreenSensorOk() { Trace<CBadSensorStateStream>(kCloseIfOpen, "Screen"); }
void ReportSonarSensorOk() { Trace<CBadSensorStateStream>(kCloseIfOpen, "Sonar"); }

// ---- Several streams under one lock hold -------------------------------------------------------------------

namespace {

// Shared by ReportScreenBadSensor and ReportStallShutdown, where the matching up event may not
// come. Touch and click are cancelled rather than ended, since TouchUp needs a position and
// EndClick a result that do not exist here.
void CancelTouchAndClick(const CFacadeLock& lock)
{
    if (auto* touch = lock.Find<CPrimaryTouchStateStream>()) {
        touch->CancelTouch();
    }
    TraceStep<CSecondaryTouchStateStream>(lock, kCloseIfOpen);
    if (auto* click = lock.Find<CClickV2StateStream>()) {
        click->CancelClick();
    }
}

// The sensor name serves as stream ID. The caller holds the lock, so marking the sensor bad and
// closing the traces that depend on it happen in one hold.
void StartBadSensor(const CFacadeLock& lock, const char* sensor, int numEvents, int numSeconds)
{
    if (auto* stream = lock.Find<CBadSensorStateStream>(sensor)) {
        stream->StartBadSensor(numEvents, numSeconds);
    }
}

}  // namespace

// Both traces end in one lock hold. If the experience stream is missing, the phase is still ended,
// because each step does its own lookup.
void ReportExperienceEnded()
{
    CFacadeLock lock;
    TraceStep<CActiveExperienceStateStream>(lock, kEnd);
    TraceStep<CExperiencePhaseStateStream>(lock, kEnd);
}

// A lost processor ends everything that depends on it: connection, processor state, payment
// acceptance, the running payment and a running void. The payment is cancelled through its own
// method; the others are closed if open, so the call also works when nothing was in progress.
void ReportPaymentProcessorDisconnected()
{
    CFacadeLock lock;
    TraceStep<CPaymentProcessorConnectedStateStream>(lock, kCloseIfOpen);
    TraceStep<CPaymentProcessorStateStream>(lock, kCloseIfOpen);
    TraceStep<CAcceptingPaymentStateStream>(lock, kCloseIfOpen);
    if (auto* payment = lock.Find<CPaymentRunningStateStream>()) {
        payment->CancelPayment();
    }
    TraceStep<CVoidRunningStateStream>(lock, kCloseIfOpen);
}

void ReportRedButtonBadSensor(const int& numEvents, const int& numSeconds)
{
    CFacadeLock lock;
    StartBadSensor(lock, "RedButton", numEvents, numSeconds);
    // A press that is still open came from the sensor now reported bad, so its trace is closed and
    // does not run on.
    TraceStep<CRedButtonStateStream>(lock, kCloseIfOpen);
}

void ReportScreenBadSensor(const int& numEvents, const int& numSeconds)
{
    CFacadeLock lock;
    StartBadSensor(lock, "Screen", numEvents, numSeconds);
    CancelTouchAndClick(lock);
}

void ReportSonarBadSensor(const int& numEvents, const int& numSeconds)
{
    CFacadeLock lock;
    StartBadSensor(lock, "Sonar", numEvents, numSeconds);
    // The trace closed along with the bad sonar is the car's; the sonar active stream is not
    // touched here.
    TraceStep<CCarStateStream>(lock, kCloseIfOpen);
}

// Closes what may still be open when the stall goes down, in one lock hold. Streams with an ending
// of their own get that call, such as EndRunning with the reason; the rest are closed if open. A
// stream class that is not listed is left as it is, so a new one that must end with the stall
// needs its own line.
void ReportStallShutdown(int reason)
{
    CFacadeLock lock;
    if (auto* running = lock.Find<CRunningStateStream>()) {
        running->EndRunning(reason);
    }
    if (auto* lowMemory = lock.Find<CLowMemoryStateStream>()) {
        lowMemory->CancelLowMemory();
    }
    // Driver streams are looked up by ID, so each driver is named here. A further driver needs a
    // line of its own.
    TraceStep<CPaymentDriverStateStream>(lock, kCloseIfOpen, "Carhop");
    TraceStep<CPaymentDriverStateStream>(lock, kCloseIfOpen, "Retail");
    TraceStep<CCampaignPlayingStateStream>(lock, kCloseIfOpen);
    TraceStep<CCatalogPlayingStateStream>(lock, kCloseIfOpen);
    TraceStep<CDaypartStateStream>(lock, kCloseIfOpen);
    TraceStep<CVisitPhaseStateStream>(lock, kCloseIfOpen);
    TraceStep<CCarStateStream>(lock, kCloseIfOpen);
    TraceStep<CRedButtonStateStream>(lock, kCloseIfOpen);
    TraceStep<CActiveTicketStateStream>(lock, kCloseIfOpen);
    CancelTouchAndClick(lock);
    // There is one stream per catalog and the IDs are not known here, so all registered ones are
    // visited. The pointers stay valid in the loop because the lock is held.
    for (CCatalogStatusStateStream* catalog : lock.All<CCatalogStatusStateStream>()) {
        catalog->CloseTraceIfOpen();
    }
    TraceStep<CFileTransferStateStream>(lock, kCloseIfOpen);
    TraceStep<CPackageTransferStateStream>(lock, kCloseIfOpen);
    TraceStep<CSoftwarePackageTransferStateStream>(lock, kCloseIfOpen);
    TraceStep<CMarketingPackageTransferStateStream>(lock, kCloseIfOpen);
    TraceStep<CSonarActiveStateStream>(lock, kCloseIfOpen);
    TraceStep<CWirelessAdapaterStateStream>(lock, kCloseIfOpen);
    TraceStep<COrderingLanguageStateStream>(lock, kCloseIfOpen);
    // Reaches each registered sensor stream without naming it, so a newly added sensor is closed
    // as well.
    for (CBadSensorStateStream* sensor : lock.All<CBadSensorStateStream>()) {
        sensor->CloseTraceIfOpen();
    }
    TraceStep<CCurrentConfigStateStream>(lock, kCloseIfOpen);
}

// ---- Entry points that record nothing ----------------------------------------------------------------------

void ReportCorruptDatabase() {}
void ReportMarketingError(int, int, const std::string&, const std::string&) {}
void ReportPaymentProcessorKilled(int) {}
void ReportPaymentProcessorStarted() {}
void ReportStallCommandReceived(int, const Json::Value&, const Json::Value&) {}

// Ignores its arguments, yet still waits for the manager lock and releases it at once, so the call
// can block while another thread holds the lock. ReportActiveTicketId does the same.
void ReportActiveTicketIds(const std::string&, const std::string&) { CFacadeLock lock; }

void ReportActiveTicketId(const std::string&) { CFacadeLock lock; }
