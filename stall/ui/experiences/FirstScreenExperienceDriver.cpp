/*
 * Runs an experience that consists of a single screen. Configure builds the screen under its name,
 * Activate shows it, and Stop or Teardown hides and deletes it. Hiding leaves the screen current,
 * which is what lets ReshowCurrentScreen bring it back after the UI mode was deactivated. Incoming
 * records are owned by the handlers' unnamed parameters and freed as each call ends.
 */
#include "stall/ui/experiences/FirstScreenExperienceDriver.h"

#include "data/volm4/PaymentPrompt.h"
#include "data/volm4/Receipt.h"
#include "stall/modules/PaymentEventRecord.h"
#include "stall/ui/experiences/BaseExperienceScreen.h"
#include "stall/ui/experiences/PackageItemControl.h"
#include "utilities/app_bus/AppBusPacket.h"
#include "utilities/log_manager/Log_Manager.h"

#include <utility>

CFirstScreenExperienceDriver::CFirstScreenExperienceDriver(std::string screenName, std::string itemType,
                                                           std::string category)
    : m_screenName(std::move(screenName))
    , m_itemType(std::move(itemType))
    , m_category(std::move(category))
{}

CFirstScreenExperienceDriver::~CFirstScreenExperienceDriver() = default;

// The records are dropped here, where their types are whole.
void CFirstScreenExperienceDriver::OnReceipt(std::unique_ptr<CReceipt>) {}

void CFirstScreenExperienceDriver::OnPaymentPrompt(std::unique_ptr<CPaymentPrompt>) {}

void CFirstScreenExperienceDriver::OnPaymentEvent(std::unique_ptr<PaymentEventRecord>) {}

void CFirstScreenExperienceDriver::OnTipEvent(std::unique_ptr<PaymentEventRecord>) {}

void CFirstScreenExperienceDriver::OnSuggestiveSell(std::unique_ptr<CExperiencePlaylistItemSet>) {}

void CFirstScreenExperienceDriver::DiscardEvent(std::unique_ptr<CAppBusPacket>) {}

// The old screen is hidden before the screens are deleted, and nothing is shown here: the new
// screen appears only with Activate.
void CFirstScreenExperienceDriver::Configure(const StandardMarketingRecord*)
{
    HideCurrentScreen();
    DeleteScreens();
    auto screen = std::make_unique<CBaseExperienceScreen>();
    // The item type serves as the names of the control and as the script item it creates.
    screen->AddControl(m_itemType, m_itemType, LKRect(), std::make_unique<CPackageItemControl>(m_itemType));
    AddScreen(m_screenName, std::move(screen));
}

void CFirstScreenExperienceDriver::Activate() { ShowScreen(m_screenName); }

void CFirstScreenExperienceDriver::ReshowCurrentScreen()
{
    CBaseExperienceScreen* screen = GetCurrentScreen();
    if (screen && !screen->IsShowing()) {
        screen->Show();
    }
}

void CFirstScreenExperienceDriver::OnUIModeDeactivated() { HideCurrentScreen(); }

void CFirstScreenExperienceDriver::Stop()
{
    HideCurrentScreen();
    DeleteScreens();
}

void CFirstScreenExperienceDriver::Teardown() { Stop(); }

// A current screen of the same name is left as it is, even while hidden; ReshowCurrentScreen is
// the call that shows it again.
void CFirstScreenExperienceDriver::ShowScreen(const std::string& name)
{
    const char* category = m_category.c_str();
    if (CBaseExperienceScreen* current = GetCurrentScreen()) {
        if (current->GetName() == name) {
            LOG_DEBUG(category, "Already showing %s screen, no change.", name.c_str());
            return;
        }
        LOG_DEBUG(category, "Hiding %s screen. Showing %s screen.", current->GetName().c_str(), name.c_str());
        HideCurrentScreen();
    } else {
        LOG_DEBUG(category, "Showing %s screen.", name.c_str());
    }
    CBaseExperienceScreen* screen = FindScreen(name);
    // Set even when the lookup gave null, so that the screen just hidden does not stay current.
    SetCurrentScreen(screen);
    if (screen) {
        screen->Show();
    } else {
        LOG_WARNING(category, "Failed to show screen %s. Screen does not exist", name.c_str());
    }
}

void CFirstScreenExperienceDriver::HideCurrentScreen()
{
    CBaseExperienceScreen* screen = GetCurrentScreen();
    if (screen && screen->IsShowing()) {
        screen->Hide();
    }
}
