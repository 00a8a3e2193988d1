#include "lumenkraft/core/LKPropertyMap.h"

#include <algorithm>

CLKProperty* CLKPropertyMap::Find(const CTString& name) const
{
    const auto found =
        std::lower_bound(m_byName.begin(), m_byName.end(), name,
                         [this](uint32_t index, const CTString& key) { return m_entries[index].first < key; });
    return found == m_byName.end() || name < m_entries[*found].first ? nullptr : m_entries[*found].second.get();
}

void CLKPropertyMap::Add(const CTString& name, CLKProperty* property)
{
    if (m_entries.capacity() == 0) {
        m_entries.reserve(kFirstCapacity);
        m_byName.reserve(kFirstCapacity);
    }
    const auto found =
        std::lower_bound(m_byName.begin(), m_byName.end(), name,
                         [this](uint32_t index, const CTString& key) { return m_entries[index].first < key; });
    if (found != m_byName.end() && !(name < m_entries[*found].first)) {
        std::unique_ptr<CLKProperty>& held = m_entries[*found].second;
        if (held.get() != property) {
            held.reset(property);
        }
        return;
    }
    const auto index = static_cast<uint32_t>(m_entries.size());
    m_entries.emplace_back(name, std::unique_ptr<CLKProperty>(property));
    m_byName.insert(found, index);
}
