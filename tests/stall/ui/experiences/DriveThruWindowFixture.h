#pragma once

// The DriveThru package stacked on the window at the portrait size it is drawn for.

#include "lumenkraft/core/LKItem.h"
#include "stall/ui/experiences/DriveThru/ExperienceDriver_DriveThru.h"
#include "stall/ui/packages/ExpDriveThruPackage.h"

#include "RetailDriverFixture.h"

class DriveThruWindowFixture : public RetailDriverFixture<CExperienceDriver_DriveThru> {
protected:
    void SetUp() override
    {
        RetailDriverFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        Stack("Experience", "Experiences/DriveThru", new CExpDriveThruPackage);
        m_window->GetItemGraph().SetSize(LKPoint(1080, 1920));
    }
};
