#pragma once

#include "lumenkraft/core/LKProperty.h"
#include "utilities/TString.h"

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
    int GetCount() const { return static_cast<int>(m_properties.size()); }

    template <typename Visit>
    void ForEach(Visit visit) const
    {
        for (const auto& [name, property] : m_properties) {
            visit(name, *property);
        }
    }

private:
    using Entry = std::pair<CTString, std::unique_ptr<CLKProperty>>;
    // Sorted by name: every item fills one with dozens of properties, and a vector does that with a few
    // allocations where a tree needs one per property.
    std::vector<Entry> m_properties;
};
