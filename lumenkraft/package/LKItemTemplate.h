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
