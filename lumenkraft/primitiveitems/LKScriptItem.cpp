/*
 * Builds a tree of items by walking templates depth first during construction. Each item gets its
 * snapshots and its parent before its own children are made.
 */
#include "lumenkraft/primitiveitems/LKScriptItem.h"

#include "lumenkraft/package/LKItemTemplate.h"
#include "lumenkraft/package/LKPackageManager.h"
#include "lumenkraft/package/LKScriptType.h"

namespace Core {

CLKScriptItem::CLKScriptItem(const std::vector<LKForwardProperty>& forwardedProperties,
                             const std::vector<std::unique_ptr<CLKItemTemplate>>& rootTemplates)
{
    for (const LKForwardProperty& forwarded : forwardedProperties) {
        AddForwardedProperty(forwarded.alias, forwarded.itemPath, forwarded.propertyName);
    }
    for (const std::unique_ptr<CLKItemTemplate>& root : rootTemplates) {
        // Runs inside the constructor, so this class's Instantiate is called even if a derived
        // class overrides it.
        Instantiate(this, *root);
    }
}

void CLKScriptItem::Instantiate(CLKBaseItem* parent, const CLKItemTemplate& itemTemplate)
{
    // Lives until this call returns, so it spans the item's creation and the recursion into its
    // children. A refused level takes nothing from the budget.
    const CLKScriptNesting level(itemTemplate.GetTypeName());
    if (level.IsRefused() || !CLKScriptItemBudget::TakeItem()) {
        return;
    }
    CLKBaseItem* item = GetPackageManager().CreateItem(itemTemplate.GetTypeName());
    if (!item) {
        return;
    }
    item->Initialize();
    for (const std::unique_ptr<CLKPropertyMemento>& snapshot : itemTemplate.GetSnapshots()) {
        item->ApplyMemento(snapshot->GetName(), *snapshot);
    }
    // Attached after the snapshots, so GetId() is read with their values in place.
    parent->AddChild(item->GetId(), item);
    for (const std::unique_ptr<CLKItemTemplate>& child : itemTemplate.GetChildren()) {
        Instantiate(item, *child);
    }
}

}  // namespace Core
