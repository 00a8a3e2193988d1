#include "data/volm4/VOLM4_NetworkInfo.h"

#include "data/volm4/RecordRead.h"

namespace {

struct TextField {
    const char* key;
    std::string CVOLM4_NetworkInfo::*field;
};

constexpr TextField kFields[] = {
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
    for (const TextField& f : kFields)
        ReadStrictText(reader, f.key, read.*f.field, true);
    return FinishRecordRead(reader, read, *this, fault);
}

Json::Value CVOLM4_NetworkInfo::ToJson() const
{
    Json::Value json(Json::objectValue);
    for (const TextField& f : kFields)
        json[f.key] = this->*f.field;
    return json;
}
