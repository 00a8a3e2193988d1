/*
 * Gives driver tests a window in which the mode named Retail is a CRetailUIMode with an empty list
 * of experiences, while other names get a plain base mode. The test fills m_driver itself and may
 * make it the mode's current one; TearDown copes with either step left out. The remaining helpers
 * fill content tables and read back the log and the report streams.
 */
#pragma once

// A window whose "Retail" mode is the real one, with an experience driver on it that is stopped and torn down
// before the window goes.

#include "data/report/shared/BaseStateStream.h"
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
        // The mode was given a raw pointer to the driver, so it has to let go of it before the
        // reset below destroys the object.
        if (m_driverCurrent && Mode()) {
            Mode()->SetCurrentDriverForTest(nullptr);
        }
        if (m_driver) {
            m_driver->Stop();
            m_driver->Teardown();
            m_driver.reset();
        }
        CLKAnimationManager::Get().RemoveAll();
        ExperienceWindowFixture::TearDown();
    }

    // The unchecked cast holds because MakeMode builds a CRetailUIMode for exactly this name.
    CRetailUIMode* Mode() const { return static_cast<CRetailUIMode*>(m_manager.GetMode("Retail")); }

    // The driver as the retail mode's current one, until the tear-down.
    void MakeDriverCurrent()
    {
        Mode()->SetCurrentDriverForTest(m_driver.get());
        m_driverCurrent = true;
    }

    static void AddMedia(CRetailUIMode::ContentTables& tables, const std::string& id, const std::string& path, int type)
    {
        CMediaItem& media = tables.media[id];
        media.ID = id;
        media.Type = type;
        media.Files["en"] = path;
    }

    bool TraceOpen(const std::string& modal)
    {
        // The lock spans both the lookup and the read of the stream it finds; a missing stream
        // counts as not open.
        m_reports.Lock();
        CBaseStateStream* stream = m_reports.FindStream("Modal", modal);
        const bool open = stream && stream->IsTraceOpen();
        m_reports.Unlock();
        return open;
    }

    std::vector<std::string> Errors()
    {
        std::vector<std::string> errors;
        for (const std::string& message : m_log.Messages()) {
            // Searching backwards from position 0 can match only at the start, so a message with
            // the word further in is left out.
            if (message.rfind("Error", 0) == 0) {
                errors.push_back(message);
            }
        }
        return errors;
    }

    bool m_driverCurrent = false;

    std::unique_ptr<Driver> m_driver;
};
