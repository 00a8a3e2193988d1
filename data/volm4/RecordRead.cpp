/*
 * Reads a text member without converting other kinds; failures go to the reader as faults, not to
 * the caller.
 */
#include "data/volm4/RecordRead.h"

void ReadStrictText(CGuardedJsonReader& reader, const char* key, std::string& field, bool required)
{
    const Json::Value* member = reader.Find(key);
    if (member == nullptr) {
        // An optional member that is absent leaves the field's earlier value in place.
        if (required)
            reader.AddFault(std::string("member \"") + key + "\" missing");
        return;
    }
    // A number such as 5 is a fault here, not the text "5".
    if (!member->isString()) {
        reader.AddFault(std::string("member \"") + key + "\": " + JsonKindName(*member) + " where a string expected");
        return;
    }
    field = member->asString();
}
