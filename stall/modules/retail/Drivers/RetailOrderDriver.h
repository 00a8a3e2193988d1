#pragma once

#include "stall/modules/retail/Drivers/BaseRetailDriver.h"

// Mirrors the store's ticket for the customer screen as receipts. Here it only follows the life cycle; the
// receipts are its own to add.
class CRetailOrderDriver : public CBaseRetailDriver {
public:
    void OnInitialize() override {}
    void OnShutdown() override {}
};
