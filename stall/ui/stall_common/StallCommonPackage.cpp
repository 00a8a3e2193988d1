/*
 * Registers by name what this package offers to scripts: the "Video" item type and a table of
 * controller types, each paired with the factory that creates it. The names are the link between
 * script and class, so changing one here breaks the scripts that use it.
 */
#include "stall/ui/stall_common/StallCommonPackage.h"

#include "stall/ui/stall_common/KeypadController.h"
#include "stall/ui/stall_common/MediaController.h"
#include "stall/ui/stall_common/StallCommonButtons.h"
#include "stall/ui/stall_common/StallCommonControllers.h"
#include "stall/ui/stall_common/StallCommonTouchAreas.h"
#include "stall/ui/items/LKVideoItem.h"
#include "stall/ui/packages/StallPackageFactories.h"

void CStallCommonPackage::RegisterItemTypes()
{
    RegisterItemType("Video", LKItemFactory::FromFunction(&StallCommon::CLKVideoItem::Create));
}

void CStallCommonPackage::RegisterControllerTypes()
{
    using namespace StallCommon;
    // Static, so it is built on the first call and stays valid until the program ends. A
    // controller class without an entry here cannot be created by name through this package.
    static const StallControllerEntry kControllers[] = {
        { "BusyBurger", StallControllerFactory<CBusyBurgerController>() },
        { "Button", StallControllerFactory<CButtonController>() },
        { "Hotspot", StallControllerFactory<CHotspotItemController>() },
        { "Keypad", StallControllerFactory<CKeypadController>() },
        { "KeypadTextBox", StallControllerFactory<CKeypadTextBoxController>() },
        { "Media", StallControllerFactory<CMediaController>() },
        { "ObservationMouseArea", StallControllerFactory<CObservationMouseAreaController>() },
        { "SegmentedButton", StallControllerFactory<CSegmentedButtonController>() },
        { "SimpleButton", StallControllerFactory<CSimpleButtonController>() },
        { "SimpleToggleButton", StallControllerFactory<CSimpleToggleButtonController>() },
        { "StallBootScreen", StallControllerFactory<CStallBootScreenController>() },
        { "ToggleButton", StallControllerFactory<CToggleButtonController>() },
    };
    RegisterControllerTable(*this, kControllers);
}
