#include "lumenkraft/core/LKPropertyMap.h"

CLKProperty* CLKPropertyMap::Find(const CTString& name) const
{
    auto found = m_properties.find(name);
    return found == m_properties.end() ? nullptr : found->second.get();
}

void CLKPropertyMap::Add(const CTString& name, CLKProperty* property)
{
    std::unique_ptr<CLKProperty>& slot = m_properties[name];
    if (slot.get() != property) {
        slot.reset(property);
    }
}
