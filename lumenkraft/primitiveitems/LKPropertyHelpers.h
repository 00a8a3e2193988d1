#pragma once

#include "lumenkraft/core/LKBaseItem.h"
#include "lumenkraft/core/LKProperty.h"

#include <cstddef>
#include <type_traits>
#include <utility>

// A property bound to a member that invalidates the item on every write.
template <typename T>
CLKProperty* LKRedrawingProperty(const CTString& name, CLKBaseItem* item, T* member)
{
    LKPropertyBinding<T> binding;
    binding.kind = LKPropertyBinding<T>::Accessors;
    binding.setterKind = LKPropertyBinding<T>::ByValueSetter;
    binding.getter = [member]() { return *member; };
    binding.byValueSetter = [item, member](T value) {
        *member = value;
        item->Invalidate();
    };
    return new CLKPropertyT<T>(name, binding);
}

// A property read and written through two functions.
template <typename T>
CLKProperty* LKFunctionProperty(const CTString& name, std::function<T()> get, std::function<void(T)> set)
{
    LKPropertyBinding<T> binding;
    binding.kind = LKPropertyBinding<T>::Accessors;
    binding.getter = std::move(get);
    if (set) {
        binding.setterKind = LKPropertyBinding<T>::ByValueSetter;
        binding.byValueSetter = std::move(set);
    }
    return new CLKPropertyT<T>(name, binding);
}

// A plain member property, without redraw.
template <typename T>
CLKProperty* LKMemberProperty(const CTString& name, T* member)
{
    return CLKPropertyT<T>::NewForMember(name, member);
}

// The same, placed in the storage of the map they are for, and with the functions kept in place: an item
// registers dozens of these each time it is made.
template <typename T>
CLKProperty* LKRedrawingProperty(CLKPropertyMap& map, const CTString& name, CLKBaseItem* item, T* member)
{
    LKPropertyBinding<T> binding;
    binding.kind = LKPropertyBinding<T>::Accessors;
    binding.setterKind = LKPropertyBinding<T>::ByValueSetter;
    binding.getter = [member]() { return *member; };
    binding.byValueSetter = [item, member](T value) {
        *member = value;
        item->Invalidate();
    };
    return new (map) CLKPropertyT<T>(name, std::move(binding));
}

template <typename T, typename Get, typename Set>
CLKProperty* LKFunctionProperty(CLKPropertyMap& map, const CTString& name, Get get, Set set)
{
    LKPropertyBinding<T> binding;
    binding.kind = LKPropertyBinding<T>::Accessors;
    binding.getter = std::move(get);
    if constexpr (!std::is_same_v<Set, std::nullptr_t>) {
        binding.setterKind = LKPropertyBinding<T>::ByValueSetter;
        binding.byValueSetter = std::move(set);
    }
    return new (map) CLKPropertyT<T>(name, std::move(binding));
}

template <typename T>
CLKProperty* LKMemberProperty(CLKPropertyMap& map, const CTString& name, T* member)
{
    return CLKPropertyT<T>::NewForMember(map, name, member);
}
