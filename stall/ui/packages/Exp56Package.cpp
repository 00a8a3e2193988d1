#include "stall/ui/packages/Exp56Package.h"

#include "stall/ui/packages/Exp56Controllers.h"
#include "stall/ui/packages/StallPackageFactories.h"

void CExp56Package::RegisterItemTypes()
{
    using namespace Exp56;
    // The plain items give the scripts named items to which the controllers of the same names attach.
    static const StallItemEntry kItems[] = {
        { "OrderConfirmationList", StallItemFactory<COrderConfirmationList>() },
        { "Text", StallItemFactory<CRichTextItem>() },
        { "Asset", StallItemFactory<Core::CLKItem>() },
        { "Tab", StallItemFactory<Core::CLKItem>() },
        { "LearnMoreModal", StallItemFactory<Core::CLKItem>() },
        { "Slider", StallItemFactory<Core::CLKItem>() },
    };
    RegisterItemTable(*this, kItems);
}

void CExp56Package::RegisterControllerTypes()
{
    using namespace Exp56;
    static const StallControllerEntry kControllers[] = {
        { "OrderConfirmationList", StallControllerFactory<COrderConfirmationListController>() },
        { "Asset", StallControllerFactory<CAssetController>() },
        { "Tab", StallControllerFactory<CTabController>() },
        { "LearnMoreModal", StallControllerFactory<CLearnMoreController>() },
        { "CustomerMessage", StallControllerFactory<CCustomerMessageController>() },
        { "CustomerCheckoutConfirmation", StallControllerFactory<CCustomerCheckoutConfirmationController>() },
        { "DeliveryOverlay", StallControllerFactory<CDeliveryOverlayController>() },
        { "LogoutConfirmation", StallControllerFactory<CLogoutConfirmationController>() },
        { "StillHereWarning", StallControllerFactory<CStillHereWarningController>() },
        { "TicketAssignFailureAlert", StallControllerFactory<CTicketAssignFailureAlertController>() },
        { "Slider", StallControllerFactory<CSliderController>() },
    };
    RegisterControllerTable(*this, kControllers);
}
