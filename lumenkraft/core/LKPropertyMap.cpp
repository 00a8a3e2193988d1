#include "lumenkraft/core/LKPropertyMap.h"

#include <algorithm>
#include <cstddef>

namespace {

// The order of std::string's operator<. Most names differ in their first byte, which settles it without a
// library call; every item registers and looks up its properties through here.
bool PropertyNameLess(const std::string& left, const std::string& right)
{
    if (!left.empty() && !right.empty() && left[0] != right[0]) {
        return static_cast<unsigned char>(left[0]) < static_cast<unsigned char>(right[0]);
    }
    return left < right;
}

}  // namespace

size_t CLKPropertyMap::LowerBound(const std::string& name) const
{
    size_t first = 0;
    size_t count = m_entries.size();
    while (count > 0) {
        const size_t half = count / 2;
        if (PropertyNameLess(m_entries[m_entries[first + half].byName].name, name)) {
            first += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    return first;
}

CLKProperty* CLKPropertyMap::Find(const CTString& name) const
{
    const size_t place = LowerBound(name);
    if (place == m_entries.size()) {
        return nullptr;
    }
    const Entry& entry = m_entries[m_entries[place].byName];
    return entry.name == name ? entry.property.get() : nullptr;
}

void CLKPropertyMap::Add(CTString name, CLKProperty* property)
{
    if (m_entries.capacity() == 0) {
        m_entries.reserve(kFirstCapacity);
    }
    const size_t place = LowerBound(name);
    if (place < m_entries.size()) {
        Entry& entry = m_entries[m_entries[place].byName];
        if (entry.name == name) {
            if (entry.property.get() != property) {
                entry.property.reset(property);
            }
            return;
        }
    }
    const auto index = static_cast<uint32_t>(m_entries.size());
    m_entries.push_back({ std::move(name), std::unique_ptr<CLKProperty>(property), 0 });
    for (size_t later = m_entries.size() - 1; later > place; --later) {
        m_entries[later].byName = m_entries[later - 1].byName;
    }
    m_entries[place].byName = index;
}
