#pragma once

#include "lumenkraft/core/LKProperty.h"
#include "utilities/TString.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// The properties of one item by name (case-sensitive); the map owns them.
class CLKPropertyMap {
public:
    CLKPropertyMap() = default;
    CLKPropertyMap(const CLKPropertyMap&) = delete;
    CLKPropertyMap& operator=(const CLKPropertyMap&) = delete;

    CLKProperty* Find(const CTString& name) const;
    // Replaces and deletes an earlier property of that name (unless it is the same object).
    void Add(CTString name, CLKProperty* property);
    int GetCount() const { return static_cast<int>(m_entries.size()); }

    // In the order of the names.
    template <typename Visit>
    void ForEach(Visit visit) const
    {
        for (const Entry& place : m_entries) {
            const Entry& entry = m_entries[place.byName];
            visit(entry.name, *entry.property);
        }
    }

private:
    struct Entry {
        CTString name;
        std::unique_ptr<CLKProperty> property;
        // Not this entry's own rank: the index of the entry at this place in the order of the names. The
        // sorted index rides in the entries' one allocation, and adding an entry moves indices, not names.
        uint32_t byName = 0;
    };

    // The first place in name order whose name is not less than the name.
    size_t LowerBound(const std::string& name) const;

    // Room for the properties every item class registers at once, rather than growing through five sizes.
    static constexpr size_t kFirstCapacity = 16;
    // A vector rather than a tree: every item fills one with dozens of properties, and a vector does that
    // with one allocation where a tree needs one per property. The entries stay in the order they were added.
    std::vector<Entry> m_entries;
};
