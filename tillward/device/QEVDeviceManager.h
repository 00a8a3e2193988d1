#pragma once

#include "data/volm4/PaymentInfo.h"
#include "utilities/app_bus/ComponentMode.h"
#include "tillward/device/PaymentDeviceManager.h"
#include "tillward/device/QuindelCommunication.h"
#include "utilities/Event.h"
#include "utilities/Thread.h"
#include "utilities/Timer.h"
#include "utilities/WorkerThread.h"
#include "utilities/app_bus/AppBusNode.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

// The card terminal component: boots and signs the terminal on through the payment library wrapper, signs
// it off and on again once a day inside the sign-on window, and runs the manager's sales, voids and card
// reads, answering with the swipe and result records.
//
// The worker thread steps the machine every 100 ms. Two one-shot threads do what blocks: the boot thread
// (load the library, sign on, wait for the terminal) and the sign thread (the periodic sign-off and
// sign-on); the worker only watches their events and time limits meanwhile, so one thread at a time calls
// the library (the wrapper's lock backs that up).
class CQEVDeviceManager : public CAppBusNode, public IPaymentDeviceManager {
public:
    enum class TerminalState : int32_t {
        Idle = 0,
        CheckerSignOff = 1,
        CheckerSignOn = 2,
        PaymentScatInit = 3,
        PaymentWaitForSwipe = 4,
        PaymentWaitForRun = 5,
        PaymentWaitForResolution = 6,
        VoidWaitForRun = 7,
        VoidWaitForResolution = 8,
        CardReadScatInit = 9,
        CardReadWaitForSwipe = 10,
    };
    // Seconds since local midnight.
    using TimeOfDaySource = std::function<int()>;

    // The wrapper of the library in the program's folder.
    CQEVDeviceManager();
    explicit CQEVDeviceManager(std::shared_ptr<CQuindelCommunication> communication);
    // Stops and waits for every thread of the component first.
    ~CQEVDeviceManager() override;

    void Init() override;
    void SetInQueue(CAppBusQueue* queue) override;
    void SetOutQueue(CAppBusQueue* queue) override;
    // Before the thread starts.
    void SetSaleSentListener(SaleSentListener listener) override { m_saleSent = std::move(listener); }
    bool StartThread() override;
    void Stop() override;
    bool WaitForStop() override;
    void Shutdown() override;

    // One worker step; tests call it in place of the thread.
    void Step();

    // For tests, between steps.
    ComponentMode GetMode() const { return m_mode; }
    TerminalState GetState() const { return m_state; }
    bool IsSignedOn() const { return m_signedOn.load(); }
    void SetTimeOfDaySource(TimeOfDaySource source) { m_timeOfDay = std::move(source); }

    static const char* StateName(TerminalState state);
    // range is "hh:mm:ss-hh:mm:ss"; a window whose start equals its end is always open.
    static bool InSignOnWindow(const std::string& range, int secondsOfDay);

private:
    enum class Action {
        None,
        Begin,
        RefuseWhileSigning,
        RunAuto,
        RunManual,
        RunVoid,
        Reset,
    };
    struct Transition;
    static const Transition kTransitions[];

    // Packets.
    void TakePackets();
    void HandlePacket(std::unique_ptr<CAppBusPacket> packet);
    void HandleRunPacket(CAppBusPacket& packet);
    void AnswerEcho(std::unique_ptr<CAppBusPacket> packet);
    void Post(const char* resource, std::unique_ptr<CPaymentInfo> record);
    void PostCurrent(const char* resource);
    void AnswerBoot(bool succeeded);

    // Boot.
    void StartBoot();
    int BootThread();
    void BootStep();

    // Run states.
    void StateStep();
    void IdleStep();
    void CheckerSignOffStep();
    void CheckerSignOnStep();
    void PaymentScatInitStep();
    // Ticket, amount, tender and transaction type of the current record's sale.
    void SetUpSale();
    void PaymentWaitForSwipeStep();
    // Tells the manager the payment cannot go on, and leaves the terminal idle.
    void GiveUpFailingTerminal();
    void PaymentWaitForResolutionStep();
    void VoidWaitForResolutionStep();
    void CardReadScatInitStep();
    void CardReadWaitForSwipeStep();
    void MoveTo(TerminalState state);

    // Actions.
    // The request's record becomes the current one.
    void TakeRecord(CAppBusPacket& packet);
    void RunAuto(CAppBusPacket& packet);
    void RunManual(CAppBusPacket& packet);
    void PostSent();
    void RunVoid(CAppBusPacket& packet);
    void ResetTransaction();
    void StartTransactionTimer();

    // Results.
    void FillGoodSwipe();
    void FillSaleAnswered();
    void FillSaleTimedOut();
    void FillVoidAnswered();
    void FillReceipts();

    // The periodic sign-off and sign-on.
    bool InSignOnWindow() const;
    void StartSignCycle();
    int SignThread();
    void CheckerTimeout();

    std::string LaneText() const;

    std::shared_ptr<CQuindelCommunication> m_communication;
    CWorkerThread m_worker;
    ComponentMode m_mode = ComponentMode::Idle;
    TerminalState m_state = TerminalState::Idle;
    std::unique_ptr<CPaymentInfo> m_current;
    TimeOfDaySource m_timeOfDay;
    SaleSentListener m_saleSent;

    CThread m_bootThread;
    CEvent m_bootDone;
    std::atomic<bool> m_bootSucceeded = false;
    CThread m_signThread;
    CEvent m_signOffDone;
    CEvent m_signOnDone;
    std::atomic<bool> m_signedOn = false;
    bool m_windowDone = false;
    // Terminal errors since the payment began or a card was last read.
    int m_scatErrorsInARow = 0;

    CTimer m_transactionTimer;
    CTimer m_signOffTimer;
    CTimer m_signOnTimer;
};
