#pragma once

#include "lumenkraft/package/LKGenericPackage.h"

// The "5.6" customer experience.
class CExp56Package : public CLKGenericPackage {
public:
    void RegisterItemTypes() override;
    void RegisterControllerTypes() override;
};
