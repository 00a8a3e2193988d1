#pragma once

#include "lumenkraft/core/LKBaseItem.h"

#include <memory>
#include <utility>
#include <vector>

class CLKInputEvent;
class CLKNotificationSink;
class CLKResponderChain;

// The root of the live tree: a stack of roots, each with its own responder chain; only the top one
// gets input.
class CLKItemGraph : public CLKBaseItem {
public:
    CLKItemGraph();
    ~CLKItemGraph() override;

    void CreateChildren() override {}
    virtual void AddRoot(const CTString& id, CLKBaseItem* item);
    virtual void RemoveRoot(const CTString& id);
    virtual void ClearKeyFocus();

    bool DispatchEvent(const CLKInputEvent& event);
    bool HasKeyFocusItem() const;
    int GetRootCount() const { return static_cast<int>(m_roots.size()); }

private:
    std::vector<std::pair<CTString, std::unique_ptr<CLKResponderChain>>> m_roots;
    std::unique_ptr<CLKNotificationSink> m_ownSink;
};
