/*
 * Builds the stall's worker components and the queues between them, wires them together, and takes
 * them from start-up to teardown. The constructor makes the objects and queues, Init prepares the
 * components and hands each its queue ends, and Start, Stop and Cleanup then walk one worker
 * table, each phase in its own order. Two tables of small functions drive this: one row per queue
 * end and one row per worker. Stop notes in m_leftRunning which workers would not end, and Cleanup
 * and the destructor use those flags to decide what may be freed. InitLogging reads the
 * configuration store and Init may log, so the expected order is store, InitLogging, Init, Start,
 * Stop, Cleanup, destruction.
 */
#include "stall/SysGen.h"

#include "stall/core/filetransfer/FileTransferManager.h"
#include "stall/core/marketing/MarketingManager.h"
#include "stall/core/reporting/ReportManager.h"
#include "stall/core/software/SoftwareManager.h"
#include "stall/core/support/SupportCore.h"
#include "stall/device/StallDevice.h"
#include "stall/modules/ModuleManager.h"
#include "stall/services/car_detect/CarDetectFacadeReports.h"
#include "stall/services/car_detect/CarDetectionService.h"
#include "stall/services/payment/PaymentFacadeReports.h"
#include "stall/services/payment/PaymentService.h"
#include "stall/services/red_button/RedButtonFacadeReports.h"
#include "stall/services/red_button/RedButtonService.h"
#include "platform/registry/Registry.h"
#include "tillward/comm/PaymentProcessorClient.h"
#include "utilities/FileSystem.h"
#include "utilities/Path.h"
#include "utilities/configuration/ConfigParser.h"
#include "utilities/configuration/Configuration.h"
#include "utilities/crash_handler/CrashHandler.h"
#include "utilities/socket_transport/SocketFunctions.h"
#include "utilities/video_playback/VideoDecoderManager.h"
#include "utilities/video_playback/VideoDecoderThread.h"
#include "utilities/video_playback/VideoPacket.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>

namespace {

constexpr const char* kSysGenCategory = "SYS_GEN";
constexpr const char* kSysGenStars = "***********************************************************";

using P = BusParty;
using Peer = CStallDevice::Peer;

// The services report through the facade; stateless, so they outlive any thread left running.
CPaymentFacadeReports g_paymentReports;
CRedButtonFacadeReports g_redButtonReports;
CCarDetectFacadeReports g_carDetectReports;

}  // namespace

// Every queue end but the UI manager's. Keep it in step with the queue table: a test checks that each queue
// reaches both its parties through it.
const SysGen::QueueHandOut SysGen::kQueueHandOuts[] = {
    // The stall device's ten links and its service channels.
    { P::StallDevice, P::ModuleManager,
      [](SysGen& s, CAppBusQueue* to, CAppBusQueue* from) {
          // In each row `to` is the queue the owner writes and the peer reads, and `from` is the
          // reverse. Here the stall device sends to the module manager on `to` and hears from it
          // on `from`. The function runs only when ConnectQueues calls it, so the component it
          // reaches must exist by then, not when the table is built.
          s.m_stallDevice->SetPeerQueues(Peer::ModuleManager, to, from);
      } },
    { P::StallDevice, P::AdminModule,
      [](SysGen& s, CAppBusQueue* to, CAppBusQueue* from) {
          s.m_stallDevice->SetPeerQueues(Peer::AdminModule, to, from);
      } },
    { P::StallDevice, P::MarketingManager,
      [](SysGen& s, CAppBusQueue* to, CAppBusQueue* from) {
          s.m_stallDevice->SetPeerQueues(Peer::MarketingManager, to, from);
      } },
    { P::StallDevice, P::SoftwareManager,
      [](SysGen& s, CAppBusQueue* to, CAppBusQueue* from) {
          s.m_stallDevice->SetPeerQueues(Peer::SoftwareManager, to, from);
      } },
    { P::StallDevice, P::FileTransferManager,
      [](SysGen& s, CAppBusQueue* to, CAppBusQueue* from) {
          s.m_stallDevice->SetPeerQueues(Peer::FileTransferManager, to, from);
      } },
    { P::StallDevice, P::ReportManager,
      [](SysGen& s, CAppBusQueue* to, CAppBusQueue* from) {
          s.m_stallDevice->SetPeerQueues(Peer::ReportManager, to, from);
      } },
    { P::StallDevice, P::SupportCore,
      [](SysGen& s, CAppBusQueue* to, CAppBusQueue* from) {
          s.m_stallDevice->SetPeerQueues(Peer::SupportCore, to, from);
      } },
    { P::StallDevice, P::PaymentService,
      [](SysGen& s, CAppBusQueue* to, CAppBusQueue* from) {
          s.m_stallDevice->SetPeerQueues(Peer::PaymentService, to, from);
      } },
    { P::StallDevice, P::CarDetectionService,
      [](SysGen& s, CAppBusQueue* to, CAppBusQueue* from) {
          s.m_stallDevice->SetPeerQueues(Peer::CarDetectionService, to, from);
      } },
    { P::StallDevice, P::RedButtonService,
      [](SysGen& s, CAppBusQueue* to, CAppBusQueue* from) {
          s.m_stallDevice->SetPeerQueues(Peer::RedButtonService, to, from);
      } },
    { P::RetailChannel, P::RetailModule,
      [](SysGen& s, CAppBusQueue* to, CAppBusQueue* from) { s.m_stallDevice->SetChannelQueues("retail", to, from); } },
    { P::CarhopChannel, P::CarhopAssistModule,
      [](SysGen& s, CAppBusQueue* to, CAppBusQueue* from) { s.m_stallDevice->SetChannelQueues("carhop", to, from); } },
    { P::ReportChannel, P::ReportManager,
      [](SysGen& s, CAppBusQueue* to, CAppBusQueue* from) { s.m_stallDevice->SetChannelQueues("report", to, from); } },
    { P::SupportChannel, P::SupportCore,
      [](SysGen& s, CAppBusQueue* to, CAppBusQueue* from) { s.m_stallDevice->SetChannelQueues("support", to, from); } },
    { P::MarketingChannel, P::MarketingManager,
      [](SysGen& s, CAppBusQueue* to, CAppBusQueue* from) {
          // The owner in the channel rows is a channel party, yet the stall device is the object
          // that takes the queues, filing them under the channel's name. The marketing manager
          // thus has two separate links to the device, one as StallDevice and one as
          // MarketingChannel, and their messages do not mix.
          s.m_stallDevice->SetChannelQueues("marketing", to, from);
      } },
    { P::SoftwareChannel, P::SoftwareManager,
      [](SysGen& s, CAppBusQueue* to, CAppBusQueue* from) {
          s.m_stallDevice->SetChannelQueues("software", to, from);
      } },
    { P::FileTransferChannel, P::FileTransferManager,
      [](SysGen& s, CAppBusQueue* to, CAppBusQueue* from) {
          s.m_stallDevice->SetChannelQueues("file_transfer", to, from);
      } },

    // The services.
    { P::RedButtonService, P::AdminModule,
      [](SysGen& s, CAppBusQueue* to, CAppBusQueue* from) { s.m_redButtonService->SetAdminModuleQueues(to, from); } },
    { P::RedButtonService, P::RetailModule,
      [](SysGen& s, CAppBusQueue* to, CAppBusQueue* from) { s.m_redButtonService->SetRetailModuleQueues(to, from); } },
    { P::RedButtonService, P::StallDevice,
      [](SysGen& s, CAppBusQueue* to, CAppBusQueue* from) { s.m_redButtonService->SetStallDeviceQueues(to, from); } },
    { P::CarDetectionService, P::AdminModule,
      [](SysGen& s, CAppBusQueue* to, CAppBusQueue* from) {
          // A link between two parties in this table needs two rows, one for each end. The stall
          // device's CarDetectionService row and this service's StallDevice row below give out the
          // same two queues with `to` and `from` exchanged. Adding only one of the rows leaves the
          // other party without its queues.
          s.m_carDetectionService->SetAdminModuleQueues(to, from);
      } },
    { P::CarDetectionService, P::RetailModule,
      [](SysGen& s, CAppBusQueue* to, CAppBusQueue* from) {
          s.m_carDetectionService->SetRetailModuleQueues(to, from);
      } },
    { P::CarDetectionService, P::StallDevice,
      [](SysGen& s, CAppBusQueue* to, CAppBusQueue* from) {
          s.m_carDetectionService->SetStallDeviceQueues(to, from);
      } },
    { P::PaymentService, P::AdminModule,
      [](SysGen& s, CAppBusQueue* to, CAppBusQueue* from) { s.m_paymentService->SetAdminModuleQueues(to, from); } },
    { P::PaymentService, P::CarhopAssistModule,
      [](SysGen& s, CAppBusQueue* to, CAppBusQueue* from) {
          s.m_paymentService->SetCarhopAssistModuleQueues(to, from);
      } },
    { P::PaymentService, P::RetailModule,
      [](SysGen& s, CAppBusQueue* to, CAppBusQueue* from) { s.m_paymentService->SetRetailModuleQueues(to, from); } },
    { P::PaymentService, P::StallDevice,
      [](SysGen& s, CAppBusQueue* to, CAppBusQueue* from) { s.m_paymentService->SetStallDeviceQueues(to, from); } },
    { P::PaymentService, P::PaymentProcessorClient,
      [](SysGen& s, CAppBusQueue* to, CAppBusQueue* from) { s.m_paymentService->SetProcessorClientQueues(to, from); } },
    { P::PaymentProcessorClient, P::PaymentService,
      [](SysGen& s, CAppBusQueue* to, CAppBusQueue* from) {
          // This client takes its ends through two setters named from its own side: it reads what
          // the payment service writes, so its in-queue is `from`. Exchanging the two would make
          // it read its own answers.
          s.m_paymentProcessorClient->SetServiceInQueue(from);
          s.m_paymentProcessorClient->SetServiceOutQueue(to);
      } },

    // The report manager and the back-office managers.
    { P::ReportManager, P::ReportChannel,
      [](SysGen&, CAppBusQueue* to, CAppBusQueue* from) {
          // The report manager is a global and not a member, so the SysGen argument goes unused.
          // It is created in Init, which must happen before the hand-out because the pointer is
          // used here without a test.
          g_pReportManager->SetChannelOutQueue(to);
          g_pReportManager->SetChannelInQueue(from);
      } },
    { P::ReportManager, P::StallDevice,
      [](SysGen&, CAppBusQueue* to, CAppBusQueue* from) {
          g_pReportManager->SetDeviceOutQueue(to);
          g_pReportManager->SetDeviceInQueue(from);
      } },
    { P::SupportCore, P::SupportChannel,
      [](SysGen& s, CAppBusQueue* to, CAppBusQueue* from) { s.m_supportCore->SetChannelQueues(to, from); } },
    { P::SupportCore, P::StallDevice,
      [](SysGen& s, CAppBusQueue* to, CAppBusQueue* from) { s.m_supportCore->SetStallDeviceQueues(to, from); } },
    { P::MarketingManager, P::MarketingChannel,
      [](SysGen& s, CAppBusQueue* to, CAppBusQueue* from) { s.m_marketingManager->SetChannelQueues(to, from); } },
    { P::MarketingManager, P::StallDevice,
      [](SysGen& s, CAppBusQueue* to, CAppBusQueue* from) { s.m_marketingManager->SetStallDeviceQueues(to, from); } },
    { P::MarketingManager, P::RetailModule,
      [](SysGen& s, CAppBusQueue* to, CAppBusQueue* from) { s.m_marketingManager->SetRetailModuleQueues(to, from); } },
    { P::SoftwareManager, P::StallDevice,
      [](SysGen& s, CAppBusQueue* to, CAppBusQueue* from) { s.m_softwareManager->SetStallDeviceQueues(to, from); } },
    { P::SoftwareManager, P::ModuleManager,
      [](SysGen& s, CAppBusQueue* to, CAppBusQueue* from) { s.m_softwareManager->SetModuleManagerQueues(to, from); } },
    { P::SoftwareManager, P::SoftwareChannel,
      [](SysGen& s, CAppBusQueue* to, CAppBusQueue* from) { s.m_softwareManager->SetChannelQueues(to, from); } },
    { P::FileTransferManager, P::StallDevice,
      [](SysGen& s, CAppBusQueue* to, CAppBusQueue* from) {
          s.m_fileTransferManager->SetStallDeviceQueues(to, from);
      } },
    { P::FileTransferManager, P::FileTransferChannel,
      [](SysGen& s, CAppBusQueue* to, CAppBusQueue* from) { s.m_fileTransferManager->SetChannelQueues(to, from); } },

    // The module manager, and through it the module ends.
    { P::ModuleManager, P::UIManager,
      [](SysGen& s, CAppBusQueue* to, CAppBusQueue* from) { s.m_moduleManager->SetUIQueues(to, from); } },
    { P::ModuleManager, P::StallDevice,
      [](SysGen& s, CAppBusQueue* to, CAppBusQueue* from) { s.m_moduleManager->SetStallDeviceQueues(to, from); } },
    { P::ModuleManager, P::SoftwareManager,
      [](SysGen& s, CAppBusQueue* to, CAppBusQueue* from) { s.m_moduleManager->SetSoftwareManagerQueues(to, from); } },
    { P::AdminModule, P::StallDevice,
      [](SysGen& s, CAppBusQueue* to, CAppBusQueue* from) {
          // The module ends are reached through the module manager, which therefore has to be
          // alive when the queues are handed out. The modules have no rows of their own in the
          // worker table.
          s.m_moduleManager->GetAdminModule().SetAdminStallDeviceQueues(to, from);
      } },
    { P::AdminModule, P::PaymentService,
      [](SysGen& s, CAppBusQueue* to, CAppBusQueue* from) {
          s.m_moduleManager->GetAdminModule().SetPaymentServiceQueues(to, from);
      } },
    { P::AdminModule, P::CarDetectionService,
      [](SysGen& s, CAppBusQueue* to, CAppBusQueue* from) {
          s.m_moduleManager->GetAdminModule().SetCarDetectionQueues(to, from);
      } },
    { P::AdminModule, P::RedButtonService,
      [](SysGen& s, CAppBusQueue* to, CAppBusQueue* from) {
          s.m_moduleManager->GetAdminModule().SetRedButtonQueues(to, from);
      } },
    { P::RetailModule, P::RetailChannel,
      [](SysGen& s, CAppBusQueue* to, CAppBusQueue* from) {
          s.m_moduleManager->GetRetailModule().SetChannelQueues(to, from);
      } },
    { P::RetailModule, P::PaymentService,
      [](SysGen& s, CAppBusQueue* to, CAppBusQueue* from) {
          s.m_moduleManager->GetRetailModule().SetPaymentServiceQueues(to, from);
      } },
    { P::RetailModule, P::MarketingManager,
      [](SysGen& s, CAppBusQueue* to, CAppBusQueue* from) {
          s.m_moduleManager->GetRetailModule().SetMarketingManagerQueues(to, from);
      } },
    { P::RetailModule, P::CarDetectionService,
      [](SysGen& s, CAppBusQueue* to, CAppBusQueue* from) {
          s.m_moduleManager->GetRetailModule().SetCarDetectionQueues(to, from);
      } },
    { P::RetailModule, P::RedButtonService,
      [](SysGen& s, CAppBusQueue* to, CAppBusQueue* from) {
          s.m_moduleManager->GetRetailModule().SetRedButtonQueues(to, from);
      } },
    { P::CarhopAssistModule, P::CarhopChannel,
      [](SysGen& s, CAppBusQueue* to, CAppBusQueue* from) {
          s.m_moduleManager->GetCarhopAssistModule().SetChannelQueues(to, from);
      } },
    { P::CarhopAssistModule, P::PaymentService,
      [](SysGen& s, CAppBusQueue* to, CAppBusQueue* from) {
          s.m_moduleManager->GetCarhopAssistModule().SetPaymentServiceQueues(to, from);
      } },
};

using W = SysGen::Worker;

// After the worker come its stop step, its cleanup step, and the functions for start, stop,
// cleanup and release. Start follows the order of the rows; the other two phases sort by their
// step. A cleanup step of 0 means no cleanup and goes with a null function: a positive step on
// such a row would make Cleanup call that null function. The stop function returns false when the
// worker did not end. Example: StallDevice is started second, stopped fifth and cleaned up fourth.
const SysGen::WorkerRow SysGen::kWorkers[kWorkerCount] = {
    { W::ReportManager, 12, 8, [](SysGen&) { g_pReportManager->Start(); },
      [](SysGen&) { return g_pReportManager->Stop(); },
      [](SysGen&) {
          // Cleanup deletes the report manager and sets the global to null, so a second Cleanup
          // finds nothing to release here. The null release function at the end of this row fits
          // the same ownership: no unique_ptr of this class holds the report manager, so there is
          // none to let go.
          if (g_pReportManager) {
              g_pReportManager->ReleaseInfoRecords();
          }
      },
      nullptr },
    { W::StallDevice, 5, 4, [](SysGen& s) { s.m_stallDevice->Start(); },
      [](SysGen& s) { return s.m_stallDevice->Stop(); }, [](SysGen& s) { s.m_stallDevice->Cleanup(); },
      [](SysGen& s) { (void)s.m_stallDevice.release(); } },
    { W::FileTransferManager, 6, 0, [](SysGen& s) { s.m_fileTransferManager->Start(); },
      [](SysGen& s) { return s.m_fileTransferManager->Stop(); }, nullptr,
      [](SysGen& s) { (void)s.m_fileTransferManager.release(); } },
    { W::MarketingManager, 7, 5, [](SysGen& s) { s.m_marketingManager->Start(); },
      [](SysGen& s) { return s.m_marketingManager->Stop(); }, [](SysGen& s) { s.m_marketingManager->Cleanup(); },
      [](SysGen& s) { (void)s.m_marketingManager.release(); } },
    { W::SupportCore, 8, 6, [](SysGen& s) { s.m_supportCore->Start(); },
      [](SysGen& s) { return s.m_supportCore->Stop(); }, [](SysGen& s) { s.m_supportCore->Cleanup(); },
      [](SysGen& s) { (void)s.m_supportCore.release(); } },
    { W::SoftwareManager, 9, 7, [](SysGen& s) { s.m_softwareManager->Start(); },
      [](SysGen& s) { return s.m_softwareManager->Stop(); }, [](SysGen& s) { s.m_softwareManager->Cleanup(); },
      [](SysGen& s) { (void)s.m_softwareManager.release(); } },
    { W::ModuleManager, 10, 0, [](SysGen& s) { s.m_moduleManager->Start(); },
      [](SysGen& s) { return s.m_moduleManager->Stop(); }, nullptr,
      [](SysGen& s) { (void)s.m_moduleManager.release(); } },
    { W::VideoDecoder, 11, 1, [](SysGen& s) { s.m_videoDecoderThread->Start(); },
      [](SysGen& s) { return s.m_videoDecoderThread->Stop(); }, [](SysGen& s) { s.m_videoDecoderThread->Cleanup(); },
      [](SysGen& s) { (void)s.m_videoDecoderThread.release(); } },
    { W::PaymentService, 3, 0, [](SysGen& s) { s.m_paymentService->Start(); },
      [](SysGen& s) { return s.m_paymentService->Stop(); }, nullptr,
      [](SysGen& s) { (void)s.m_paymentService.release(); } },
    // Waited for like the others: its queues are cleared next.
    { W::PaymentProcessorClient, 4, 2, [](SysGen& s) { s.m_paymentProcessorClient->Start(); },
      [](SysGen& s) { return s.m_paymentProcessorClient->Stop(); },
      [](SysGen& s) { s.m_paymentProcessorClient->CleanupWinsock(); },
      [](SysGen& s) { (void)s.m_paymentProcessorClient.release(); } },
    { W::CarDetectionService, 2, 3, [](SysGen& s) { s.m_carDetectionService->Start(); },
      [](SysGen& s) { return s.m_carDetectionService->Stop(); }, [](SysGen& s) { s.m_carDetectionService->Cleanup(); },
      [](SysGen& s) { (void)s.m_carDetectionService.release(); } },
    { W::RedButtonService, 1, 0, [](SysGen& s) { s.m_redButtonService->Start(); },
      [](SysGen& s) { return s.m_redButtonService->Stop(); }, nullptr,
      [](SysGen& s) { (void)s.m_redButtonService.release(); } },
};

// Gives the worker rows in the order a phase must visit them. Start gets the table as written.
// Stop gets every row by stop step, from RedButtonService (1) to ReportManager (12). Cleanup first
// drops the rows with step 0, such as PaymentService, and sorts the remaining eight from
// VideoDecoder (1) to ReportManager (8). The pointers lead into the static table, so they stay
// valid and must not be deleted.
std::vector<const SysGen::WorkerRow*> SysGen::RowsInOrder(Phase phase)
{
    std::vector<const WorkerRow*> rows;
    for (const WorkerRow& row : kWorkers) {
        if (phase != Phase::Cleanup || row.cleanupStep > 0) {
            rows.push_back(&row);
        }
    }
    if (phase != Phase::Start) {
        // Start never reaches this point, so whatever is not Stop here is Cleanup.
        const auto step = [phase](const WorkerRow* row) {
            return phase == Phase::Stop ? row->stopStep : row->cleanupStep;
        };
        // A stable sort keeps the order of the table for equal steps. The steps are all different
        // within each phase today, so this only matters if two rows are ever given the same
        // number.
        std::stable_sort(rows.begin(), rows.end(),
                         [&](const WorkerRow* a, const WorkerRow* b) { return step(a) < step(b); });
    }
    return rows;
}

// Gives the order of a phase as plain worker ids, taken from the same function the real phases
// use, so a caller sees exactly the order that Start, Stop and Cleanup follow.
std::vector<SysGen::Worker> SysGen::ListWorkers(Phase phase)
{
    std::vector<Worker> workers;
    for (const WorkerRow* row : RowsInOrder(phase)) {
        workers.push_back(row->worker);
    }
    return workers;
}

// Only creates the components and queues; their Initialize calls and the wiring wait for Init, and
// the workers' start calls for Start. The report manager and the video decoder manager are not
// made here but in Init, so Start and Stop, which use the report manager through its global, must
// not run before it.
SysGen::SysGen()
    : m_stallDevice(std::make_unique<CStallDevice>())
    , m_videoDecoderThread(std::make_unique<CVideoDecoderThread>())
    , m_redButtonService(std::make_unique<CRedButtonService>())
    , m_carDetectionService(std::make_unique<CCarDetectionService>())
    , m_paymentService(std::make_unique<CPaymentService>())
    , m_paymentProcessorClient(std::make_unique<CPaymentProcessorClient>())
    , m_marketingManager(std::make_unique<CMarketingManager>())
    , m_softwareManager(std::make_unique<CSoftwareManager>())
    , m_fileTransferManager(std::make_unique<CFileTransferManager>())
    , m_supportCore(std::make_unique<CSupportCore>())
    , m_moduleManager(std::make_unique<ModuleManager>())
{
    // Each slot gets a queue of its own. These arrays remain the owners, while ConnectQueues
    // passes out raw pointers, so a queue must live as long as any worker that may still use it.
    for (std::unique_ptr<CAppBusQueue>& queue : m_busQueues) {
        queue = std::make_unique<CAppBusQueue>(kQueueCapacity);
    }
    for (std::unique_ptr<CCircularBuffer<CVideoPacket>>& queue : m_videoQueues) {
        queue = std::make_unique<CCircularBuffer<CVideoPacket>>(kQueueCapacity);
    }
}

// This body runs before the members are destroyed, which is what lets it take the components of
// unfinished workers out of their unique_ptrs in time. It does not stop anything itself: it relies
// on the flags that Stop has set.
SysGen::~SysGen()
{
    ReleaseLeftRunning();
}

// ---- Start-up ----------------------------------------------------------------------------------------------

void SysGen::InitLogging()
{
    // The store must exist and hold the loaded settings by now, since the log folder, the days to
    // keep and the compression pace are all taken from it here.
    const CConfiguration& config = *g_pConfiguration;
    // With a RootFolder of "D:/pos" the folder text is "D:/pos/logs/stall/".
    const CPath folder(config.GetString("App", "RootFolder") + "/logs/stall/");
    const int daysToKeep = config.GetInt("App", "NumDaysLogsToKeep");
    const int chunkDelayMs = config.GetInt("App", "GzipChunkDelayMilliseconds");
    const int chunksPerPause = config.GetInt("App", "GzipNumConsecutiveInputChunks");

    // The log manager's thread starts here, before the crash handler: it needs its crash stack all the same.
    PrepareCrashStacks();
    // Folder, compression, days to keep and levels are set before Open and Start, so that the
    // first file opened and the first line written already follow them.
    g_pLogManager = new CLogManager();
    g_pLogManager->SetLogFolder(folder);
    g_pLogManager->SetCompression(true, chunkDelayMs, chunksPerPause);
    g_pLogManager->SetDailyFiles(daysToKeep);
    ApplyLogLevel();
    g_pLogManager->Open();
    // Without a console nobody may read standard output.
    if (config.GetBool("App", "ShowConsole")) {
        g_pLogManager->SetListener(&m_console);
    }
    g_pLogManager->Start();
    // The configuration is first loaded when there is no log manager, so its warnings were held
    // back and are written now. Each goes through "%s" because a warning may quote a value with a
    // percent sign, which must not be read as a format.
    for (const std::string& warning : TakeConfigWarningsBeforeLog()) {
        LOG_WARNING(kSysGenCategory, "%s", warning.c_str());
    }
}

// Takes both levels from the store, one for the log as a whole and one for the console listener.
// It may be called again to apply changed settings, and does nothing when either the store or the
// log manager is absent, as the latter is after a full Cleanup.
void SysGen::ApplyLogLevel()
{
    if (g_pLogManager && g_pConfiguration) {
        g_pLogManager->SetGlobalLevel(g_pConfiguration->GetInt("App", "GlobalLogLevel"));
        g_pLogManager->SetListenerLevel(g_pConfiguration->GetInt("App", "ConsoleLogLevel"));
    }
}

// Installs the crash handler and then tells it where to write. The report and the dump go to the
// minidump folder, which is created here, while the crash record goes to the data folder.
void SysGen::InitCrashFiles()
{
    InstallCrashHandler();
    const std::string root = g_pConfiguration->GetString("App", "RootFolder");
    // The file names below are appended straight to this text, so it has to end in a separator:
    // without one, "CrashReport.txt" would become part of the folder's name.
    const std::string dumpFolder = CPath(root + "/minidump/stall/").ToString();
    CreateDirectoryTree(dumpFolder);
    // The reports folder is made by whoever writes it first.
    SetCrashReportFilePath((dumpFolder + "CrashReport.txt").c_str());
    SetCallStackFilePath(CPath(root + "/data/stall/reports/crash_record.txt").ToString().c_str());
    SetMiniDumpFilePath((dumpFolder + "MiniDump.dmp").c_str());
    // The button libraries loaded later read their ports from this root's registry file.
    SetRegistryRootFolder(root);
}

void SysGen::Init()
{
    InitCrashFiles();
    // These two calls prepare OpenSSL for the whole process before any component is initialized:
    // the first loads the texts for its error codes, the second registers the ciphers and digests
    // so that they can be found by name. The null argument asks for the default settings.
    OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
    OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_CIPHERS | OPENSSL_INIT_ADD_ALL_DIGESTS, nullptr);
    // Paired with CleanupSockets in Cleanup. It comes before the components are initialized, so
    // sockets are ready for whatever they open.
    InitializeSockets();
    if (g_pConfiguration->GetBool("App", "ShowConsole")) {
        OpenConsole();
    }

    // Made before the components are initialized and before ConnectQueues, whose report manager
    // rows use this global directly.
    g_pReportManager = new CReportManager();
    g_pReportManager->Reset();

    // The device is initialized before the file transfer manager is given the device's count of
    // bytes received from the store.
    m_stallDevice->Initialize();
    m_fileTransferManager->Initialize();
    // Tells an answer lost from one still on its way over a slow store link.
    m_fileTransferManager->SetStoreLinkReceivedBytes(m_stallDevice->GetStoreReceivedBytes());
    m_marketingManager->Initialize();
    m_supportCore->Initialize();
    m_softwareManager->Initialize();

    // Has to exist before ConnectQueues, which gives it the two video queues.
    g_pVideoDecoderManager = new CVideoDecoderManager();

    // The services get their report objects before Initialize, so anything they report while
    // initializing already has somewhere to go. The objects are static and need no release.
    m_paymentService->SetReports(&g_paymentReports);
    m_redButtonService->SetReports(g_redButtonReports);
    m_carDetectionService->SetReports(&g_carDetectReports);
    m_paymentService->Initialize();
    m_carDetectionService->Initialize();
    m_paymentProcessorClient->RegisterRoutes();
    m_moduleManager->Initialize();

    // Comes last because the rows reach into objects made above, among them the report manager. No
    // worker has been started yet, so no worker thread sees its queues change under it.
    ConnectQueues();
}

void SysGen::ConnectQueues()
{
    // The decoder thread and its manager share the same two queues, passed in the same order to
    // both. Changing the order in one call only would break the pairing.
    m_videoDecoderThread->SetQueues(m_videoQueues[0].get(), m_videoQueues[1].get());
    g_pVideoDecoderManager->SetQueues(m_videoQueues[0].get(), m_videoQueues[1].get());

    for (const QueueHandOut& handOut : kQueueHandOuts) {
        // The index is looked up by sender and then receiver. For the row PaymentService and
        // RetailModule, toPeer is the queue from the service to the module and fromPeer the one
        // back; the row RetailModule and PaymentService finds the same two the other way round.
        const int toPeer = FindBusQueue(handOut.owner, handOut.peer);
        const int fromPeer = FindBusQueue(handOut.peer, handOut.owner);
        // A negative index means there is no queue in that direction. Both directions are
        // required: if one is absent the owner gets neither, the error names the pair, and the
        // remaining rows are still connected.
        if (toPeer < 0 || fromPeer < 0) {
            LOG_ERROR(kSysGenCategory, "No bus queues between %s and %s", BusPartyName(handOut.owner),
                      BusPartyName(handOut.peer));
            continue;
        }
        handOut.give(*this, m_busQueues[toPeer].get(), m_busQueues[fromPeer].get());
    }
}

// Lists owner and peer of each hand-out in table order, without needing a SysGen object. A link
// with both ends in the table appears twice with the parties exchanged, while ModuleManager with
// UIManager appears once because the UI manager's end is not handed out here.
std::vector<std::pair<BusParty, BusParty>> SysGen::ListQueueHandOuts()
{
    std::vector<std::pair<BusParty, BusParty>> parties;
    for (const QueueHandOut& handOut : kQueueHandOuts) {
        parties.emplace_back(handOut.owner, handOut.peer);
    }
    return parties;
}

// The title is passed as an argument and not as the format, so a percent sign in it is printed as
// it stands.
void SysGen::LogBanner(const char* title)
{
    LOG_INFO(kSysGenCategory, "%s", "");
    LOG_INFO(kSysGenCategory, "%s", kSysGenStars);
    LOG_INFO(kSysGenCategory, "%s", title);
    LOG_INFO(kSysGenCategory, "%s", kSysGenStars);
    LOG_INFO(kSysGenCategory, "%s", "");
}

// Starts the workers in table order, the report manager first and the red button service last.
// Init must have run, or the workers would start without queues. The RUNNING banner says that each
// start call has returned, not that each thread has finished its own preparation.
void SysGen::Start()
{
    LogBanner("*********************** STARTING UP ***********************");
    for (const WorkerRow* row : RowsInOrder(Phase::Start)) {
        row->start(*this);
    }
    LogBanner("*********************** RUNNING ***************************");
}

// ---- Shutdown ----------------------------------------------------------------------------------------------

void SysGen::Stop()
{
    LogBanner("*********************** SHUTTING DOWN *********************");
    // The red button, car detection and payment services stop first, then the payment client and
    // the stall device, then the managers, the modules and the video decoder. The report manager
    // stops last, so it is still there while the others wind down.
    for (const WorkerRow* row : RowsInOrder(Phase::Stop)) {
        // The flag is the opposite of the stop result, stored under the worker's own number and
        // not its place in the stop order. A worker that fails to stop does not end the loop: the
        // others are still asked.
        m_leftRunning[static_cast<int>(row->worker)] = !row->stop(*this);
    }
    // A thread left running may still use the queues: they are kept as they are.
    if (!HasWorkerLeftRunning()) {
        DrainQueues();
    }
    LogBanner("*********************** SHUT DOWN *************************");
}

// One unfinished worker is enough for a yes. The answer covers everything shared at once, since
// the queues, the report manager and the log are kept or given up together and not worker by
// worker.
bool SysGen::HasWorkerLeftRunning() const
{
    for (bool leftRunning : m_leftRunning) {
        if (leftRunning) {
            return true;
        }
    }
    return false;
}

// Discards the waiting messages and video packets but keeps the queue objects, to which the
// components still hold pointers. Call it only when every worker has ended.
void SysGen::DrainQueues()
{
    for (std::unique_ptr<CAppBusQueue>& queue : m_busQueues) {
        queue->Clear();
    }
    for (std::unique_ptr<CCircularBuffer<CVideoPacket>>& queue : m_videoQueues) {
        queue->Clear();
    }
}

// Runs after Stop, whose flags it reads. It takes down the components first, then the report
// manager and the sockets, and the log last, so that the earlier steps can still write to it.
void SysGen::Cleanup()
{
    // A component whose thread still runs is not cleaned up under it.
    if (g_pVideoDecoderManager) {
        // The sessions go before the decoder thread's own cleanup, which is the first step of the
        // loop below.
        g_pVideoDecoderManager->DeleteSessions();
    }
    for (const WorkerRow* row : RowsInOrder(Phase::Cleanup)) {
        if (!IsLeftRunning(row->worker)) {
            row->cleanup(*this);
        }
    }

    // Decided once for all the deletions below, so that they agree with each other. The flags do
    // not change during Cleanup.
    const bool keepShared = HasWorkerLeftRunning();
    if (!keepShared) {
        // Safe in this order only: the report manager's row has the last cleanup step, so its info
        // records have been released before the object goes.
        delete g_pReportManager;
        g_pReportManager = nullptr;
    }
    // Follows the payment client's CleanupWinsock, which has cleanup step 2.
    CleanupSockets();

    // A local copy, so that the global can be set to null before the object is deleted.
    // ApplyLogLevel tests the global and therefore does not reach a log manager that is being
    // destroyed.
    CLogManager* logManager = g_pLogManager;
    if (logManager) {
        // The log is shut down and its manager stopped in either case; an unfinished worker only
        // decides whether the object itself stays in memory for late calls.
        logManager->Shutdown();
        logManager->Stop();
    }
    // A thread left running may still log, report or play: those objects stay.
    if (!keepShared) {
        delete g_pVideoDecoderManager;
        g_pVideoDecoderManager = nullptr;
        g_pLogManager = nullptr;
        delete logManager;
    }
}

// Takes objects away from their unique_ptrs so that the destructor does not delete them. With
// every worker ended it does nothing and all is freed as usual. If only PaymentService would not
// stop, its component is let go, the other ten components are destroyed normally, and all the
// queues are left in place.
void SysGen::ReleaseLeftRunning()
{
    if (!HasWorkerLeftRunning()) {
        return;
    }
    // Deliberately leaked: each of these may still be touched by a thread that would not stop.
    for (const WorkerRow& row : kWorkers) {
        // The test for a release function is needed for the report manager's row, which has none:
        // Cleanup keeps that object simply by not deleting it.
        if (row.release && IsLeftRunning(row.worker)) {
            row.release(*this);
        }
    }
    // All the queues are let go, not just those of the unfinished worker: one worker holds queues
    // to several peers, and nothing here sorts out which of them it may still touch.
    for (std::unique_ptr<CAppBusQueue>& queue : m_busQueues) {
        (void)queue.release();
    }
    for (std::unique_ptr<CCircularBuffer<CVideoPacket>>& queue : m_videoQueues) {
        (void)queue.release();
    }
}
