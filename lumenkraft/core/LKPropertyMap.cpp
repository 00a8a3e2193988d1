#include "lumenkraft/core/LKPropertyMap.h"

#include <algorithm>

namespace {

template <typename Entries>
auto LowerBound(Entries& entries, const CTString& name)
{
    return std::lower_bound(entries.begin(), entries.end(), name,
                            [](const auto& entry, const CTString& key) { return entry.first < key; });
}

}  // namespace

CLKProperty* CLKPropertyMap::Find(const CTString& name) const
{
    auto found = LowerBound(m_properties, name);
    return found == m_properties.end() || name < found->first ? nullptr : found->second.get();
}

void CLKPropertyMap::Add(const CTString& name, CLKProperty* property)
{
    auto found = LowerBound(m_properties, name);
    if (found == m_properties.end() || name < found->first) {
        m_properties.emplace(found, name, std::unique_ptr<CLKProperty>(property));
    } else if (found->second.get() != property) {
        found->second.reset(property);
    }
}
