/*
 * Logs a rejected record as a warning and returns false, so a reader can end with this call as its
 * result.
 */
#include "data/volm4/RecordFields.h"

#include "utilities/log_manager/Log_Manager.h"

bool RejectRecord(const char* recordName, const std::string& fault)
{
    LOG_WARNING("VOLM4Records", "%s rejected: %s", recordName, fault.c_str());
    return false;
}
