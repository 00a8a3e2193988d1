#pragma once

#include "lumenkraft/package/LKGenericPackage.h"

// The carhop screens.
class CCarhopPackage : public CLKGenericPackage {
public:
    void RegisterControllerTypes() override;
};
