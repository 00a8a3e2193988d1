/*
 * Reads and writes the network state as JSON through one table of text fields. The fields are
 * public, so the table can live in this file and not in the class.
 */
#include "data/volm4/VOLM4_NetworkInfo.h"

#include "data/volm4/RecordRead.h"

namespace {

const RecordField<CVOLM4_NetworkInfo> kFields[] = {
    {"IP", &CVOLM4_NetworkInfo::ip},
    {"SubnetMask", &CVOLM4_NetworkInfo::subnetMask},
    {"Gateway", &CVOLM4_NetworkInfo::gateway},
    {"AdapterState", &CVOLM4_NetworkInfo::adapterState},
    {"SignalStrength", &CVOLM4_NetworkInfo::signalStrength},
    {"PrimaryDNS", &CVOLM4_NetworkInfo::primaryDNS},
    {"SecondaryDNS", &CVOLM4_NetworkInfo::secondaryDNS},
};

} // namespace

bool CVOLM4_NetworkInfo::FromJson(const Json::Value& json)
{
    std::string fault;
    return FromJson(json, fault) || RejectRecord("CVOLM4_NetworkInfo", fault);
}

bool CVOLM4_NetworkInfo::FromJson(const Json::Value& json, std::string& fault)
{
    CVOLM4_NetworkInfo read;
    CGuardedJsonReader reader(json);
    // The whole table goes through the strict text reader, so a "SignalStrength" sent as the
    // number 70 is refused, while "70" is accepted.
    ReadStrictTexts<CVOLM4_NetworkInfo>(reader, read, kFields, true);
    return FinishRecordRead(reader, read, *this, fault);
}

Json::Value CVOLM4_NetworkInfo::ToJson() const
{
    Json::Value json(Json::objectValue);
    // Writes from the same table, so names match those read.
    WriteRecordFields<CVOLM4_NetworkInfo>(*this, kFields, json);
    return json;
}
