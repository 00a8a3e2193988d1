#pragma once

#include "data/volm4/PaymentInfo.h"

#include <memory>
#include <string>

// The outcome of the last sale or void that the stall has not yet acknowledged, kept across restarts:
// one payment record as styled JSON. While the host holds a sale or a void the file holds it instead, in the
// state "PaymentRunning" or "VoidRunning", so that a stop before its outcome still leaves it to report.
namespace resolution_file {

// Below the root folder.
constexpr const char* kRelativePath = "/data/tillward/resolution.json";
std::string PathUnder(const std::string& rootFolder);

// Replaces the file whole (a crash leaves the old or the new record, never half of one), creating its
// folder; readable by its owner only. False, logged, when it cannot be written.
bool Save(const std::string& path, const CPaymentInfo& record, const char* logCategory);
// Save in two halves: the file's text for a record, and that text written as Save writes it.
std::string Text(const CPaymentInfo& record);
bool SaveText(const std::string& path, const std::string& text, const char* logCategory);
// SaveText with no sync: the record is in place for a restart after a kill the moment this returns; the caller
// has it synced (SyncFile) for a restart after a lost machine.
bool SaveTextUnsynced(const std::string& path, const std::string& text, const char* logCategory);
// Null when there is no file, or it does not parse (logged), or it holds no payment record. A record with
// members it cannot take is read without them; the file is then kept aside beside it and its ticket and
// sequence number logged.
std::unique_ptr<CPaymentInfo> Load(const std::string& path, const char* logCategory);
// A missing file is no error.
void Delete(const std::string& path);

}  // namespace resolution_file
