/*
 * Lets a driver reach its retail module and, through it, the visit manager, which is null while
 * the driver has no module.
 */
#include "stall/modules/retail/Drivers/BaseRetailDriver.h"

#include "stall/modules/retail/RetailModule.h"

void CBaseRetailDriver::SetModule(CRetailModule* module) { CBaseDriver::SetModule(module); }

CRetailModule* CBaseRetailDriver::GetModule() const { return static_cast<CRetailModule*>(CBaseDriver::GetModule()); }

RetailVisitMgmt_Stall* CBaseRetailDriver::GetVisitManager() const
{
    CRetailModule* module = GetModule();
    return module ? module->GetVisitManager() : nullptr;
}
