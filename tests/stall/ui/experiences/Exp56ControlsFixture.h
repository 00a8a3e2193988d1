#pragma once

// The 5.6 controls on the driver's window: the fixture's driver runs as the retail mode's current one, and the
// campaign tables hold pictures of the 5.6 package (one missing, one of a type no control shows), a video and
// a learn-more action.

#include "lumenkraft/core/LKItem.h"
#include "lumenkraft/host/LKWnd.h"
#include "lumenkraft/package/LKPackageManager.h"
#include "stall/ui/experiences/5.6/Controllers/AssetController.h"
#include "stall/ui/experiences/MediaExpiry.h"

#include "Exp56Fixture.h"

#include <string>
#include <vector>

namespace exp56_test {

class Exp56ControlsFixture : public Exp56Fixture {
protected:
    void SetUp() override
    {
        Exp56Fixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ExperienceMedia::ResetFailures();
        CRetailUIMode::ContentTables tables = Mode()->GetContentTables();
        AddMedia(tables, "Picture", "Images/noImage.png", 0);
        AddMedia(tables, "Clock", "Images/still_here_clock.png", 0);
        AddMedia(tables, "Missing", "Images/missing.png", 0);
        AddMedia(tables, "Jpeg", "Images/photo.jpg", 0);
        AddMedia(tables, "Clip", "Videos/clip.mp4", 1);
        for (const auto& [id, text] : std::vector<std::pair<std::string, std::string>> {
                 { "Tray_TaxText_CustomerCheckin", "Tax @(TaxAmount)" },
                 { "Tray_TotalText_CustomerCheckin", "Total @(TotalAmount)" },
                 { "Tray_CustomerNameText_CustomerCheckin", "Hi @(CustomerFirstName)" },
                 { "TrayMessage_PressRedButton_CustomerCheckin", "Press the red button" } }) {
            tables.copy[id] = CopyEntry(id, text);
        }
        Mode()->SetContentTables(std::move(tables));
        MakeDriverCurrent();
    }

    static CExperiencePlaylistItem Entry(const std::string& mediaId, int32_t durationMs)
    {
        CExperiencePlaylistItem entry;
        entry.MediaID = mediaId;
        entry.Duration = durationMs;
        entry.ThumbnailMediaID = "Clock";
        return entry;
    }

    // Serves the posted item events ("onAssetExpired" and the like).
    void Serve() { m_window->PumpMessages(); }
};

}  // namespace exp56_test
