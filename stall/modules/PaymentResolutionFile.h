#pragma once

#include "data/volm4/VOLM4_TransactionInfo.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// The files that keep a payment driver's results the store has not yet acknowledged, one JSON object per
// file, so that they survive a restart. Each driver has its own pair: the retail driver's keeps the paths
// the store's tools know, any other driver's lives in a folder named after it, so that two drivers never
// resend, overwrite or delete each other's results.
class CPaymentResolutionFiles {
public:
    // The files are only ever read and written by the stall's own user: they hold receipts and card data.
    static constexpr unsigned kFileMode = 0600;

    // What the stall keeps beside a payment result in its file, never sent to the store with it. Files written
    // before it was kept simply lack it.
    struct PaymentNotes {
        // What the ticket claimed for the charge showed paid before it.
        std::optional<int64_t> claimedPaidCents;
    };

    // Builds both paths below the root folder; `driverName` also starts every log line ("(%s)").
    void Configure(const std::string& driverName, const std::string& rootFolder);
    const std::string& GetPaymentResolutionPath() const { return m_paymentPath; }
    const std::string& GetVoidResolutionPath() const { return m_voidPath; }
    const std::string& GetVoidRequestPath() const { return m_voidRequestPath; }

    // Each file that exists fills an empty slot. A record already held stays: a file that does not read back
    // is written again from it. A file that cannot be read at all (an I/O error) is set aside and logged.
    // `paymentNotes` holds the notes of the held payment result and gets those of one read.
    void LoadResolutionFiles(std::unique_ptr<CVOLM4_PaymentInfo>& paymentResolution,
                             std::unique_ptr<CVOLM4_VoidInfo>& voidResolution,
                             PaymentNotes* paymentNotes = nullptr) const;
    // Null when the file is missing or is not a JSON object of the record; a bad file stays on disk. A note that
    // does not read is left out, the record still read.
    std::unique_ptr<CVOLM4_PaymentInfo> ReadPaymentResolutionFile(PaymentNotes* notes = nullptr) const;
    std::unique_ptr<CVOLM4_VoidInfo> ReadVoidResolutionFile() const;
    // Replaces the file whole (temporary file, sync, rename): a crash leaves the old or the new record.
    // False, logged unless `quiet` (a write tried again), when it cannot be written; the caller keeps the record in
    // memory.
    bool WritePaymentResolutionFile(const CVOLM4_PaymentInfo& record, const PaymentNotes& notes = {},
                                    bool quiet = false) const;
    bool WriteVoidResolutionFile(const CVOLM4_VoidInfo& record, bool quiet = false) const;
    // A failure to remove is ignored: the file is read and resent again at the next store connection.
    void DeletePaymentResolutionFile() const;
    void DeleteVoidResolutionFile() const;

    // The store's request of the void being run, kept from its start until the store has its result: a result
    // found after a restart is settled under what the store asked for, not what the host answered.
    bool WriteVoidRequestFile(const CVOLM4_VoidInfo& request) const;
    // Null when there is none or it does not read.
    std::unique_ptr<CVOLM4_VoidInfo> ReadVoidRequestFile() const;
    void DeleteVoidRequestFile() const;

private:
    bool WriteResolutionFile(const std::string& path, const Json::Value& json, bool quiet = false) const;

    std::string m_name;
    std::string m_paymentPath;
    std::string m_voidPath;
    std::string m_voidRequestPath;
};
