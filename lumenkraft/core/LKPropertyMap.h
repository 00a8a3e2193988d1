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
    void Add(const CTString& name, CLKProperty* property);
    int GetCount() const { return static_cast<int>(m_entries.size()); }

    // In the order of the names.
    template <typename Visit>
    void ForEach(Visit visit) const
    {
        for (const uint32_t index : m_byName) {
            const auto& [name, property] = m_entries[index];
            visit(name, *property);
        }
    }

private:
    // Room for the properties every item class registers at once, rather than growing through five sizes.
    static constexpr size_t kFirstCapacity = 16;
    using Entry = std::pair<CTString, std::unique_ptr<CLKProperty>>;
    // Vectors rather than a tree: every item fills one with dozens of properties, and a vector does that with
    // a few allocations where a tree needs one per property. The entries stay in the order they were added
    // and m_byName sorts their indices by name, so adding one moves indices, not names.
    std::vector<Entry> m_entries;
    std::vector<uint32_t> m_byName;
};
