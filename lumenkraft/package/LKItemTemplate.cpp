#include "lumenkraft/package/LKItemTemplate.h"

#include "lumenkraft/core/LKBaseItem.h"
#include "lumenkraft/package/LKPackageManager.h"
#include "utilities/ValueList.h"
#include "utilities/log_manager/Log_Manager.h"

namespace {

thread_local int t_scriptLevels = 0;

// The property value of a plain value item, converted by the prototype's property (or alias) of its name.
CLKPropertyMemento* CreateSnapshot(const CLKBaseItem& prototype, const CValueListItem& value)
{
    const CTString name = value.GetName();
    const std::string& type = value.GetType();
    if (type == kValueTypeBool) {
        return prototype.CreateMemento(name, value.GetBool());
    }
    if (type == kValueTypeChar) {
        return prototype.CreateMemento(name, static_cast<int>(value.GetChar()));
    }
    if (type == kValueTypeInt32) {
        return prototype.CreateMemento(name, static_cast<int>(value.GetInt32()));
    }
    if (type == kValueTypeInt64) {
        return prototype.CreateMemento(name, static_cast<int64_t>(value.GetInt64()));
    }
    if (type == kValueTypeDouble) {
        return prototype.CreateMemento(name, value.GetDouble());
    }
    if (type == kValueTypeString) {
        return prototype.CreateMemento(name, CTString(value.GetString()));
    }
    return nullptr;
}

bool IsItemBlock(const CValueListItem& item)
{
    return item.IsType(kValueTypeBlock) && item.GetBlock() && item.GetBlock()->GetString("__TYPE", "") == "LKItem";
}

}  // namespace

CLKScriptNesting::CLKScriptNesting(const CTString& typeName)
{
    if (t_scriptLevels >= kMaxLevels) {
        m_refused = true;
        LOG_ERROR("Pkg Mgr", "Script items nested deeper than %d levels at (%s), left out", kMaxLevels,
                  typeName.c_str());
        return;
    }
    ++t_scriptLevels;
}

CLKScriptNesting::~CLKScriptNesting()
{
    if (!m_refused) {
        --t_scriptLevels;
    }
}

CLKPrototypes::CLKPrototypes() = default;

CLKPrototypes::~CLKPrototypes() = default;

const CLKBaseItem* CLKPrototypes::Get(const CTString& typeName)
{
    const auto found = m_items.find(typeName);
    if (found != m_items.end()) {
        return found->second.get();
    }
    // A type no package makes is remembered too, so it is not asked for again.
    return m_items.emplace(typeName, GetPackageManager().CreateItem(typeName)).first->second.get();
}

CLKItemTemplate* BuildItemTemplate(const CTString& typeName, const CValueList& list)
{
    CLKPrototypes prototypes;
    return BuildItemTemplate(typeName, list, prototypes);
}

CLKItemTemplate* BuildItemTemplate(const CTString& typeName, const CValueList& list, CLKPrototypes& prototypes)
{
    const CLKScriptNesting level(typeName);
    if (level.IsRefused()) {
        return nullptr;
    }
    const CLKBaseItem* prototype = prototypes.Get(typeName);
    if (!prototype) {
        return nullptr;
    }
    auto result = std::make_unique<CLKItemTemplate>(typeName);
    for (int index = 0; index < list.GetCount(); ++index) {
        const CValueListItem& item = *list.GetItem(index);
        if (IsItemBlock(item)) {
            if (CLKItemTemplate* child = BuildItemTemplate(item.GetName(), *item.GetBlock(), prototypes)) {
                result->AddChild(child);
            }
        } else if (CLKPropertyMemento* snapshot = CreateSnapshot(*prototype, item)) {
            result->AddSnapshot(snapshot);
        }
    }
    return result.release();
}
