#pragma once

#include "data/volm4/VOLM4_TransactionInfo.h"

#include <cstddef>
#include <deque>
#include <string>

// The voids the store acknowledged as done, newest last, kept in a small file beside the resolution files: a
// store that asks again for one, before or after a restart, is answered with its result, and the sale is not
// voided a second time.
class CSettledVoids {
public:
    // A store asks again soon after its answer went astray, not days later.
    static constexpr size_t kKept = 20;

    // `driverName` starts every log line ("(%s)"); the file lives in `folder` (ending in "/").
    void Configure(const std::string& driverName, const std::string& folder);
    const std::string& GetPath() const { return m_path; }
    // Replaces what is held with the file's voids; a missing file holds none, a bad one is logged and holds none.
    void Load();
    // The settled void of the ticket under that EPS number, the one the store asked with or the one the
    // processor answered with; null when there is none.
    const CVOLM4_VoidInfo* Find(const std::string& ticket, const std::string& eps) const;
    // Keeps the result, also under the number the store asked with, drops the oldest beyond kKept and writes
    // the file; a failed write is logged and the void is still held until the next restart.
    void Add(const std::string& requestedEps, const CVOLM4_VoidInfo& result);

private:
    struct Entry {
        std::string requestedEps;
        CVOLM4_VoidInfo result;
    };

    void Write() const;

    std::string m_name;
    std::string m_path;
    std::deque<Entry> m_entries;
};
