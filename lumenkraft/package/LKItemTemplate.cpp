/*
 * Turns the item blocks of a compiled script into a tree of templates, and bounds how deep and how
 * large that work grows. BuildItemTemplate calls itself for nested item blocks, passing one
 * prototype cache down, and converts plain values through the prototype of the block's type. The
 * bounds are scope objects over thread-local counters: constructing one opens a level or a count
 * and destroying it puts the counter back, so scopes have to close in reverse order on the thread
 * that opened them.
 */
#include "lumenkraft/package/LKItemTemplate.h"

#include "lumenkraft/core/LKBaseItem.h"
#include "lumenkraft/package/LKPackageManager.h"
#include "utilities/ValueList.h"
#include "utilities/log_manager/Log_Manager.h"

namespace {

thread_local int t_scriptLevels = 0;

// The counts of the budgets in force on this thread; "active" while any item budget scope is open.
struct BudgetCount {
    int count = 0;
    bool spent = false;
};
thread_local BudgetCount t_items;
thread_local int t_itemScopes = 0;
thread_local BudgetCount t_templates;
thread_local int t_templateScopes = 0;

bool Take(BudgetCount& budget, int limit)
{
    // The flag is set by the first refused take, not by reaching the limit: with a limit of 20000,
    // the 20000th take succeeds and leaves it false, and the next one fails and sets it.
    if (budget.spent || budget.count >= limit) {
        budget.spent = true;
        return false;
    }
    ++budget.count;
    return true;
}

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
    // Other value types, among them blocks that are no item blocks, give no snapshot, and
    // BuildItemTemplate passes over them.
    return nullptr;
}

// The block's first "__TYPE" value reads "LKItem"; looked at in place rather than copied out.
bool IsItemBlock(const CValueListItem& item)
{
    if (!item.GetBlock() || !item.IsType(kValueTypeBlock)) {
        return false;
    }
    const CValueListItem* marker = item.GetBlock()->FindItem("__TYPE");
    return marker && marker->IsType(kValueTypeString) && marker->GetString() == "LKItem";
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
    // A refused level was never added to the counter, so taking it off here would let later
    // nesting go too deep.
    if (!m_refused) {
        --t_scriptLevels;
    }
}

CLKScriptItemBudget::CLKScriptItemBudget()
{
    if (t_itemScopes == 0) {
        m_ownCount = true;
        t_items = BudgetCount();
    }
    ++t_itemScopes;
}

CLKScriptItemBudget::~CLKScriptItemBudget()
{
    --t_itemScopes;
    if (m_ownCount) {
        t_items = BudgetCount();
    }
}

CLKScriptItemBudget::Apart::Apart()
    : m_savedCount(t_items.count)
    , m_savedSpent(t_items.spent)
    , m_savedScopes(t_itemScopes)
{
    // With the scope count at zero, the next CLKScriptItemBudget takes itself for the outermost
    // and starts from an empty count; the destructor puts the surrounding count back unchanged.
    t_items = BudgetCount();
    t_itemScopes = 0;
}

CLKScriptItemBudget::Apart::~Apart()
{
    t_items.count = m_savedCount;
    t_items.spent = m_savedSpent;
    t_itemScopes = m_savedScopes;
}

bool CLKScriptItemBudget::TakeItem()
{
    // Items made outside any script type (in code) are not counted.
    return t_itemScopes == 0 || Take(t_items, kMaxItems);
}

bool CLKScriptItemBudget::IsSpent() { return t_itemScopes != 0 && t_items.spent; }

CLKTemplateBudget::CLKTemplateBudget()
    : m_savedCount(t_templates.count)
    , m_savedSpent(t_templates.spent)
{
    // Unlike item scopes, which share the outermost count, a nested compilation starts at zero and
    // the outer count resumes when it ends.
    t_templates = BudgetCount();
    ++t_templateScopes;
}

CLKTemplateBudget::~CLKTemplateBudget()
{
    --t_templateScopes;
    t_templates.count = m_savedCount;
    t_templates.spent = m_savedSpent;
}

bool CLKTemplateBudget::TakeTemplate() { return t_templateScopes == 0 || Take(t_templates, kMaxTemplates); }

bool CLKTemplateBudget::IsSpent() { return t_templateScopes != 0 && t_templates.spent; }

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
    // Counted before the prototype is looked up, so blocks of unknown types use up the budget too.
    if (!CLKTemplateBudget::TakeTemplate()) {
        return nullptr;
    }
    const CLKBaseItem* prototype = prototypes.Get(typeName);
    if (!prototype) {
        return nullptr;
    }
    auto result = std::make_unique<CLKItemTemplate>(typeName);
    // At most one a value: one allocation rather than one for each doubling.
    result->ReserveSnapshots(static_cast<size_t>(list.GetCount()));
    for (int index = 0; index < list.GetCount(); ++index) {
        const CValueListItem& item = *list.GetItem(index);
        if (IsItemBlock(item)) {
            // A child that comes back null (too deep, over budget or of an unknown type) is left
            // out with its whole subtree, while its siblings and this template are still built.
            if (CLKItemTemplate* child = BuildItemTemplate(item.GetName(), *item.GetBlock(), prototypes)) {
                result->AddChild(child);
            }
        } else if (CLKPropertyMemento* snapshot = CreateSnapshot(*prototype, item)) {
            result->AddSnapshot(snapshot);
        }
    }
    return result.release();
}
