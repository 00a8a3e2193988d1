/*
 * Holds the state behind the carhop screens and translates between bus packets and those screens.
 * HandlePacket stores what a packet brings in members and usually calls Refresh, which hides
 * everything and then shows the requested pop-up and the current layout's screen again. Input from
 * the screens leaves through the Send and Request methods as packets addressed by way of the
 * module manager. Load must run before Activate, because it registers the package the root item is
 * created from; Deactivate deletes that item and Unload gives the package up. Tick collects a
 * decoded profile picture and paces the busy animation.
 */
#include "stall/ui/carhop/CarhopUIMode.h"

#include "data/volm4/CustomerServiceMessage.h"
#include "data/volm4/PaymentPrompt.h"
#include "lumenkraft/core/LKItem.h"
#include "lumenkraft/host/LKWnd.h"
#include "lumenkraft/package/LKPackageManager.h"
#include "stall/BusPost.h"
#include "stall/core/reporting/ReportFacade.h"
#include "stall/modules/carhop_assist/CarhopSelectionSlots.h"
#include "stall/ui/UIManager.h"
#include "stall/ui/carhop/CarhopControllers.h"
#include "stall/ui/stall_common/StallCommonControllers.h"
#include "stall/ui/experiences/RichText/RichTextEscape.h"
#include "stall/ui/carhop/CarhopPackage.h"
#include "stall/ui/packages/CustomerProfilePackage.h"
#include "utilities/ByteBuffer.h"
#include "utilities/Path.h"
#include "utilities/configuration/Configuration.h"
#include "utilities/log_manager/Log_Manager.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

constexpr const char* kCarhopUIModeCategory = "CarhopAssistUIMode";
constexpr const char* kCarhopUIModeSource = "CarhopMode";
// The checkout and diagnostics requests name the mode with a space, as the modules expect.
constexpr const char* kSpacedSource = "Carhop Mode";
constexpr const char* kCarhopUIModeModuleManager = "Module Mgr";
constexpr const char* kModule = "CarhopAssistModule";
constexpr const char* kCarhopUIModePackage = "Carhop";
constexpr const char* kProfilePackage = "CustomerCarhopProfile";
constexpr const char* kProfileImage = "customer_carhop_profile.jpg";
constexpr const char* kCarhopUIModeBusyId = "BusyModalID";
constexpr const char* kDisconnectedId = "Disconnected";
constexpr const char* kCarhopUIModeBaseId = "MainId.base";
constexpr int kCarhopUIModeUIModeType = 2;

using Slot = CAppBusPacket::PayloadIndex;

// Text that does not begin with a number gives 0 and trailing characters are ignored, so "12a"
// gives 12 and "" gives 0. For a subticket, 0 means the entire ticket.
int DecimalValue(const std::string& text) { return static_cast<int>(std::strtol(text.c_str(), nullptr, 10)); }

// Builds the request but does not send it; the caller hands it to SendPacket. It is addressed to
// the module manager, and the module to activate travels as the payload, not as the destination.
std::unique_ptr<CAppBusPacket> ActivateModule(const std::string& module, const char* source)
{
    std::unique_ptr<CAppBusPacket> packet = MakePacket("ACTIVATE", "/module");
    packet->SetDestination(kCarhopUIModeModuleManager);
    packet->SetSource(source);
    packet->SetPayload(Slot::First, std::make_unique<std::string>(module));
    return packet;
}

}  // namespace

// The timer is started here because Tick only asks whether it has expired and restarts it
// afterwards; no other method sets it going.
CCarhopAssistUIMode::CCarhopAssistUIMode(std::string programFolder, CTimer::Clock clock)
    : m_programFolder(std::move(programFolder))
    , m_busyTimer(clock)
{
    m_busyTimer.SetTimeout(1);
    m_busyTimer.Start();
}

// Defined here, not in the header, because the unique_ptr members need the complete package,
// customer and prompt types to delete them, and the header only declares those types.
CCarhopAssistUIMode::~CCarhopAssistUIMode() = default;

// Puts the mode back to a state with no customer, no mobile code and the login layout, then
// registers the package. The showing flags are lowered directly, without touching the window, so
// this is meant for a time when no pop-up is up.
void CCarhopAssistUIMode::Load()
{
    m_layout = Login;
    ResetScreenState();
    m_busyShowing = false;
    m_disconnectedShowing = false;
    m_loginResetRequested = false;
    m_ticketResetRequested = false;
    m_subticketResetRequested = false;
    m_customer.reset();
    m_customerPresent = false;
    m_stallNumber = -1;
    m_mobileCode = -1;
    m_mobileFlag = false;

    // The mode owns the package and the manager receives only a raw pointer, so m_package has to
    // stay alive until Unload has called UnloadPackage.
    m_package = std::make_unique<CCarhopPackage>();
    m_package->SetRootFolder((CPath(m_programFolder) + "LKResources" + kCarhopUIModePackage).ToString());
    GetPackageManager().LoadPackage(kCarhopUIModePackage, m_package.get());
}

// Shared by Load and Activate. It leaves the customer, the mobile code and the stall number alone,
// so a customer who was announced while the mode was off screen is still known once the screens
// appear.
void CCarhopAssistUIMode::ResetScreenState()
{
    m_carhopName.clear();
    m_selectedTicketNumber = 0;
    m_selectedSubticketNumber = 0;
    m_paymentPrompt.reset();
    ClearLoginError();
    ClearTicketError();
    ClearSubticketError();
    m_busyRequested = false;
    m_disconnectedRequested = false;
    m_paymentNavigationEnabled = true;
}

void CCarhopAssistUIMode::Activate()
{
    // A picture that finished while the screens were away is there when they come.
    FinishProfileImage();
    // Read on each activation, so a changed setting is picked up the next time the mode comes up;
    // -1 stands for no configuration.
    m_stallNumber = g_pConfiguration ? g_pConfiguration->GetInt("Setup", "StallNumber") : -1;
    ReportUIModeEntered(kCarhopUIModeUIModeType);
    // Has to be set before ShowPopups below, which returns at once while the mode is off screen.
    m_onScreen = true;
    CLKPackageManager& packages = GetPackageManager();
    packages.PushPackage(kCarhopUIModePackage);
    m_root = packages.CreateItem(kCarhopUIModePackage);
    if (m_root) {
        m_root->Initialize();
        // The controller asks the mode for the current layout and shows nothing without one, so
        // the link must be made before ShowPopups runs.
        if (Carhop::CCarhopController* controller = GetController()) {
            controller->SetUIMode(this);
        }
        if (auto* laidOut = dynamic_cast<Core::CLKItem*>(m_root)) {
            laidOut->SetAnchors(LKAnchors::Fill);
        }
        m_root->SetVisible(true);
        CLKBaseItem* base = GetManager() ? GetManager()->FindItem(kCarhopUIModeBaseId) : nullptr;
        // The base item belongs to the UI manager's tree. If it is not found, the new root has no
        // place to be shown, so it is deleted and m_root goes back to null, which the other
        // methods take as "no screens".
        if (base) {
            base->AddChild(kCarhopUIModePackage, m_root);
            base->Layout();
        } else {
            LOG_ERROR(kCarhopUIModeCategory, "No \"%s\" to show the carhop layout in", kCarhopUIModeBaseId);
            delete m_root;
            m_root = nullptr;
        }
    }
    // The three reset flags are up only while ShowPopups runs, so screens that look at them while
    // being shown start afresh, and later refreshes do not reset them again.
    m_loginResetRequested = true;
    m_ticketResetRequested = true;
    m_subticketResetRequested = true;
    // Hides the four screens before the login layout is shown, so that no other screen stays
    // visible beside it.
    HidePopups();
    m_layout = Login;
    // Also drops pop-up requests that arrived while the mode was off screen, so activation always
    // begins with the plain login screen.
    ResetScreenState();
    ShowPopups();
    m_loginResetRequested = false;
    m_ticketResetRequested = false;
    m_subticketResetRequested = false;
}

void CCarhopAssistUIMode::Deactivate()
{
    if (m_root) {
        // The root is taken out of the base item before it is deleted; otherwise the base would
        // keep a pointer to a destroyed child. The mode stays the owner even while the item is
        // attached.
        if (CLKBaseItem* base = GetManager() ? GetManager()->FindItem(kCarhopUIModeBaseId) : nullptr) {
            base->RemoveChildById(kCarhopUIModePackage);
        }
        delete m_root;
        m_root = nullptr;
    }
    GetPackageManager().RemoveFromStack(kCarhopUIModePackage);
    // With m_root already null there is no controller to reach, so this only removes pop-ups,
    // which are root items of the window and do not go away with m_root.
    HidePopups();
    m_busyRequested = false;
    m_disconnectedRequested = false;
    m_onScreen = false;
    ReportUIModeExited();
}

// Takes the package off the stack once more, in addition to Deactivate, then unregisters it before
// freeing it, because the manager was given a pointer to an object this mode owns.
void CCarhopAssistUIMode::Unload()
{
    CLKPackageManager& packages = GetPackageManager();
    packages.RemoveFromStack(kCarhopUIModePackage);
    packages.UnloadPackage(kCarhopUIModePackage);
    m_package.reset();
}

void CCarhopAssistUIMode::Tick()
{
    // Comes before the timer check so that a decoded picture is stored on the next tick and does
    // not wait for the animation's interval.
    FinishProfileImage();
    if (!m_busyTimer.IsExpired()) {
        return;
    }
    if (m_busyShowing) {
        // The pop-up is a root item of its own, not below the UI manager's root.
        CLKWnd* window = GetWindow();
        // The window, the item or its controller may be absent or of another type; the frame is
        // then skipped and the timer still restarts.
        auto* busy =
            window ? dynamic_cast<Core::CLKItem*>(window->GetItemGraph().FindChild(kCarhopUIModeBusyId)) : nullptr;
        auto* animation = busy ? dynamic_cast<StallCommon::CBusyBurgerController*>(busy->GetController()) : nullptr;
        if (animation) {
            animation->NextFrame();
        }
    }
    m_busyTimer.Restart();
}

// Null when there is no root, or when the root or its controller is of another type. Callers have
// to test the result; between Deactivate and the next Activate it is always null.
Carhop::CCarhopController* CCarhopAssistUIMode::GetController() const
{
    auto* item = dynamic_cast<Core::CLKItem*>(m_root);
    return item ? dynamic_cast<Carhop::CCarhopController*>(item->GetController()) : nullptr;
}

// Rebuilds instead of comparing old and new state: a pop-up that is still requested is removed and
// created again, and the current screen is hidden and shown again. Screens can therefore take up
// new values whenever they are shown.
void CCarhopAssistUIMode::Refresh()
{
    HidePopups();
    ShowPopups();
}

// For changes that may arrive while the mode has no screens, such as a customer or a picture. The
// state is already stored by then, and the next Activate shows it.
void CCarhopAssistUIMode::RefreshWhenShown()
{
    if (m_root) {
        Refresh();
    }
}

// Lowers the showing flags but leaves the requests as they are, so a following ShowPopups brings
// back what is still wanted. The flags fall even without a window, which keeps them from blocking
// a later creation.
void CCarhopAssistUIMode::HidePopups()
{
    CLKWnd* window = GetWindow();
    if (m_busyShowing) {
        if (window) {
            window->RemoveRootItem(kCarhopUIModeBusyId);
        }
        m_busyShowing = false;
    }
    if (m_disconnectedShowing) {
        if (window) {
            window->RemoveRootItem(kDisconnectedId);
        }
        m_disconnectedShowing = false;
    }
    if (Carhop::CCarhopController* controller = GetController()) {
        controller->HideScreens();
    }
}

void CCarhopAssistUIMode::ShowPopups()
{
    // Over another mode's screen a pop-up would stay frozen: the inactive mode's tick does not run.
    if (!m_onScreen) {
        return;
    }
    CLKWnd* window = GetWindow();
    // Busy wins over disconnected. If both are requested, only the busy pop-up is created; when
    // its HIDE arrives, Refresh removes it and this second branch then shows the disconnected one,
    // whose request was kept.
    if (m_busyRequested) {
        if (!m_busyShowing && window) {
            window->CreateRootItem(kCarhopUIModeBusyId, "BusyBurger");
        }
        m_busyShowing = true;
    } else if (m_disconnectedRequested && !m_disconnectedShowing) {
        if (window) {
            window->CreateRootItem(kDisconnectedId, "CarhopDisconnectedModalScreen");
        }
        m_disconnectedShowing = true;
    }
    if (Carhop::CCarhopController* controller = GetController()) {
        controller->ShowCurrentLayout();
    }
}

// The pointer is tested as well as the flag, because OnHello replaces m_customer with whatever the
// packet held and the flag alone does not prove that there is an object.
std::string CCarhopAssistUIMode::GetCustomerFirstName() const
{
    return m_customerPresent && m_customer ? m_customer->GetFirstName() : std::string();
}

// With stall 7, a mobile code of 42 gives 42, while a code of 0 or the initial -1 gives 7. With
// neither a code nor a configuration the result is -1.
int CCarhopAssistUIMode::GetDisplayNumber() const { return m_mobileCode > 0 ? m_mobileCode : m_stallNumber; }

std::string CCarhopAssistUIMode::GetDisplayNumberText() const { return std::to_string(GetDisplayNumber()); }

// Changes the state only and does not refresh. The mode itself calls it just from
// ResetScreenState, so an error otherwise lasts across refreshes until a screen clears it or a new
// error replaces its text.
void CCarhopAssistUIMode::ClearLoginError()
{
    m_loginError = false;
    m_loginErrorText.clear();
}

void CCarhopAssistUIMode::ClearTicketError()
{
    m_ticketError = false;
    m_ticketErrorText.clear();
}

void CCarhopAssistUIMode::ClearSubticketError()
{
    m_subticketError = false;
    m_subticketErrorText.clear();
}

// The packet names the assist module first and then pushes the module manager on top. The text is
// copied, so the caller's string need not outlive the call; a null pointer sends no payload,
// whereas an empty string is still sent as one.
void CCarhopAssistUIMode::SendToModule(const std::string& verb, const std::string& resource, const std::string* text)
{
    std::unique_ptr<CAppBusPacket> packet = MakePacket(verb, resource);
    packet->SetDestination(kModule);
    packet->PushDestination(kCarhopUIModeModuleManager);
    packet->SetSource(kCarhopUIModeSource);
    if (text) {
        packet->SetPayload(Slot::First, std::make_unique<std::string>(*text));
    }
    SendPacket(std::move(packet));
}

void CCarhopAssistUIMode::SendActivity() { SendToModule("POST", "/activity"); }

void CCarhopAssistUIMode::SendLoginCredentials(const std::string& text)
{
    SendToModule("POST", "/login/credentials", &text);
}

void CCarhopAssistUIMode::SendSelectTicket(const std::string& text) { SendToModule("POST", "/select/ticket", &text); }

void CCarhopAssistUIMode::SendConfirmTicket(const std::string& text) { SendToModule("POST", "/confirm/ticket", &text); }

void CCarhopAssistUIMode::SendSelectSubticket(const std::string& text)
{
    SendToModule("POST", "/select/subticket", &text);
}

void CCarhopAssistUIMode::SendSubticketBack() { SendToModule("POST", "/subticket/back"); }

// The flag follows the ENABLE and DISABLE packets for payment navigation and returns to true with
// every Load and Activate. Callers should use the result to tell whether a request went out.
bool CCarhopAssistUIMode::SendPaymentBack()
{
    if (!m_paymentNavigationEnabled) {
        return false;
    }
    SendToModule("POST", "/payment/back");
    return true;
}

// Built by hand because SendToModule fixes both the destination and the source, and this request
// goes to the retail module under the spaced name.
void CCarhopAssistUIMode::SendCustomerCheckout()
{
    std::unique_ptr<CAppBusPacket> packet = MakePacket("CHECKOUT", "/customer", "RQST");
    packet->SetDestination("RetailModule");
    packet->PushDestination(kCarhopUIModeModuleManager);
    packet->SetSource(kSpacedSource);
    SendPacket(std::move(packet));
}

// Does not look at the payment navigation flag, so the module's own SHOW "/mode/retail" works even
// while navigation is disabled. Input from the payment screen should go through LeavePayment,
// which does check it.
void CCarhopAssistUIMode::RequestRetailMode() { SendPacket(ActivateModule("RetailModule", kCarhopUIModeSource)); }

bool CCarhopAssistUIMode::LeavePayment()
{
    if (!m_paymentNavigationEnabled) {
        return false;
    }
    RequestRetailMode();
    return true;
}

// Sends two packets, and their order matters: the activation goes out first, since the SHOW
// request is meant for the module being activated.
void CCarhopAssistUIMode::RequestAdminDiagnostics()
{
    SendPacket(ActivateModule("AdminModule", kSpacedSource));
    std::unique_ptr<CAppBusPacket> show = MakePacket("SHOW", "/admin/diagnostics", "RQST");
    show->SetDestination("AdminModule");
    show->PushDestination(kCarhopUIModeModuleManager);
    SendPacket(std::move(show));
}

// Owns the packet until it returns. Handlers that take a payload move it out of the packet, while
// the others only read. The first matching branch wins, and an unknown packet is logged and
// changes nothing.
void CCarhopAssistUIMode::HandlePacket(std::unique_ptr<CAppBusPacket> packet)
{
    CAppBusPacket& p = *packet;
    const std::string& verb = p.GetVerb();
    const std::string& resource = p.GetResource();
    // Raises the flag just for the length of one Refresh, so screens see the reset once. Left up,
    // it would reset them again on each later packet that refreshes.
    const auto reset = [this](bool& flag) {
        flag = true;
        Refresh();
        flag = false;
    };
    // Unlike a reset, the flag stays up afterwards, so the error is still there when an unrelated
    // packet refreshes the screens.
    const auto error = [this, &p](bool& flag, std::string& text) {
        flag = true;
        text = PayloadText(p, Slot::First);
        Refresh();
    };
    // Records only the wish; ShowPopups decides whether the pop-up really appears, depending on
    // the other request and on whether the mode is on screen.
    const auto popup = [this](bool& requested, bool value) {
        requested = value;
        Refresh();
    };
    const auto navigation = [this](bool enabled) {
        m_paymentNavigationEnabled = enabled;
        Refresh();
    };

    if (p.Matches("PUT", "/ui/layout")) {
        OnLayout(p);
    } else if (p.Matches("PUT", "/payment/prompt")) {
        // Ownership moves from the packet to the mode and the previous prompt is destroyed, so a
        // pointer obtained from GetPaymentPrompt must not be kept past the next prompt.
        m_paymentPrompt = p.TakePayload<CPaymentPrompt>(Slot::First);
        Refresh();
    } else if (p.Matches("POST", "/payment/event") || p.Matches("HIDE", "/payment") ||
               p.Matches("POST", "/event/tip")) {
        // Accepted; nothing on the carhop screens follows them.
    } else if (p.Matches("SHOW", "/payment")) {
        LOG_TRACE(kCarhopUIModeCategory, "Received module pkt to activate payment layout");
        m_layout = Payment;
    } else if (p.Matches("CUSTOMER", "/hello")) {
        OnHello(p);
    } else if (p.Matches("CUSTOMER", "/goodbye") || p.Matches("CUSTOMER", "/none") ||
               p.Matches("CUSTOMER", "/complete")) {
        OnCustomerGone();
    } else if (p.Matches("CUSTOMER", "/profileImage")) {
        OnProfileImage(p);
    } else if (p.Matches("SHOW", "/popup/carhopassist/disconnected")) {
        popup(m_disconnectedRequested, true);
    } else if (p.Matches("HIDE", "/popup/carhopassist/disconnected")) {
        popup(m_disconnectedRequested, false);
    } else if (p.Matches("SHOW", "/popup/carhopassist/busy")) {
        popup(m_busyRequested, true);
    } else if (p.Matches("HIDE", "/popup/carhopassist/busy")) {
        popup(m_busyRequested, false);
    } else if (p.Matches("POST", "/login/error")) {
        error(m_loginError, m_loginErrorText);
    } else if (p.Matches("POST", "/ticket/error")) {
        error(m_ticketError, m_ticketErrorText);
    } else if (p.Matches("POST", "/subticket/error")) {
        error(m_subticketError, m_subticketErrorText);
    } else if (p.Matches("POST", "/login/reset")) {
        reset(m_loginResetRequested);
    } else if (p.Matches("POST", "/ticket/reset")) {
        reset(m_ticketResetRequested);
    } else if (p.Matches("POST", "/subticket/reset")) {
        reset(m_subticketResetRequested);
    } else if (p.Matches("SHOW", "/mode/retail")) {
        RequestRetailMode();
    } else if (p.Matches("ENABLE", "/payment/navigation")) {
        navigation(true);
    } else if (p.Matches("DISABLE", "/payment/navigation")) {
        navigation(false);
    } else if (p.Matches("POST", "/ticket/selectiondata")) {
        m_carhopName = PayloadText(p, CarhopSelectionSlots::kCarhopName);
        Refresh();
    } else if (p.Matches("POST", "/subticket/selectiondata")) {
        // Only the ticket number comes with this packet; the subticket number keeps its value
        // until "/payment/selectiondata" sets both.
        m_selectedTicketNumber = DecimalValue(PayloadText(p, CarhopSelectionSlots::kTicketNumber));
        Refresh();
    } else if (p.Matches("POST", "/payment/selectiondata")) {
        m_selectedTicketNumber = DecimalValue(PayloadText(p, CarhopSelectionSlots::kTicketNumber));
        m_selectedSubticketNumber = DecimalValue(PayloadText(p, CarhopSelectionSlots::kSubticket));
        Refresh();
    } else if (p.Matches("POST", "/mobilecode")) {
        OnMobileCode(p);
    } else {
        LOG_WARNING(kCarhopUIModeCategory, "Unexpected packet type: %s %s", verb.c_str(), resource.c_str());
    }
}

// Matches the whole path exactly. An unknown path is logged and leaves the layout as it was, but
// the screens are refreshed all the same. A new layout needs an entry here, an enum value and a
// screen in the controller's table at the same position.
void CCarhopAssistUIMode::OnLayout(const CAppBusPacket& packet)
{
    static const struct {
        const char* path;
        CarhopLayout layout;
        const char* trace;
    } kLayouts[] = {
        { "/layout/carhopassist/login", Login, "Received module pkt to activate login layout" },
        { "/layout/carhopassist/ticket", Ticket, "Received module pkt to activate ticket layout" },
        { "/layout/carhopassist/subticket", Subticket, "Received module pkt to activate subticket layout" },
        { "/layout/carhopassist/payment", Payment, "Received module pkt to activate payment layout" },
    };
    const std::string path = PayloadText(packet, Slot::First);
    const auto found = std::find_if(std::begin(kLayouts), std::end(kLayouts),
                                    [&path](const auto& entry) { return path == entry.path; });
    if (found == std::end(kLayouts)) {
        LOG_WARNING(kCarhopUIModeCategory, "Received module pkt to activate unknown layout: %s", path.c_str());
    } else {
        LOG_TRACE(kCarhopUIModeCategory, "%s", found->trace);
        m_layout = found->layout;
    }
    Refresh();
}

void CCarhopAssistUIMode::OnHello(CAppBusPacket& packet)
{
    // A picture still decoding was the customer's before this one.
    m_profilePicture.Cancel();
    // The previous customer is destroyed here, so pointers from GetCustomer end with the next
    // hello. The default image is used until this customer's own picture has been stored.
    m_customer = packet.TakePayload<CCustomerInfo>(Slot::First);
    m_useDefaultProfileImage = true;
    if (m_customer) {
        // The names reach rich-text copy: their brackets would open tags.
        m_customer->SetFirstName(RichText::SwapBrackets(m_customer->GetFirstName()));
        m_customer->SetLastName(RichText::SwapBrackets(m_customer->GetLastName()));
        m_customerPresent = true;
    }
    RefreshWhenShown();
}

// Cancelling the decoding keeps a late picture from appearing after its customer has left. The
// image name is not cleared; the default-image flag tells the screens not to use it.
void CCarhopAssistUIMode::OnCustomerGone()
{
    m_profilePicture.Cancel();
    m_customer.reset();
    m_useDefaultProfileImage = true;
    m_customerPresent = false;
    RefreshWhenShown();
}

// Only starts the decoding. The result is collected later by FinishProfileImage, from Tick or
// Activate, and nothing is started if the profile package cannot be provided.
void CCarhopAssistUIMode::OnProfileImage(CAppBusPacket& packet)
{
    // Freed on every path; the package keeps a decoded copy.
    const std::unique_ptr<CByteBuffer> bytes = packet.TakePayload<CByteBuffer>(Slot::First);
    if (EnsureCustomerProfilePackage(kProfilePackage)) {
        // A picture from outside can be slow to decode: the screens go on meanwhile.
        m_profilePicture.Start(kProfileImage, bytes.get());
    }
}

void CCarhopAssistUIMode::FinishProfileImage()
{
    if (!m_profilePicture.IsReady()) {
        return;
    }
    // Emptied first, so that the new picture of the same name is read again.
    if (Carhop::CCarhopController* controller = GetController()) {
        controller->ClearCustomerImage();
    }
    CLKPackageManager& packages = GetPackageManager();
    // Looked up again at this point, because the package may have been unloaded since decoding
    // began; Finish then receives null.
    CLKPackage* profile = packages.IsPackageLoaded(kProfilePackage) ? packages.GetPackage(kProfilePackage) : nullptr;
    switch (m_profilePicture.Finish(profile)) {
    case CProfilePictureDecoder::Result::None:
        return;
    case CProfilePictureDecoder::Result::Stored:
        m_profileImageName = kProfileImage;
        m_useDefaultProfileImage = false;
        break;
    // A refused picture leaves the default-image flag as it was, yet the refresh below still runs,
    // because the image was emptied above and the screens have to fill it again.
    case CProfilePictureDecoder::Result::Refused:
        break;
    }
    RefreshWhenShown();
}

// A missing code becomes -1 and a missing flag false, so values from an earlier packet never
// linger. The values are stored even when the mode is inactive; only the refresh depends on it.
void CCarhopAssistUIMode::OnMobileCode(const CAppBusPacket& packet)
{
    const int32_t* code = packet.GetPayload<int32_t>(Slot::First);
    const bool* flag = packet.GetPayload<bool>(Slot::Second);
    m_mobileCode = code ? *code : -1;
    m_mobileFlag = flag && *flag;
    if (IsActive()) {
        Refresh();
    }
}
