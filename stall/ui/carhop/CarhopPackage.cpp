/*
 * Fills in the carhop package's two name tables, one for a rich text item and one for the seven
 * screen controllers, and hands each to a shared helper together with the package, so adding a
 * screen means adding a row here.
 */
#include "stall/ui/carhop/CarhopPackage.h"

#include "stall/ui/carhop/CarhopControllers.h"
#include "stall/ui/experiences/RichText/RichTextItem.h"
#include "stall/ui/packages/StallPackageFactories.h"

void CCarhopPackage::RegisterItemTypes()
{
    // The customer's line takes the customer experiences' markup.
    static const StallItemEntry kItems[] = {
        { "CarhopRichText", StallItemFactory<RichText::CRichTextItem>() },
    };
    RegisterItemTable(*this, kItems);
}

void CCarhopPackage::RegisterControllerTypes()
{
    using namespace Carhop;
    // The class beside a name matters: RequireController casts to the C++ class it wants, so
    // pairing a name with another class makes that lookup report the controller as missing.
    static const StallControllerEntry kControllers[] = {
        { "Carhop", StallControllerFactory<CCarhopController>() },
        { "CarhopDisconnectedModalScreen", StallControllerFactory<CCarhopDisconnectedModalScreenController>() },
        { "CarhopLoginScreen", StallControllerFactory<CCarhopLoginScreenController>() },
        { "CarhopPaymentPrompt", StallControllerFactory<CCarhopPaymentPromptController>() },
        { "CarhopPaymentScreen", StallControllerFactory<CCarhopPaymentScreenController>() },
        { "CarhopSubTicketSelectionScreen", StallControllerFactory<CCarhopSubTicketSelectionScreenController>() },
        { "CarhopTicketRetrievalScreen", StallControllerFactory<CCarhopTicketRetrievalScreenController>() },
    };
    RegisterControllerTable(*this, kControllers);
}
