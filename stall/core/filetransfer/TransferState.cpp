/*
 * Turns the file transfer manager's saved state into JSON text and back: the package queue as an
 * array, the download position as an object. The readers parse a text and check the kind of what
 * they find before they use it; the writers build a JSON tree and print it. The functions work on
 * strings alone, so opening and storing the files is up to the caller.
 */
#include "stall/core/filetransfer/TransferState.h"

#include "data/volm4/FileTransferPackage.h"
#include "utilities/JsonRead.h"

#include <json/json.h>

#include <algorithm>

bool ReadPackageList(const std::string& text, std::deque<std::unique_ptr<CFileTransferPackage>>& packages)
{
    Json::Value json;
    if (!ParseJsonText(text, json) || !json.isArray())
        return false;
    for (const Json::Value& element : json) {
        auto package = std::make_unique<CFileTransferPackage>();
        std::string fault;
        // Packages read before a bad element stay appended: with three elements and a broken
        // third, two are in the queue when this returns false.
        if (!element.isObject() || !package->FromJson(element, fault))
            return false;
        packages.push_back(std::move(package));
    }
    return true;
}

bool ReadDownloadState(const std::string& text, FileTransferDownloadState& state)
{
    Json::Value json;
    if (!ParseJsonText(text, json) || !json.isObject())
        return false;
    // A name the object lacks gives a null value and out keeps what it held, so the defaults hold
    // only for a freshly made state.
    const auto number = [&json](const char* name, int32_t& out) {
        const Json::Value& value = json[name];
        return value.isNull() || ConvertJsonToInt32(value, out);
    };
    const Json::Value& index = json["CurrentFileIdx"];
    if (!(index.isNull() || ConvertJsonToUInt32(index, state.currentFileIdx)) ||
        !number("ActualBlockIdx", state.actualBlockIdx) || !number("ActualOffset", state.actualOffset) ||
        !number("PkgMode", state.pkgMode))
        return false;
    const Json::Value& folders = json["DirectoriesCreated"];
    if (!folders.isNull() && !folders.isArray())
        return false;
    state.directoriesCreated.clear();
    for (const Json::Value& folder : folders) {
        if (!folder.isString())
            return false;
        std::string path = folder.asString();
        std::replace(path.begin(), path.end(), '\\', '/');
        state.directoriesCreated.push_back(std::move(path));
    }
    return true;
}

std::string WritePackageList(const std::deque<std::unique_ptr<CFileTransferPackage>>& packages)
{
    Json::Value list(Json::arrayValue);
    for (const auto& package : packages)
        list.append(package->ToJson());
    return Json::StyledWriter().write(list);
}

std::string WriteDownloadState(const FileTransferDownloadState& state)
{
    Json::Value json(Json::objectValue);
    json["CurrentFileIdx"] = state.currentFileIdx;
    json["ActualBlockIdx"] = state.actualBlockIdx;
    json["ActualOffset"] = state.actualOffset;
    json["PkgMode"] = state.pkgMode;
    // Set to an array up front, so that an empty list is written as [] and not as null.
    Json::Value& folders = json["DirectoriesCreated"] = Json::Value(Json::arrayValue);
    for (const std::string& folder : state.directoriesCreated)
        folders.append(folder);
    return Json::StyledWriter().write(json);
}
