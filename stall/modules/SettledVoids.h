#pragma once

#include "data/volm4/VOLM4_TransactionInfo.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

// The voids the store acknowledged as done, newest last, kept in a small file beside the resolution files: a
// store that asks again for one, before or after a restart, is answered with its result, and the sale is not
// voided a second time. Ticket ids repeat and an engine numbers again from the start after a restart, so a
// record answers only a request for the same amount, and only until a new sale is charged under its ticket and
// EPS number.
class CSettledVoids {
public:
    // A store asks again soon after its answer went astray, not days later.
    static constexpr size_t kKept = 20;

    // `driverName` starts every log line ("(%s)"); the file lives in `folder` (ending in "/").
    void Configure(const std::string& driverName, const std::string& folder);
    const std::string& GetPath() const { return m_path; }
    // Replaces what is held with the file's voids; a missing file holds none, a bad one is logged and holds none.
    void Load();
    // The settled void that `request` repeats: its ticket, its EPS number (the one the store asked with or the
    // one the processor answered with) and its amount; null when there is none.
    const CVOLM4_VoidInfo* Find(const CVOLM4_VoidInfo& request) const;
    // Keeps the result with the store's request of it, drops the oldest beyond kKept and writes the file; a
    // failed write is logged and the void is still held until the next restart.
    void Add(const CVOLM4_VoidInfo& request, const CVOLM4_VoidInfo& result);
    // A new sale charged under the ticket and EPS number: the voids settled under them no longer answer.
    void ForgetSale(const std::string& ticket, const std::string& eps);
    // The amount a void request cancels: its authorised amount, else the amount it names as voided.
    static int32_t RequestedCents(const CVOLM4_VoidInfo& request);

private:
    struct Entry {
        std::string requestedEps;
        int32_t requestedCents = 0;
        CVOLM4_VoidInfo result;
    };

    void Write() const;

    std::string m_name;
    std::string m_path;
    std::deque<Entry> m_entries;
};
