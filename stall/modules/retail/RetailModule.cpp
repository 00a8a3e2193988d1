/*
 * Runs the retail side of the stall: it turns packets from the store channel, payment service,
 * marketing, car detection, red button, image retriever and UI into ticket, customer and link
 * state, and posts the results to the UI. The ticks lead from Idle through Boot and Run to
 * Shutdown and back. Each one drains the queues before the four drivers tick. A run tick then
 * steps the link, the ticket and the visit machine, in that order, because each reads what the one
 * before has set. Incoming tickets wait as an update or as the next ticket until StepTicket takes
 * one over. One customer is held at a time, and check-ins and check-outs reach the screens through
 * the visit machine.
 */
#include "stall/modules/retail/RetailModule.h"

#include "data/volm4/CustomerServiceMessage.h"
#include "data/volm4/MoneyText.h"
#include "data/volm4/VOLM4_Ticket.h"
#include "stall/BusPost.h"
#include "stall/core/reporting/ReportFacade.h"
#include "stall/core/reporting/ReportManager.h"
#include "stall/device/channels/ChannelRoutes.h"
#include "utilities/ByteBuffer.h"
#include "utilities/TString.h"
#include "utilities/httpclient/Url.h"
#include "utilities/configuration/Configuration.h"
#include "utilities/log_manager/Log_Manager.h"

#include <optional>

namespace {

constexpr const char* kRetailModuleCategory = "RETAIL MODULE";
// Retail events use this two-part route; the mode switch and the shake address "UI Mgr" alone.
constexpr const char* kUIRoute = "UI Mgr|Retail";
constexpr const char* kUISource = "Retail Module";
constexpr const char* kBusName = "RetailModule";
using Slot = CAppBusPacket::PayloadIndex;

const char* PhaseName(RetailTicketPhase phase)
{
    switch (phase) {
    case RetailTicketPhase::IDLE:
        return "IDLE";
    case RetailTicketPhase::ACTIVE:
        return "ACTIVE";
    case RetailTicketPhase::RECALLED:
        return "RECALLED";
    case RetailTicketPhase::TOTALED:
        return "TOTALED";
    case RetailTicketPhase::PAID:
        return "PAID";
    case RetailTicketPhase::DELIVERED:
        return "DELIVERED";
    }
    // The switch has no default, so a compiler that warns about unhandled enum values points here
    // when a phase is added. This line serves a value outside the enum.
    return "UNKNOWN";
}

// Works on the store's state text. It decides whether a different ticket may wait as the next one,
// so TOTALED counts as open.
bool IsOpenState(const std::string& state) { return state == "ACTIVE" || state == "RECALLED" || state == "TOTALED"; }

// Paid only on an amount due that reads as zero or less: a store text the stall cannot read keeps the ticket due.
bool IsDue(const CVOLM4_Ticket& ticket)
{
    // One cent still counts as due; 0 and an overpaid -50 do not.
    const std::optional<int> due = ReadCents(ticket.GetAmountDue());
    return !due || *due > 0;
}

// The ticket states of the active-ticket report.
constexpr int kTicketActive = 1;
constexpr int kTicketTotaled = 2;
constexpr int kTicketComplete = 3;
constexpr int kTicketRecalled = 4;
constexpr int kTicketVoided = 5;

// A ticket that is totaled with nothing left to pay gets a second report, of its ids, after the
// state report.
void ReportTotaledTicket(const CVOLM4_Ticket& ticket)
{
    ReportActiveTicket(ticket.GetId(), ticket.GetSelectedSubticketID(), kTicketTotaled);
    if (!IsDue(ticket)) {
        ReportActiveTicketIds(ticket.GetId(), ticket.GetSelectedSubticketID());
    }
}

const char* TrueFalse(bool value) { return value ? "True" : "False"; }

std::unique_ptr<CAppBusPacket> MakeUIPacket(const std::string& verb, const std::string& resource)
{
    auto packet = MakePacket(verb, resource);
    packet->SetTo(kUIRoute);
    packet->SetFrom(kUISource);
    return packet;
}

}  // namespace

CRetailModule::CRetailModule()
    : CPaymentModule(kRetailModuleCategory, "retail")
    , m_visitManager(std::make_unique<RetailVisitMgmt_Stall>(this))
{}

// Stops the retriever before the members go, in case Shutdown has not run; a running one still
// uses the queues.
CRetailModule::~CRetailModule() { m_imageRetriever.Stop(); }

void CRetailModule::SetMarketingManagerQueues(CAppBusQueue* toMarketing, CAppBusQueue* fromMarketing)
{
    m_toMarketing = toMarketing;
    m_fromMarketing = fromMarketing;
    // The queue can arrive after the manager's wake is already known, in which case it is
    // connected to the wake here.
    if (m_fromMarketing && m_managerWake) {
        // The marketing manager answers the boot's request for the campaign's paths.
        m_fromMarketing->SetTakerWake(m_managerWake);
    }
}

// Either pointer may be null: DrainQueues skips a service whose queue is not set. The same holds
// for the marketing and red button queues.
void CRetailModule::SetCarDetectionQueues(CAppBusQueue* toCarDetection, CAppBusQueue* fromCarDetection)
{
    m_toCarDetection = toCarDetection;
    m_fromCarDetection = fromCarDetection;
}

void CRetailModule::SetRedButtonQueues(CAppBusQueue* toRedButton, CAppBusQueue* fromRedButton)
{
    m_toRedButton = toRedButton;
    m_fromRedButton = fromRedButton;
}

bool CRetailModule::PostToMarketingManager(std::unique_ptr<CAppBusPacket> packet)
{
    return PostPacket(m_toMarketing, std::move(packet), kRetailModuleCategory);
}

// ---- life cycle ------------------------------------------------------------------------------------

void CRetailModule::Initialize()
{
    m_paymentDriver.Initialize();
    m_paymentDriver.SetModule(this);
    m_paymentDriver.SetName("Retail");
    m_paymentDriver.SetUIModeName("Retail");
    m_orderDriver.Initialize();
    m_orderDriver.SetModule(this);
    m_mktgDriver.Initialize();
    m_mktgDriver.SetModule(this);
    m_suggestiveSellDriver.Initialize();
    m_suggestiveSellDriver.SetModule(this);

    m_connectionState = RetailConnectionState::Disconnected;
    ResetTicketState();

    m_imageRetrieverBooted = false;
    // The retriever needs its queues before it is started.
    m_imageRetriever.SetQueues(m_toImageRetriever, m_fromImageRetriever);
    m_imageRetriever.Initialize();
    m_imageRetriever.Start();

    m_customer.reset();
    m_checkedIn = 0;

    // These counters are zeroed together with the visit machine's remembered values in Reset
    // below. Clearing one side alone would make the first step see a car or a press that never
    // happened.
    m_redButtonCount = 0;
    m_carInCount = 0;
    m_carOutCount = 0;
    m_carUnknownCount = 0;
    m_visitManager->Reset();
}

// The drivers go first, then the tickets and the customer they work with, and the image retriever
// last.
void CRetailModule::Shutdown()
{
    m_paymentDriver.OnShutdown();
    LOG_TRACE(kRetailModuleCategory, "Shutdown Payment Driver.");
    m_orderDriver.OnShutdown();
    LOG_TRACE(kRetailModuleCategory, "Shutdown Order Driver.");
    m_mktgDriver.OnShutdown();
    LOG_TRACE(kRetailModuleCategory, "Shutdown Mktg Driver.");
    m_suggestiveSellDriver.OnShutdown();
    LOG_TRACE(kRetailModuleCategory, "Terminate Suggestive Sell Driver.");
    LOG_TRACE(kRetailModuleCategory, "Shutdown Drivers.");
    LOG_TRACE(kRetailModuleCategory, "Shutdown Stall Driver.");
    DeleteTickets();
    LOG_TRACE(kRetailModuleCategory, "Shutdown Pos Mgmt.");
    DropCustomer();
    m_checkedIn = 0;
    LOG_TRACE(kRetailModuleCategory, "Shutdown Customer Mgmt.");
    // A retriever left running still uses the rings: they are then left as they are.
    if (m_imageRetriever.Stop()) {
        m_imageRetriever.Shutdown();
        m_toImageRetriever->Clear();
        m_fromImageRetriever->Clear();
    }
    LOG_TRACE(kRetailModuleCategory, "Shutdown Image Retriever.");
    LOG_TRACE(kRetailModuleCategory, "Shutdown Visit Mgmt.");
}

void CRetailModule::OnSetActive()
{
    LOG_DEBUG(kRetailModuleCategory, "OnSetActive");
    auto mode = MakePacket("PUT", "/ui/mode");
    mode->SetTo("UI Mgr");
    mode->SetFrom(kUISource);
    mode->SetPayload(Slot::First, std::make_unique<std::string>("Retail"));
    PostToUI(std::move(mode));
    auto active = MakePacket("POST", "/payment/active");
    active->SetTo("PaymentService");
    active->SetFrom(kBusName);
    PostToPaymentService(std::move(active));
    m_paymentDriver.OnSetActive();
    m_orderDriver.OnSetActive();
    m_mktgDriver.OnSetActive();
    m_suggestiveSellDriver.OnSetActive();
    // SetCurrentTicket counts up from here, so the first ticket taken over afterwards gets
    // sequence 2.
    m_ticketSequence = 1;
}

bool CRetailModule::CanUpgrade()
{
    // Every driver is asked, whatever the others answer.
    bool can = m_visitManager->GetPhase() == RetailVisitMgmt_Stall::kPhaseEmpty;
    // The call stands to the left of the && so that it runs even when the result is already false.
    // Swapping the operands would skip the remaining drivers.
    can = m_paymentDriver.CanUpgrade() && can;
    can = m_orderDriver.CanUpgrade() && can;
    can = m_mktgDriver.CanUpgrade() && can;
    can = m_suggestiveSellDriver.CanUpgrade() && can;
    return can;
}

// Asks all four drivers in the same way as CanUpgrade, but does not look at the visit phase.
bool CRetailModule::ProposeInactive()
{
    bool can = m_paymentDriver.CanSetInactive();
    can = m_orderDriver.CanSetInactive() && can;
    can = m_mktgDriver.CanSetInactive() && can;
    can = m_suggestiveSellDriver.CanSetInactive() && can;
    return can;
}

void CRetailModule::OnSetInactive()
{
    m_paymentDriver.OnSetInactive();
    m_orderDriver.OnSetInactive();
    m_mktgDriver.OnSetInactive();
    m_suggestiveSellDriver.OnSetInactive();
}

void CRetailModule::SetMode(ComponentMode mode)
{
    // Logged before the base class changes the mode, while GetMode still gives the old one.
    LOG_TRACE(kRetailModuleCategory, "Mode transition: %s -> %s", ComponentModeName(GetMode()),
              ComponentModeName(mode));
    CPaymentModule::SetMode(mode);
}

// The queues come first, so the drivers work with what arrived up to this tick. All four modes
// call this, so packets are handled during boot and shutdown too.
void CRetailModule::TickCommon()
{
    DrainQueues();
    m_paymentDriver.Tick();
    m_orderDriver.Tick();
    m_mktgDriver.Tick();
    m_suggestiveSellDriver.Tick();
}

// Packs the progress of the base, the drivers and the retriever into one number that changes as
// they move on. The value is shifted 12 bits before each driver is mixed in: a value of 1 and a
// driver mark of 5 give 4096 ^ 5 = 4101. The base mark ends up 50 bits higher, so its lowest 14
// bits remain.
uint64_t CRetailModule::ProgressMark() const
{
    uint64_t mark = CBaseModule::ProgressMark();
    mark = (mark << 12) ^ m_paymentDriver.ProgressMark();
    mark = (mark << 12) ^ m_orderDriver.ProgressMark();
    mark = (mark << 12) ^ m_mktgDriver.ProgressMark();
    mark = (mark << 12) ^ m_suggestiveSellDriver.ProgressMark();
    // The lowest two bits hold the retriever's answers: booted alone gives 1, booted and shut down
    // gives 3.
    return (mark << 2) | (m_imageRetrieverBooted ? 1u : 0u) | (m_imageRetrieverShutDown ? 2u : 0u);
}

void CRetailModule::SetManagerWake(const std::shared_ptr<CWorkerWake>& wake)
{
    CPaymentModule::SetManagerWake(wake);
    // The image retriever answers the boot and the shutdown.
    m_fromImageRetriever->SetTakerWake(wake);
}

// Idle still drains the queues and ticks the drivers; a boot request is what moves it on.
void CRetailModule::TickIdle()
{
    TickCommon();
    if (!IsBootRequested()) {
        return;
    }
    LOG_INFO(kRetailModuleCategory, "Booting...");
    ClearBootRequest();
    SetMode(ComponentMode::Boot);
    // Read now so that TickBoot has the value when it starts the timer.
    ReadStallDownTimeout();
    m_orderDriver.RequestBoot();
    m_mktgDriver.RequestBoot();
    m_suggestiveSellDriver.RequestBoot();
    m_paymentDriver.RequestBoot();
    // An earlier boot leaves this true. Without clearing it, TickBoot could enter Run before the
    // retriever has answered this boot.
    m_imageRetrieverBooted = false;
    SendImageRetrieverCommand("/boot");
}

void CRetailModule::TickBoot()
{
    TickCommon();
    DrainImageRetriever();
    // Run begins once all four drivers are running and the retriever has answered; until then the
    // test is repeated each tick.
    if (m_orderDriver.IsRunning() && m_mktgDriver.IsRunning() && m_suggestiveSellDriver.IsRunning() &&
        m_paymentDriver.IsRunning() && m_imageRetrieverBooted) {
        m_stallDownTimer.SetTimeout(m_stallDownTimeoutSeconds);
        // The time allowed without a store link counts from the end of the boot, so a slow boot
        // does not use it up.
        m_stallDownTimer.Start();
        // The visit machine gets its time-outs here, before TickRun makes its first Step.
        m_visitManager->Start();
        LOG_INFO(kRetailModuleCategory, "Boot complete");
        SetMode(ComponentMode::Run);
    }
}

void CRetailModule::TickRun()
{
    TickCommon();
    // A shutdown request ends the tick here, so link, ticket and visit are not stepped again in
    // this run.
    if (IsShutdownRequested()) {
        LOG_INFO(kRetailModuleCategory, "Shutting down...");
        ClearShutdownRequest();
        SetMode(ComponentMode::Shutdown);
        // Just the order and payment drivers are asked, and they are the two TickShutdown waits
        // for, along with the retriever.
        m_orderDriver.RequestShutdown();
        m_paymentDriver.RequestShutdown();
        m_imageRetrieverShutDown = false;
        SendImageRetrieverCommand("/shutdown");
        return;
    }
    // The order matters: the link step may set the ticket phase to IDLE and raise a disconnect,
    // the ticket step sets the phase from waiting tickets, and the visit step reads both in the
    // same tick.
    StepConnection();
    StepTicket();
    m_visitManager->Step();
    DrainImageRetriever();
}

void CRetailModule::TickShutdown()
{
    // Repeated each tick because the channel is still drained below, and a ticket arriving in one
    // shutdown tick would otherwise stay.
    DeleteTickets();
    TickCommon();
    DrainImageRetriever();
    if (m_orderDriver.IsIdle() && m_paymentDriver.IsIdle() && m_imageRetrieverShutDown) {
        LOG_INFO(kRetailModuleCategory, "Shutdown complete");
        SetMode(ComponentMode::Idle);
    }
}

void CRetailModule::ReadStallDownTimeout()
{
    // Without a configuration the previous time-out stays in force.
    if (g_pConfiguration) {
        m_stallDownTimeoutSeconds = g_pConfiguration->GetInt("App", "StallDownTimeoutSeconds");
    }
}

void CRetailModule::ReloadConfig()
{
    ReadStallDownTimeout();
    m_stallDownTimer.SetTimeout(m_stallDownTimeoutSeconds);
    // The down timer is read in the Disconnected state alone, so a reload during an outage grants
    // the full time-out again before the stall counts as down.
    m_stallDownTimer.Restart();
    m_paymentDriver.ReloadConfig();
    // ReloadConfig just reads the values; ApplyTimeouts below hands them to the timers.
    m_visitManager->ReloadConfig();
    m_visitManager->ApplyTimeouts();
}

void CRetailModule::SendImageRetrieverCommand(const char* resource)
{
    auto packet = MakePacket("POST", resource, "CMD");
    packet->SetTo("Module");
    packet->SetFrom("ImageRetriever");
    PostPacket(m_toImageRetriever.get(), std::move(packet), kRetailModuleCategory);
    // Woken after the packet is in the queue, so the retriever finds it when it looks.
    m_imageRetriever.Wake();
}

// ---- packet routing --------------------------------------------------------------------------------

void CRetailModule::HandlePacket(std::unique_ptr<CAppBusPacket> packet)
{
    // Removes the first part of the route. If nothing is left, the packet is for the module
    // itself; otherwise the next part names the driver that gets it.
    packet->PopDestination();
    if (packet->IsDestination("")) {
        if (packet->Matches("CHECKOUT", "/customer")) {
            RequestCheckout();
        } else if (packet->Matches("RESET", "/timer")) {
            SendResetTimers();
        } else if (packet->Matches("RQST", "/mobilecode")) {
            SendMobileCode();
            UpdateDriverMobileCode();
        }
        return;
    }
    // Read before the packet is moved into a driver. A name other than these two lets the packet
    // go unhandled.
    const std::string next = packet->GetDestination();
    if (next == "RetailMktgDriver") {
        m_mktgDriver.HandleUIPacket(std::move(packet));
    } else if (next == "PaymentDriver") {
        m_paymentDriver.HandleUIPacket(std::move(packet));
    }
}

// Each queue is emptied completely, so several tickets can be handled before the single StepTicket
// of the tick. The retriever's queue is left out; the boot, run and shutdown ticks drain it
// separately.
void CRetailModule::DrainQueues()
{
    if (m_fromChannel) {
        while (std::unique_ptr<CAppBusPacket> packet = m_fromChannel->Pop()) {
            HandleChannelPacket(std::move(packet));
        }
    }
    if (m_fromMarketing) {
        while (std::unique_ptr<CAppBusPacket> packet = m_fromMarketing->Pop()) {
            HandleMarketingPacket(std::move(packet));
        }
    }
    if (m_fromPaymentService) {
        while (std::unique_ptr<CAppBusPacket> packet = m_fromPaymentService->Pop()) {
            HandlePaymentServicePacket(std::move(packet));
        }
    }
    if (m_fromCarDetection) {
        while (std::unique_ptr<CAppBusPacket> packet = m_fromCarDetection->Pop()) {
            HandleCarDetectionPacket(std::move(packet));
        }
    }
    if (m_fromRedButton) {
        while (std::unique_ptr<CAppBusPacket> packet = m_fromRedButton->Pop()) {
            HandleRedButtonPacket(std::move(packet));
        }
    }
}

void CRetailModule::DrainImageRetriever()
{
    while (std::unique_ptr<CAppBusPacket> packet = m_fromImageRetriever->Pop()) {
        HandleImageRetrieverPacket(std::move(packet));
    }
}

void CRetailModule::HandleChannelPacket(std::unique_ptr<CAppBusPacket> packet)
{
    if (packet->Matches("POST", "/retail/ticket")) {
        std::unique_ptr<CVOLM4_Ticket> ticket = TakeStoreRecord<SlotKind::Ticket>(*packet);
        // The marketing driver gets the ticket before its lines are built, because ownership
        // passes on with OnTicketUpdate. The pointer may be null here.
        m_mktgDriver.CompleteTicket(ticket.get());
        // A ticket update without a ticket has nothing to update.
        if (ticket) {
            OnTicketUpdate(std::move(ticket));
        }
    } else if (packet->Matches("GET", "/retail/TicketCache")) {
        std::unique_ptr<CVOLM4_Ticket> ticket = TakeStoreRecord<SlotKind::Ticket>(*packet);
        m_mktgDriver.CompleteTicket(ticket.get());
        // Here a null ticket is a valid answer, meaning the store has none. It must be passed on,
        // because it also completes the recovery.
        OnTicketCache(std::move(ticket));
    } else if (packet->Matches("GET", "/retail/CustomerCache")) {
        OnCustomerCache(std::move(packet));
    } else if (packet->Matches("CHECKIN", "/customer")) {
        OnCustomerCheckin(std::move(packet));
    } else if (packet->Matches("CHECKOUT", "/customer")) {
        OnCustomerCheckout(std::move(packet));
    } else if (packet->Matches("RCV", "/customer")) {
        OnCustomerWorkItem(std::move(packet));
    } else if (packet->Matches("RCV", "/mobile-code")) {
        OnMobileCode(std::move(packet));
    } else if (packet->Matches("RCV", "/bff/stallstatus")) {
        OnBffStatus(std::move(packet));
    } else if (packet->Matches("ASSIGN", "/ticket/failure")) {
        // Whatever matches nothing above is offered to the payment driver. It takes the pointer by
        // reference and must leave the packet in place when it answers false, since the warning
        // reads it.
        OnTicketFailure();
    } else if (!m_paymentDriver.HandlePosPacket(packet)) {
        LOG_WARNING(kRetailModuleCategory, "Unhandled Pos Pkt %s, %s", packet->GetVerb().c_str(),
                    packet->GetResource().c_str());
    }
}

void CRetailModule::HandlePaymentServicePacket(std::unique_ptr<CAppBusPacket> packet)
{
    if (packet->Matches("POST", "/payment/processor/online")) {
        m_paymentDriver.SetProcessorOnline(true);
    } else if (packet->Matches("POST", "/payment/processor/offline")) {
        // The two online states are handled here; other packets go to the payment driver under the
        // same rule as the channel's.
        m_paymentDriver.SetProcessorOnline(false);
    } else if (!m_paymentDriver.HandleProcessorPacket(packet)) {
        LOG_WARNING(kRetailModuleCategory, "Unhandled Payment Service Pkt %s, %s", packet->GetVerb().c_str(),
                    packet->GetResource().c_str());
    }
}

void CRetailModule::HandleMarketingPacket(std::unique_ptr<CAppBusPacket> packet)
{
    if (!m_mktgDriver.HandleMarketingPacket(packet)) {
        LOG_WARNING(kRetailModuleCategory, "Unhandled Marketing Core Pkt %s, %s", packet->GetVerb().c_str(),
                    packet->GetResource().c_str());
    }
}

void CRetailModule::HandleCarDetectionPacket(std::unique_ptr<CAppBusPacket> packet)
{
    if (packet->Matches("POST", "/service/cardetection/event/in")) {
        // The events are counted, not flagged: the visit machine compares each count with the one
        // it last saw, so nothing has to be cleared here.
        ++m_carInCount;
    } else if (packet->Matches("POST", "/service/cardetection/event/out")) {
        ++m_carOutCount;
    } else if (packet->Matches("POST", "/service/cardetection/event/unknown")) {
        ++m_carUnknownCount;
    } else {
        LOG_WARNING(kRetailModuleCategory, "Unhandled Car Detection Service Pkt %s, %s", packet->GetVerb().c_str(),
                    packet->GetResource().c_str());
    }
}

void CRetailModule::HandleRedButtonPacket(std::unique_ptr<CAppBusPacket> packet)
{
    if (packet->Matches("POST", "/service/redbutton/evnt")) {
        ++m_redButtonCount;
        return;
    }
    LOG_WARNING(kRetailModuleCategory, "Unhandled Red Button Service Pkt %s, %s", packet->GetVerb().c_str(),
                packet->GetResource().c_str());
}

void CRetailModule::HandleImageRetrieverPacket(std::unique_ptr<CAppBusPacket> packet)
{
    // The retriever confirms boot and shutdown with the same type, verb and resource the module
    // used for the command. Pictures come back as RESP.
    if (packet->IsType("CMD") && packet->Matches("POST", "/boot")) {
        m_imageRetrieverBooted = true;
    } else if (packet->IsType("CMD") && packet->Matches("POST", "/shutdown")) {
        m_imageRetrieverShutDown = true;
    } else if (packet->IsType("RESP") && packet->Matches("GET", "/customer/profileImage")) {
        OnProfileImage(std::move(packet));
    } else {
        LOG_ERROR(kRetailModuleCategory, "Invalid packet: %s %s %s", packet->GetType().c_str(),
                  packet->GetVerb().c_str(), packet->GetResource().c_str());
    }
}

// ---- store link ------------------------------------------------------------------------------------

bool CRetailModule::IsDisconnected() const
{
    // Recovering and Disconnecting do not count as disconnected, although no ticket may be held
    // yet or any longer.
    return m_connectionState == RetailConnectionState::Disconnected || m_connectionState == RetailConnectionState::Down;
}

// Makes at most one move per tick. The usual round is Disconnected, Recovering, Connected,
// Disconnecting and back to Disconnected; Down is entered when an outage outlasts the timer.
void CRetailModule::StepConnection()
{
    switch (m_connectionState) {
    case RetailConnectionState::Disconnected:
        if (IsStallOnline()) {
            LOG_INFO(kRetailModuleCategory, "Stall connection established (latent)");
            Connect();
            m_connectionState = RetailConnectionState::Recovering;
        } else if (m_stallDownTimer.IsExpired()) {
            LOG_INFO(kRetailModuleCategory, "Stall down");
            m_visitManager->SignalDown();
            m_connectionState = RetailConnectionState::Down;
        }
        break;
    case RetailConnectionState::Down:
        if (IsStallOnline()) {
            LOG_INFO(kRetailModuleCategory, "Stall connection established (down)");
            Connect();
            m_connectionState = RetailConnectionState::Recovering;
        }
        break;
    case RetailConnectionState::Disconnecting:
        LOG_INFO(kRetailModuleCategory, "Disconnect complete");
        // The time until Down counts from this point, not from the boot.
        m_stallDownTimer.Restart();
        LOG_TRACE(kRetailModuleCategory, "Resetting ticket data and visit management.");
        // Tickets, phase and customer are cleared before the signal, so the visit step of this
        // tick finds an IDLE ticket phase next to the disconnect. The lines of the current ticket
        // stay until OnTicketCache uses them for its comparison.
        DeleteTickets();
        m_ticketPhase = RetailTicketPhase::IDLE;
        ResetCustomer();
        m_visitManager->SignalDisconnected();
        m_connectionState = RetailConnectionState::Disconnected;
        break;
    case RetailConnectionState::Recovering:
        // Nothing is judged until the order driver runs, not even a link that is lost again.
        if (!m_orderDriver.IsRunning()) {
            break;
        }
        // True once the store has answered, with or without a ticket. It is tested before the
        // link, so a loss in the same tick is dealt with in Connected on the next one.
        if (m_ticketCacheRecovered) {
            LOG_INFO(kRetailModuleCategory, "Connection recovered");
            m_connectionState = RetailConnectionState::Connected;
        } else if (IsStallLocal()) {
            LOG_INFO(kRetailModuleCategory, "Connection lost before ticket recovery");
            m_paymentDriver.SetStallConnected(false);
            m_connectionState = RetailConnectionState::Disconnecting;
        }
        break;
    case RetailConnectionState::Connected:
        if (IsStallLocal()) {
            LOG_INFO(kRetailModuleCategory, "Connection lost");
            m_paymentDriver.SetStallConnected(false);
            m_connectionState = RetailConnectionState::Disconnecting;
        }
        break;
    }
}

// Asks for ticket and customer anew because both may have changed while the link was down. The
// ticket request clears the recovered flag, which makes Recovering wait for the new answer.
void CRetailModule::Connect()
{
    m_paymentDriver.SetStallConnected(true);
    RequestTicketCache();
    RequestCustomerCache();
    m_visitManager->SignalConnected();
}

// ---- tickets ---------------------------------------------------------------------------------------

void CRetailModule::ResetTicketState()
{
    DeleteTickets();
    m_ticketSequence = 0;
    m_ticketLocked = false;
    m_ticketCacheRecovered = false;
    m_ticketPhase = RetailTicketPhase::IDLE;
}

// Drops the lines of both waiting tickets but not those of the current one, and leaves the phase
// alone; callers set the phase where they need to.
void CRetailModule::DeleteTickets()
{
    m_currentTicket.reset();
    m_ticketUpdate.reset();
    m_nextTicket.reset();
    m_nextTicketLines.clear();
    m_updateLines.clear();
}

// Hands out a copy the caller owns, so it stays valid when the next update replaces the current
// ticket. Null when there is none.
std::unique_ptr<CVOLM4_Ticket> CRetailModule::GetTicket()
{
    return m_currentTicket ? m_currentTicket->Clone() : nullptr;
}

// Goes by the phase, so a totaled ticket with nothing due, which is in phase PAID, does not count
// as open.
bool CRetailModule::HasOpenTicket()
{
    return m_ticketPhase == RetailTicketPhase::ACTIVE || m_ticketPhase == RetailTicketPhase::RECALLED ||
           m_ticketPhase == RetailTicketPhase::TOTALED;
}

bool CRetailModule::IsTicketReadyForPayment()
{
    // The drive-thru's customer pays at the window, as its screen says: no card is begun, claimed or charged here.
    return m_currentTicket && m_currentTicket->GetState() == "TOTALED" && !GetMktgDriver().IsDriveThruExperience();
}

// While locked, StepTicket takes over no waiting ticket in the phases TOTALED and PAID. The other
// phases ignore the lock.
void CRetailModule::LockTicket()
{
    LOG_TRACE(kRetailModuleCategory, "Locking Retail Ticket");
    m_ticketLocked = true;
}

void CRetailModule::UnlockTicket()
{
    LOG_TRACE(kRetailModuleCategory, "Unlocking Retail Ticket");
    m_ticketLocked = false;
}

void CRetailModule::RequestTicketCache()
{
    LOG_INFO(kRetailModuleCategory, "Recovering ticket cache.");
    PostToChannel(MakePacket("GET", "/retail/TicketCache", "RQST"));
    // Clearing this after the post loses nothing, because the answer is read later, when
    // DrainQueues runs.
    m_ticketCacheRecovered = false;
}

void CRetailModule::OnTicketCache(std::unique_ptr<CVOLM4_Ticket> ticket)
{
    if (ticket) {
        LOG_INFO(kRetailModuleCategory, "Ticket recovered: ID %s, State: %s", ticket->GetId().c_str(),
                 ticket->GetState().c_str());
    } else {
        LOG_DEBUG(kRetailModuleCategory, "Ticket recovered: No Ticket");
    }
    // The store's answer replaces whatever was held. With the phase at IDLE and no current ticket,
    // StepTicket takes the recovered one over and reports it as new.
    DeleteTickets();
    m_ticketPhase = RetailTicketPhase::IDLE;
    m_ticketCacheRecovered = true;
    // The recovered ticket may be another one than before the link was lost: the receipt shows its items once it
    // is taken over, and nothing meanwhile.
    m_previousTicketLines = m_ticketLines;
    m_ticketLines.clear();
    if (ticket) {
        m_updateLines = BuildTicketLines(*ticket);
        CompareTicketLines(m_updateLines, m_previousTicketLines);
    }
    // Moved last, since the lines above are built from the ticket. Null leaves nothing waiting.
    m_ticketUpdate = std::move(ticket);
}

bool CRetailModule::IsSameTicket(const CVOLM4_Ticket& ticket) const
{
    return m_currentTicket && m_currentTicket->GetId() == ticket.GetId();
}

void CRetailModule::OnTicketUpdate(std::unique_ptr<CVOLM4_Ticket> ticket)
{
    // With ticket A current, a copy of A waits as the update, an open ticket B waits as the next
    // one, and a closed B is not kept. Without a current ticket whatever arrives becomes the
    // update, in any state.
    if (!m_currentTicket || IsSameTicket(*ticket)) {
        // The update's lines wait with it: the drivers pair the current ticket with the module's lines.
        m_previousTicketLines = m_ticketUpdate ? m_updateLines : m_ticketLines;
        // If an update was already waiting, its lines are the ones compared with, so two updates
        // in one tick are each judged against the one before.
        m_updateLines = BuildTicketLines(*ticket);
        CompareTicketLines(m_updateLines, m_previousTicketLines);
        // A copy of this ticket that waited as the next one (the current ticket was voided in between) is older:
        // taken over later, it would bring the ticket back to where it was.
        DropWaitingNextTicket(ticket->GetId());
        m_ticketUpdate = std::move(ticket);
        return;
    }
    if (IsOpenState(ticket->GetState())) {
        // The current ticket keeps its own lines (its receipt may still be built) until this one is taken
        // over.
        m_nextTicketLines = BuildTicketLines(*ticket);
        CompareTicketLines(m_nextTicketLines, m_previousTicketLines);
        // One next ticket is kept; a newer open one replaces it.
        m_nextTicket = std::move(ticket);
        return;
    }
    // This ticket never becomes the current one, so its completion has to be reported here and not
    // by StepTicket.
    if (ticket->GetState() == "COMPLETE") {
        ReportActiveTicket(ticket->GetId(), ticket->GetSelectedSubticketID(), kTicketComplete);
    }
    // An old ticket closed late says nothing about another car's waiting ticket.
    DropWaitingNextTicket(ticket->GetId());
}

void CRetailModule::DropWaitingNextTicket(const std::string& id)
{
    // The id must match, so closing one ticket leaves a different waiting ticket in place.
    if (m_nextTicket && m_nextTicket->GetId() == id) {
        m_nextTicket.reset();
        m_nextTicketLines.clear();
    }
}

void CRetailModule::SetCurrentTicket(std::unique_ptr<CVOLM4_Ticket> ticket)
{
    // Goes up with each takeover, also for a new copy of the same ticket. The ticket passed in
    // must not be null, since it is read below.
    ++m_ticketSequence;
    m_currentTicket = std::move(ticket);
    if (m_currentTicket->GetState() == "TOTALED" && !ReadCents(m_currentTicket->GetAmountDue())) {
        LOG_ERROR(kRetailModuleCategory, "Ticket %s: unreadable amount due '%s'; the ticket is kept unpaid",
                  m_currentTicket->GetId().c_str(), m_currentTicket->GetAmountDue().c_str());
    }
}

void CRetailModule::PromoteTicketUpdate()
{
    if (m_currentTicket) {
        // Reported before the move, while both the old and the new copy can still be compared.
        ReportTicketChange(*m_currentTicket, *m_ticketUpdate);
    } else {
        ReportNewTicket(*m_ticketUpdate);
    }
    SetCurrentTicket(std::move(m_ticketUpdate));
    m_ticketLines = std::move(m_updateLines);
    // A moved-from container is valid but its content is unspecified, so it is emptied explicitly.
    m_updateLines.clear();
}

// Runs when no update is waiting. The ticket differs from the one it replaces, so it is reported
// as new without a comparison.
void CRetailModule::PromoteNextTicket()
{
    ReportNewTicket(*m_nextTicket);
    SetCurrentTicket(std::move(m_nextTicket));
    m_ticketLines = std::move(m_nextTicketLines);
    m_nextTicketLines.clear();
}

// Reports the state a ticket has when it is first taken over. A state text outside these five
// sends nothing.
void CRetailModule::ReportNewTicket(const CVOLM4_Ticket& ticket)
{
    const std::string state = ticket.GetState();
    if (state == "TOTALED") {
        ReportTotaledTicket(ticket);
    } else if (state == "VOIDED") {
        ReportActiveTicket(ticket.GetId(), ticket.GetSelectedSubticketID(), kTicketVoided);
    } else if (state == "COMPLETE") {
        ReportActiveTicket(ticket.GetId(), ticket.GetSelectedSubticketID(), kTicketComplete);
    } else if (state == "ACTIVE") {
        ReportActiveTicket(ticket.GetId(), ticket.GetSelectedSubticketID(), kTicketActive);
    } else if (state == "RECALLED") {
        ReportActiveTicket(ticket.GetId(), ticket.GetSelectedSubticketID(), kTicketRecalled);
    }
}

void CRetailModule::ReportTicketChange(const CVOLM4_Ticket& current, const CVOLM4_Ticket& update)
{
    const std::string state = update.GetState();
    // Totaled and recalled are reported on the change into that state, so a further copy of an
    // already totaled ticket does not repeat it.
    if (state == "TOTALED" && current.GetState() != "TOTALED") {
        ReportTotaledTicket(update);
    } else if (state == "VOIDED") {
        ReportActiveTicket(update.GetId(), update.GetSelectedSubticketID(), kTicketVoided);
    } else if (state == "COMPLETE") {
        ReportActiveTicket(update.GetId(), update.GetSelectedSubticketID(), kTicketComplete);
    } else if (state == "RECALLED" && current.GetState() != "RECALLED") {
        ReportActiveTicket(update.GetId(), update.GetSelectedSubticketID(), kTicketRecalled);
    } else if (!current.GetSubTicketList().empty() &&
               update.GetSubTicketList().size() > current.GetSubTicketList().size()) {
        // Reached when no state above was reported and a list that already had entries has grown:
        // from 1 to 2 subtickets reports the id, from 0 to 1 does not.
        ReportActiveTicketId(update.GetId());
    }
}

// Takes over at most one waiting ticket per call, then derives the new phase from its state and
// from the phase before it.
void CRetailModule::StepTicket()
{
    // Kept because the checks and log lines below need the phase from before the change.
    const RetailTicketPhase phase = m_ticketPhase;
    const bool locked = m_ticketLocked;
    bool takenOver = false;
    // An update of the current ticket goes before the next ticket. The argument tells whether a
    // different ticket may replace the current one in this phase.
    const auto takeWaiting = [&](bool next) {
        if (m_ticketUpdate) {
            PromoteTicketUpdate();
            takenOver = true;
        } else if (next && m_nextTicket) {
            PromoteNextTicket();
            takenOver = true;
        }
    };
    switch (phase) {
    case RetailTicketPhase::IDLE:
    case RetailTicketPhase::DELIVERED:
        takeWaiting(true);
        break;
    case RetailTicketPhase::ACTIVE:
    case RetailTicketPhase::RECALLED:
        // An order in progress takes its own updates; a different ticket keeps waiting until this
        // one is finished.
        takeWaiting(false);
        break;
    case RetailTicketPhase::TOTALED:
        // While the lock is held, both kinds of waiting ticket stay where they are, and a tick
        // after UnlockTicket takes them over.
        if (!locked) {
            takeWaiting(true);
        }
        // Covers a current ticket whose amount due has reached zero without a new copy being taken
        // over. The phase then moves to PAID and the function returns below.
        if (!takenOver && m_currentTicket && !IsDue(*m_currentTicket)) {
            m_ticketPhase = RetailTicketPhase::PAID;
        }
        break;
    case RetailTicketPhase::PAID:
        if (!locked) {
            takeWaiting(true);
        }
        break;
    }
    if (!takenOver) {
        return;
    }
    // Copied, because the voided branch releases the ticket.
    const std::string id = m_currentTicket->GetId();
    const std::string state = m_currentTicket->GetState();
    LOG_INFO(kRetailModuleCategory, "%s: Ticket change ID:%s State:%s", PhaseName(phase), id.c_str(), state.c_str());
    // Logs an unexpected order of states and nothing more: the new state is applied all the same,
    // since the store decides.
    const auto invalid = [&] {
        LOG_WARNING(kRetailModuleCategory, "%s: Invalid ticket state ID:%s State:%s", PhaseName(phase), id.c_str(),
                    state.c_str());
    };
    // A totaled ticket with 0 due goes straight to PAID, while one with a single cent due, or an
    // unreadable amount, becomes TOTALED.
    const RetailTicketPhase totaled = IsDue(*m_currentTicket) ? RetailTicketPhase::TOTALED : RetailTicketPhase::PAID;
    if (state == "ACTIVE") {
        if (phase == RetailTicketPhase::RECALLED) {
            invalid();
        }
        m_ticketPhase = RetailTicketPhase::ACTIVE;
    } else if (state == "RECALLED") {
        if (phase == RetailTicketPhase::ACTIVE) {
            invalid();
        }
        m_ticketPhase = RetailTicketPhase::RECALLED;
    } else if (state == "TOTALED") {
        if (phase != RetailTicketPhase::PAID) {
            m_ticketPhase = totaled;
        }
    } else if (state == "VOIDED") {
        if (phase == RetailTicketPhase::TOTALED || phase == RetailTicketPhase::PAID) {
            invalid();
        }
        // The ticket is released, so GetTicket gives null from here on, and IDLE lets a waiting
        // ticket in on a later tick.
        m_currentTicket.reset();
        m_ticketPhase = RetailTicketPhase::IDLE;
    } else if (state == "COMPLETE") {
        if (phase == RetailTicketPhase::ACTIVE || phase == RetailTicketPhase::RECALLED) {
            invalid();
        }
        // The finished ticket is kept, because PostDelivery reads the employee's name from it when
        // the visit step follows.
        m_ticketPhase = RetailTicketPhase::DELIVERED;
    }
}

// ---- customers -------------------------------------------------------------------------------------

void CRetailModule::HoldCustomer(std::unique_ptr<CCustomerInfo> customer) { m_customer = std::move(customer); }

void CRetailModule::DropCustomer() { m_customer.reset(); }

void CRetailModule::ResetCustomer()
{
    LOG_DEBUG(kRetailModuleCategory, "Resetting customer management.");
    DropCustomer();
    // The visit machine hears of a check-out only if someone was checked in. Reason 1 makes the UI
    // packet "/none".
    if (m_checkedIn == 1) {
        m_checkedIn = 0;
        m_visitManager->SignalCustomerCheckout(1);
    }
}

void CRetailModule::RequestCustomerCache()
{
    LOG_INFO(kRetailModuleCategory, "Recovering customer cache.");
    PostToChannel(MakePacket("GET", "/retail/CustomerCache", "RQST"));
}

void CRetailModule::OnCustomerCache(std::unique_ptr<CAppBusPacket> packet)
{
    // Read before anything changes, because it decides whether the cached customer is a
    // replacement or a new check-in.
    const bool wasCheckedIn = m_checkedIn == 1;
    DropCustomer();
    std::unique_ptr<CCustomerServiceMessage> message = TakeStoreRecord<SlotKind::Customer>(*packet);
    const bool bffConnected = StoreFlag<SlotKind::BFFConnected>(*packet);
    if (bffConnected != m_bffConnected) {
        LOG_INFO(kRetailModuleCategory, "Received new BFF Status: %s", TrueFalse(bffConnected));
    }
    m_bffConnected = bffConnected;
    // A missing message and a message without a customer are treated alike: nobody is checked in.
    std::unique_ptr<CCustomerInfo> customer = message ? message->TakeCustomerInfo() : nullptr;
    if (customer) {
        m_checkedIn = 1;
        HoldCustomer(std::move(customer));
        SignalCheckin(wasCheckedIn);
    } else {
        m_checkedIn = 0;
        // The screens still show the customer the store no longer knows.
        if (wasCheckedIn) {
            m_visitManager->SignalCustomerCheckout(1);
        }
    }
    // The UI is told the status after each cache answer, even an unchanged one; just the log line
    // depends on a change.
    if (m_bffConnected) {
        PostBffConnected();
    } else {
        PostBffDisconnected();
    }
}

void CRetailModule::OnCustomerCheckin(std::unique_ptr<CAppBusPacket> packet)
{
    CCustomerServiceMessage* message = StoreRecord<SlotKind::Customer>(*packet);
    std::unique_ptr<CCustomerInfo> customer = message ? message->TakeCustomerInfo() : nullptr;
    // Without customer data the check-in is ignored, and a customer already held stays.
    if (!customer) {
        LOG_WARNING(kRetailModuleCategory, "Customer check-in without customer information ignored");
        return;
    }
    const bool wasCheckedIn = m_checkedIn == 1;
    DropCustomer();
    HoldCustomer(std::move(customer));
    LOG_INFO(kRetailModuleCategory, "Customer %s checked in", m_customer->GetID().c_str());
    m_checkedIn = 1;
    // The picture is fetched in the background and does not delay the greeting. OnProfileImage
    // checks later whether this customer is still here.
    if (!m_customer->GetProfilePictureUrl().empty()) {
        RequestProfileImage(m_customer->GetID(), m_customer->GetProfilePictureUrl());
    }
    SignalCheckin(wasCheckedIn);
}

void CRetailModule::SignalCheckin(bool replacing)
{
    // One customer is held at a time: a check-in while one is checked in replaces them and is counted once, so
    // that the held customer's check-out empties the visit.
    if (replacing) {
        m_visitManager->SignalCustomerReplaced();
    } else {
        m_visitManager->SignalCustomerCheckin();
    }
}

void CRetailModule::OnCustomerCheckout(std::unique_ptr<CAppBusPacket> packet)
{
    const CCustomerServiceMessage* message = StoreRecord<SlotKind::Customer>(*packet);
    if (!m_customer || !message) {
        return;
    }
    const CCustomerInfo* leaving = message->GetCustomerInfo();
    // The message carries either the full customer or just an id, so the id is taken from
    // whichever is there.
    const std::string id = leaving ? leaving->GetID() : message->GetCustomerID();
    LOG_INFO(kRetailModuleCategory, "Customer %s checked out", id.c_str());
    // A late check-out for a customer who has been replaced must not remove the one now held.
    if (id == m_customer->GetID()) {
        DropCustomer();
        m_checkedIn = 0;
        m_visitManager->SignalCustomerCheckout(message->GetCustomerCheckoutReason());
    }
}

void CRetailModule::OnCustomerWorkItem(std::unique_ptr<CAppBusPacket> packet)
{
    // Taken out of the packet because the same message is turned into the answer below.
    std::unique_ptr<CCustomerServiceMessage> message = TakeStoreRecord<SlotKind::Customer>(*packet);
    if (!message) {
        LOG_ERROR(kRetailModuleCategory, "Invalid customer packet bus: %s %s %s", "", "", "");
        return;
    }
    const char* bus = message->GetBus().c_str();
    const char* type = message->GetType().c_str();
    const std::string& what = message->GetFor();
    if (message->GetBus() != "WORK") {
        LOG_ERROR(kRetailModuleCategory, "Invalid customer packet bus: %s %s %s", bus, type, what.c_str());
        return;
    }
    if (message->GetType() != "RQST") {
        LOG_ERROR(kRetailModuleCategory, "Invalid customer packet work type: %s %s %s", bus, type, what.c_str());
        return;
    }
    // The names are compared exactly: one of the proposals is written with an underscore and the
    // other with a space. Both go to AnswerProposal, where the flag tells them apart, and the
    // current ticket may be null.
    if (what == "PING") {
        PostShakeUI();
        message->SetSuccess(true);
    } else if (what == "PROPOSE_PAYMENT") {
        AnswerProposal(*message, false, m_paymentDriver, m_currentTicket.get(), __FILE__);
    } else if (what == "PROPOSE TIP") {
        AnswerProposal(*message, true, m_paymentDriver, m_currentTicket.get(), __FILE__);
    } else {
        LOG_ERROR(kRetailModuleCategory, "Invalid customer packet work request: %s %s %s", bus, type, what.c_str());
        return;
    }
    // The request goes back to its sender as the response. Requests rejected above return earlier
    // and get no answer.
    message->SwapToFrom();
    message->SetType("RESP");
    SendCustomerMessage(std::move(message));
}

void CRetailModule::SendResetTimers()
{
    auto message = std::make_unique<CCustomerServiceMessage>();
    message->SetBus("WORK");
    message->SetTo("QRN_CUSTOMER_SRVC");
    message->SetFrom(kBusName);
    message->SetFor("RESET_TIMERS");
    message->SetType("EVENT");
    // The event is sent without a customer too, then with no customer data in it.
    if (m_customer) {
        message->SetCustomerInfo(m_customer->Clone());
    }
    SendCustomerMessage(std::move(message));
}

// Sends the request and leaves the held customer in place. The customer is dropped when the
// store's own check-out arrives in OnCustomerCheckout.
void CRetailModule::RequestCheckout()
{
    if (!m_customer) {
        LOG_ERROR(kRetailModuleCategory, "Received checkout command from UI without customer information");
        return;
    }
    auto message = std::make_unique<CCustomerServiceMessage>();
    message->SetTo("CustomerMgr");
    message->SetFrom(kBusName);
    message->SetFor("CHECKOUT");
    message->SetType("RQST");
    message->SetCustomerInfo(m_customer->Clone());
    auto packet = MakePacket("CHECKOUT", "/customer", "RQST");
    packet->SetTo("RetailChannel");
    packet->SetFrom(kBusName);
    SetStoreRecord<SlotKind::Customer>(*packet, std::move(message));
    PostToChannel(std::move(packet));
}

void CRetailModule::OnMobileCode(std::unique_ptr<CAppBusPacket> packet)
{
    const int32_t* code = StoreRecord<SlotKind::MobileCode>(*packet);
    // A packet without a code is stored as -1, which stands for no code.
    const int32_t received = code ? *code : -1;
    const bool dynamic = StoreFlag<SlotKind::MobileCodeDynamic>(*packet);
    // An unchanged code is dropped, so the UI and the payment driver hear of real changes. The UI
    // can still ask for it again through HandlePacket.
    if (received == m_mobileCode && dynamic == m_mobileCodeDynamic) {
        return;
    }
    LOG_INFO(kRetailModuleCategory, "Received new mobile code: %d", received);
    m_mobileCode = received;
    m_mobileCodeDynamic = dynamic;
    SendMobileCode();
    UpdateDriverMobileCode();
}

// Without a code the stall number takes its place and the flag is false. At stall 12, -1 sends 12
// and false, while a dynamic 4711 sends 4711 and true. Without a configuration the stall number is
// 0.
void CRetailModule::SendMobileCode()
{
    const int32_t stallNumber = g_pConfiguration ? g_pConfiguration->GetInt("Setup", "StallNumber") : 0;
    const bool none = m_mobileCode == -1;
    auto packet = MakeUIPacket("POST", "/mobilecode");
    packet->SetPayload(Slot::First, std::make_unique<int32_t>(none ? stallNumber : m_mobileCode));
    packet->SetPayload(Slot::Second, std::make_unique<bool>(!none && m_mobileCodeDynamic));
    PostToUI(std::move(packet));
}

void CRetailModule::UpdateDriverMobileCode()
{
    const int32_t stallNumber = g_pConfiguration ? g_pConfiguration->GetInt("Setup", "StallNumber") : 0;
    // Follows a different rule from the UI: a code that is not dynamic is shown on screen, but the
    // payment driver then gets the stall number.
    m_paymentDriver.SetMobileCode(m_mobileCodeDynamic ? m_mobileCode : stallNumber);
}

void CRetailModule::OnBffStatus(std::unique_ptr<CAppBusPacket> packet)
{
    m_bffConnected = StoreFlag<SlotKind::BFFConnected>(*packet);
    LOG_INFO(kRetailModuleCategory, "Received new BFF Status: %s", TrueFalse(m_bffConnected));
    // Posted for each status packet, whether or not the status has changed.
    if (m_bffConnected) {
        PostBffConnected();
    } else {
        PostBffDisconnected();
    }
}

void CRetailModule::OnTicketFailure() { PostToUI(MakeUIPacket("ASSIGN", "/ticket/failure")); }

// The id travels with the request and comes back in the answer's first slot, where it is matched
// with the customer held by then. Both texts come from outside, so they are escaped for the log.
void CRetailModule::RequestProfileImage(const std::string& id, const std::string& url)
{
    LOG_INFO(kRetailModuleCategory, "Retrieving profile image '%s' for customer '%s'.",
             EscapeForLog(UrlForLog(url)).c_str(), EscapeForLog(id).c_str());
    auto packet = MakePacket("GET", "/customer/profileImage", "RQST");
    packet->SetTo("ImageRetriever");
    packet->SetFrom("Module");
    packet->SetPayload(Slot::First, std::make_unique<std::string>(id));
    packet->SetPayload(Slot::Second, std::make_unique<std::string>(url));
    PostPacket(m_toImageRetriever.get(), std::move(packet), kRetailModuleCategory);
    m_imageRetriever.Wake();
}

void CRetailModule::OnProfileImage(std::unique_ptr<CAppBusPacket> packet)
{
    const std::string id = PayloadText(*packet, Slot::First);
    if (!packet->GetSuccess()) {
        LOG_WARNING(kRetailModuleCategory, "Failed to retrieve profile image for customer %s.  %s", id.c_str(),
                    packet->GetStatusDescription().c_str());
        return;
    }
    // The customer may have left or been replaced while the picture was loading, and it must not
    // appear for someone else.
    if (!m_customer || m_customer->GetID() != id) {
        LOG_WARNING(kRetailModuleCategory, "Received profile image late for customer %s. Ignoring.", id.c_str());
        return;
    }
    // Ownership moves from the answer to the UI packet below, without copying the picture.
    std::unique_ptr<CByteBuffer> picture = packet->TakePayload<CByteBuffer>(Slot::Second);
    if (!picture) {
        LOG_WARNING(kRetailModuleCategory, "Received null profile image for customer %s.", id.c_str());
        return;
    }
    LOG_INFO(kRetailModuleCategory, "Successfully received profile image for customer %s.", id.c_str());
    auto answer = MakeUIPacket("CUSTOMER", "/profileImage");
    answer->SetPayload(Slot::First, std::move(picture));
    PostToUI(std::move(answer));
}

// ---- UI events -------------------------------------------------------------------------------------

void CRetailModule::PostUIEvent(const char* trace, const std::string& verb, const std::string& resource)
{
    // The text goes through "%s", so a percent sign in it is not read as a format.
    LOG_TRACE(kRetailModuleCategory, "%s", trace);
    PostToUI(MakeUIPacket(verb, resource));
}

void CRetailModule::PostBffConnected() { PostUIEvent("BFF Connected event", "POST", "/bff/connected"); }

void CRetailModule::PostBffDisconnected() { PostUIEvent("BFF Disconnected event", "POST", "/bff/disconnected"); }

void CRetailModule::PostCancel() { PostUIEvent("Cancel event", "POST", "/event/cancel"); }

void CRetailModule::PostCar() { PostUIEvent("Car event", "POST", "/event/car"); }

void CRetailModule::PostConnected() { PostUIEvent("Connected event", "POST", "/event/connected"); }

void CRetailModule::PostCustomerCheckin()
{
    LOG_TRACE(kRetailModuleCategory, "Customer checkin event");
    auto packet = MakeUIPacket("CUSTOMER", "/hello");
    // The visit step can run after the customer has gone, and the packet then has no payload.
    // Otherwise the UI gets its own copy, independent of the one held here.
    if (m_customer) {
        packet->SetPayload(Slot::First, m_customer->Clone());
    }
    PostToUI(std::move(packet));
}

// Turns the store's reason number into the resource the UI reacts to. Reasons 1 and 3 differ in
// the trace text alone: both send "/none".
void CRetailModule::PostCustomerCheckout(int32_t reason)
{
    switch (reason) {
    case 0:
        PostUIEvent("Customer checkout event", "CUSTOMER", "/goodbye");
        break;
    case 1:
        PostUIEvent("Customer force checkout event (idle timeout)", "CUSTOMER", "/none");
        break;
    case 2:
        PostUIEvent("Customer force checkout event (visit complete timeout)", "CUSTOMER", "/complete");
        break;
    case 3:
        PostUIEvent("Customer force checkout event (ticket changed)", "CUSTOMER", "/none");
        break;
    default:
        // The store defines no other reason; the customer is gone all the same, so the screens let them go.
        LOG_WARNING(kRetailModuleCategory, "Customer checkout with unknown reason %d", reason);
        PostUIEvent("Customer force checkout event (unknown reason)", "CUSTOMER", "/none");
        break;
    }
}

void CRetailModule::PostDelivery()
{
    LOG_TRACE(kRetailModuleCategory, "Delivery event");
    auto packet = MakeUIPacket("POST", "/event/scan");
    // Both slots are filled even without a current ticket, then with empty text, so the receiver
    // finds strings in either case.
    packet->SetPayload(Slot::First,
                       std::make_unique<std::string>(m_currentTicket ? m_currentTicket->GetEmployeeFirstName() : ""));
    packet->SetPayload(Slot::Second,
                       std::make_unique<std::string>(m_currentTicket ? m_currentTicket->GetEmployeeLastName() : ""));
    PostToUI(std::move(packet));
}

void CRetailModule::PostDisconnected() { PostUIEvent("Disconnected event", "POST", "/event/disconnected"); }

void CRetailModule::PostDown() { PostUIEvent("Down event", "POST", "/event/down"); }

void CRetailModule::PostEatTimeout() { PostUIEvent("Eat Timeout event", "POST", "/event/eattimeout"); }

void CRetailModule::PostPaid() { PostUIEvent("Paid event", "POST", "/event/paid"); }

void CRetailModule::PostOrderStart() { PostUIEvent("Order Start event", "POST", "/event/order"); }

// The phase travels as an int32_t, the type a reader of the payload has to ask for; the phase name
// is used for the log alone.
void CRetailModule::PostVisitPhase(int32_t phase)
{
    LOG_TRACE(kRetailModuleCategory, "Visit phase change to %s", VisitPhaseName(phase).c_str());
    auto packet = MakeUIPacket("POST", "/visit/phase");
    packet->SetPayload(Slot::First, std::make_unique<int32_t>(phase));
    PostToUI(std::move(packet));
}

void CRetailModule::PostPreOrderTimeout() { PostUIEvent("PreOrder Timeout event", "POST", "/event/preordertimeout"); }

void CRetailModule::PostRedButton() { PostUIEvent("Red Button event", "POST", "/event/redbtn"); }

void CRetailModule::PostReset() { PostUIEvent("Reset event", "POST", "/event/reset"); }

// Sent to the UI manager itself, not to its retail part, when a customer message asks for a PING.
void CRetailModule::PostShakeUI()
{
    LOG_TRACE(kRetailModuleCategory, "Shake UI event");
    auto packet = MakePacket("SHAKE", "/ui");
    packet->SetTo("UI Mgr");
    packet->SetFrom(kUISource);
    PostToUI(std::move(packet));
}

void CRetailModule::PostTotal() { PostUIEvent("Total event", "POST", "/event/total"); }
