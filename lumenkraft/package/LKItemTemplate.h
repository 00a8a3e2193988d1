#pragma once

#include "lumenkraft/core/LKPropertyMemento.h"
#include "utilities/TString.h"

#include <map>
#include <memory>
#include <vector>

class CLKBaseItem;
class CValueList;

// One item block of a compiled script: the type to make, its values already converted to their
// properties' types, and the templates of its children.
class CLKItemTemplate {
public:
    explicit CLKItemTemplate(const CTString& typeName)
        : m_typeName(typeName)
    {}

    const CTString& GetTypeName() const { return m_typeName; }
    const std::vector<std::unique_ptr<CLKPropertyMemento>>& GetSnapshots() const { return m_snapshots; }
    const std::vector<std::unique_ptr<CLKItemTemplate>>& GetChildren() const { return m_children; }

    void ReserveSnapshots(size_t count) { m_snapshots.reserve(count); }
    void AddSnapshot(CLKPropertyMemento* snapshot) { m_snapshots.emplace_back(snapshot); }
    void AddChild(CLKItemTemplate* child) { m_children.emplace_back(child); }

private:
    CTString m_typeName;
    std::vector<std::unique_ptr<CLKPropertyMemento>> m_snapshots;
    std::vector<std::unique_ptr<CLKItemTemplate>> m_children;
};

// Null when no stacked package makes the type; owned by the caller.
CLKItemTemplate* BuildItemTemplate(const CTString& typeName, const CValueList& list);

// The items that convert values for the templates of one compilation, one per type name: every block of a
// type converts its values alike, so one prototype serves them all.
class CLKPrototypes {
public:
    CLKPrototypes();
    ~CLKPrototypes();
    CLKPrototypes(const CLKPrototypes&) = delete;
    CLKPrototypes& operator=(const CLKPrototypes&) = delete;

    // Null when no stacked package makes the type.
    const CLKBaseItem* Get(const CTString& typeName);

private:
    std::map<CTString, std::unique_ptr<CLKBaseItem>> m_items;
};

CLKItemTemplate* BuildItemTemplate(const CTString& typeName, const CValueList& list, CLKPrototypes& prototypes);

// Counts the item levels that script types build and instantiate on this thread. Script types nest
// through one another, so one script's own nesting limit does not bound the stack: past the limit the
// level is refused, logged, and left out.
class CLKScriptNesting {
public:
    static constexpr int kMaxLevels = 256;

    explicit CLKScriptNesting(const CTString& typeName);
    ~CLKScriptNesting();
    CLKScriptNesting(const CLKScriptNesting&) = delete;
    CLKScriptNesting& operator=(const CLKScriptNesting&) = delete;

    bool IsRefused() const { return m_refused; }

private:
    bool m_refused = false;
};

// Bounds how many items script types expand to. Scripts come with downloaded content, and a few lines
// that nest one type into another grow exponentially: one instantiation of a script type, with every
// script type inside it, makes at most kMaxItems items. The outermost scope of a thread starts the count
// (and owns it); scopes inside it share it.
class CLKScriptItemBudget {
public:
    static constexpr int kMaxItems = 20000;

    CLKScriptItemBudget();
    ~CLKScriptItemBudget();
    CLKScriptItemBudget(const CLKScriptItemBudget&) = delete;
    CLKScriptItemBudget& operator=(const CLKScriptItemBudget&) = delete;

    bool IsOwnCount() const { return m_ownCount; }
    // Counts one item about to be made; false once the count is spent (then it stays spent).
    static bool TakeItem();
    static bool IsSpent();

    // While it lives, the scopes around it are set aside: the next scope starts a count of its own.
    class Apart {
    public:
        Apart();
        ~Apart();
        Apart(const Apart&) = delete;
        Apart& operator=(const Apart&) = delete;

    private:
        int m_savedCount = 0;
        bool m_savedSpent = false;
        int m_savedScopes = 0;
    };

private:
    bool m_ownCount = false;
};

// The templates one compilation of a script type makes, at most kMaxTemplates; each compilation counts
// its own (a type compiled while another compiles does not add to it).
class CLKTemplateBudget {
public:
    static constexpr int kMaxTemplates = 20000;

    CLKTemplateBudget();
    ~CLKTemplateBudget();
    CLKTemplateBudget(const CLKTemplateBudget&) = delete;
    CLKTemplateBudget& operator=(const CLKTemplateBudget&) = delete;

    // Counts one template; false once the count is spent.
    static bool TakeTemplate();
    static bool IsSpent();

private:
    int m_savedCount = 0;
    bool m_savedSpent = false;
};
