#include "stall/ui/experiences/5.6/ExperienceDriver_56.h"

#include "data/marketing/MarketingRecords.h"
#include "data/volm4/CustomerServiceMessage.h"
#include "lumenkraft/primitiveitems/LKLayerItems.h"
#include "lumenkraft/render/FileFontCollectionLoader.h"
#include "stall/ui/UIManager.h"
#include "stall/ui/experiences/5.6/Controls/CarouselControls.h"
#include "stall/ui/experiences/5.6/Controls/OrderControls.h"
#include "stall/ui/experiences/5.6/Controls/SidebarControl.h"
#include "stall/ui/experiences/5.6/Controls/TrayControl.h"
#include "stall/ui/experiences/5.6/Screens/PaymentScreen.h"
#include "stall/ui/experiences/5.6/Screens/TipScreen.h"
#include "stall/ui/experiences/BaseExperienceScreen.h"
#include "stall/ui/experiences/PackageItemControl.h"
#include "stall/ui/experiences/RichText/RichTextEscape.h"
#include "stall/ui/modes/RetailUIMode.h"
#include "utilities/configuration/Configuration.h"
#include "utilities/log_manager/Log_Manager.h"

#include <utility>

namespace {

struct TraySettings {
    bool taskbarVisible;
    bool timelineVisibleWithoutCheckin;
    bool onPaymentScreen;
};

int ConfigInt(const char* group, const char* name)
{
    return g_pConfiguration ? g_pConfiguration->GetInt(group, name) : 0;
}

// Tray and hotspots: every phase screen has them.
void AddFixedControls(CBaseExperienceScreen& screen, float hotspotSize, int orientation, const TraySettings& tray)
{
    auto trayControl = std::make_unique<Exp56::CTrayControl>();
    trayControl->SetTaskbarVisible(tray.taskbarVisible);
    trayControl->SetTimelineVisibleWithoutCheckin(tray.timelineVisibleWithoutCheckin);
    trayControl->SetOnPaymentScreen(tray.onPaymentScreen);
    screen.AddControl("Tray", "Tray", LKRect(0, 0, 1920, 160), std::move(trayControl));
    const bool landscape = orientation == 0 || orientation == 2;
    screen.AddControl("LeftHotspot", "Hotspot",
                      landscape ? LKRect(0, 830, hotspotSize, hotspotSize) : LKRect(0, 1670, hotspotSize, hotspotSize),
                      std::make_unique<Exp56::CHotspotControl>());
    screen.AddControl("RightHotspot", "Hotspot",
                      landscape ? LKRect(1670, 830, hotspotSize, hotspotSize)
                                : LKRect(830, 1670, hotspotSize, hotspotSize),
                      std::make_unique<Exp56::CHotspotControl>());
}

std::unique_ptr<CBaseExperienceControl> NewControl(int type)
{
    switch (type) {
    case 0:
        return std::make_unique<Exp56::CSlideshowControl>();
    case 1:
        return std::make_unique<Exp56::COrderControl>();
    case 2:
        return std::make_unique<Exp56::CTabbedControl>();
    case 3:
        return std::make_unique<Exp56::CSliderControl>();
    default:
        return std::make_unique<Exp56::CSidebarControl>();
    }
}

}  // namespace

CExperienceDriver_56::CExperienceDriver_56(SecondsClock seconds, MillisecondsClock milliseconds)
    : m_milliseconds(milliseconds)
    , m_orderConfirmationTimer(seconds)
    , m_paymentTimer(seconds)
    , m_stillHereTimer(seconds)
    , m_hideTimelineTimer(seconds)
    , m_redButtonTimer(seconds)
    , m_profileImage(kDefaultProfileImage)
{
    SetLogOrigin(kCategory, __FILE__);
    m_deliveryNotificationDelaySeconds = ConfigInt("Experience", "DeliveryNotificationDelaySeconds");
    SetScreenTickClock(seconds);
}

CExperienceDriver_56::~CExperienceDriver_56() = default;

// ---- Configuration and layout ----

void CExperienceDriver_56::Configure(const StandardMarketingRecord* record)
{
    if (!record) {
        // Legacy marketing hands no definition: this experience has nothing to lay out from.
        LOG_ERROR(kCategory, "No experience definition to configure the 5.6 experience; no phase screens built");
    } else {
        m_timelineVisibleWithoutCheckin = record->TimelineVisibleWithoutCheckin;
        for (const auto& [key, phase] : record->Phases) {
            std::unique_ptr<CBaseExperienceScreen> screen = BuildScreen(phase);
            const std::string name = screen->GetName();
            AddScreen(name, std::move(screen));
        }
    }
    AddPaymentScreens();
    if (!record) {
        return;
    }
    CExperienceDefinition fonts;
    fonts.MediaPath = record->MediaPath;
    fonts.Fonts = record->Fonts;
    LoadCampaignFonts(fonts);

    const CPaymentSettings& settings = record->PaymentSettings;
    m_idleTimeoutSeconds = settings.IdleTimeoutSeconds;
    m_approvedPaymentResultsTimeoutSeconds = settings.ApprovedPaymentResultsTimeoutSeconds;
    m_errorPaymentResultsTimeoutSeconds = settings.ErrorPaymentResultsTimeoutSeconds;
    m_redButtonBarTimeSeconds = settings.RedButtonBarTimeSeconds;
    m_customerMessageTimeSeconds = settings.CustomerMessageTimeSeconds;
    m_customerCheckoutConfirmationTimeSeconds = settings.CustomerCheckoutConfirmationTimeSeconds;
    m_deliveryOverlayTimeSeconds = settings.DeliveryOverlayTimeSeconds;
    m_logoutConfirmationTimeoutSeconds = settings.LogoutConfirmationTimeoutSeconds;
    m_visitCompleteMessageTimeSeconds = settings.VisitCompleteMessageTimeSeconds;
    m_stillHereWarningTimeSeconds = settings.StillHereWarningTimeSeconds;
    m_hideTimelineTimeoutSeconds = settings.HideTimelineTimeoutSeconds;
    m_ticketAssignFailureAlertTimeSeconds = settings.TicketAssignFailureAlertTimeSeconds;
    m_orderConfirmationWaitSeconds = settings.OrderConfirmationWaitSeconds >= 0
                                         ? settings.OrderConfirmationWaitSeconds
                                         : ConfigInt("Experience", "OrderConfirmationWaitSeconds");
    m_orderConfirmationTimer.SetTimeout(m_orderConfirmationWaitSeconds);
    m_hideTimelineTimer.SetTimeout(m_hideTimelineTimeoutSeconds);
    m_redButtonTimer.SetTimeout(m_redButtonBarTimeSeconds);
    m_mobileEnabled = settings.MobileEnabled;
    m_valkoPayEnabled = settings.ValkoPayEnabled;
}

// The campaign's font files join the program's; a canvas takes its font set only with a new surface, so the
// main layer's base, already drawn, is given a fresh one.
void CExperienceDriver_56::LoadCampaignFonts(CExperienceDefinition& definition) const
{
    std::string folder = definition.MediaPath;
    if (!folder.empty() && folder.back() != '/') {
        folder += '/';
    }
    for (std::string& font : definition.Fonts) {
        font = folder + font;
    }
    FileFontCollectionLoader* loader = FileFontCollectionLoader::GetInstance();
    if (!loader) {
        return;
    }
    loader->SetFontFiles(definition.Fonts);
    CLKBaseItem* base = g_pUIManager ? g_pUIManager->FindItem("MainId.base") : nullptr;
    if (auto* layer = dynamic_cast<Core::CLKLayerItem*>(base)) {
        layer->GetLayer().Release();
        layer->OnFrameChanged();
        layer->Invalidate();
    }
}

std::unique_ptr<CBaseExperienceScreen> CExperienceDriver_56::BuildScreen(const CPhaseDefinition& phase)
{
    static const char* const kPhaseNames[] = { "Empty", "PreOrder", "Ordering", "PostOrder", "PostOrderEat" };
    auto screen = std::make_unique<CBaseExperienceScreen>();
    screen->SetName(phase.Phase >= 0 && phase.Phase <= 4 ? kPhaseNames[phase.Phase] : "Unknown");
    screen->SetBackground(phase);
    for (const CControlDefinition& definition : phase.Controls) {
        std::string typeName;
        if (std::unique_ptr<CBaseExperienceControl> control = BuildControl(definition, typeName)) {
            screen->AddControl(definition.ControlID, typeName,
                               LKRect(static_cast<float>(definition.Left), static_cast<float>(definition.Bottom),
                                      static_cast<float>(definition.Width), static_cast<float>(definition.Height)),
                               std::move(control));
        }
    }
    AddFixedControls(*screen, 256, ConfigInt("App", "StallOrientation"),
                     { phase.TaskbarVisible, m_timelineVisibleWithoutCheckin, false });
    return screen;
}

std::unique_ptr<CBaseExperienceControl> CExperienceDriver_56::BuildControl(const CControlDefinition& definition,
                                                                           std::string& typeName)
{
    static const char* const kTypeNames[] = { "Slideshow", "OrderConfirmation", "Tabbed", "Slider", "Sidebar" };
    if (definition.Control < 0 || definition.Control > 4) {
        LOG_ERROR(kCategory, "Unknown control type %d, skipping control", definition.Control);
        return nullptr;
    }
    typeName = kTypeNames[definition.Control];
    if ((definition.Control == 0 || definition.Control == 3) && definition.Assets.empty()) {
        LOG_ERROR(kCategory, "Not creating %s control since playlist %s is empty", typeName.c_str(),
                  definition.PlaylistName.c_str());
        return nullptr;
    }
    std::unique_ptr<CBaseExperienceControl> control = NewControl(definition.Control);
    if (!definition.PlaylistName.empty()) {
        control->SetPlaylist(definition.PlaylistName, definition.Assets);
    }
    return control;
}

void CExperienceDriver_56::AddPaymentScreens()
{
    auto payment = std::make_unique<Exp56::CPaymentScreen>(this);
    payment->SetTaskbarVisible(true);
    AddScreen("Payment", std::move(payment));
    auto tip = std::make_unique<Exp56::TipScreen>(this);
    tip->SetTaskbarVisible(true);
    AddScreen("Tip", std::move(tip));
}

void CExperienceDriver_56::Activate()
{
    RegisterModalStateStreams();
    OnStateChanged();
    Broadcast("LanguageUpdated");
    m_orderConfirmationTimer.SetTimeout(m_orderConfirmationWaitSeconds);
    if (m_customer) {
        SetCopyVariable("CustomerFirstName", m_customer->GetFirstName());
        SetCopyVariable("CustomerLastName", "");
        if (!m_customer->GetMessage().empty()) {
            SetCopyVariable("PersonalizedMessage", RichText::SwapBrackets(m_customer->GetMessage()));
        }
    }
    if (GetUIMode()) {
        GetUIMode()->RequestMobileCode();
    }
    if (!HasEmptyScreen()) {
        LOG_INFO(kCategory, "Empty phase is disabled, beginning with PreOrder");
        ShowScreen(kPreOrderScreen);
        TransitionToPreOrder();
        return;
    }
    const int phase = GetUIMode() ? GetUIMode()->GetVisitPhase() : 0;
    if (phase == 1 || phase == 2) {
        ShowScreen(kPreOrderScreen);
        TransitionToPreOrder();
        return;
    }
    if (phase != 0) {
        static const char* const kPhases[] = { "Empty",          "PreOrder", "PreOrder_RedBtn", "Ordering",
                                               "WaitForPayment", "Paid",     "Delivered" };
        LOG_ERROR(kCategory, "Experience activated with invalid visit phase %s",
                  phase > 0 && phase <= 6 ? kPhases[phase] : "Unknown");
    }
    ShowScreen(kEmptyScreen);
    TransitionToEmpty();
}

void CExperienceDriver_56::Stop()
{
    ClearAllowedToStay();
    CloseDisallowedOverlays();
    if (GetCurrentScreen() && GetCurrentScreen()->IsShowing()) {
        GetCurrentScreen()->Hide();
    }
    DeleteScreens();
    RemoveModalStateStreams();
}

void CExperienceDriver_56::Teardown() { m_learnMoreAction.reset(); }

void CExperienceDriver_56::Broadcast(const std::string& event, void* data)
{
    if (GetCurrentScreen()) {
        GetCurrentScreen()->BroadcastEvent(event, data);
    }
}

void CExperienceDriver_56::RefreshScreen()
{
    if (GetCurrentScreen()) {
        GetCurrentScreen()->Refresh();
    }
}

std::string CExperienceDriver_56::CopyText(const std::string& key) const
{
    return GetUIMode() ? GetUIMode()->GetCopyText(key) : key;
}

void CExperienceDriver_56::SetCopyVariable(const std::string& name, const std::string& text) const
{
    if (GetUIMode()) {
        GetUIMode()->SetCopyVariable(name, text);
    }
}
