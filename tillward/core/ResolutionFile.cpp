/*
 * Turns a payment record into styled JSON on disk and back, so that an outcome outlasts a restart.
 * Load first reads the record strictly and falls back to a member-by-member read when a JSON
 * object does not fit. No state or lock is kept here: callers on several threads must order their
 * own writes, as the payment processor manager does with m_resolutionMutex.
 */
#include "tillward/core/ResolutionFile.h"

#include "utilities/FileSystem.h"
#include "utilities/JsonRead.h"
#include "utilities/Path.h"
#include "utilities/log_manager/Log_Manager.h"

#include <json/json.h>

#include <chrono>
#include <fstream>
#include <sstream>

namespace resolution_file {

namespace {

constexpr unsigned kOwnerOnly = 0600;

// A text member of the record, or of one of its objects, read whatever else the file holds.
std::string TextAt(const Json::Value& root, const char* object, const char* key)
{
    // A missing member of a const Json::Value reads as null, so an absent object fails the
    // isObject test. That test must come before holder[key], which jsoncpp does not allow on a
    // number or a string.
    const Json::Value& holder = object ? root[object] : root;
    if (!holder.isObject() || !holder[key].isString()) {
        return std::string();
    }
    return holder[key].asString();
}

// The file, set aside under a name of its own beside it, so that the next outcome does not overwrite it.
std::string KeepAside(const std::string& path, const std::string& text)
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    // With the clock at 5000 ms, "resolution.json" is set aside as
    // "resolution-unreadable-5000.json" in the same folder. An empty result means the copy was not
    // written.
    const std::string aside = path.substr(0, path.rfind('.')) + "-unreadable-" +
                              std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()) +
                              ".json";
    return WriteFileAtomically(aside, text, kOwnerOnly, nullptr) ? aside : std::string();
}

// The record without the members it cannot take: a sale the host holds must not be lost for a field of
// another type.
std::unique_ptr<CPaymentInfo> ReadWhatCanBeRead(const std::string& path, const std::string& text,
                                                const Json::Value& root, const std::string& fault,
                                                const char* logCategory)
{
    // Copied before anything is dropped, as the next save replaces the original. A failed copy
    // does not stop the read.
    const std::string aside = KeepAside(path, text);
    LOG_ERROR(logCategory,
              "The resolutions file could not be read in full (%s); kept as \"%s\". Ticket: %s.%s, SEQ: %s, state %s.",
              fault.c_str(), aside.c_str(), TextAt(root, nullptr, "TicketNumber").c_str(),
              TextAt(root, nullptr, "SubticketNumber").c_str(), TextAt(root, "Charge", "SequenceNumber").c_str(),
              TextAt(root, "SystemStatus", "State").c_str());
    Json::Value readable(Json::objectValue);
    // Each top-level member is tried alone on a blank record, so one failure cannot spoil the
    // verdict on the next. A member passes or drops out whole: if FromJson refuses it for one
    // nested value, its other nested values go too.
    for (const std::string& key : root.getMemberNames()) {
        Json::Value member(Json::objectValue);
        member[key] = root[key];
        std::string memberFault;
        if (CPaymentInfo().FromJson(member, memberFault)) {
            readable[key] = root[key];
        }
    }
    auto record = std::make_unique<CPaymentInfo>();
    if (!record->FromJson(readable)) {
        return nullptr;
    }
    return record;
}

}  // namespace

std::string PathUnder(const std::string& rootFolder)
{
    return CPath(rootFolder + kRelativePath).ToString();
}

bool Save(const std::string& path, const CPaymentInfo& record, const char* logCategory)
{
    return SaveText(path, Text(record), logCategory);
}

std::string Text(const CPaymentInfo& record)
{
    // jsoncpp keeps object members sorted by key, so equal JSON gives equal text; the manager's
    // byte-for-byte check for a record already saved depends on that.
    Json::StyledWriter writer;
    return writer.write(record.ToJson());
}

bool SaveText(const std::string& path, const std::string& text, const char* logCategory)
{
    if (!WriteFileAtomically(path, text, kOwnerOnly, nullptr)) {
        LOG_ERROR(logCategory, "Could not save resolution file");
        return false;
    }
    return true;
}

bool SaveTextUnsynced(const std::string& path, const std::string& text, const char* logCategory)
{
    if (!WriteFileAtomicallyUnsynced(path, text, kOwnerOnly)) {
        LOG_ERROR(logCategory, "Could not save resolution file");
        return false;
    }
    return true;
}

std::unique_ptr<CPaymentInfo> Load(const std::string& path, const char* logCategory)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return nullptr;
    }
    std::ostringstream text;
    text << file.rdbuf();
    Json::Value root;
    if (!ParseJsonText(text.str(), root)) {
        LOG_ERROR(logCategory, "Invalid JSON format in the resolutions file");
        return nullptr;
    }
    auto record = std::make_unique<CPaymentInfo>();
    std::string fault;
    if (record->FromJson(root, fault)) {
        return record;
    }
    // The member-by-member read needs an object: member names cannot be listed on an array or a
    // number.
    if (!root.isObject()) {
        LOG_ERROR(logCategory, "The resolutions file holds no payment record: %s", fault.c_str());
        return nullptr;
    }
    return ReadWhatCanBeRead(path, text.str(), root, fault, logCategory);
}

void Delete(const std::string& path)
{
    // Copies set aside by KeepAside have other names and stay.
    RemoveFile(path);
}

}  // namespace resolution_file
