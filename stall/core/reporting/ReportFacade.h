#pragma once

// The functions through which every component records what happens to it. Each one takes the report
// manager's lock, finds its stream by class and ID, applies one operation and releases the lock; a stream
// that is not registered (before the manager's boot, after its shutdown, a dynamic stream not added) makes
// the call do nothing. Safe from any thread while the process-wide report manager exists.

#include <json/json.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CBaseStateStream;
class CFileTransferPackage;
class CVOLM4_PaymentInfo;
struct CConfigReport;
struct CSystemTime;
struct InboxPackageLists;
struct LKRect;

// ---- Stream administration ----
// The manager owns the stream from then on.
void AddStateStream(std::unique_ptr<CBaseStateStream> stream);
// Compares the Type text and the ID, unlike the finds by class.
bool StateStreamExists(const std::string& type, const std::string& id);
void RemoveStateStream(const std::string& type, const std::string& id);
// The pointers stay the manager's; valid only while nothing removes those streams.
std::vector<CBaseStateStream*> GetCatalogStatusStreams();

// ---- Visit, payment and interaction ----
void ReportCarArrived();
void ReportCarLeft();
void ReportSonarActive();
void ReportSonarInactive();
void ReportRedButtonPressed();
void ReportRedButtonReleased();
void ReportVisitPhase(const int& phase, int reason);
void ReportActiveTicket(const std::string& ticketId, const std::string& subticketId, int state);
void ReportUIModeEntered(int mode);
void ReportUIModeExited();
void ReportPaymentProcessorConnected(const std::string& version, const std::string& gateway,
                                     const Json::Value& processorInfo);
void ReportPaymentProcessorInfo(const std::string& version, const std::string& gateway,
                                const Json::Value& processorInfo);
void ReportPaymentProcessorState(const std::string& state);
void ReportAcceptingPaymentStarted();
void ReportAcceptingPaymentEnded();
void ReportVoidStarted();
void ReportVoidEnded();
void ReportPaymentAttempt(const std::string& ticketId, const std::string& subticketId, bool cardReadSuccess);
void ReportPaymentCompleted(const CVOLM4_PaymentInfo& payment);
// A payment found finished on the way back to Active: completes the payment trace, first opened for the payment's
// ticket when the stop that interrupted the payment ended it.
void ReportFoundPaymentCompleted(const CVOLM4_PaymentInfo& payment);
void ReportPaymentRunningEnded();
void ReportPaymentDriverState(const std::string& driver, int state);
void ReportClickDown(const std::string& elementName, const std::string& controlId, float elementX, float elementY,
                     float screenX, float screenY);
void ReportClickUp(const std::string& elementName, bool clicked);
void ReportPrimaryTouchDown(float x, float y);
void ReportPrimaryTouchUp(float x, float y);
void ReportSecondaryTouch(int downs, int ups);

// ---- Experience ----
void ReportActiveExperience(const std::string& experience, const std::string& daypart);
void ReportExperiencePhase(const std::string& phase);
void ReportExperienceScreen(const std::string& screen);
void ReportExperienceScreenEnded();
void ReportDaypart(const std::string& daypart);
void ReportOrderingLanguage(int language);
void ReportSuggestiveSell(const std::string& plu, const std::string& primaryMediaId,
                          const std::string& secondaryMediaId, const std::string& copyId, const std::string& ruleName);
void ReportSuggestiveSellEnded();
void ReportDriveThruSuggestiveSell(const std::string& plu, const std::string& driveThruMediaId,
                                   const std::string& thumbnailMediaId, const std::string& copyId,
                                   const std::string& ruleName);
void ReportDriveThruSuggestiveSellEnded();
void ReportModalOpened(const std::string& modal);
void ReportModalClosed(const std::string& modal, int closeReason);
void ReportActionStarted(const std::string& action, int type, const std::string& deploymentId,
                         const std::string& controlId, const std::string& relativeFilePath, const LKRect& rect,
                         const std::string& promoName);
void ReportActionEnded(const std::string& action);

// ---- Marketing and transfers ----
void ReportCampaignActivated(const std::string& campaign);
void ReportCatalogActivated(const std::string& catalog);
void ReportCampaignPlaying(const std::string& campaignId, int errorType);
void ReportCatalogPlaying(const std::string& catalogId, int errorType);
void ReportCatalogStatus(const std::string& catalogId, int status);
void ReportMarketingInboxStarted();
void ReportMarketingInboxChecking();
void ReportMarketingInboxPackages(const InboxPackageLists& lists);
void ReportMarketingInboxCleared();
void ReportMarketingInboxUnlocked();
void ReportMarketingInboxEnded();
void ReportMarketingPackageTransferStarted(int type);
void ReportMarketingPackageTransferEnded(bool success);
void ReportMarketingPackageTransferCancelled();
void ReportFileTransferStarted(const std::string& filename);
void ReportFileTransferEnded(bool success);
void ReportFileTransferStopped();
void ReportPackageTransferStarted(const CFileTransferPackage& package);
void ReportPackageTransferFinished();
void ReportPackageTransferStopped();
void ReportSoftwarePackageTransferStarted(const std::string& packageId);
void ReportSoftwarePackageTransferEnded(bool success);

// ---- Software and system ----
void ReportSoftwareInstallStart(const std::string& packageId);
void ReportSoftwareInstallScheduled(const std::string& packageId, const CSystemTime& activationTime);
void ReportSoftwareInstallRunning(const std::string& packageId);
void ReportSoftwareInstallLog(const std::string& packageId, int exitCode, const std::string& log);
void ReportSoftwareInstallExit(const std::string& packageId, int errorCode, int exitCode, const std::string& log);
void ReportSoftwareUpgradeScheduled(const std::string& versionId, const CSystemTime& activationTime);
void ReportSoftwareUpgradeRunning(const std::string& versionId);
void ReportSoftwareUpgradeRestart(const std::string& versionId);
void ReportSoftwareUpgradeLog(const std::string& versionId, int exitCode, const std::string& log);
void ReportSoftwareUpgradeExit(const std::string& versionId, int errorCode, int exitCode, const std::string& log);
void ReportStallRunning(const std::string& softwareVersion, const std::string& imageVersion);
void ReportStallDisconnected(int errorCode);
void ReportStallDisconnectReason(int reason);
void ReportStallReconnected(std::map<int32_t, int32_t>& reconnectErrorCodes);
void ReportCurrentConfig(const CConfigReport& configs);
void ReportFileTooLarge(CSystemTime start, const int& fileSize, const std::string& filePath);
void ReportFileSizeOk();
void ReportLowMemory(uint32_t availableBytes);
void ReportLowMemoryRecovered();
void ReportWirelessAdapterState(const std::string& state);
void ReportRedButtonSensorOk();
void ReportScreenSensorOk();
void ReportSonarSensorOk();

// ---- Several streams under one lock hold ----
void ReportExperienceEnded();
void ReportPaymentProcessorDisconnected();
void ReportRedButtonBadSensor(const int& numEvents, const int& numSeconds);
void ReportScreenBadSensor(const int& numEvents, const int& numSeconds);
void ReportSonarBadSensor(const int& numEvents, const int& numSeconds);
// Closes the running trace with the reason and the traces that make no sense across a restart.
void ReportStallShutdown(int reason);

// ---- Entry points that record nothing ----
void ReportCorruptDatabase();
void ReportMarketingError(int type, int reason, const std::string& id, const std::string& filePath);
void ReportPaymentProcessorKilled(int reason);
void ReportPaymentProcessorStarted();
void ReportStallCommandReceived(int command, const Json::Value& scripts, const Json::Value& files);
void ReportActiveTicketIds(const std::string& ticketId, const std::string& subticketId);
void ReportActiveTicketId(const std::string& ticketId);
