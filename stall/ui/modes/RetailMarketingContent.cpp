// The campaign's content as the experiences show it: copy texts with their variables in the active language,
// PLU descriptions, media files and the asset and action records.

#include "data/marketing/MarketingRecords.h"
#include "stall/core/reporting/ReportFacade.h"
#include "stall/modules/retail/Drivers/ShowableCampaignRect.h"
#include "stall/ui/modes/RetailUIMode.h"
#include "utilities/log_manager/Log_Manager.h"

namespace {

constexpr const char* kRetailMarketingContentCategory = "RETAIL UI MODE";
constexpr const char* kDefaultLanguage = "en";

}  // namespace

void CRetailUIMode::SetLanguage(const std::string& code)
{
    LOG_DEBUG(kRetailMarketingContentCategory, "Setting active language to '%s'", code.c_str());
    // The set holds the copy ids already warned about; another language can bring other tokens, so
    // each id may warn once more.
    if (m_language != code) {
        m_incompleteCopyReported.clear();
    }
    m_language = code;
    // Spanish counts as 1, any other code as 0, so a language that is neither is reported like
    // English.
    ReportOrderingLanguage(code == "es" ? 1 : 0);
}

void CRetailUIMode::SetCopyVariable(const std::string& name, const std::string& text)
{
    // A new name gets an empty entry here, so from now on the variable counts as present even when
    // its text is empty.
    std::string& value = m_copyVariables[name];
    if (value != text) {
        m_incompleteCopyReported.clear();
    }
    value = text;
}

std::string CRetailUIMode::GetCopyVariable(const std::string& name) const
{
    const auto found = m_copyVariables.find(name);
    return found == m_copyVariables.end() ? std::string() : found->second;
}

bool CRetailUIMode::HasCopyVariable(const std::string& name) const { return m_copyVariables.count(name) != 0; }

void CRetailUIMode::RemoveCopyVariable(const std::string& name)
{
    if (m_copyVariables.erase(name) == 0) {
        LOG_TRACE(kRetailMarketingContentCategory, "Did not remove Variable from map because it could not be found.");
        return;
    }
    m_incompleteCopyReported.clear();
}

// Looks for the active language, then the default one, and returns null when neither is there. The
// result points into the given map, so it must not be kept past a change of the content tables.
const std::vector<CCopyToken>*
CRetailUIMode::FindTranslation(const std::map<std::string, std::vector<CCopyToken>>& by) const
{
    auto found = by.find(m_language);
    if (found == by.end()) {
        found = by.find(kDefaultLanguage);
    }
    return found == by.end() ? nullptr : &found->second;
}

// Joins the tokens into out. Only an unknown token kind returns false, with out emptied; a missing
// variable still returns true with a shortened text and sets complete to false, so a caller has to
// check both.
bool CRetailUIMode::BuildTokenText(const std::vector<CCopyToken>& tokens, std::string& out, bool& complete) const
{
    out.clear();
    complete = true;
    // Set by a missing variable and kept until the next text token closes the gap, so several
    // missing ones in a row are closed once.
    bool leftOut = false;
    for (const CCopyToken& token : tokens) {
        if (token.Kind == CopyTokenKind::Text) {
            std::string text = token.Text;
            if (leftOut) {
                // The gap a left-out variable leaves: one space between words, none before punctuation.
                const bool punctuation = text.empty() || std::string(",.!?;:").find(text[0]) != std::string::npos;
                // "Hi ", a missing name and ", welcome" become "Hi, welcome": the blank before the
                // punctuation goes. With "Thanks, ", a missing name and "!" the comma goes too,
                // which gives "Thanks!".
                while (!out.empty() && (out.back() == ' ' || (punctuation && out.back() == ','))) {
                    out.pop_back();
                }
                // With nothing in out yet, the text loses its leading blanks: a missing name and "
                // welcome" give "welcome".
                if (out.empty() || punctuation) {
                    const size_t first = text.find_first_not_of(' ');
                    text.erase(0, first == std::string::npos ? text.size() : first);
                } else if (!text.empty() && text[0] != ' ') {
                    // The blank was taken from out above, so "Hello ", a missing name and "friend"
                    // need it back to read "Hello friend".
                    out += ' ';
                }
                leftOut = false;
            }
            out += text;
        } else if (token.Kind == CopyTokenKind::Variable) {
            const auto found = m_copyVariables.find(token.Text);
            if (found == m_copyVariables.end()) {
                LOG_DEBUG(kRetailMarketingContentCategory, "Variable ID '%s' does not exist in Variable Map.",
                          token.Text.c_str());
                // Left out rather than shown as a token or replaced by the copy id.
                complete = false;
                leftOut = true;
                continue;
            }
            out += found->second;
        } else {
            LOG_DEBUG(kRetailMarketingContentCategory, "Received unhandled copy token type.");
            out.clear();
            return false;
        }
    }
    // No text token came after the gap, so the loose end is cut: "Welcome, " and a missing name
    // give "Welcome".
    if (leftOut) {
        while (!out.empty() && (out.back() == ' ' || out.back() == ',')) {
            out.pop_back();
        }
    }
    return true;
}

// An unknown id, a missing translation and a text that comes out empty all give back the copy id,
// so the result is empty only for an empty id.
std::string CRetailUIMode::GetCopyText(const std::string& copyId) const
{
    const auto entry = m_content.copy.find(copyId);
    if (entry == m_content.copy.end()) {
        LOG_WARNING(kRetailMarketingContentCategory, "Tried to retrieve non-existent copy ID '%s'", copyId.c_str());
        return copyId;
    }
    std::string text;
    if (const std::vector<CCopyToken>* tokens = FindTranslation(entry->second.Translations)) {
        // The insert below stands behind the &&, so only a failed or incomplete copy enters the
        // set, and its second is true just the first time.
        bool complete = true;
        // A screen asks for its copy on every refresh: once per copy until what it is built from changes.
        if ((!BuildTokenText(*tokens, text, complete) || !complete) && m_incompleteCopyReported.insert(copyId).second) {
            LOG_WARNING(kRetailMarketingContentCategory,
                        "Could not build copy text from copy token list and variables map (copy ID '%s').",
                        copyId.c_str());
        }
    } else {
        LOG_ERROR(kRetailMarketingContentCategory, "No '%s' or '%s' translation for copy ID '%s'", m_language.c_str(),
                  kDefaultLanguage, copyId.c_str());
    }
    return text.empty() ? copyId : text;
}

// There is no fallback to the PLU itself as GetCopyText has for its id: an unknown PLU, a missing
// translation or an unknown token kind gives an empty text. The warning below comes on every call
// that finds the text incomplete.
std::string CRetailUIMode::GetPluDescription(const std::string& plu) const
{
    const auto entry = m_content.plu.find(plu);
    if (entry == m_content.plu.end()) {
        LOG_WARNING(kRetailMarketingContentCategory, "Tried to retrieve non-existent PLU '%s'", plu.c_str());
        return {};
    }
    const std::vector<CCopyToken>* tokens = FindTranslation(entry->second.Languages);
    if (!tokens) {
        LOG_ERROR(kRetailMarketingContentCategory, "No '%s' or '%s' description for PLU '%s'", m_language.c_str(),
                  kDefaultLanguage, plu.c_str());
        return {};
    }
    std::string text;
    bool complete = true;
    if (!BuildTokenText(*tokens, text, complete) || !complete) {
        LOG_WARNING(kRetailMarketingContentCategory,
                    "Could not build PLU description from copy token list and variables map.");
    }
    return text;
}

// Prefers the active language's file, then the default one, and returns the path as the record
// holds it, without the media folder. Empty when the id is unknown or neither file is there.
std::string CRetailUIMode::GetMediaPath(const std::string& mediaId) const
{
    const auto entry = m_content.media.find(mediaId);
    if (entry == m_content.media.end()) {
        LOG_ERROR(kRetailMarketingContentCategory, "Failed to retrieve media item %s: not present in map",
                  mediaId.c_str());
        return {};
    }
    const std::map<std::string, std::string>& files = entry->second.Files;
    auto file = files.find(m_language);
    if (file == files.end()) {
        file = files.find(kDefaultLanguage);
    }
    if (file == files.end()) {
        LOG_ERROR(kRetailMarketingContentCategory, "Failed to find any valid translation for media item %s",
                  mediaId.c_str());
        return {};
    }
    return file->second;
}

std::string CRetailUIMode::GetMediaPromoName(const std::string& mediaId) const
{
    const auto entry = m_content.media.find(mediaId);
    if (entry == m_content.media.end()) {
        LOG_ERROR(kRetailMarketingContentCategory, "Failed to retrieve media item %s: not present in map",
                  mediaId.c_str());
        return {};
    }
    return entry->second.PromoName;
}

// True means type 1, whose files the standard loader also puts on the package's video list. An
// unknown id or another type is logged and gives false, the same as type 0.
bool CRetailUIMode::GetMediaKind(const std::string& mediaId) const
{
    const auto entry = m_content.media.find(mediaId);
    if (entry == m_content.media.end()) {
        LOG_ERROR(kRetailMarketingContentCategory, "Failed to retrieve media item %s: not present in map",
                  mediaId.c_str());
        return false;
    }
    switch (entry->second.Type) {
    case 0:
        return false;
    case 1:
        return true;
    default:
        LOG_ERROR(kRetailMarketingContentCategory, "Unknown media type for item %s", mediaId.c_str());
        return false;
    }
}

std::string CRetailUIMode::GetMediaFolder() const
{
    return m_activeRecord ? m_activeRecord->MediaPath : m_activeMediaFolder;
}

// Works with any container whose emplace_back returns the new element. Boxes are added to what is
// there, so both callers reset their output first.
template <typename Boxes>
void CRetailUIMode::AddTextBoxes(Boxes& boxes, const std::vector<CTextOverlay>& overlays) const
{
    // Left and Bottom are taken as they are: the experiences place the boxes from the bottom-left corner.
    for (const CTextOverlay& overlay : overlays) {
        // Left out, as validation refuses it; a Debug line only, as assets are built again for every slide.
        if (!IsShowableCampaignRect(overlay.Left, overlay.Bottom, overlay.Width, overlay.Height)) {
            LOG_DEBUG(kRetailMarketingContentCategory, "Text overlay of copy %s left out: no screen can show it",
                      overlay.CopyID.c_str());
            continue;
        }
        CAssetTextBox& box = boxes.emplace_back();
        box.SetPosition(static_cast<float>(overlay.Left), static_cast<float>(overlay.Bottom));
        box.SetSize(static_cast<float>(overlay.Width), static_cast<float>(overlay.Height));
        box.SetText(GetCopyText(overlay.CopyID));
    }
}

void CRetailUIMode::BuildActionContent(CActionContent& out, const CActionDefinition& data) const
{
    out = CActionContent();
    out.value = 0;
    out.mediaId = data.MediaID;
    out.mediaPath = GetMediaPath(data.MediaID);
    out.name = GetMediaPromoName(data.MediaID);
    out.duration = data.Duration;
    AddTextBoxes(out.textBoxes, data.TextOverlays);
}

// The output is reset before the lookup, so nothing of an earlier action stays in it. Only a modal
// action gets its kind and content set; for another type just the id is filled in.
void CRetailUIMode::GetAction(CMarketingAction& out, const std::string& actionId) const
{
    out = CMarketingAction();
    const auto entry = m_content.actions.find(actionId);
    if (entry == m_content.actions.end()) {
        LOG_WARNING(kRetailMarketingContentCategory, "Tried to retrieve non-existent action ID '%s'", actionId.c_str());
        return;
    }
    out.actionId = entry->second.ID;
    if (entry->second.Type == static_cast<int32_t>(CampaignActionType::Modal)) {
        out.kind = 0;
        BuildActionContent(out.content, entry->second);
    }
}

std::unique_ptr<CMarketingAction> CRetailUIMode::FindAction(const std::string& actionId) const
{
    if (m_content.actions.count(actionId) == 0) {
        LOG_WARNING(kRetailMarketingContentCategory, "Tried to retrieve non-existent action ID '%s'", actionId.c_str());
        return nullptr;
    }
    auto action = std::make_unique<CMarketingAction>();
    GetAction(*action, actionId);
    return action;
}

// Media, thumbnail and button are optional. An empty id or a button not marked Valid skips its
// part, which also spares the error line that looking up an empty id would log.
void CRetailUIMode::BuildExperienceAsset(CExperienceAsset& out, const CExperiencePlaylistItem& raw) const
{
    out = CExperienceAsset();
    out.assetValue = raw.Duration;
    if (!raw.MediaID.empty()) {
        out.mediaId = raw.MediaID;
        out.name = GetMediaPromoName(raw.MediaID);
        out.mediaPath = GetMediaPath(raw.MediaID);
        out.mediaValue = GetMediaKind(raw.MediaID) ? 1 : 0;
    }
    if (!raw.ThumbnailMediaID.empty()) {
        out.background = GetMediaPath(raw.ThumbnailMediaID);
    }
    AddTextBoxes(out.textBoxes, raw.TextOverlays);
    const CAssetButton& layout = raw.Button;
    const bool showable = IsShowableCampaignRect(layout.Left, layout.Bottom, layout.Width, layout.Height);
    if (raw.Button.Valid && !showable) {
        LOG_DEBUG(kRetailMarketingContentCategory, "Button of action %s left out: no screen can show it",
                  layout.ActionID.c_str());
    }
    if (raw.Button.Valid && showable) {
        // An asset gets one button at most, and x and y are its bottom-left corner, as for the
        // text boxes.
        CAssetActionButton& button = out.actionButtons.emplace_back();
        button.x = static_cast<float>(raw.Button.Left);
        button.y = static_cast<float>(raw.Button.Bottom);
        button.width = static_cast<float>(raw.Button.Width);
        button.height = static_cast<float>(raw.Button.Height);
        button.text = GetCopyText(raw.Button.CopyID);
        button.actionId = raw.Button.ActionID;
    }
}

// StartStandardLoader calls this before its thread runs, and FinishLoad brings the new tables
// later. Variables from earlier, such as the carhop's name, are gone until they are set again.
void CRetailUIMode::ResetMarketingContent()
{
    SetLanguage(kDefaultLanguage);
    m_content.media.clear();
    m_content.copy.clear();
    m_content.plu.clear();
    m_copyVariables.clear();
    m_incompleteCopyReported.clear();
    const std::string stall = std::to_string(m_stallNumber);
    // Starting values for a stall check-in: on stall 12, CheckinText is "STALL #" and
    // CheckinMobileCode is "12". OnMobileCode replaces the last three.
    SetCopyVariable("StallNumber", stall);
    SetCopyVariable("CheckinText", "STALL #");
    SetCopyVariable("MobileOrStall", "stall");
    SetCopyVariable("CheckinMobileCode", stall);
}
