/*
 * Declares the package that registers the carhop item and controller types.
 */
#pragma once

#include "lumenkraft/package/LKGenericPackage.h"

// The carhop screens.
class CCarhopPackage : public CLKGenericPackage {
public:
    void RegisterItemTypes() override;
    void RegisterControllerTypes() override;
};
