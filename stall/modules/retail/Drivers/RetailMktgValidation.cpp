/*
 * Checks a campaign's tables for references that lead nowhere, files that are missing and
 * rectangles no screen could draw. ValidateCampaign runs the separate checks and joins their
 * answers into one bool; the checks read the tables from GetTables, write warnings under one log
 * category and leave the driver as it was. Playlist items and the assets of suggestive sell rules
 * go through the same ValidatePlaylistItem, so both obey the same rules. No check uses the result
 * of another, so their order only decides the order of the warnings.
 */
#include "stall/modules/retail/Drivers/RetailMktgDriver.h"

#include "stall/modules/retail/Drivers/ShowableCampaignRect.h"
#include "utilities/FileSystem.h"
#include "utilities/log_manager/Log_Manager.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr const char* kRetailMktgValidationCategory = "RETAIL MKTG";

// The phase screens the experience shows in its states. The 5.6 experience begins at PreOrder when a daypart has no
// Empty phase, so only that one may be left out.
std::vector<CampaignPhaseName> PhasesTheExperienceShows(const std::string& experience)
{
    // The comparison is exact, so a name spelled in another letter case gets the longer list.
    // "DriveThru" needs two phases, every other name four.
    if (experience == "DriveThru") {
        return { CampaignPhaseName::PreOrder, CampaignPhaseName::Ordering };
    }
    return { CampaignPhaseName::PreOrder, CampaignPhaseName::Ordering, CampaignPhaseName::PostOrder,
             CampaignPhaseName::PostOrderEat };
}

// What is named ("Control 'IdleShow' has a rectangle") is logged when the screen could not draw its rectangle.
bool IsShowable(const std::string& named, int32_t left, int32_t bottom, int32_t width, int32_t height)
{
    if (IsShowableCampaignRect(left, bottom, width, height)) {
        return true;
    }
    LOG_WARNING(kRetailMktgValidationCategory, "%s no screen can show (Left %d, Bottom %d, Width %d, Height %d)",
                named.c_str(), left, bottom, width, height);
    return false;
}

// Unpacks the overlay for the check above, so overlays, buttons and controls share one rule and
// one form of warning.
bool IsShowable(const std::string& named, const CTextOverlay& overlay)
{
    return IsShowable(named, overlay.Left, overlay.Bottom, overlay.Width, overlay.Height);
}

}  // namespace

bool CRetailMktgDriver::ValidateCampaign() const
{
    // Every check runs, so one validation logs every problem.
    bool valid = ValidateDayparts();
    // The call must stand left of &&: once valid is false, "valid && ValidateMedia()" would skip
    // the call and lose its warnings. The lines below and the loops in the other checks keep the
    // same order for the same reason.
    valid = ValidateMedia() && valid;
    valid = ValidateCopy() && valid;
    valid = ValidateThemes() && valid;
    valid = ValidatePlaylists() && valid;
    valid = ValidateActions() && valid;
    valid = ValidateSuggestiveSell() && valid;
    return valid;
}

// Only a daypart that can become current must have its phases complete. The theme, playlist and
// rectangle checks cover every daypart in the list.
bool CRetailMktgDriver::ValidateDayparts() const
{
    const std::vector<CCampaignDaypart>& dayparts = GetTables().dayparts;
    bool valid = true;
    if (dayparts.empty()) {
        LOG_WARNING(kRetailMktgValidationCategory, "Template has no daypart: nothing to show at any time of day");
        valid = false;
    }
    for (const CCampaignDaypart& daypart : dayparts) {
        if (!HasTheme(daypart.ThemeID)) {
            LOG_WARNING(kRetailMktgValidationCategory, "Broken theme reference to '%s' from daypart '%s'",
                        daypart.ThemeID.c_str(), daypart.Name.c_str());
            valid = false;
        }
        // A daypart that starts with an earlier one of the list is never current: the stall never needs its screens.
        if (GetDaypartAtTime(daypart.StartTime).Name == daypart.Name) {
            valid = ValidateDaypartPhases(daypart) && valid;
        }
        for (const CCampaignPhase& phase : daypart.Phases) {
            for (const CCampaignControl& control : phase.Controls) {
                // A control may go without a playlist: an empty PlaylistID passes, and only one
                // that is set must be found.
                if (!control.PlaylistID.empty() && !HasPlaylist(control.PlaylistID)) {
                    LOG_WARNING(kRetailMktgValidationCategory, "Broken playlist reference to '%s' from control '%s'",
                                control.PlaylistID.c_str(), control.ControlID.c_str());
                    valid = false;
                }
                // The rectangle is checked even when the playlist reference is broken, so one
                // control can log two warnings.
                valid = IsShowable("Control '" + control.ControlID + "' has a rectangle", control.Left, control.Bottom,
                                   control.Width, control.Height) &&
                        valid;
            }
        }
    }
    return valid;
}

// Searches the daypart's list for each needed phase, so order, duplicates and extra phases do not
// matter. A DriveThru daypart that holds only PreOrder gets one warning, for Ordering; one with no
// phases gets two.
bool CRetailMktgDriver::ValidateDaypartPhases(const CCampaignDaypart& daypart) const
{
    const std::string& experience = GetTables().experienceName;
    bool valid = true;
    for (const CampaignPhaseName needed : PhasesTheExperienceShows(experience)) {
        const bool present = std::any_of(daypart.Phases.begin(), daypart.Phases.end(),
                                         [needed](const CCampaignPhase& phase) { return phase.Phase == needed; });
        if (!present) {
            LOG_WARNING(kRetailMktgValidationCategory, "Daypart '%s' has no %s phase, which the %s experience shows",
                        daypart.Name.c_str(), CampaignPhaseNameText(needed), experience.c_str());
            valid = false;
        }
    }
    return valid;
}

bool CRetailMktgDriver::ValidateMedia() const
{
    bool valid = true;
    // One snapshot is handed to every lookup of this pass, main files and translations alike. It
    // is local, so the next validation starts with a new one.
    CFolderSnapshot snapshot;
    for (const auto& [id, media] : GetTables().mediaTable) {
        if (!MediaFileExists(media.RelativeFileName, snapshot)) {
            LOG_WARNING(kRetailMktgValidationCategory, "Missing main media file '%s' referenced from media item '%s'",
                        media.RelativeFileName.c_str(), id.c_str());
            valid = false;
        }
        // Translations are checked whether or not the main file was found. A media item whose main
        // file and two translations are all missing logs three warnings.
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
        // This asks whether the copy was loaded, not whether its file exists. Both tables are
        // keyed by theme ID, so the copy must be stored under the theme's own ID; CopyDefinition
        // only names the file in the warning.
        if (GetTables().themeCopyTables.count(id) == 0) {
            LOG_WARNING(kRetailMktgValidationCategory, "Referenced theme copy file '%s' for theme '%s' not loaded in",
                        theme.CopyDefinition.c_str(), id.c_str());
            valid = false;
        }
        for (const std::string& font : theme.Fonts) {
            // Fonts and scripts go through the same lookup as media files, here without a shared
            // snapshot. A missing one does not stop the search for the rest.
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

// An empty table or a playlist without assets passes; only an asset that fails its own check makes
// the result false.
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

// Most parts of an item are optional: empty media and thumbnail IDs pass, and a button counts only
// when it is marked Valid. An item with empty IDs, no valid button and no overlays therefore
// passes, which lets a suggestive sell rule leave some of its assets unfilled.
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
        // A button may have no copy, but it must have an action: the ActionID below is looked up
        // even when it is empty.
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
        const CAssetButton& button = asset.Button;
        valid = IsShowable("Button of action '" + button.ActionID + "' has a layout", button.Left, button.Bottom,
                           button.Width, button.Height) &&
                valid;
    }
    for (const CTextOverlay& overlay : asset.TextOverlays) {
        // Unlike a button's, an overlay's CopyID is looked up even when it is empty.
        if (!HasCopy(overlay.CopyID)) {
            LOG_WARNING(kRetailMktgValidationCategory, "Broken copy (text overlay) reference to '%s'",
                        overlay.CopyID.c_str());
            valid = false;
        }
        valid = IsShowable("Text overlay of copy '" + overlay.CopyID + "' has a layout", overlay) && valid;
    }
    return valid;
}

bool CRetailMktgDriver::ValidateActions() const
{
    bool valid = true;
    for (const auto& [id, action] : GetTables().actionsTable) {
        // Modal is the one type accepted. An action of any other type fails the campaign, and its
        // Data is not examined.
        if (action.Type != CampaignActionType::Modal) {
            valid = false;
            continue;
        }
        // An action has no exemption for an empty MediaID, as a playlist item has: the ID must be
        // found.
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
            // The action's ID is part of the text because several actions may use the same copy.
            valid = IsShowable("Text overlay of copy '" + overlay.CopyID + "' from action '" + id + "' has a layout",
                               overlay) &&
                    valid;
        }
    }
    return valid;
}

bool CRetailMktgDriver::ValidateSuggestiveSell() const
{
    bool valid = true;
    for (const CSuggestiveSellRule& rule : GetTables().suggestiveSellRules) {
        // Each of the four assets is checked in full, even after an earlier one failed. The rule's
        // own CopyID must be found as well.
        valid = ValidatePlaylistItem(rule.PrimaryAsset) && valid;
        valid = ValidatePlaylistItem(rule.SecondaryAsset) && valid;
        valid = ValidatePlaylistItem(rule.ThumbnailAsset) && valid;
        valid = ValidatePlaylistItem(rule.DriveThruAsset) && valid;
        valid = HasCopy(rule.CopyID) && valid;
    }
    return valid;
}
