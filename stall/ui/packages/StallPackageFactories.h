#pragma once

#include "lumenkraft/package/LKPackage.h"

#include <cstddef>
#include <new>

// Factories of the stall's own controllers and items: one object made with its default constructor, null
// when memory runs out.
template <typename Controller>
LKControllerFactory StallControllerFactory()
{
    return LKControllerFactory::FromFunction(
        []() -> Core::CLKItemController* { return new (std::nothrow) Controller; });
}

template <typename Item>
LKItemFactory StallItemFactory()
{
    return LKItemFactory::FromFunction([]() -> CLKBaseItem* { return new (std::nothrow) Item; });
}

// One row of a package's registration table.
template <typename Factory>
struct StallTypeEntry {
    const char* name;
    Factory factory;
};

using StallControllerEntry = StallTypeEntry<LKControllerFactory>;
using StallItemEntry = StallTypeEntry<LKItemFactory>;

// Registers a table's rows in its order.
template <size_t Count>
void RegisterControllerTable(CLKPackage& package, const StallControllerEntry (&table)[Count])
{
    for (const StallControllerEntry& entry : table) {
        package.RegisterControllerType(entry.name, entry.factory);
    }
}

template <size_t Count>
void RegisterItemTable(CLKPackage& package, const StallItemEntry (&table)[Count])
{
    for (const StallItemEntry& entry : table) {
        package.RegisterItemType(entry.name, entry.factory);
    }
}
