#pragma once

#include "stall/modules/retail/Drivers/BaseRetailDriver.h"

// Offers items that go with the order. Here it only follows the life cycle.
class CRetailSuggestiveSellDriver : public CBaseRetailDriver {
public:
    void OnInitialize() override {}
    void OnShutdown() override {}
};
