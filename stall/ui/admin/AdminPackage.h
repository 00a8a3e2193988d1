#pragma once

#include "lumenkraft/package/LKGenericPackage.h"

// The admin and setup screens.
class CAdminPackage : public CLKGenericPackage {
public:
    void RegisterControllerTypes() override;
};
