#include "stall/ui/packages/ExpDriveThruPackage.h"

#include "stall/ui/packages/ExpDriveThruControllers.h"
#include "stall/ui/packages/StallPackageFactories.h"

void CExpDriveThruPackage::RegisterItemTypes()
{
    using namespace ExpDriveThru;
    // The plain items give the scripts named items to which the controllers of the same names attach.
    static const StallItemEntry kItems[] = {
        { "OrderConfirmationList", StallItemFactory<COrderConfirmationList>() },
        { "Text", StallItemFactory<CRichTextItem>() },
        { "Asset", StallItemFactory<Core::CLKItem>() },
        { "Tab", StallItemFactory<Core::CLKItem>() },
        { "LearnMoreModal", StallItemFactory<Core::CLKItem>() },
        { "TotalOverlay", StallItemFactory<Core::CLKItem>() },
        { "Slider", StallItemFactory<Core::CLKItem>() },
    };
    RegisterItemTable(*this, kItems);
}

void CExpDriveThruPackage::RegisterControllerTypes()
{
    using namespace ExpDriveThru;
    static const StallControllerEntry kControllers[] = {
        { "OrderConfirmationList", StallControllerFactory<COrderConfirmationListController>() },
        { "Asset", StallControllerFactory<CAssetController>() },
        { "Tab", StallControllerFactory<CTabController>() },
        { "LearnMoreModal", StallControllerFactory<CLearnMoreController>() },
        { "TotalOverlay", StallControllerFactory<CTotalOverlayController>() },
        { "Slider", StallControllerFactory<CSliderController>() },
    };
    RegisterControllerTable(*this, kControllers);
}
