/*
 * Finds the mode and its driver anew on each call, with null at any step ending the search.
 */
#include "stall/ui/experiences/CurrentExperience.h"

#include "stall/ui/UIManager.h"
#include "stall/ui/modes/RetailUIMode.h"

CRetailUIMode* RetailMode()
{
    return g_pUIManager ? dynamic_cast<CRetailUIMode*>(g_pUIManager->GetMode("Retail")) : nullptr;
}

CBaseExperienceDriver* CurrentExperienceDriver()
{
    CRetailUIMode* mode = RetailMode();
    return mode ? mode->GetExperienceDriver() : nullptr;
}
