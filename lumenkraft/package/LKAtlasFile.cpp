#include "lumenkraft/package/LKAtlasFile.h"

#include "utilities/JsonRead.h"

#include <string_view>

namespace {

// Member lookup that never inserts (operator[] would) and never throws.
const Json::Value* Member(const Json::Value& object, std::string_view key)
{
    return object.find(key.data(), key.data() + key.size());
}

// Integral numbers only (a real without fraction counts); numbers beyond an int cannot be pixel offsets
// and make the frame malformed.
bool TakeInt(const Json::Value& object, const char* key, int& out)
{
    const Json::Value* member = Member(object, key);
    if (!member || !member->isInt()) {
        return false;
    }
    out = member->asInt();
    return true;
}

}  // namespace

bool ReadAtlasText(const std::string& text, LKAtlasFile& out)
{
    Json::Value root;
    if (!ParseJsonText(text, root) || !root.isObject()) {
        return false;
    }
    const Json::Value* images = Member(root, "Images");
    const Json::Value* textures = Member(root, "Textures");
    if (!images || !textures || !images->isArray() || !textures->isArray()) {
        return false;
    }
    LKAtlasFile atlas;
    for (const Json::Value& texture : *textures) {
        atlas.textures.push_back(texture.isString() ? std::optional<std::string>(texture.asString()) : std::nullopt);
    }
    for (const Json::Value& entry : *images) {
        if (!entry.isObject()) {
            ++atlas.skippedFrames;
            continue;
        }
        LKAtlasFile::Frame frame;
        const Json::Value* name = Member(entry, "Name");
        const Json::Value* id = Member(entry, "TextureID");
        if (!name || !name->isString() || !TakeInt(entry, "X", frame.x) || !TakeInt(entry, "Y", frame.y) ||
            !TakeInt(entry, "Width", frame.width) || !TakeInt(entry, "Height", frame.height) || !id ||
            !id->isIntegral()) {
            ++atlas.skippedFrames;
            continue;
        }
        // The id is read as unsigned: a negative one names no texture.
        if (!id->isUInt() || id->asUInt() >= atlas.textures.size() || !atlas.textures[id->asUInt()]) {
            ++atlas.skippedFrames;
            continue;
        }
        frame.name = name->asString();
        frame.texture = id->asUInt();
        atlas.frames.push_back(std::move(frame));
    }
    out = std::move(atlas);
    return true;
}
