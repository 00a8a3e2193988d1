#pragma once

#include "lumenkraft/core/LKBaseItem.h"
#include "lumenkraft/core/LKProperty.h"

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
