#include "stall/modules/retail/Drivers/RetailMktgDriver.h"

#include "utilities/FileSystem.h"
#include "utilities/log_manager/Log_Manager.h"

namespace {

constexpr const char* kRetailMktgValidationCategory = "RETAIL MKTG";

}  // namespace

bool CRetailMktgDriver::ValidateCampaign() const
{
    // Every check runs, so one validation logs every problem.
    bool valid = ValidateDayparts();
    valid = ValidateMedia() && valid;
    valid = ValidateCopy() && valid;
    valid = ValidateThemes() && valid;
    valid = ValidatePlaylists() && valid;
    valid = ValidateActions() && valid;
    valid = ValidateSuggestiveSell() && valid;
    return valid;
}

bool CRetailMktgDriver::ValidateDayparts() const
{
    bool valid = true;
    for (const CCampaignDaypart& daypart : GetTables().dayparts) {
        if (!HasTheme(daypart.ThemeID)) {
            LOG_WARNING(kRetailMktgValidationCategory, "Broken theme reference to '%s' from daypart '%s'",
                        daypart.ThemeID.c_str(), daypart.Name.c_str());
            valid = false;
        }
        for (const CCampaignPhase& phase : daypart.Phases) {
            for (const CCampaignControl& control : phase.Controls) {
                if (!control.PlaylistID.empty() && !HasPlaylist(control.PlaylistID)) {
                    LOG_WARNING(kRetailMktgValidationCategory, "Broken playlist reference to '%s' from control '%s'",
                                control.PlaylistID.c_str(), control.ControlID.c_str());
                    valid = false;
                }
            }
        }
    }
    return valid;
}

bool CRetailMktgDriver::ValidateMedia() const
{
    bool valid = true;
    CFolderSnapshot snapshot;
    for (const auto& [id, media] : GetTables().mediaTable) {
        if (!MediaFileExists(media.RelativeFileName, snapshot)) {
            LOG_WARNING(kRetailMktgValidationCategory, "Missing main media file '%s' referenced from media item '%s'",
                        media.RelativeFileName.c_str(), id.c_str());
            valid = false;
        }
        for (const auto& [key, file] : media.Translations) {
            if (!MediaFileExists(file, snapshot)) {
                LOG_WARNING(kRetailMktgValidationCategory,
                            "Missing translated media file '%s' referenced from media item '%s'", file.c_str(),
                            id.c_str());
                valid = false;
            }
        }
    }
    return valid;
}

bool CRetailMktgDriver::ValidateCopy() const { return true; }

bool CRetailMktgDriver::ValidateThemes() const
{
    bool valid = true;
    for (const auto& [id, theme] : GetTables().themesTable) {
        if (GetTables().themeCopyTables.count(id) == 0) {
            LOG_WARNING(kRetailMktgValidationCategory, "Referenced theme copy file '%s' for theme '%s' not loaded in",
                        theme.CopyDefinition.c_str(), id.c_str());
            valid = false;
        }
        for (const std::string& font : theme.Fonts) {
            if (!MediaFileExists(font)) {
                LOG_WARNING(kRetailMktgValidationCategory, "Referenced font file '%s' for theme '%s' does not exist",
                            font.c_str(), id.c_str());
                valid = false;
            }
        }
        for (const std::string& script : theme.Scripts) {
            if (!MediaFileExists(script)) {
                LOG_WARNING(kRetailMktgValidationCategory, "Referenced script file '%s' for theme '%s' does not exist",
                            script.c_str(), id.c_str());
                valid = false;
            }
        }
    }
    return valid;
}

bool CRetailMktgDriver::ValidatePlaylists() const
{
    bool valid = true;
    for (const auto& [id, playlist] : GetTables().playlistsTable) {
        for (const CExperiencePlaylistItem& asset : playlist.Assets) {
            valid = ValidatePlaylistItem(asset) && valid;
        }
    }
    return valid;
}

bool CRetailMktgDriver::ValidatePlaylistItem(const CExperiencePlaylistItem& asset) const
{
    bool valid = true;
    if (!asset.MediaID.empty() && !HasMedia(asset.MediaID)) {
        LOG_WARNING(kRetailMktgValidationCategory, "Broken media reference to '%s' from asset", asset.MediaID.c_str());
        valid = false;
    }
    if (!asset.ThumbnailMediaID.empty() && !HasMedia(asset.ThumbnailMediaID)) {
        LOG_WARNING(kRetailMktgValidationCategory, "Broken thumbnail reference to '%s'",
                    asset.ThumbnailMediaID.c_str());
        valid = false;
    }
    if (asset.Button.Valid) {
        if (!asset.Button.CopyID.empty() && !HasCopy(asset.Button.CopyID)) {
            LOG_WARNING(kRetailMktgValidationCategory, "Broken copy (button) reference to '%s'",
                        asset.Button.CopyID.c_str());
            valid = false;
        }
        if (!HasAction(asset.Button.ActionID)) {
            LOG_WARNING(kRetailMktgValidationCategory, "Broken action reference to '%s'",
                        asset.Button.ActionID.c_str());
            valid = false;
        }
    }
    for (const CTextOverlay& overlay : asset.TextOverlays) {
        if (!HasCopy(overlay.CopyID)) {
            LOG_WARNING(kRetailMktgValidationCategory, "Broken copy (text overlay) reference to '%s'",
                        overlay.CopyID.c_str());
            valid = false;
        }
    }
    return valid;
}

bool CRetailMktgDriver::ValidateActions() const
{
    bool valid = true;
    for (const auto& [id, action] : GetTables().actionsTable) {
        if (action.Type != CampaignActionType::Modal) {
            valid = false;
            continue;
        }
        if (!HasMedia(action.Data.MediaID)) {
            LOG_WARNING(kRetailMktgValidationCategory, "Broken media (action) reference to '%s' from action '%s'",
                        action.Data.MediaID.c_str(), id.c_str());
            valid = false;
        }
        for (const CTextOverlay& overlay : action.Data.TextOverlays) {
            if (!HasCopy(overlay.CopyID)) {
                LOG_WARNING(kRetailMktgValidationCategory, "Broken copy (overlay) reference to '%s' from action '%s'",
                            overlay.CopyID.c_str(), id.c_str());
                valid = false;
            }
        }
    }
    return valid;
}

bool CRetailMktgDriver::ValidateSuggestiveSell() const
{
    bool valid = true;
    for (const CSuggestiveSellRule& rule : GetTables().suggestiveSellRules) {
        valid = ValidatePlaylistItem(rule.PrimaryAsset) && valid;
        valid = ValidatePlaylistItem(rule.SecondaryAsset) && valid;
        valid = ValidatePlaylistItem(rule.ThumbnailAsset) && valid;
        valid = ValidatePlaylistItem(rule.DriveThruAsset) && valid;
        valid = HasCopy(rule.CopyID) && valid;
    }
    return valid;
}
