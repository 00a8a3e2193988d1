/*
 * Creates the root item and the list that fills it, and finds the root's transition by name and
 * control together, so starting, querying and stopping all reach the same animation.
 */
#include "stall/ui/experiences/OrderConfirmation/OrderControlBase.h"

#include "lumenkraft/core/LKAnimationManager.h"
#include "lumenkraft/core/LKItem.h"
#include "stall/ui/experiences/5.6/Controls/ItemHelpers.h"

using namespace Exp56;

COrderControlBase::~COrderControlBase()
{
    // Comes before the root is deleted, since ending a transition applies its end values.
    StopTransition();
    DeleteItem(m_rootItem);
}

CLKAnimation* COrderControlBase::StartTransition(float seconds)
{
    return CLKAnimationManager::Get().CreateAnimation(kTransition, seconds, this);
}

bool COrderControlBase::IsTransitionRunning() const
{
    return CLKAnimationManager::Get().FindAnimation(kTransition, this) != nullptr;
}

void COrderControlBase::StopTransition() { CLKAnimationManager::Get().RemoveAnimation(kTransition, this); }

void COrderControlBase::Build()
{
    m_rootItem = NewRootItem("Item", GetFrame());
    if (!m_rootItem) {
        return;
    }
    m_listItem = NewItem("OrderConfirmationList");
    // The root stays without a list here, so m_listItem can be null while m_rootItem is not.
    if (!m_listItem) {
        return;
    }
    SetAnchorsOf(m_listItem, LKAnchors::Fill);
    m_listItem->SetVisible(true);
    m_listItem->SetProperty("vertical-spacing", 10);
    m_listItem->SetProperty("top-spacing", 30);
    m_rootItem->AddChild("OrderConfirmationList", m_listItem);
    // Runs last, once the list is a child with its anchors set.
    m_rootItem->LayoutTree();
}
