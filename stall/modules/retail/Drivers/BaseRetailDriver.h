#pragma once

#include "stall/modules/BaseDriver.h"

class CRetailModule;
class RetailVisitMgmt_Stall;

// The base of the drivers the retail module owns: typed access to that module.
class CBaseRetailDriver : public CBaseDriver {
public:
    void SetModule(CRetailModule* module);
    CRetailModule* GetModule() const;
    RetailVisitMgmt_Stall* GetVisitManager() const;
};
