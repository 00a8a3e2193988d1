#include "tillward/core/PaymentProcessorManager.h"

#include "tillward/core/ResolutionFile.h"
#include "tillward/device/CardNumberMask.h"
#include "utilities/log_manager/Log_Manager.h"

#include <utility>

namespace {

constexpr const char* kCategory = "PaymentServiceManager";
constexpr const char* kVersion = "7.0.0.484";
constexpr const char* kGateway = "QEV Quindel";

using Slot = CAppBusPacket::PayloadIndex;

std::unique_ptr<CAppBusPacket> NewPost(const char* resource)
{
    auto packet = std::make_unique<CAppBusPacket>();
    packet->SetVerbResource("POST", resource);
    return packet;
}

// The fields every record sent to the stall carries.
void StampRecord(CPaymentInfo& record, const char* type, const char* errorCode, const std::string& operation)
{
    record.SetVersion(kVersion);
    record.SetGateway(kGateway);
    if (type) {
        record.SetType(type);
    }
    if (errorCode) {
        record.SetErrorCode(errorCode);
    }
    record.SetOperation(operation);
}

}  // namespace

using RunState = CPaymentProcessorManager::RunState;

struct CPaymentProcessorManager::RunStateInfo {
    RunState state;
    // What replies carry in SystemStatus.State.
    const char* name;
    // Prefixes of the lines about unexpected client records and device packets.
    const char* clientLabel;
    const char* deviceLabel;
};

const CPaymentProcessorManager::RunStateInfo CPaymentProcessorManager::kRunStates[] = {
    { RunState::Init, "", "(Init)", "(Init)" },
    { RunState::Idle, "Idle", "(Idle)", "(Idle)" },
    { RunState::PaymentActive, "PaymentActive", "(Payment Active)", "(Payment Active)" },
    { RunState::SwipePending, "SwipePending", "(Swipe Pending)", "(Swipe pending)" },
    { RunState::PaymentRunningAuto, "PaymentRunning", "(Payment Running)", "(Payment Running)" },
    { RunState::PaymentRunningManual, "PaymentRunning", "(Payment Running)", "(Payment Running)" },
    { RunState::PaymentResolved, "PaymentResolved", "(Payment Resolved)", "(Payment Resolved)" },
    { RunState::VoidActive, "VoidActive", "(Void Active)", "(Void Active)" },
    { RunState::VoidRunning, "VoidRunning", "(Void Running)", "(Void Running)" },
    { RunState::VoidResolved, "VoidResolved", "(Void Resolved)", "(Void Resolved)" },
    { RunState::CardReadActive, "CardReadActive", "(Card Read)", "(Card Read)" },
    // The stall waits for it as for any running sale.
    { RunState::Reversing, "PaymentRunning", "(Reversing)", "(Reversing)" },
};

// The client records each run state accepts besides QUERY_STATUS and ECHO, which every state answers.
struct CPaymentProcessorManager::ClientTransition {
    RunState state;
    const char* operation;
    RunState next;
    Action action;
    // Posted to the device manager with a copy of the current record.
    const char* deviceResource;
    // Null where the action writes its own line.
    const char* info;
};

const CPaymentProcessorManager::ClientTransition CPaymentProcessorManager::kClientTransitions[] = {
    { RunState::Idle, "BEGIN_PAYMENT", RunState::PaymentActive, Action::Begin, "/payment/begin", nullptr },
    { RunState::Idle, "BEGIN_VOID", RunState::VoidActive, Action::Begin, "/void/begin", nullptr },
    { RunState::Idle, "BEGIN_CARD_READ", RunState::CardReadActive, Action::Begin, "/cardread/begin", nullptr },

    { RunState::PaymentActive, "END_PAYMENT", RunState::Idle, Action::End, "/payment/end",
      "(Payment Active) End payment." },
    { RunState::PaymentActive, "RUN_PAYMENT_MANUAL", RunState::PaymentRunningManual, Action::Run,
      "/payment/runmanual", "(Payment Active) Run manual payment." },

    { RunState::SwipePending, "END_PAYMENT", RunState::Idle, Action::End, "/payment/end",
      "(Swipe Pending) End payment." },
    { RunState::SwipePending, "RUN_PAYMENT_MANUAL", RunState::PaymentRunningManual, Action::Run,
      "/payment/runmanual", "(Swipe Pending) Run manual payment." },
    { RunState::SwipePending, "RUN_PAYMENT_AUTO", RunState::PaymentRunningAuto, Action::Run, "/payment/runauto",
      "(Swipe Pending) Run auto tender payment." },

    { RunState::PaymentResolved, "END_PAYMENT", RunState::Idle, Action::End, "/payment/end",
      "(Payment Resolved) End payment." },

    { RunState::VoidActive, "END_VOID", RunState::Idle, Action::End, "/void/end", "(Void Active) End payment." },
    { RunState::VoidActive, "RUN_VOID", RunState::VoidRunning, Action::Run, "/void/run", "(Void Active) Run void." },

    // The device manager takes "/payment/end" here like "/void/end": both end whatever it holds.
    { RunState::VoidResolved, "END_VOID", RunState::Idle, Action::End, "/payment/end",
      "(Void Resolved) End payment." },

    { RunState::CardReadActive, "END_CARD_READ", RunState::Idle, Action::EndCardRead, "/cardread/end",
      "(Card Read) End Card Read." },
};

// The device packets each run state accepts besides "/echo" and "/signon/timeout", which every state takes.
struct CPaymentProcessorManager::DeviceTransition {
    RunState state;
    const char* resource;
    DeviceEvent event;
    RunState next;
    // Operation of the record sent to the stall.
    const char* operation;
    const char* info;
};

const CPaymentProcessorManager::DeviceTransition CPaymentProcessorManager::kDeviceTransitions[] = {
    { RunState::PaymentActive, "/swipe/bad", DeviceEvent::BadSwipe, RunState::PaymentActive, "PAYMENT_SWIPE",
      "(Payment Active) Bad Swipe." },
    { RunState::PaymentActive, "/swipe/good", DeviceEvent::GoodSwipe, RunState::SwipePending, "PAYMENT_SWIPE",
      "(Payment Active) Good Swipe." },
    { RunState::PaymentActive, "/error", DeviceEvent::Error, RunState::Idle, "ERROR",
      "(Payment Active) Device error." },

    { RunState::SwipePending, "/error", DeviceEvent::Error, RunState::Idle, "ERROR", "(Swipe Pending) Device error." },

    { RunState::PaymentRunningAuto, "/payment/sent", DeviceEvent::Sent, RunState::PaymentRunningAuto,
      "RUN_PAYMENT_AUTO", nullptr },
    { RunState::PaymentRunningManual, "/payment/sent", DeviceEvent::Sent, RunState::PaymentRunningManual,
      "RUN_PAYMENT_MANUAL", nullptr },
    { RunState::PaymentRunningAuto, "/payment/timeout", DeviceEvent::Unanswered, RunState::Reversing,
      "RUN_PAYMENT_AUTO", nullptr },
    { RunState::PaymentRunningManual, "/payment/timeout", DeviceEvent::Unanswered, RunState::Reversing,
      "RUN_PAYMENT_MANUAL", nullptr },
    { RunState::Reversing, "/void/resolution", DeviceEvent::Reversed, RunState::PaymentResolved, "RUN_VOID", nullptr },
    { RunState::Reversing, "/error", DeviceEvent::Reversed, RunState::PaymentResolved, "ERROR", nullptr },
    { RunState::PaymentRunningAuto, "/payment/resolution", DeviceEvent::Resolution, RunState::PaymentResolved,
      "RUN_PAYMENT_AUTO", nullptr },
    { RunState::PaymentRunningManual, "/payment/resolution", DeviceEvent::Resolution, RunState::PaymentResolved,
      "RUN_PAYMENT_MANUAL", nullptr },
    { RunState::VoidRunning, "/void/resolution", DeviceEvent::Resolution, RunState::VoidResolved, "RUN_VOID", nullptr },
    // The terminal refuses every begin while it signs off and on: the void never reached it, nor the host. It waits
    // for the stall's end as a void that did not run, not for a resolution that never comes.
    { RunState::VoidActive, "/error", DeviceEvent::VoidRefused, RunState::VoidActive, "RUN_VOID",
      "(Void Active) Device error." },
    { RunState::VoidRunning, "/error", DeviceEvent::VoidRefused, RunState::VoidActive, "RUN_VOID",
      "(Void Running) Device error." },

    { RunState::CardReadActive, "/error", DeviceEvent::Error, RunState::Idle, "ERROR", "(Card Read) Device error." },
    { RunState::CardReadActive, "/swipe/bad", DeviceEvent::BadSwipe, RunState::CardReadActive, "CARD_READ_SWIPE",
      "(Card Read) Bad Swipe." },
    { RunState::CardReadActive, "/swipe/good", DeviceEvent::GoodSwipe, RunState::CardReadActive, "CARD_READ_SWIPE",
      "(Card Read) Good Swipe." },
};

// The states that wait for the stall and end when it goes away.
struct CPaymentProcessorManager::LostConnection {
    RunState state;
    const char* info;
    const char* endResource;
};

const CPaymentProcessorManager::LostConnection CPaymentProcessorManager::kLostConnections[] = {
    { RunState::PaymentActive, "(Payment Active) Connection lost, ending payment.", "/payment/end" },
    { RunState::SwipePending, "(Swipe Pending) Connection lost, ending payment.", "/payment/end" },
    { RunState::VoidActive, "(Void Active) Connection lost, ending void.", "/void/end" },
    { RunState::CardReadActive, "(Card Read) Connection lost, ending card read.", "/cardread/end" },
};

const CPaymentProcessorManager::RunStateInfo& CPaymentProcessorManager::InfoOf(RunState state)
{
    for (const RunStateInfo& info : kRunStates) {
        if (info.state == state) {
            return info;
        }
    }
    return kRunStates[0];
}

CPaymentProcessorManager::CPaymentProcessorManager()
{
    m_worker.SetName("PaymentManager");
    SetWorkerWake(m_worker.GetWake());
}

CPaymentProcessorManager::~CPaymentProcessorManager()
{
    // The worker steps this object: it must be gone before the members it uses.
    m_worker.Stop();
}

void CPaymentProcessorManager::Init(int hangTimeSeconds)
{
    AddBus(kServerBus);
    AddBus(kDeviceBus);
    m_mode = ComponentMode::Idle;
    m_runState = RunState::Init;
    m_current = std::make_unique<CPaymentInfo>();
    m_bootRequested = true;
    m_hangTimer.SetTimeout(hangTimeSeconds);
    m_hangTimer.Start();
}

void CPaymentProcessorManager::SetServerInQueue(CAppBusQueue* queue)
{
    SetInQueue(kServerBus, queue);
}

void CPaymentProcessorManager::SetServerOutQueue(CAppBusQueue* queue)
{
    SetOutQueue(kServerBus, queue);
}

void CPaymentProcessorManager::SetDeviceInQueue(CAppBusQueue* queue)
{
    SetInQueue(kDeviceBus, queue);
}

void CPaymentProcessorManager::SetDeviceOutQueue(CAppBusQueue* queue)
{
    SetOutQueue(kDeviceBus, queue);
}

bool CPaymentProcessorManager::StartThread()
{
    m_worker.SetWakeStep([this] { Step(); });
    return m_worker.Start(kPeriodMs, [this] { Step(); });
}

void CPaymentProcessorManager::Stop() { m_worker.RequestStop(); }

bool CPaymentProcessorManager::WaitForStop()
{
    return m_worker.Stop();
}

std::string CPaymentProcessorManager::GetStateName() const
{
    switch (m_mode) {
    case ComponentMode::Idle:
        return "Inactive";
    case ComponentMode::Boot:
        return "Bootup";
    case ComponentMode::Run:
        return InfoOf(m_runState).name;
    case ComponentMode::Shutdown:
        break;
    }
    return "Unknown";
}

std::string CPaymentProcessorManager::GetResolutionFilePath() const
{
    return resolution_file::PathUnder(m_rootFolder);
}

bool CPaymentProcessorManager::SaveResolution(const CPaymentInfo& record)
{
    std::lock_guard<std::mutex> lock(m_resolutionMutex);
    const bool saved = WriteResolutionLocked(record);
    m_unsaved = saved ? nullptr : record.Clone();
    const bool unnumberedSale = record.GetState() == "PaymentRunning" && record.GetSequenceNumber().empty();
    m_unnumberedSale = unnumberedSale ? record.Clone() : nullptr;
    return saved;
}

void CPaymentProcessorManager::RetryUnsavedResolution()
{
    {
        std::lock_guard<std::mutex> lock(m_resolutionMutex);
        if (m_unsaved && WriteResolutionLocked(*m_unsaved)) {
            LOG_INFO(kCategory, "%s Resolution file saved again. Ticket: %s.%s, SEQ: %s, state %s.",
                     InfoOf(m_runState).clientLabel, m_unsaved->GetTicketNumber().c_str(),
                     m_unsaved->GetSubticketNumber().c_str(), m_unsaved->GetSequenceNumber().c_str(),
                     m_unsaved->GetState().c_str());
            m_unsaved.reset();
        }
        if (m_unsaved || !m_heldOutcome) {
            return;
        }
    }
    m_runState = m_heldState;
    m_current = std::move(m_heldOutcome);
    SendToClient(m_current->Clone());
}

void CPaymentProcessorManager::DeleteResolution()
{
    std::lock_guard<std::mutex> lock(m_resolutionMutex);
    resolution_file::Delete(GetResolutionFilePath());
    m_unnumberedSale.reset();
    m_unsaved.reset();
    m_savedText.clear();
}

bool CPaymentProcessorManager::WriteResolutionLocked(const CPaymentInfo& record)
{
    std::string text = resolution_file::Text(record);
    if (!m_savedText.empty() && text == m_savedText) {
        return true;
    }
    m_savedText.clear();
    const std::string path = GetResolutionFilePath();
    // The host's number is what a restart voids the running sale by: lost with the machine, the charge may stand
    // while the sale is reported failed.
    const bool numberedSale = record.GetState() == "PaymentRunning" && !record.GetSequenceNumber().empty();
    if (!numberedSale) {
        if (!resolution_file::SaveText(path, text, kCategory)) {
            return false;
        }
        m_savedText = std::move(text);
        return true;
    }
    if (!resolution_file::SaveTextUnsynced(path, text, kCategory)) {
        return false;
    }
    m_savedText = std::move(text);
    m_saleNumberSync.Request(path);
    return true;
}

void CPaymentProcessorManager::OnSaleSent(const std::string& sequenceNumber)
{
    std::lock_guard<std::mutex> lock(m_resolutionMutex);
    if (!m_unnumberedSale || sequenceNumber.empty()) {
        return;
    }
    m_unnumberedSale->SetSequenceNumber(sequenceNumber);
    // The host holds the sale from the moment it was sent: until the number is in the file, a kill leaves a
    // charge that a restart cannot reverse, so the file is replaced at once, and its sync, for a lost machine,
    // starts at once too. A failed write is made again at the manager's next step.
    if (!WriteResolutionLocked(*m_unnumberedSale)) {
        m_unsaved = m_unnumberedSale->Clone();
    }
    m_unnumberedSale.reset();
}

void CPaymentProcessorManager::Step()
{
    switch (m_mode) {
    case ComponentMode::Idle:
        StepIdle();
        break;
    case ComponentMode::Boot:
        StepBoot();
        break;
    case ComponentMode::Run:
        StepRun();
        break;
    case ComponentMode::Shutdown:
        break;
    }
}

// ---- Modes -------------------------------------------------------------------------------------------------

void CPaymentProcessorManager::StepIdle()
{
    if (!m_bootRequested) {
        return;
    }
    m_bootRequested = false;
    auto boot = NewPost("/boot");
    boot->SetType("RQST");
    SendPacket(kDeviceBus, std::move(boot));
    m_hangTimer.Restart();
    m_mode = ComponentMode::Boot;
    LOG_INFO(kCategory, "**** Boot started");
}

void CPaymentProcessorManager::StepBoot()
{
    if (std::unique_ptr<CAppBusPacket> packet = PopDevicePacket()) {
        HandleBootDevicePacket(std::move(packet));
        return;
    }
    if (m_hangTimer.IsExpired()) {
        LOG_ERROR(kCategory, "**** Boot taking too long, assuming application is hung.");
        QuitApplication();
        m_mode = ComponentMode::Idle;
        return;
    }
    DrainServerBus();
    if (std::unique_ptr<CPaymentInfo> request = m_clientRecords.Pop()) {
        HandleBootClientRecord(std::move(request));
    }
}

void CPaymentProcessorManager::HandleBootDevicePacket(std::unique_ptr<CAppBusPacket> packet)
{
    if (packet->Matches("POST", "/boot")) {
        if (packet->GetSuccess()) {
            m_mode = ComponentMode::Run;
            m_runState = RunState::Init;
            LOG_INFO(kCategory, "**** Boot Complete.");
        } else {
            // The mode stays Boot until the program has ended.
            QuitApplication();
            LOG_INFO(kCategory, "**** Boot payment device failed.");
        }
    } else if (packet->Matches("POST", "/echo")) {
        SendEchoReply(std::move(packet));
    } else {
        LOG_ERROR(kCategory, "(Boot) Unexpected payment device message %s,%s", packet->GetVerb().c_str(),
                  packet->GetResource().c_str());
    }
}

void CPaymentProcessorManager::HandleBootClientRecord(std::unique_ptr<CPaymentInfo> request)
{
    const std::string operation = request->GetOperation();
    if (operation == "QUERY_STATUS") {
        SendReply(*request, true);
    } else if (operation == "ECHO") {
        PostToDevice("/echo", std::move(request));
    } else {
        LOG_ERROR(kCategory, "(Boot) Unexpected payment message %s.", operation.c_str());
        SendReply(*request, false);
    }
}

void CPaymentProcessorManager::StepRun()
{
    if (m_runState == RunState::Init) {
        StepInit();
        return;
    }
    RetryUnsavedResolution();
    DrainServerBus();
    // Before the next record: it may come from a new client that has already replaced the lost one.
    const bool connectionLost = CheckConnection();
    if (std::unique_ptr<CPaymentInfo> request = m_clientRecords.Pop()) {
        HandleClientRecord(std::move(request));
    }
    std::unique_ptr<CAppBusPacket> packet = PopDevicePacket();
    const bool handledDevicePacket = packet != nullptr;
    if (packet) {
        HandleDevicePacket(std::move(packet));
    }
    if (handledDevicePacket || connectionLost) {
        PostToDevice("/status", m_current->Clone());
    }
    if (m_runState == RunState::Reversing && m_reversalUnconfirmed && m_reversalRetryTimer.IsExpired()) {
        StartReversal();
    }
}

// ---- Run states --------------------------------------------------------------------------------------------

void CPaymentProcessorManager::StepInit()
{
    ResetCurrentRecord();
    std::unique_ptr<CPaymentInfo> saved = resolution_file::Load(GetResolutionFilePath(), kCategory);
    const std::string state = saved ? saved->GetState() : std::string();
    if (state == "PaymentResolved") {
        LOG_INFO(kCategory, "(Init) Unresolved payment.");
        m_current = std::move(saved);
        m_runState = RunState::PaymentResolved;
    } else if (state == "PaymentRunning" && !saved->GetSequenceNumber().empty()) {
        // Stopped while the host held a sale it had numbered: voided first, so that the card is not charged
        // for a sale the store is told failed.
        LOG_WARNING(kCategory,
                    "(Init) Payment in flight at the last stop. Ticket: %s.%s for %d cents, SEQ: %s; reversing it.",
                    saved->GetTicketNumber().c_str(), saved->GetSubticketNumber().c_str(), saved->GetAmountWithTip(),
                    saved->GetSequenceNumber().c_str());
        m_current = std::move(saved);
        StartReversal();
        return;
    } else if (state == "PaymentRunning") {
        // Stopped while the host held the sale: whether the card was charged is unknown. Reported as a
        // failed sale naming the ticket and amount, so that the store can check it.
        LOG_WARNING(kCategory,
                    "(Init) Payment in flight at the last stop. Ticket: %s.%s for %d cents; outcome unknown.",
                    saved->GetTicketNumber().c_str(), saved->GetSubticketNumber().c_str(), saved->GetAmountWithTip());
        LOG_INFO(kCategory, "(Init) Unresolved payment.");
        m_current = std::move(saved);
        m_runState = RunState::PaymentResolved;
        ResolveUnknownOutcome();
        SaveResolution(*m_current);
    } else if (state == "VoidRunning") {
        // Stopped while the host held the void: whether the sale was voided is unknown. Reported as a failed
        // void naming the ticket and the sale, so that the store can check it.
        LOG_WARNING(kCategory, "(Init) Void in flight at the last stop. Ticket: %s.%s, SEQ: %s; outcome unknown.",
                    saved->GetTicketNumber().c_str(), saved->GetSubticketNumber().c_str(),
                    saved->GetSequenceNumber().c_str());
        LOG_INFO(kCategory, "(Init) Unresolved Void.");
        m_current = std::move(saved);
        m_runState = RunState::VoidResolved;
        ResolveUnknownOutcome();
        SaveResolution(*m_current);
    } else if (state == "VoidResolved") {
        LOG_INFO(kCategory, "(Init) Unresolved Void.");
        m_current = std::move(saved);
        m_runState = RunState::VoidResolved;
    } else {
        // A record in any other state resolves nothing; reading it again every step would hold the machine here.
        if (saved) {
            LOG_WARNING(kCategory, "(Init) The resolutions file holds the state \"%s\", not a resolution; ignored.",
                        state.c_str());
        }
        LOG_INFO(kCategory, "(Init) No unresolved.");
        m_runState = RunState::Idle;
    }
    PostToDevice("/status", m_current->Clone());
}

void CPaymentProcessorManager::HandleClientRecord(std::unique_ptr<CPaymentInfo> request)
{
    const std::string operation = request->GetOperation();
    if (operation == "QUERY_STATUS") {
        SendReply(*request, true);
        return;
    }
    if (operation == "ECHO") {
        PostToDevice("/echo", std::move(request));
        return;
    }
    if (RefuseRunOfRefusedVoid(*request)) {
        return;
    }
    for (const ClientTransition& transition : kClientTransitions) {
        if (transition.state == m_runState && operation == transition.operation) {
            if (!ChargeableIfASale(*request)) {
                SendReply(*request, false);
                return;
            }
            RunClientTransition(transition, std::move(request));
            return;
        }
    }
    LOG_WARNING(kCategory, "%s Unexpected payment message %s.", InfoOf(m_runState).clientLabel, operation.c_str());
    SendReply(*request, false);
}

void CPaymentProcessorManager::RunClientTransition(const ClientTransition& transition,
                                                   std::unique_ptr<CPaymentInfo> request)
{
    if (transition.info) {
        LOG_INFO(kCategory, "%s", transition.info);
    }
    const RunState previous = m_runState;
    // Set first, so that the reply carries the new state's name.
    m_runState = transition.next;
    switch (transition.action) {
    case Action::Begin:
        LogBegin(*request);
        m_voidRefused = false;
        m_current = request->Clone();
        SendReply(*request, true);
        PostToDevice(transition.deviceResource, m_current->Clone());
        break;
    case Action::Run: {
        // No reply now: the answer is the resolution.
        const bool sale = transition.next != RunState::VoidRunning;
        if (sale && request->GetAmountRequested().empty() && request->GetTipAmount() == 0) {
            // A manual run may name only the card: the sale is the one begun.
            request->SetAmountRequested(m_current->GetAmountRequested());
            request->SetTipAmount(m_current->GetTipAmount());
        }
        std::unique_ptr<CPaymentInfo> previousRecord = std::exchange(m_current, std::move(request));
        UpdateStateName();
        // Only the terminal gets a typed card number; what is kept, saved and answered is masked.
        std::unique_ptr<CPaymentInfo> forDevice = m_current->Clone();
        MaskCardNumberOf(*m_current);
        // On the disk before the terminal has it: a stop or a power cut from now on still leaves the sale or void to
        // report.
        if (!SaveResolution(*m_current)) {
            RefuseUnsavedRun(*forDevice, previous, std::move(previousRecord));
            break;
        }
        PostToDevice(transition.deviceResource, std::move(forDevice));
        break;
    }
    case Action::End:
        DeleteResolution();
        ResetCurrentRecord();
        SendReply(*request, true);
        PostToDevice(transition.deviceResource, m_current->Clone());
        break;
    case Action::EndCardRead:
        ResetCurrentRecord();
        SendReply(*request, true);
        PostToDevice(transition.deviceResource, m_current->Clone());
        break;
    }
}

void CPaymentProcessorManager::RefuseUnsavedRun(const CPaymentInfo& request, RunState previous,
                                                std::unique_ptr<CPaymentInfo> previousRecord)
{
    LOG_ERROR(kCategory, "%s Refused %s: its record could not be saved. Ticket: %s.%s.", InfoOf(previous).clientLabel,
              request.GetOperation().c_str(), request.GetTicketNumber().c_str(), request.GetSubticketNumber().c_str());
    {
        // Nothing ran: the file must not be written with this run later.
        std::lock_guard<std::mutex> lock(m_resolutionMutex);
        m_unsaved.reset();
        m_unnumberedSale.reset();
    }
    m_runState = previous;
    m_current = std::move(previousRecord);
    SendReply(request, false);
}

bool CPaymentProcessorManager::ChargeableIfASale(const CPaymentInfo& request) const
{
    const std::string operation = request.GetOperation();
    if ((operation != "BEGIN_PAYMENT" && operation != "RUN_PAYMENT_AUTO") || request.GetChargeAmount()) {
        return true;
    }
    LOG_WARNING(kCategory, "%s Refused %s: amount \"%s\" with tip %d cents is not a chargeable amount.",
                InfoOf(m_runState).clientLabel, operation.c_str(), request.GetAmountRequested().c_str(),
                request.GetTipAmount());
    return false;
}

void CPaymentProcessorManager::MaskCardNumberOf(CPaymentInfo& record)
{
    const std::string number = record.GetCardNumber();
    // Numbers from the terminal come masked already.
    if (!number.empty() && number.find('*') == std::string::npos) {
        record.SetCardNumber(MaskCardNumber(number, kCategory));
    }
}

void CPaymentProcessorManager::LogBegin(const CPaymentInfo& request) const
{
    const std::string operation = request.GetOperation();
    if (operation == "BEGIN_PAYMENT") {
        LOG_INFO(kCategory, "(Idle) Begin payment. Ticket: %s.%s for %d cents.", request.GetTicketNumber().c_str(),
                 request.GetSubticketNumber().c_str(), request.GetAmountWithTip());
    } else if (operation == "BEGIN_VOID") {
        LOG_INFO(kCategory, "(Idle) Begin void. EPS: %s", request.GetSequenceNumber().c_str());
    } else {
        LOG_INFO(kCategory, "(Idle) Begin card read.");
    }
}

void CPaymentProcessorManager::HandleDevicePacket(std::unique_ptr<CAppBusPacket> packet)
{
    if (packet->Matches("POST", "/echo")) {
        SendEchoReply(std::move(packet));
        return;
    }
    if (packet->Matches("POST", "/signon/timeout")) {
        LOG_INFO(kCategory, "**** Checker Sign-on or Sign-off Timed Out.");
        QuitApplication();
        return;
    }
    if (packet->GetVerb() == "POST") {
        for (const DeviceTransition& transition : kDeviceTransitions) {
            if (transition.state == m_runState && packet->GetResource() == transition.resource) {
                std::unique_ptr<CPaymentInfo> record = packet->TakePayload<CPaymentInfo>(Slot::First);
                RunDeviceTransition(transition, record ? std::move(record) : std::make_unique<CPaymentInfo>());
                return;
            }
        }
    }
    LOG_ERROR(kCategory, "%s Unexpected payment device message %s,%s", InfoOf(m_runState).deviceLabel,
              packet->GetVerb().c_str(), packet->GetResource().c_str());
}

void CPaymentProcessorManager::RunDeviceTransition(const DeviceTransition& transition,
                                                   std::unique_ptr<CPaymentInfo> record)
{
    if (transition.info) {
        LOG_INFO(kCategory, "%s", transition.info);
    }
    const RunState previous = m_runState;
    m_runState = transition.next;
    switch (transition.event) {
    case DeviceEvent::BadSwipe:
        // The stall reads a failed swipe the same way for a sale and a card read.
        StampRecord(*record, "DATA", "FAILURE", transition.operation);
        record->SetState("PaymentActive");
        SendToClient(std::move(record));
        break;
    case DeviceEvent::GoodSwipe:
        m_current = std::move(record);
        UpdateStateName();
        {
            std::unique_ptr<CPaymentInfo> swipe = m_current->Clone();
            StampRecord(*swipe, "DATA", "SUCCESS", transition.operation);
            SendToClient(std::move(swipe));
        }
        break;
    case DeviceEvent::Error:
        // The device manager has set the error code and message.
        StampRecord(*record, "DATA", nullptr, transition.operation);
        record->SetState("PaymentActive");
        SendToClient(std::move(record));
        break;
    case DeviceEvent::Resolution:
        if (IsOverApproval(transition.operation, *record)) {
            ReverseOverApproval(std::move(record), previous);
            break;
        }
        Resolve(transition.operation, std::move(record), previous);
        break;
    case DeviceEvent::Unanswered:
        OnSaleUnanswered(transition.operation, std::move(record), previous);
        break;
    case DeviceEvent::Sent:
        if (!record->GetSequenceNumber().empty()) {
            m_current->SetSequenceNumber(record->GetSequenceNumber());
            SaveResolution(*m_current);
        }
        break;
    case DeviceEvent::Reversed:
        FinishReversal(*record);
        break;
    case DeviceEvent::VoidRefused:
        OnVoidRefused(*record, previous);
        break;
    }
}

void CPaymentProcessorManager::OnVoidRefused(const CPaymentInfo& refusal, RunState previous)
{
    LOG_WARNING(kCategory, "%s Void not run: the terminal refused its begin (%s). Ticket: %s.%s, EPS: %s.",
                InfoOf(previous).clientLabel, refusal.GetErrorMessage().c_str(), m_current->GetTicketNumber().c_str(),
                m_current->GetSubticketNumber().c_str(), m_current->GetSequenceNumber().c_str());
    // The form of a void that failed, nothing voided: the stall reports it to the store, which may ask again.
    m_voidRefused = true;
    m_current->SetAmountVoided("0");
    m_current->SetTransactionState("ERROR");
    m_current->SetErrorMessage(refusal.GetErrorMessage());
    if (previous != RunState::VoidRunning) {
        return;
    }
    // Its run was taken before the refusal came: saved as running, it would be reported at a restart as a void
    // whose outcome is unknown. It is answered now, as a refused run.
    DeleteResolution();
    CPaymentInfo run;
    run.SetOperation("RUN_VOID");
    SendReply(run, false);
}

bool CPaymentProcessorManager::RefuseRunOfRefusedVoid(const CPaymentInfo& request)
{
    if (m_runState != RunState::VoidActive || !m_voidRefused || request.GetOperation() != "RUN_VOID") {
        return false;
    }
    LOG_WARNING(kCategory,
                "(Void Active) Refused RUN_VOID: the terminal refused the void's begin. Ticket: %s.%s, EPS: %s.",
                m_current->GetTicketNumber().c_str(), m_current->GetSubticketNumber().c_str(),
                m_current->GetSequenceNumber().c_str());
    SendReply(request, false);
    return true;
}

void CPaymentProcessorManager::Resolve(const char* operation, std::unique_ptr<CPaymentInfo> result, RunState running)
{
    const std::string op = operation;
    if (op == "RUN_VOID") {
        LOG_INFO(kCategory, "Void resolution. Ticket: %s.%s, SEQ: %s, RES: %s.", result->GetTicketNumber().c_str(),
                 result->GetSubticketNumber().c_str(), result->GetSequenceNumber().c_str(),
                 result->GetResponseCode().c_str());
    } else {
        LOG_INFO(kCategory, "%s payment resolution. Ticket: %s.%s, SEQ: %s, AMNT: %d cents, RESP: %s.",
                 op == "RUN_PAYMENT_AUTO" ? "Auto tender" : "Manual", result->GetTicketNumber().c_str(),
                 result->GetSubticketNumber().c_str(), result->GetSequenceNumber().c_str(),
                 result->GetAmountAuthorized(), result->GetResponseCode().c_str());
    }
    result->SetState(GetStateName());
    // Stamped before saving, so that a restart answers with the very record the stall was sent.
    StampRecord(*result, "DATA", "SUCCESS", op);
    PublishOutcome(std::move(result), running);
}

void CPaymentProcessorManager::PublishOutcome(std::unique_ptr<CPaymentInfo> outcome, RunState running)
{
    if (SaveResolution(*outcome)) {
        m_current = std::move(outcome);
        SendToClient(m_current->Clone());
        return;
    }
    // Told now, the stall would book an outcome that a restart reads as a sale still running, and reverses.
    LOG_ERROR(kCategory, "%s Outcome %s of ticket %s.%s, SEQ: %s, not saved; the stall is told once it is.",
              InfoOf(running).clientLabel, outcome->GetTransactionState().c_str(), outcome->GetTicketNumber().c_str(),
              outcome->GetSubticketNumber().c_str(), outcome->GetSequenceNumber().c_str());
    m_heldState = m_runState;
    m_runState = running;
    m_heldOutcome = std::move(outcome);
}

void CPaymentProcessorManager::OnSaleUnanswered(const char* operation, std::unique_ptr<CPaymentInfo> answer,
                                                RunState running)
{
    const std::string sequenceNumber =
        !answer->GetSequenceNumber().empty() ? answer->GetSequenceNumber() : m_current->GetSequenceNumber();
    if (sequenceNumber.empty()) {
        // Nothing to void it by: reported failed, for the store to check.
        LOG_WARNING(kCategory, "%s No host answer for ticket %s.%s and no sequence number; reported as failed.",
                    InfoOf(running).clientLabel, m_current->GetTicketNumber().c_str(),
                    m_current->GetSubticketNumber().c_str());
        m_runState = RunState::PaymentResolved;
        Resolve(operation, std::move(answer), running);
        return;
    }
    LOG_WARNING(kCategory, "%s No host answer for ticket %s.%s, SEQ: %s, in time; reversing it.",
                InfoOf(running).clientLabel, m_current->GetTicketNumber().c_str(),
                m_current->GetSubticketNumber().c_str(), sequenceNumber.c_str());
    if (m_current->GetSequenceNumber() != sequenceNumber) {
        m_current->SetSequenceNumber(sequenceNumber);
        SaveResolution(*m_current);
    }
    StartReversal();
}

bool CPaymentProcessorManager::IsOverApproval(const char* operation, const CPaymentInfo& result)
{
    // The device reports a host that took more than it was asked for as an error that still carries the amount.
    return std::string(operation) != "RUN_VOID" && result.GetTransactionState() == "ERROR" &&
           result.GetAmountAuthorized() > 0 && !result.GetSequenceNumber().empty();
}

void CPaymentProcessorManager::ReverseOverApproval(std::unique_ptr<CPaymentInfo> result, RunState running)
{
    // Reported as it stands, the store books nothing for an error while the card keeps the charge.
    LOG_WARNING(kCategory, "%s Host approved %d cents for ticket %s.%s, SEQ: %s, more than was asked; reversing it.",
                InfoOf(running).clientLabel, result->GetAmountAuthorized(), m_current->GetTicketNumber().c_str(),
                m_current->GetSubticketNumber().c_str(), result->GetSequenceNumber().c_str());
    // Kept as the sale in flight with the amount the host answered, so that a void it declines, now or after a
    // restart, still reports what the card was charged.
    if (result->GetTicketNumber().empty()) {
        result->SetTicketNumber(m_current->GetTicketNumber());
        result->SetSubticketNumber(m_current->GetSubticketNumber());
        result->SetAmountRequested(m_current->GetAmountRequested());
        result->SetTipAmount(m_current->GetTipAmount());
    }
    result->SetOperation(running == RunState::PaymentRunningManual ? "RUN_PAYMENT_MANUAL" : "RUN_PAYMENT_AUTO");
    MaskCardNumberOf(*result);
    m_current = std::move(result);
    m_runState = RunState::Reversing;
    UpdateStateName();
    SaveResolution(*m_current);
    StartReversal();
}

bool CPaymentProcessorManager::IsHeldOverApproval(const CPaymentInfo& running)
{
    return running.GetTransactionState() == "ERROR" && running.GetAmountAuthorized() > 0;
}

void CPaymentProcessorManager::ResolveUnknownOutcome()
{
    // The form of a sale or void the host did not answer in time.
    const bool isVoid = m_runState == RunState::VoidResolved;
    if (isVoid) {
        m_current->SetAmountVoided("0");
    } else {
        m_current->SetAmountAuthorized("0");
    }
    m_current->SetTransactionState("ERROR");
    UpdateStateName();
    const std::string operation = m_current->GetOperation();
    StampRecord(*m_current, "DATA", "SUCCESS",
                !operation.empty() ? operation : std::string(isVoid ? "RUN_VOID" : "RUN_PAYMENT_AUTO"));
}

void CPaymentProcessorManager::StartReversal()
{
    m_reversalUnconfirmed = false;
    m_runState = RunState::Reversing;
    UpdateStateName();
    auto reversal = std::make_unique<CPaymentInfo>();
    reversal->SetTicketNumber(m_current->GetTicketNumber());
    reversal->SetSubticketNumber(m_current->GetSubticketNumber());
    reversal->SetSequenceNumber(m_current->GetSequenceNumber());
    reversal->SetOperation("RUN_VOID");
    PostToDevice("/void/begin", reversal->Clone());
    PostToDevice("/void/run", std::move(reversal));
}

void CPaymentProcessorManager::FinishReversal(const CPaymentInfo& answer)
{
    const std::string state = answer.GetTransactionState();
    if (state != "SUCCESS" && state != "DECLINE") {
        // Neither reversed nor refused (a device error, no answer): the charge may stand, and a sale reported failed
        // would be charged again. It stays in flight (the stall waits as for a running sale) and is tried again.
        LOG_WARNING(kCategory, "(Reversing) Sale reversal not confirmed (%s). Ticket: %s.%s, SEQ: %s; trying again.",
                    state.c_str(), m_current->GetTicketNumber().c_str(), m_current->GetSubticketNumber().c_str(),
                    m_current->GetSequenceNumber().c_str());
        m_runState = RunState::Reversing;
        m_reversalUnconfirmed = true;
        m_reversalRetryTimer.SetTimeout(kReversalRetrySeconds);
        m_reversalRetryTimer.Restart();
        return;
    }
    if (state == "SUCCESS") {
        LOG_INFO(kCategory, "(Reversing) Sale reversed. Ticket: %s.%s, SEQ: %s, %s cents.",
                 m_current->GetTicketNumber().c_str(), m_current->GetSubticketNumber().c_str(),
                 m_current->GetSequenceNumber().c_str(), answer.GetAmountVoidedText().c_str());
    } else if (IsHeldOverApproval(*m_current)) {
        // The host answered the sale with an amount and keeps it: the store must book what the card was charged.
        LOG_WARNING(kCategory,
                    "(Reversing) Over-approval not reversed (%s). Ticket: %s.%s, SEQ: %s; the host holds %d cents, "
                    "reported with the error.",
                    state.c_str(), m_current->GetTicketNumber().c_str(), m_current->GetSubticketNumber().c_str(),
                    m_current->GetSequenceNumber().c_str(), m_current->GetAmountAuthorized());
        UpdateStateName();
        const std::string operation = m_current->GetOperation();
        StampRecord(*m_current, "DATA", "SUCCESS", !operation.empty() ? operation : std::string("RUN_PAYMENT_AUTO"));
        PublishOutcome(m_current->Clone(), RunState::Reversing);
        return;
    } else {
        // A host that declines the void may hold the sale, or never charged it (a sale it declined while nobody
        // listened): neither nothing charged nor the amount asked is known. Told as any sale the host did not
        // answer: an error naming the ticket and the amount, for the store to check.
        LOG_WARNING(kCategory,
                    "(Reversing) Sale not reversed (%s). Ticket: %s.%s, SEQ: %s; outcome unknown, reported as an "
                    "error for the store to check.",
                    answer.GetTransactionState().c_str(), m_current->GetTicketNumber().c_str(),
                    m_current->GetSubticketNumber().c_str(), m_current->GetSequenceNumber().c_str());
    }
    ResolveUnknownOutcome();
    PublishOutcome(m_current->Clone(), RunState::Reversing);
}

bool CPaymentProcessorManager::CheckConnection()
{
    // A client that left and a new one that came within one step still ended the wait for the first.
    const bool lost = !m_connected || m_disconnectedSinceCheck;
    m_disconnectedSinceCheck = false;
    if (!lost) {
        return false;
    }
    for (const LostConnection& entry : kLostConnections) {
        if (entry.state != m_runState) {
            continue;
        }
        LOG_INFO(kCategory, "%s", entry.info);
        m_runState = RunState::Idle;
        ResetCurrentRecord();
        UpdateStateName();
        PostToDevice(entry.endResource, m_current->Clone());
        return true;
    }
    return false;
}

// ---- Buses -------------------------------------------------------------------------------------------------

void CPaymentProcessorManager::DrainServerBus()
{
    BusEntry* bus = FindBus(kServerBus);
    if (!bus || !bus->incoming) {
        return;
    }
    while (std::unique_ptr<CAppBusPacket> packet = bus->incoming->Pop()) {
        if (packet->Matches("POST", "/connected")) {
            m_connected = true;
        } else if (packet->Matches("POST", "/disconnected")) {
            m_connected = false;
            m_disconnectedSinceCheck = true;
        } else if (packet->Matches("POST", "/receive/packet") && packet->HasPayload(Slot::First)) {
            std::unique_ptr<CPaymentInfo> record = packet->TakePayload<CPaymentInfo>(Slot::First);
            const std::string operation = record ? record->GetOperation() : std::string();
            if (!record || !m_clientRecords.Push(record)) {
                LOG_ERROR(kCategory, "Client record %s dropped: the queue is full", operation.c_str());
            }
        } else {
            LOG_ERROR(kCategory, "Unexpected packet from payment processor %s,%s", packet->GetVerb().c_str(),
                      packet->GetResource().c_str());
        }
    }
}

std::unique_ptr<CAppBusPacket> CPaymentProcessorManager::PopDevicePacket()
{
    BusEntry* bus = FindBus(kDeviceBus);
    if (!bus || !bus->incoming) {
        return nullptr;
    }
    return bus->incoming->Pop();
}

void CPaymentProcessorManager::PostToDevice(const char* resource, std::unique_ptr<CPaymentInfo> record)
{
    auto packet = NewPost(resource);
    packet->SetPayload(Slot::First, std::move(record));
    SendPacket(kDeviceBus, std::move(packet));
}

void CPaymentProcessorManager::SendToClient(std::unique_ptr<CPaymentInfo> record)
{
    MaskCardNumberOf(*record);
    auto packet = NewPost("/send/packet");
    packet->SetPayload(Slot::First, std::move(record));
    SendPacket(kServerBus, std::move(packet));
}

// ---- Records sent to the stall -----------------------------------------------------------------------------

void CPaymentProcessorManager::SendReply(const CPaymentInfo& request, bool success)
{
    UpdateStateName();
    std::unique_ptr<CPaymentInfo> reply = m_current->Clone();
    StampRecord(*reply, "RESP", success ? "SUCCESS" : "FAILURE", request.GetOperation());
    SendToClient(std::move(reply));
}

void CPaymentProcessorManager::SendEchoReply(std::unique_ptr<CAppBusPacket> echo)
{
    std::unique_ptr<CPaymentInfo> record = echo->TakePayload<CPaymentInfo>(Slot::First);
    if (!record) {
        LOG_ERROR(kCategory, "Echo from the payment device without a record");
        return;
    }
    // Type and ProcessorInfo.CheckerSignOn come from the device manager; the error code stays the request's.
    StampRecord(*record, nullptr, nullptr, "ECHO");
    SendToClient(std::move(record));
}

void CPaymentProcessorManager::UpdateStateName()
{
    m_current->SetState(GetStateName());
}

void CPaymentProcessorManager::ResetCurrentRecord()
{
    m_current = std::make_unique<CPaymentInfo>();
}

void CPaymentProcessorManager::QuitApplication()
{
    LOG_DEBUG(kCategory, "Application quit signaled.");
    if (m_quitEvent) {
        m_quitEvent->Set(1);
    }
}
