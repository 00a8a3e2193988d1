#pragma once

#include "lumenkraft/package/LKGenericPackage.h"

// The stall's common widgets and screens, with the "Video" item.
class CStallCommonPackage : public CLKGenericPackage {
public:
    void RegisterItemTypes() override;
    void RegisterControllerTypes() override;
};
