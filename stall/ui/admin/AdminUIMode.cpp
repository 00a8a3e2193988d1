/*
 * Runs the admin screens as a UI mode: bus packets come in through HandlePacket, change the state
 * kept here, and the controllers concerned are told to show it. The screens' inputs go the other
 * way, wrapped into packets for the admin module or the module manager. Load registers the
 * package, Activate builds the item tree from it, and Deactivate and Unload undo these in reverse.
 * Tick does the timed work: a pending exit, the periodic diagnostics request and the busy
 * animation. The controller pointers are borrowed from the tree, so they are valid only between
 * Activate and Deactivate.
 */
#include "stall/ui/admin/AdminUIMode.h"

#include "data/volm4/StallDiagnostics.h"
#include "lumenkraft/core/LKItem.h"
#include "lumenkraft/host/LKWnd.h"
#include "lumenkraft/package/LKPackageManager.h"
#include "stall/BusPost.h"
#include "stall/core/reporting/ReportFacade.h"
#include "stall/ui/UIManager.h"
#include "stall/ui/admin/AdminControllers.h"
#include "stall/ui/stall_common/StallCommonControllers.h"
#include "stall/ui/admin/AdminPackage.h"
#include "utilities/Path.h"
#include "utilities/log_manager/Log_Manager.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace {

constexpr const char* kAdminUIModeCategory = "ADMIN UI MODE";
constexpr const char* kPackage = "Admin";
constexpr const char* kAdminUIModeBaseId = "MainId.base";
constexpr const char* kBusyId = "BusyScreen";
constexpr const char* kSource = "Admin Mode";
constexpr const char* kAdminRoute = "Module Mgr|AdminModule";
constexpr const char* kModuleManager = "Module Mgr";
constexpr int kUIModeType = 0;
constexpr int64_t kDiagnosticsPeriod = 10;

using Slot = CAppBusPacket::PayloadIndex;

// Ties the payload text of a PUT /ui/layout packet to the step it selects; OnLayout needs an exact
// match, case included.
struct LayoutEntry {
    const char* text;
    CAdminUIMode::AdminLayout layout;
};

// The network-type step (SetupNetwork) has no text: SetStallType moves to it.
constexpr LayoutEntry kLayouts[] = {
    { "/layout/admin/enterlogincredentials", CAdminUIMode::EnterLoginCredentials },
    { "/layout/admin/diagnosticinfo", CAdminUIMode::DiagnosticInfo },
    { "/layout/admin/sonaranalysis", CAdminUIMode::SonarAnalysis },
    { "/layout/setup/orientation", CAdminUIMode::SetupOrientation },
    { "/layout/setup/hardware", CAdminUIMode::SetupHardware },
    { "/layout/setup/identity", CAdminUIMode::SetupIdentity },
    { "/layout/setup/timezone", CAdminUIMode::SetupTimezone },
    { "/layout/setup/redbtn/auto", CAdminUIMode::SetupRedButtonAuto },
    { "/layout/setup/redbtn/manual", CAdminUIMode::SetupRedButtonManual },
    { "/layout/setup/summary", CAdminUIMode::SetupSummary },
};

// The screens under the admin root that read the mode.
constexpr const char* kScreenIds[] = { "StallDiagnostics",   "AdminLogin",           "SonarAnalysis",
                                       "SetupHardware",      "SetupIdentity",        "SetupOrientation",
                                       "SetupRedButtonAuto", "SetupRedButtonManual", "SetupSummary",
                                       "SetupTimezone" };

// Gives null for a null item, for an item that is not a CLKItem and for a controller of another
// type, because dynamic_cast passes null through. Callers can therefore hand in the result of a
// FindChild directly and test just the final pointer.
template <typename Controller>
Controller* ControllerOf(CLKBaseItem* item)
{
    auto* laidOut = dynamic_cast<Core::CLKItem*>(item);
    return laidOut ? dynamic_cast<Controller*>(laidOut->GetController()) : nullptr;
}

std::string Number(int value)
{
    // Sixteen characters are enough for a 32-bit int: the longest text, -2147483648, takes 11 plus
    // the terminating zero.
    char text[16];
    std::snprintf(text, sizeof(text), "%i", value);
    return text;
}

}  // namespace

CAdminUIMode::CAdminUIMode(std::string programFolder, CTimer::Clock clock)
    : m_programFolder(std::move(programFolder))
    , m_diagTimer(clock)
    , m_busyTimer(clock)
{
    // The busy timer runs from construction on, whether or not the busy screen is up, so Tick can
    // poll it without first checking that it was started.
    m_busyTimer.SetTimeout(1);
    m_busyTimer.Start();
}

// Defined here, where CAdminPackage and CStallDiagnostics are complete types; the header only
// forward-declares them, and unique_ptr cannot delete an incomplete type.
CAdminUIMode::~CAdminUIMode() = default;

// Puts the mode back at the login step and drops the error and diagnostics of an earlier run
// before the package is registered.
void CAdminUIMode::Load()
{
    m_layout = EnterLoginCredentials;
    m_diagTimer.SetTimeout(kDiagnosticsPeriod);
    ClearLoginError();
    m_info.reset();
    m_package = std::make_unique<CAdminPackage>();
    m_package->SetRootFolder((CPath(m_programFolder) + "LKResources" + kPackage).ToString());
    // The manager gets a plain pointer while m_package keeps ownership, so the object has to stay
    // alive until Unload has called UnloadPackage.
    GetPackageManager().LoadPackage(kPackage, m_package.get());
}

// Builds the tree, hangs it under the base item and hands this mode to the controllers. Both early
// returns leave m_root and the controller pointers unset, which the rest of the mode tests for;
// the package is already on the stack then, and Deactivate takes it off.
void CAdminUIMode::Activate()
{
    ReportUIModeEntered(kUIModeType);
    CLKPackageManager& packages = GetPackageManager();
    packages.PushPackage(kPackage);
    CLKBaseItem* root = packages.CreateItem(kPackage);
    if (!root) {
        LOG_ERROR(kAdminUIModeCategory, "No \"%s\" layout to show", kPackage);
        return;
    }
    root->Initialize();
    if (auto* controller = ControllerOf<Admin::CAdminController>(root)) {
        controller->SetUIMode(this);
    }
    if (auto* laidOut = dynamic_cast<Core::CLKItem*>(root)) {
        laidOut->SetAnchors(LKAnchors::Fill);
    }
    root->SetVisible(true);
    CLKBaseItem* base = GetManager() ? GetManager()->FindItem(kAdminUIModeBaseId) : nullptr;
    if (!base) {
        LOG_ERROR(kAdminUIModeCategory, "No \"%s\" to show the admin layout in", kAdminUIModeBaseId);
        // The root has not been added to a parent yet, so this mode still has to delete it.
        delete root;
        return;
    }
    base->AddChild(kPackage, root);
    base->Layout();
    // Set only once the tree is attached: a non-null m_root tells Deactivate that there is a child
    // to remove and delete.
    m_root = root;
    m_rootController = ControllerOf<Admin::CAdminController>(root);
    // A screen the package lacks, or one with another controller type, is passed over. The others
    // need the mode pointer because they read their state and send their input through it.
    for (const char* id : kScreenIds) {
        if (auto* screen = ControllerOf<Admin::CAdminScreenController>(root->FindChild(id))) {
            screen->SetUIMode(this);
        }
    }
    // Kept so that HandlePacket can address these three without a search. Each may be null, so
    // each use tests it first.
    m_diagnosticsController = ControllerOf<Admin::CStallDiagnosticsController>(root->FindChild("StallDiagnostics"));
    m_loginController = ControllerOf<Admin::CAdminLoginScreenController>(root->FindChild("AdminLogin"));
    m_sonarController = ControllerOf<Admin::CSonarAnalysisController>(root->FindChild("SonarAnalysis"));
}

// Can run after an Activate that stopped early: the tree is removed only if there is one, while
// the package, the busy screen and the timer are dealt with in either case.
void CAdminUIMode::Deactivate()
{
    if (m_root) {
        if (CLKBaseItem* base = GetManager() ? GetManager()->FindItem(kAdminUIModeBaseId) : nullptr) {
            base->RemoveChildById(kPackage);
        }
        // Detached first, then deleted, so that the base item is not left with a pointer to a
        // destroyed child.
        delete m_root;
    }
    // These pointed into the deleted tree; a packet handled after this point must find null and
    // not a freed controller.
    m_root = nullptr;
    m_rootController = nullptr;
    m_diagnosticsController = nullptr;
    m_loginController = nullptr;
    m_sonarController = nullptr;
    // By name: the package on top may be one another mode pushed since (a customer profile).
    GetPackageManager().RemoveFromStack(kPackage);
    // The busy screen hangs on the window, outside the tree deleted above, so it would stay up
    // without this call.
    HideBusy();
    m_diagTimer.Stop();
    ReportUIModeExited();
}

void CAdminUIMode::Unload()
{
    CLKPackageManager& packages = GetPackageManager();
    packages.RemoveFromStack(kPackage);
    packages.UnloadPackage(kPackage);
    m_package.reset();
}

void CAdminUIMode::Tick()
{
    // RequestExit only sets the flag, so the packet leaves on the next tick and not from inside
    // the handler that asked for it; several requests before that tick give one packet.
    if (m_exitRequested) {
        std::unique_ptr<CAppBusPacket> packet = MakePacket("ACTIVATE", "/module");
        packet->SetTo(kModuleManager);
        packet->SetFrom(kSource);
        packet->SetPayload(Slot::First, std::make_unique<std::string>("RetailModule"));
        SendPacket(std::move(packet));
        m_exitRequested = false;
    }
    // Leaving the diagnostics layout does not stop the timer; the layout test is what ends the
    // requests then.
    if (m_layout == DiagnosticInfo && m_diagTimer.IsExpired()) {
        RequestAdminInfo();
        m_diagTimer.Restart();
    }
    // Restarted even with no busy screen, so the timer goes on expiring and a screen shown later
    // joins the running rhythm.
    if (m_busyTimer.IsExpired()) {
        if (m_busyShowing) {
            StepBusyAnimation();
        }
        m_busyTimer.Restart();
    }
}

void CAdminUIMode::StepBusyAnimation()
{
    // The busy screen is a root of the window of its own, not an item under the UI manager's root.
    CLKWnd* window = GetWindow();
    // A null window, a missing item or another controller type all end in a null pointer, and the
    // frame is skipped.
    auto* animation =
        window ? ControllerOf<StallCommon::CBusyBurgerController>(window->GetItemGraph().FindChild(kBusyId)) : nullptr;
    if (animation) {
        animation->NextFrame();
    }
}

// Takes ownership of the packet, which is destroyed on return; whatever must last is moved or
// copied out here. An unknown pair of verb and resource is ignored.
void CAdminUIMode::HandlePacket(std::unique_ptr<CAppBusPacket> packet)
{
    CAppBusPacket& p = *packet;
    if (p.Matches("PUT", "/ui/layout")) {
        OnLayout(p);
    } else if (p.Matches("POST", "/admin/info")) {
        // Replaces the previous set whole, including an image version that arrived on its own.
        m_info = p.TakePayload<CStallDiagnostics>(Slot::First);
        if (m_diagnosticsController) {
            m_diagnosticsController->ShowInfo();
        }
        if (m_sonarController) {
            m_sonarController->ShowInfo();
        }
    } else if (p.Matches("POST", "/login/reset")) {
        ClearLoginError();
        if (m_loginController) {
            m_loginController->ClearEntry();
            m_loginController->Reset();
        }
    } else if (p.Matches("ENABLE", "/admin/login/cancelbutton")) {
        m_cancelButtonEnabled = true;
        ResetLoginScreen();
    } else if (p.Matches("DISABLE", "/admin/login/cancelbutton")) {
        m_cancelButtonEnabled = false;
        ResetLoginScreen();
    } else if (p.Matches("SHOW", "/popup/admin/busy")) {
        ShowBusy();
    } else if (p.Matches("HIDE", "/popup/admin/busy")) {
        HideBusy();
    } else if (p.Matches("SHOW", "/admin/refresh")) {
        // Unlike the cancel button, this flag resets no screen; a change shows when a screen next
        // reads it.
        m_refreshShown = true;
    } else if (p.Matches("HIDE", "/admin/refresh")) {
        m_refreshShown = false;
    } else if (p.Matches("POST", "/login/error")) {
        // Text and flag are both set before the reset, so that a login screen reading them during
        // it finds the new error.
        m_loginErrorText = PayloadText(p, Slot::First);
        m_loginError = true;
        ResetLoginScreen();
    } else if (p.Matches("POST", "/exit/stall setup")) {
        RequestExit();
    } else if (p.Matches("POST", "/login/imageversion")) {
        // The version can come before the first full set of diagnostics, so an object with default
        // values is made to hold it.
        if (!m_info) {
            m_info = std::make_unique<CStallDiagnostics>();
        }
        m_info->SetImageVers(PayloadText(p, Slot::First));
        ResetScreens();
    } else if (p.Matches("DATA", "/setup/summary")) {
        // Copied, since the pointer leads into a packet that dies with this call. When there is no
        // such payload the earlier values stay.
        if (const SetupValues* values = p.GetPayload<SetupValues>(Slot::First)) {
            m_setupValues = *values;
        }
    }
}

void CAdminUIMode::OnLayout(const CAppBusPacket& packet)
{
    const std::string text = PayloadText(packet, Slot::First);
    const auto found = std::find_if(std::begin(kLayouts), std::end(kLayouts),
                                    [&text](const LayoutEntry& entry) { return text == entry.text; });
    // An unknown text leaves the current step as it is and resets nothing.
    if (found == std::end(kLayouts)) {
        return;
    }
    m_layout = found->layout;
    if (m_layout == DiagnosticInfo) {
        // Starts the period but sends no request itself: the next one goes out from Tick once the
        // timer has expired.
        m_diagTimer.Start();
    }
    ResetScreens();
}

// Does nothing while no tree is up, so a layout packet can change m_layout before Activate.
void CAdminUIMode::ResetScreens()
{
    if (m_rootController) {
        m_rootController->ResetScreens();
    }
}

void CAdminUIMode::ResetLoginScreen()
{
    if (m_loginController) {
        m_loginController->Reset();
    }
}

void CAdminUIMode::ShowBusy()
{
    CLKWnd* window = GetWindow();
    // A repeated SHOW must not create a second root item under the same id.
    if (m_busyShowing || !window) {
        return;
    }
    window->CreateRootItem(kBusyId, "BusyBurger");
    m_busyShowing = true;
}

void CAdminUIMode::HideBusy()
{
    CLKWnd* window = GetWindow();
    if (!m_busyShowing || !window) {
        return;
    }
    window->RemoveRootItem(kBusyId);
    m_busyShowing = false;
}

// The list is a temporary of this call, so its strings can be moved out. The map sorts by name, so
// the screen order of the list is lost here.
std::map<std::string, std::string> CAdminUIMode::GetDiagnosticTexts() const
{
    std::map<std::string, std::string> texts;
    for (auto& [name, text] : BuildDiagnosticValues()) {
        texts.emplace(std::move(name), std::move(text));
    }
    return texts;
}

CAdminUIMode::DiagnosticValues CAdminUIMode::BuildDiagnosticValues() const
{
    // Used until a first set arrives, so that each name still gets a text; a named local, because
    // the reference below must stay valid until the list is built.
    const CStallDiagnostics defaults;
    const CStallDiagnostics& info = m_info ? *m_info : defaults;
    return {
        { "Store", Number(info.store) },
        { "Stall", Number(info.stall) },
        { "CompName", info.GetCompName() },
        { "RegistryName", info.GetRegistryName() },
        { "SysTime", info.GetSysTime() },
        { "IPAdd", info.GetIPAdd() },
        { "Subnet", info.GetSubnet() },
        { "Gateway", info.GetGateway() },
        { "PrimDNS", info.GetPrimDNS() },
        { "SecDNS", info.GetSecDNS() },
        { "AccPntConn", info.GetAccPntConn() },
        { "StoreIP", info.GetStoreIP() },
        { "StorePort", info.GetStorePort() },
        { "StoreConn", info.GetStoreConn() },
        { "CardReaderStatus", info.GetCardReaderStatus() },
        { "PaymentProcessorStatus", info.GetPaymentProcessorStatus() },
        { "CarDetectionStatus", info.GetCarDetectionStatus() },
        { "CameraStatus", info.GetCameraStatus() },
        { "SonarStatus", info.GetSonarStatus() },
        { "SonarRange", info.GetSonarRange() },
        { "SonarProximity", info.GetSonarProximity() },
        { "RedBtnStatus", info.GetRedBtnStatus() },
        { "CurrVers", info.GetCurrVers() },
        { "ImageVers", info.GetImageVers() },
    };
}

// Overwrites recipient and sender, so callers fill in only verb, resource and payload.
void CAdminUIMode::SendToAdminModule(std::unique_ptr<CAppBusPacket> packet)
{
    packet->SetTo(kAdminRoute);
    packet->SetFrom(kSource);
    SendPacket(std::move(packet));
}

void CAdminUIMode::SendToAdminModule(const std::string& verb, const std::string& resource)
{
    SendToAdminModule(MakePacket(verb, resource));
}

// The numbers travel without names, so their meaning rests on the resource and their position;
// each caller fixes the order.
void CAdminUIMode::SendSetupData(const std::string& resource, std::vector<int32_t> values)
{
    std::unique_ptr<CAppBusPacket> packet = MakePacket("DATA", resource);
    auto data = std::make_unique<SetupData>();
    data->values = std::move(values);
    packet->SetPayload(Slot::First, std::move(data));
    SendToAdminModule(std::move(packet));
}

void CAdminUIMode::SendLogin(const std::string& text)
{
    std::unique_ptr<CAppBusPacket> packet = MakePacket("AUTH", "/admin/login");
    packet->SetPayload(Slot::First, std::make_unique<std::string>(text));
    SendToAdminModule(std::move(packet));
}

void CAdminUIMode::ClearLoginError()
{
    m_loginErrorText.clear();
    m_loginError = false;
}

// Goes out at once, without the flag and tick that RequestExit uses.
void CAdminUIMode::RequestRetailMode()
{
    std::unique_ptr<CAppBusPacket> packet = MakePacket("ACTIVATE", "/module", "RQST");
    packet->SetTo(kModuleManager);
    packet->SetFrom(kSource);
    packet->SetPayload(Slot::First, std::make_unique<std::string>("RetailModule"));
    SendPacket(std::move(packet));
}

void CAdminUIMode::SendLogoff() { SendToAdminModule("POST", "/admin/logoff"); }
void CAdminUIMode::SendRefreshPayment() { SendToAdminModule("POST", "/admin/refresh/payment"); }
void CAdminUIMode::SendRestart() { SendToAdminModule("POST", "/admin/restart"); }
void CAdminUIMode::SendShowSonar() { SendToAdminModule("SHOW", "/admin/sonar"); }
void CAdminUIMode::SendSonarCancel() { SendToAdminModule("POST", "/admin/sonar/cancel"); }
void CAdminUIMode::SendSetupRequest() { SendToAdminModule("RQST", "/setup"); }
void CAdminUIMode::RequestAdminInfo() { SendToAdminModule("GET", "/admin/info"); }

// Like the other setup senders that take a value, stores it first, so GetSetupValues returns the
// choice without waiting for a summary packet.
void CAdminUIMode::SendSetupOrientation(int orientation)
{
    m_setupValues.orientation = orientation;
    SendSetupData("/setup/orientation", { m_setupValues.orientation });
}

// Moves to the network step by itself. The reset reaches the calling screen too, so a caller must
// not count on its own choice flags afterwards.
void CAdminUIMode::SetStallType(int type)
{
    m_setupValues.stallType = type;
    m_layout = SetupNetwork;
    ResetScreens();
}

// Needs SetStallType to have run, as the stall type is taken from the stored values: stall type 2
// followed by network type 0 sends { 2, 0 }.
void CAdminUIMode::SendSetupHardware(int networkType)
{
    m_setupValues.networkType = networkType;
    SendSetupData("/setup/hardware", { m_setupValues.stallType, m_setupValues.networkType });
}

// Takes the store first but sends the stall first: store 1234 and stall 12 go out as { 12, 1234 }.
void CAdminUIMode::SendSetupIdentity(int storeNumber, int stallNumber)
{
    m_setupValues.storeNumber = storeNumber;
    m_setupValues.stallNumber = stallNumber;
    SendSetupData("/setup/identity", { m_setupValues.stallNumber, m_setupValues.storeNumber });
}

void CAdminUIMode::SendSetupTimezone(int zone)
{
    m_setupValues.timeZone = zone;
    SendSetupData("/setup/timezone", { m_setupValues.timeZone });
}

void CAdminUIMode::SendSetupRedButton(int provider)
{
    m_setupValues.redButtonProvider = provider;
    SendSetupData("/setup/redbutton", { m_setupValues.redButtonProvider });
}

void CAdminUIMode::SendRetryRedButtonAuto() { SendToAdminModule("POST", "/setup/retry/redbutton/auto"); }
void CAdminUIMode::SendRetryRedButtonManual() { SendToAdminModule("POST", "/setup/retry/redbutton/manual"); }
void CAdminUIMode::SendSetupRetry() { SendToAdminModule("POST", "/setup/retry"); }
void CAdminUIMode::SendSetupSave() { SendToAdminModule("POST", "/setup/save"); }
