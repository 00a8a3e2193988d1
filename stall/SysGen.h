#pragma once

#include "stall/BusQueueTable.h"
#include "utilities/app_bus/AppBusNode.h"
#include "utilities/log_manager/Log_Manager.h"

#include <array>
#include <memory>
#include <utility>
#include <vector>

class CStallDevice;
class CVideoDecoderThread;
class CVideoPacket;
class CRedButtonService;
class CCarDetectionService;
class CPaymentService;
class CPaymentProcessorClient;
class CMarketingManager;
class CSoftwareManager;
class CFileTransferManager;
class CSupportCore;
class ModuleManager;

// The container of every long-lived component of the stall program. It owns them, builds the bus queues
// between them, sets up the process-wide services (crash files, TLS library, sockets, console, report
// manager, log manager, video client), hands every component the queues it pushes onto and takes from, and
// starts and stops the worker threads in fixed orders. The application object calls it in this order:
// construction, InitLogging, ApplyLogLevel, Init, Start, Stop, Cleanup, destruction; all on the main thread.
//
// A worker that does not stop within 3000 ms is left running: its component, every queue and the
// process-wide objects are then kept alive (leaked) instead of freed under it.
class SysGen {
public:
    // The threads the container starts and stops.
    enum class Worker {
        ReportManager,
        StallDevice,
        FileTransferManager,
        MarketingManager,
        SupportCore,
        SoftwareManager,
        ModuleManager,
        VideoDecoder,
        PaymentService,
        PaymentProcessorClient,
        CarDetectionService,
        RedButtonService,
    };
    static constexpr int kWorkerCount = 12;
    enum class Phase { Start, Stop, Cleanup };

    SysGen();
    ~SysGen();
    SysGen(const SysGen&) = delete;
    SysGen& operator=(const SysGen&) = delete;

    void InitLogging();
    void ApplyLogLevel();
    void Init();
    void Start();
    void Stop();
    void Cleanup();

    CAppBusQueue* GetModulesToUIQueue() { return m_busQueues[54].get(); }
    CAppBusQueue* GetUIToModulesQueue() { return m_busQueues[55].get(); }
    CAppBusQueue* GetBusQueue(int number) { return m_busQueues.at(number).get(); }
    CStallDevice& GetStallDevice() { return *m_stallDevice; }
    ModuleManager& GetModuleManager() { return *m_moduleManager; }

    // True once a worker has been left running by Stop.
    bool HasWorkerLeftRunning() const;

    // The workers that take part in the phase, in its order.
    static std::vector<Worker> ListWorkers(Phase phase);

    // Which party gets which queue ends in ConnectQueues: for each (owner, peer) the owner is handed the queue
    // from it to the peer and the queue from the peer to it. The UI manager's ends go to the application
    // object instead.
    static std::vector<std::pair<BusParty, BusParty>> ListQueueHandOuts();

private:
    struct QueueHandOut {
        BusParty owner;
        BusParty peer;
        void (*give)(SysGen& sysGen, CAppBusQueue* toPeer, CAppBusQueue* fromPeer);
    };
    static const QueueHandOut kQueueHandOuts[];

    // One row per worker, in start order: its place in the stop and clean-up orders (0: no clean-up), and
    // what is done to it in each phase; release keeps a component alive whose thread would not stop
    // (null for a process-wide one, which Cleanup keeps).
    struct WorkerRow {
        Worker worker;
        int stopStep;
        int cleanupStep;
        void (*start)(SysGen& sysGen);
        bool (*stop)(SysGen& sysGen);
        void (*cleanup)(SysGen& sysGen);
        void (*release)(SysGen& sysGen);
    };
    static const WorkerRow kWorkers[kWorkerCount];
    static std::vector<const WorkerRow*> RowsInOrder(Phase phase);

    void InitCrashFiles();
    void ConnectQueues();
    void DrainQueues();
    bool IsLeftRunning(Worker worker) const { return m_leftRunning[static_cast<int>(worker)]; }
    void LogBanner(const char* title);
    void ReleaseLeftRunning();

    CConsole m_console;
    std::unique_ptr<CStallDevice> m_stallDevice;
    std::unique_ptr<CVideoDecoderThread> m_videoDecoderThread;
    std::unique_ptr<CRedButtonService> m_redButtonService;
    std::unique_ptr<CCarDetectionService> m_carDetectionService;
    std::unique_ptr<CPaymentService> m_paymentService;
    std::unique_ptr<CPaymentProcessorClient> m_paymentProcessorClient;
    std::unique_ptr<CMarketingManager> m_marketingManager;
    std::unique_ptr<CSoftwareManager> m_softwareManager;
    std::unique_ptr<CFileTransferManager> m_fileTransferManager;
    std::unique_ptr<CSupportCore> m_supportCore;
    std::unique_ptr<ModuleManager> m_moduleManager;
    std::array<std::unique_ptr<CAppBusQueue>, kBusQueueCount> m_busQueues;
    std::array<std::unique_ptr<CCircularBuffer<CVideoPacket>>, kVideoQueueCount> m_videoQueues;
    std::array<bool, kWorkerCount> m_leftRunning {};
};
