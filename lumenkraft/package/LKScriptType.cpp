#include "lumenkraft/package/LKScriptType.h"

#include "lumenkraft/primitiveitems/LKScriptItem.h"
#include "utilities/ValueList.h"
#include "utilities/log_manager/Log_Manager.h"

LKScriptType::LKScriptType(CValueList* tree, CLKPackage* owner)
    : parsedTree(tree)
    , package(owner)
{}

LKScriptType::~LKScriptType() = default;

CLKBaseItem* LKScriptType::CreateItem()
{
    // A type met again while its own item is being made contains itself: compiling or making it would
    // never end. This also catches cycles that appear when a type is replaced after others were compiled.
    if (creating) {
        LOG_ERROR("Pkg Mgr", "Script type (%s) contains itself, left out", name.c_str());
        return nullptr;
    }
    if (refused) {
        return nullptr;
    }
    // Counted where its template is made; the outermost item itself is one more.
    const CLKScriptItemBudget budget;
    if (CLKScriptItemBudget::IsSpent()) {
        return nullptr;
    }
    creating = true;
    if (!built) {
        Build();
    }
    if (refused) {
        creating = false;
        return nullptr;
    }
    auto* item = new Core::CLKScriptItem(forwardedProperties, rootTemplates);
    item->SetScriptTypeName(name);
    creating = false;
    // A type inside a spent instantiation makes nothing; the one that started the count is to blame.
    if (CLKScriptItemBudget::IsSpent()) {
        delete item;
        if (budget.IsOwnCount()) {
            refused = true;
            LOG_ERROR("Pkg Mgr", "Script type (%s) makes more than %d items, left out", name.c_str(),
                      CLKScriptItemBudget::kMaxItems);
        }
        return nullptr;
    }
    return item;
}

CLKBaseItem* LKScriptType::CreateItemFor(void* type) { return static_cast<LKScriptType*>(type)->CreateItem(); }

void LKScriptType::Build()
{
    // The prototypes are counted apart from the item being made: a nested type too big is its own fault.
    const CLKScriptItemBudget::Apart prototypeItems;
    const CLKTemplateBudget templates;
    CLKPrototypes prototypes;
    for (int index = 0; parsedTree && index < parsedTree->GetCount(); ++index) {
        const CValueListItem& item = *parsedTree->GetItem(index);
        if (!item.IsType(kValueTypeBlock) || !item.GetBlock()) {
            continue;
        }
        const CValueList& block = *item.GetBlock();
        const std::string kind = block.GetString("__TYPE", "");
        if (kind == "LKItem") {
            if (CLKItemTemplate* root = BuildItemTemplate(item.GetName(), block, prototypes)) {
                rootTemplates.emplace_back(root);
            }
        } else if (kind == "ForwardProperty") {
            const CTString id = block.GetString("id", "");
            const CTString path = block.GetString("path", "");
            if (id.empty() || path.empty()) {
                continue;
            }
            const size_t dot = path.rfind('.');
            if (dot == std::string::npos) {
                forwardedProperties.push_back({ id, path, path });
            } else {
                forwardedProperties.push_back({ id, path.substr(0, dot), path.substr(dot + 1) });
            }
        }
    }
    parsedTree.reset();
    built = true;
    if (CLKTemplateBudget::IsSpent()) {
        refused = true;
        rootTemplates.clear();
        forwardedProperties.clear();
        LOG_ERROR("Pkg Mgr", "Script type (%s) holds more than %d items, left out", name.c_str(),
                  CLKTemplateBudget::kMaxTemplates);
    }
}
