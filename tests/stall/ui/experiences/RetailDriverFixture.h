#pragma once

// A window whose "Retail" mode is the real one, and an experience driver on it that is stopped and torn down
// before the window goes.

#include "lumenkraft/core/LKAnimationManager.h"
#include "stall/ui/modes/RetailUIMode.h"

#include "ExperienceWindowFixture.h"

#include <memory>
#include <string>
#include <vector>

template <typename Driver>
class RetailDriverFixture : public ExperienceWindowFixture {
protected:
    std::unique_ptr<CBaseUIMode> MakeMode(const std::string& name) override
    {
        if (name != "Retail") {
            return std::make_unique<CBaseUIMode>();
        }
        return std::make_unique<CRetailUIMode>(testing_support::BuildFolder() + "/stall/",
                                               [] { return std::vector<CRetailUIMode::Experience>(); });
    }

    void TearDown() override
    {
        if (m_driver) {
            m_driver->Stop();
            m_driver->Teardown();
            m_driver.reset();
        }
        CLKAnimationManager::Get().RemoveAll();
        ExperienceWindowFixture::TearDown();
    }

    CRetailUIMode* Mode() const { return static_cast<CRetailUIMode*>(m_manager.GetMode("Retail")); }

    std::unique_ptr<Driver> m_driver;
};
