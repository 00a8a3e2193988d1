#pragma once

#include "lumenkraft/package/LKGenericPackage.h"

// The "DriveThru" customer experience.
class CExpDriveThruPackage : public CLKGenericPackage {
public:
    void RegisterItemTypes() override;
    void RegisterControllerTypes() override;
};
