/*
 * Keeps a stack of item trees and directs input and key focus to the newest. Each root has its own
 * responder chain, and the graph's current chain is switched as roots come and go. The current
 * chain is a raw pointer into m_roots, so it is cleared before its target is destroyed.
 */
#include "lumenkraft/core/LKItemGraph.h"

#include "lumenkraft/core/LKNotification.h"
#include "lumenkraft/core/LKResponderChain.h"

#include <algorithm>

CLKItemGraph::CLKItemGraph()
    : m_ownSink(std::make_unique<CLKNotificationSink>())
{
    SetNotificationSink(m_ownSink.get());
    SetAttachedRoot();
    // Visible from the start: pointer trackers test every ancestor, the graph included.
    Initialize();
}

CLKItemGraph::~CLKItemGraph()
{
    // Children go first, while the chain and the sink they may still use exist.
    DeleteAllChildren();
    SetResponderChain(nullptr);
    m_roots.clear();
    SetNotificationSink(nullptr);
    m_ownSink.reset();
}

void CLKItemGraph::AddRoot(const CTString& id, CLKBaseItem* item)
{
    m_roots.emplace_back(id, std::make_unique<CLKResponderChain>());
    // Set before AddChild, so the new tree joins under its own chain. The chain is a separate heap
    // object, so its address holds when m_roots grows.
    SetResponderChain(m_roots.back().second.get());
    AddChild(id, item);
    if (item) {
        item->SetKeyFocus();
    }
}

void CLKItemGraph::RemoveRoot(const CTString& id)
{
    DeleteChildById(id);
    auto found = std::find_if(m_roots.begin(), m_roots.end(), [&id](const auto& root) { return root.first == id; });
    if (found != m_roots.end()) {
        if (GetResponderChain() == found->second.get()) {
            SetResponderChain(nullptr);
        }
        m_roots.erase(found);
    }
    if (!m_roots.empty()) {
        // Removing C from A, B, C makes B's chain current.
        SetResponderChain(m_roots.back().second.get());
    }
}

void CLKItemGraph::ClearKeyFocus()
{
    CLKResponderChain* chain = GetResponderChain();
    if (chain && chain->GetKeyFocus()) {
        chain->GetKeyFocus()->ReleaseKeyFocus();
    }
}

bool CLKItemGraph::DispatchEvent(const CLKInputEvent& event)
{
    CLKResponderChain* chain = GetResponderChain();
    return chain ? chain->Dispatch(event) : false;
}

bool CLKItemGraph::HasKeyFocusItem() const
{
    CLKResponderChain* chain = GetResponderChain();
    return chain && chain->GetKeyFocus();
}
