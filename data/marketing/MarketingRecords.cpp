/*
 * Reads the records of a marketing campaign from parsed JSON and lists the media files of the
 * active data. JsonText and JsonInt convert what they find and return a fallback otherwise, while
 * the Take functions demand the right kind and else leave the caller's default standing. The Load
 * methods choose between them per field, so swapping one for the other changes what a missing or
 * mistyped member does.
 */
#include "data/marketing/MarketingRecords.h"

#include "utilities/JsonRead.h"
#include "utilities/TString.h"

#include <cstring>

const Json::Value* JsonMember(const Json::Value& object, const char* key)
{
    // The pointer leads into the object itself, so it holds only while that object lives
    // unchanged. The type test comes first because the library's find rejects values such as
    // arrays and strings.
    return object.isObject() ? object.find(key, key + std::strlen(key)) : nullptr;
}

std::string JsonText(const Json::Value& object, const char* key, const std::string& fallback)
{
    std::string text;
    const Json::Value* value = JsonMember(object, key);
    // The conversion writes to a local, so whatever a failed one leaves there is dropped for the
    // fallback.
    return value && ConvertJsonToText(*value, text) ? text : fallback;
}

int32_t JsonInt(const Json::Value& object, const char* key, int32_t fallback)
{
    int32_t number = 0;
    const Json::Value* value = JsonMember(object, key);
    return value && ConvertJsonToInt32(*value, number) ? number : fallback;
}

void TakeJsonString(const Json::Value& object, const char* key, std::string& out)
{
    if (const Json::Value* value = JsonMember(object, key); value && value->isString()) {
        out = value->asString();
    }
}

void TakeJsonInt(const Json::Value& object, const char* key, int32_t& out)
{
    // A number written as 34.0 passes isInt, while 34.5, the string "34" or a value beyond 32 bits
    // does not.
    if (const Json::Value* value = JsonMember(object, key); value && value->isInt()) {
        out = value->asInt();
    }
}

void TakeJsonBool(const Json::Value& object, const char* key, bool& out)
{
    if (const Json::Value* value = JsonMember(object, key); value && value->isBool()) {
        out = value->asBool();
    }
}

RecordRect JsonRect(const Json::Value& object)
{
    auto integer = [&](const char* key) {
        int32_t number = 0;
        TakeJsonInt(object, key, number);
        return static_cast<float>(number);
    };
    return RecordRect { integer("x"), integer("y"), integer("width"), integer("height") };
}

bool CTimerTextStyle::Load(const Json::Value& json, const std::string& encoding)
{
    text = JsonText(json, "Text");
    if (encoding == kAnsiEncoding) {
        text = AnsiToUtf8(text);
    }
    TakeJsonString(json, "Font", font);
    TakeJsonString(json, "Color", color);
    TakeJsonInt(json, "FontSize", fontSize);
    TakeJsonInt(json, "padding-bottom", paddingBottom);
    TakeJsonInt(json, "padding-right", paddingRight);
    return true;
}

bool CMenuItemPrice::Load(const Json::Value& json, const std::string&)
{
    plu = JsonText(json, "PLU");
    price = JsonText(json, "Price");
    TakeJsonString(json, "Font", font);
    TakeJsonString(json, "Color", color);
    TakeJsonInt(json, "FontSize", fontSize);
    if (const Json::Value* rect = JsonMember(json, "Rectangle"); rect && rect->isObject()) {
        // Here all four are taken as integers, whatever their kind.
        rectangle =
            RecordRect { static_cast<float>(JsonInt(*rect, "x")), static_cast<float>(JsonInt(*rect, "y")),
                         static_cast<float>(JsonInt(*rect, "width")), static_cast<float>(JsonInt(*rect, "height")) };
    }
    return true;
}

bool CPlaylistMediaItem::Load(const Json::Value& json, uint32_t version, const std::string& encoding)
{
    m_deploymentAssetId = JsonText(json, "DeploymentAssetID");
    m_name = JsonText(json, "Name");
    // 3.1 is 3 * 65536 + 1 = 196609, so a 3.0 campaign (196608) has its Type ignored and the item
    // counts as an image.
    m_type = version >= MarketingFormatVersion(3, 1) ? JsonText(json, "Type") : std::string("IMAGE");
    m_duration = JsonInt(json, "Duration");
    m_relativeFileName = JsonText(json, "RelativeFileName");
    bool ok = true;
    if (const Json::Value* items = JsonMember(json, "MenuItems"); items && items->isArray()) {
        for (const Json::Value& element : *items) {
            CMenuItemPrice price;
            // Load stands before ok so that it still runs after an earlier failure; the other way
            // round, && would skip it.
            ok = price.Load(element, encoding) && ok;
            m_menuItems.push_back(std::move(price));
        }
    }
    TakeJsonBool(json, "Timer", m_timer);
    if (const Json::Value* timer = JsonMember(json, "TimerItem"); timer && timer->isObject()) {
        ok = m_timerItem.Load(*timer, encoding) && ok;
    }
    // Reset first, so that loading again without these two members does not keep the old values.
    m_keepAspectRatio = false;
    TakeJsonBool(json, "KeepAspectRatio", m_keepAspectRatio);
    m_backgroundColor.clear();
    TakeJsonString(json, "BackgroundColor", m_backgroundColor);
    return ok;
}

std::vector<std::string> CMarketingDataHandle::CollectMediaFiles() const
{
    std::vector<std::string> files;
    for (const auto& entry : entries) {
        files.push_back(entry->mediaFile);
        for (const auto& sub : entry->subEntries) {
            files.push_back(sub->mediaFile);
        }
        // The path is optional, whereas entries and sub-entries are dereferenced untested and must
        // not be null.
        if (entry->path) {
            files.push_back(*entry->path);
        }
    }
    return files;
}
