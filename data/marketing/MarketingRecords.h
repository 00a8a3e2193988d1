#pragma once

#include "data/RecordRect.h"

#include <json/json.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Campaign format versions as one number: major * 65536 + minor.
inline constexpr uint32_t MarketingFormatVersion(uint32_t major, uint32_t minor) { return major * 65536u + minor; }

// Encoding name of campaigns authored in Windows-1252; their texts are converted to UTF-8 when read.
inline constexpr const char* kAnsiEncoding = "CP-1252";

// The member of an object, null when the value is no object or lacks it.
const Json::Value* JsonMember(const Json::Value& object, const char* key);
// Members read without a type test: the JSON library's conversions, and the fallback for what it cannot
// convert (arrays and objects).
std::string JsonText(const Json::Value& object, const char* key, const std::string& fallback = {});
int32_t JsonInt(const Json::Value& object, const char* key, int32_t fallback = 0);
// Members read only when they have the kind: out untouched otherwise.
void TakeJsonString(const Json::Value& object, const char* key, std::string& out);
void TakeJsonInt(const Json::Value& object, const char* key, int32_t& out);
void TakeJsonBool(const Json::Value& object, const char* key, bool& out);
// x, y, width and height, each an integer or 0.
RecordRect JsonRect(const Json::Value& object);

// The countdown text drawn over a timed media item.
class CTimerTextStyle {
public:
    // Text is always taken (missing gives empty), converted to UTF-8 for a "CP-1252" campaign.
    bool Load(const Json::Value& json, const std::string& encoding);

    // "{%%}" marks where the remaining seconds go.
    std::string text = "{%%}";
    std::string font = "Open Sans";
    std::string color = "#17558c";
    int32_t fontSize = 34;
    int32_t paddingBottom = 75;
    int32_t paddingRight = 25;
};

// A price text drawn over a media item.
class CMenuItemPrice {
public:
    virtual ~CMenuItemPrice() = default;
    virtual bool Load(const Json::Value& json, const std::string& encoding);

    std::string plu;
    std::string price;
    std::string font = "Tahoma";
    std::string color = "White";
    int32_t fontSize = 24;
    RecordRect rectangle;
};

// One image or video of a playlist. Copies are deep.
class CPlaylistMediaItem {
public:
    virtual ~CPlaylistMediaItem() = default;
    virtual bool Load(const Json::Value& json, uint32_t version, const std::string& encoding);

    void SetDuration(int32_t seconds) { m_duration = seconds; }
    void SetRelativeFileName(const std::string& name) { m_relativeFileName = name; }
    void SetTimer(bool timer) { m_timer = timer; }
    void SetTimerTextStyle(const CTimerTextStyle& style) { m_timerItem = style; }
    void SetType(const std::string& type) { m_type = type; }

    const std::string& GetRelativeFileName() const { return m_relativeFileName; }
    const std::string& GetType() const { return m_type; }
    int32_t GetDuration() const { return m_duration; }
    bool GetTimer() const { return m_timer; }
    const CTimerTextStyle& GetTimerTextStyle() const { return m_timerItem; }
    const std::vector<CMenuItemPrice>& GetMenuItems() const { return m_menuItems; }
    const std::string& GetDeploymentAssetId() const { return m_deploymentAssetId; }
    const std::string& GetName() const { return m_name; }
    bool GetKeepAspectRatio() const { return m_keepAspectRatio; }
    const std::string& GetBackgroundColor() const { return m_backgroundColor; }

    std::string id;

private:
    std::string m_deploymentAssetId;
    std::string m_name;
    std::string m_type;
    int32_t m_duration = 0;
    std::string m_relativeFileName;
    std::vector<CMenuItemPrice> m_menuItems;
    bool m_timer = false;
    CTimerTextStyle m_timerItem;
    bool m_keepAspectRatio = false;
    std::string m_backgroundColor;
};

// A text drawn over an asset or an action's content, in design pixels.
class CAssetTextBox {
public:
    void SetPosition(float x, float y)
    {
        m_x = x;
        m_y = y;
    }
    void SetSize(float width, float height)
    {
        m_width = width;
        m_height = height;
    }
    const std::string& GetText() const { return m_text; }
    void SetText(const std::string& text) { m_text = text; }
    float GetX() const { return m_x; }
    float GetY() const { return m_y; }
    float GetWidth() const { return m_width; }
    float GetHeight() const { return m_height; }

private:
    float m_x = 0;
    float m_y = 0;
    float m_width = 0;
    float m_height = 0;
    std::string m_text;
};

// A button over an asset; touching it sends its action id.
class CAssetActionButton {
public:
    const std::string& GetActionId() const { return actionId; }

    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
    std::string text;
    std::string actionId;
};

// What the experiences show of one campaign asset.
class CExperienceAsset {
public:
    const std::vector<CAssetTextBox>& GetTextBoxes() const { return textBoxes; }
    const std::vector<CAssetActionButton>& GetActionButtons() const { return actionButtons; }
    bool GetKeepAspectRatio() const { return keepAspectRatio; }

    std::string mediaId;
    std::string name;
    int32_t mediaValue = 0;
    int32_t assetValue = 0;
    std::string mediaPath;
    bool keepAspectRatio = false;
    std::string background;
    int32_t value = 0;
    std::vector<CAssetTextBox> textBoxes;
    std::vector<CAssetActionButton> actionButtons;
};

// The content an action shows.
class CActionContent {
public:
    const std::vector<CAssetTextBox>& GetTextBoxes() const { return textBoxes; }

    int32_t value = 0;
    // Seconds the action lasts.
    int32_t duration = 0;
    std::string mediaId;
    std::string mediaPath;
    std::string name;
    bool flag = false;
    std::vector<CAssetTextBox> textBoxes;
};

class CMarketingAction {
public:
    std::unique_ptr<CMarketingAction> Clone() const { return std::make_unique<CMarketingAction>(*this); }
    const CActionContent& GetContent() const { return content; }

    std::string actionId;
    int32_t kind = 0;
    CActionContent content;
};

// The media names of the active marketing data.
class CMarketingDataHandle {
public:
    struct SubEntry {
        std::string first;
        std::string second;
        std::string mediaFile;
    };
    struct Entry {
        std::string first;
        std::string second;
        std::string mediaFile;
        std::vector<std::unique_ptr<SubEntry>> subEntries;
        std::unique_ptr<std::string> path;
    };

    // Duplicates kept: each entry's media file, then its sub-entries' media files, then its path.
    std::vector<std::string> CollectMediaFiles() const;

    std::vector<uint8_t> data;
    std::vector<std::unique_ptr<Entry>> entries;
};
