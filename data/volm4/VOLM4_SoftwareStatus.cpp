/*
 * Builds the JSON report of the software status: both schedules become arrays of objects, and the
 * other members are copied as they are, null values included.
 */
#include "data/volm4/VOLM4_SoftwareStatus.h"

namespace {

// The schedules differ only in timeKey: an item has "ActivationTime" beside "ID" in one and
// "InstallTime" in the other. No items give an empty array, not null.
Json::Value ScheduleToJson(const std::vector<CVOLM4_SoftwareStatus::ScheduleItem>& items, const char* timeKey)
{
    Json::Value json(Json::arrayValue);
    for (const auto& item : items) {
        Json::Value entry(Json::objectValue);
        entry["ID"] = item.id;
        entry[timeKey] = std::string(FormatDateTimeT(item.time));
        json.append(std::move(entry));
    }
    return json;
}

} // namespace

Json::Value CVOLM4_SoftwareStatus::ToJson() const
{
    Json::Value json(Json::objectValue);
    json["VersionSchedule"] = ScheduleToJson(versionSchedule, "ActivationTime");
    json["InstallSchedule"] = ScheduleToJson(installSchedule, "InstallTime");
    json["ActiveVersion"] = activeVersion;
    json["InstalledManifest"] = installedManifest;
    json["CurrentConfig"] = currentConfig;
    json["SetupConfig"] = setupConfig;
    json["TuningConfig"] = tuningConfig;
    json["FeaturesConfig"] = featuresConfig;
    json["PaymentConfig"] = paymentConfig;
    return json;
}
