#pragma once

#include "data/volm4/PaymentInfo.h"
#include "utilities/app_bus/ComponentMode.h"
#include "utilities/BackgroundFileSync.h"
#include "utilities/Event.h"
#include "utilities/Timer.h"
#include "utilities/WorkerThread.h"
#include "utilities/app_bus/AppBusNode.h"
#include "utilities/app_bus/CircularBuffer.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

// The transaction state machine of the payment processor. It takes the stall's records from the link
// server, decides from its run state what each one means, drives the device manager with bus requests and
// answers the stall with records. The outcome of a sale or void is kept in the resolution file until the
// stall ends it, so it survives a restart. It quits the program when the terminal cannot be booted or
// signed on in time.
//
// All of its work runs on its own worker thread (or on the caller of Step in tests); it shares only its four
// queues, the configuration read in Init and the quit event.
class CPaymentProcessorManager : public CAppBusNode {
public:
    static constexpr const char* kServerBus = "PaymentProcessorServer";
    static constexpr const char* kDeviceBus = "PaymentDeviceManager";
    static constexpr uint32_t kPeriodMs = 100;
    static constexpr int kClientRecordCapacity = 10000;
    static constexpr int kReversalRetrySeconds = 2;

    // The values are those of the design's run-state numbers.
    enum class RunState : int32_t {
        Init = 0,
        Idle = 1,
        PaymentActive = 2,
        SwipePending = 3,
        PaymentRunningAuto = 4,
        PaymentRunningManual = 5,
        PaymentResolved = 6,
        VoidActive = 7,
        VoidRunning = 8,
        VoidResolved = 9,
        CardReadActive = 10,
        // A sale in flight at the last stop is being voided with the host before it is reported.
        Reversing = 11,
    };

    CPaymentProcessorManager();
    ~CPaymentProcessorManager() override;

    // Adds the two buses (so before the queues are set), mode Idle, run state Init, an empty current record,
    // boot requested, the hang timer started with the hang time.
    void Init(int hangTimeSeconds);
    void SetRootFolder(const std::string& rootFolder) { m_rootFolder = rootFolder; }
    // The application's stop event, set to quit the program.
    void SetQuitEvent(CEvent* quitEvent) { m_quitEvent = quitEvent; }
    void SetServerInQueue(CAppBusQueue* queue);
    void SetServerOutQueue(CAppBusQueue* queue);
    void SetDeviceInQueue(CAppBusQueue* queue);
    void SetDeviceOutQueue(CAppBusQueue* queue);
    // Any thread: the host numbered the running sale. Kept at once with its number, as "/payment/sent" reaches
    // this component's thread only at its next step, and a stop before it would leave a charge that nobody
    // could reverse. Ignored when no unnumbered sale is running (a later resolution is never overwritten).
    void OnSaleSent(const std::string& sequenceNumber);

    // Resets the stop event and starts the worker (Step every 100 ms, and once more for each packet queued for it).
    bool StartThread();
    // Sets the stop event with 1; does not wait.
    void Stop();
    // Waits up to 3000 ms for the worker; false when it is still running (the manager must then stay alive).
    bool WaitForStop();

    // One step of the mode machine.
    void Step();

    // For the owner and tests, between steps.
    ComponentMode GetMode() const { return m_mode; }
    RunState GetRunState() const { return m_runState; }
    // What replies carry in SystemStatus.State.
    std::string GetStateName() const;
    const CPaymentInfo& GetCurrentRecord() const { return *m_current; }
    std::string GetResolutionFilePath() const;

private:
    enum class Action {
        Begin,
        Run,
        End,
        EndCardRead,
    };
    enum class DeviceEvent {
        BadSwipe,
        GoodSwipe,
        Error,
        Resolution,
        Sent,
        Reversed,
        Unanswered,
        VoidRefused,
    };
    struct ClientTransition;
    struct DeviceTransition;
    struct LostConnection;
    struct RunStateInfo;

    static const ClientTransition kClientTransitions[];
    static const DeviceTransition kDeviceTransitions[];
    static const LostConnection kLostConnections[];
    static const RunStateInfo kRunStates[];
    static const RunStateInfo& InfoOf(RunState state);

    // Modes.
    void StepIdle();
    void StepBoot();
    void StepRun();
    void HandleBootDevicePacket(std::unique_ptr<CAppBusPacket> packet);
    void HandleBootClientRecord(std::unique_ptr<CPaymentInfo> request);

    // Run states.
    void StepInit();
    void HandleClientRecord(std::unique_ptr<CPaymentInfo> request);
    void RunClientTransition(const ClientTransition& transition, std::unique_ptr<CPaymentInfo> request);
    // False, logged, for a BEGIN_PAYMENT or RUN_PAYMENT_AUTO without a chargeable amount.
    bool ChargeableIfASale(const CPaymentInfo& request) const;
    static void MaskCardNumberOf(CPaymentInfo& record);
    void LogBegin(const CPaymentInfo& request) const;
    void HandleDevicePacket(std::unique_ptr<CAppBusPacket> packet);
    void RunDeviceTransition(const DeviceTransition& transition, std::unique_ptr<CPaymentInfo> record);
    bool CheckConnection();
    void Resolve(const char* operation, std::unique_ptr<CPaymentInfo> result, RunState running);
    // The stall is told an outcome only once the file holds it; until then the machine stays in the running
    // state and the outcome is saved again every step.
    void PublishOutcome(std::unique_ptr<CPaymentInfo> outcome, RunState running);
    void RetryUnsavedResolution();
    // The terminal refused the void's begin: the void never reaches the host, and the stall is told so.
    void OnVoidRefused(const CPaymentInfo& refusal, RunState previous);
    // A RUN_VOID of a void whose begin the terminal refused is answered as not run; false for any other record.
    bool RefuseRunOfRefusedVoid(const CPaymentInfo& request);
    // A run whose record could not be saved never reaches the terminal: a stop would leave nothing to report.
    void RefuseUnsavedRun(const CPaymentInfo& request, RunState previous, std::unique_ptr<CPaymentInfo> previousRecord);
    // The host did not answer the running sale in time: voided, so that the card is not charged for a sale
    // the store is told failed.
    static bool IsOverApproval(const char* operation, const CPaymentInfo& result);
    void ReverseOverApproval(std::unique_ptr<CPaymentInfo> result, RunState running);
    // The sale in flight is an over-approval kept with the amount the host answered.
    static bool IsHeldOverApproval(const CPaymentInfo& running);
    void OnSaleUnanswered(const char* operation, std::unique_ptr<CPaymentInfo> answer, RunState running);
    // The current record, a sale or void in flight when the program last stopped, becomes its error resolution.
    void ResolveUnknownOutcome();
    // Asks the host to void the sale in flight at the last stop, so that a charge nobody was told of is not kept.
    void StartReversal();
    void FinishReversal(const CPaymentInfo& answer);

    // Buses.
    void DrainServerBus();
    std::unique_ptr<CAppBusPacket> PopDevicePacket();
    void PostToDevice(const char* resource, std::unique_ptr<CPaymentInfo> record);
    void SendToClient(std::unique_ptr<CPaymentInfo> record);

    // Records sent to the stall.
    void SendReply(const CPaymentInfo& request, bool success);
    void SendEchoReply(std::unique_ptr<CAppBusPacket> echo);
    void UpdateStateName();
    void ResetCurrentRecord();
    // The resolutions file, written only through these, so that OnSaleSent never overwrites a newer record.
    // False when the file could not be written; it is then written again at every step until it is.
    bool SaveResolution(const CPaymentInfo& record);
    void DeleteResolution();
    // With m_resolutionMutex held. A record the file already holds, byte for byte, is not written again. A record
    // is synced before it is in place, so that the stall is never told an outcome, nor the terminal given a sale or
    // void, that a lost machine could lose; a running sale the host has numbered is in place at once, for a kill,
    // and synced on a background thread, as the number comes once the host holds the sale.
    bool WriteResolutionLocked(const CPaymentInfo& record);
    void QuitApplication();

    // Syncs only running sales the host has numbered: the terminal's thread, which writes them, does not wait for
    // the disk. Before the worker: it outlives every thread that writes the file.
    CBackgroundFileSync m_saleNumberSync;
    CWorkerThread m_worker;
    std::string m_rootFolder;
    CEvent* m_quitEvent = nullptr;
    ComponentMode m_mode = ComponentMode::Idle;
    RunState m_runState = RunState::Init;
    bool m_bootRequested = false;
    CTimer m_hangTimer;
    std::unique_ptr<CPaymentInfo> m_current = std::make_unique<CPaymentInfo>();
    CCircularBuffer<CPaymentInfo> m_clientRecords { kClientRecordCapacity };
    bool m_connected = false;
    bool m_disconnectedSinceCheck = false;
    // The terminal refused the begin of the void in VoidActive: the current record says it did not run.
    bool m_voidRefused = false;
    // The last reversal was neither confirmed nor refused by the host (the terminal still signing on, no
    // answer): it runs again once the timer expires.
    bool m_reversalUnconfirmed = false;
    CTimer m_reversalRetryTimer;
    std::mutex m_resolutionMutex;
    // The saved running sale while it has no host number; guarded by m_resolutionMutex.
    std::unique_ptr<CPaymentInfo> m_unnumberedSale;
    // The text this program last wrote to the file, empty when unknown; guarded by m_resolutionMutex.
    std::string m_savedText;
    // The record the file should hold and does not, for want of a write; guarded by m_resolutionMutex.
    std::unique_ptr<CPaymentInfo> m_unsaved;
    // An outcome waiting for its file, and the state it moves the machine to once saved.
    std::unique_ptr<CPaymentInfo> m_heldOutcome;
    RunState m_heldState = RunState::Idle;
};
