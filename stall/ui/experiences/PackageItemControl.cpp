/*
 * Creates a package item once, lends it to the base item for showing and takes it back for hiding.
 * Show and Hide do nothing until Build has made the item. Hiding only detaches it, so the next
 * Show uses the same one.
 */
#include "stall/ui/experiences/PackageItemControl.h"

#include "lumenkraft/core/LKItem.h"
#include "lumenkraft/package/LKPackageManager.h"
#include "stall/ui/UIManager.h"
#include "utilities/log_manager/Log_Manager.h"

#include <utility>

namespace {

constexpr const char* kPackageItemCategory = "Base Experience Screen";
constexpr const char* kBaseId = "MainId.base";

}  // namespace

CPackageItemControl::CPackageItemControl(std::string itemType, bool placeAtFrame)
    : m_itemType(std::move(itemType))
    , m_placeAtFrame(placeAtFrame)
{}

CPackageItemControl::~CPackageItemControl()
{
    if (!m_item) {
        return;
    }
    // While shown, the item is deleted through its parent, so that the parent is not left pointing
    // at a deleted child.
    if (CLKBaseItem* parent = m_item->GetParent()) {
        parent->DeleteChild(m_item);
    } else {
        delete m_item;
    }
}

void CPackageItemControl::Build()
{
    // A second Build keeps the first item; after a failed one it tries again.
    if (m_item) {
        return;
    }
    m_item = GetPackageManager().CreateItem(m_itemType);
    if (!m_item) {
        LOG_ERROR(kPackageItemCategory, "No item type \"%s\" for the %s control", m_itemType.c_str(),
                  GetName().c_str());
        return;
    }
    m_item->Initialize();
    if (m_placeAtFrame) {
        m_item->SetFrame(GetFrame());
    } else if (auto* laidOut = dynamic_cast<Core::CLKItem*>(m_item)) {
        laidOut->SetAnchors(LKAnchors::Fill);
    }
    m_item->SetVisible(true);
}

void CPackageItemControl::Show()
{
    CLKBaseItem* base = g_pUIManager ? g_pUIManager->FindItem(kBaseId) : nullptr;
    if (m_item && base) {
        base->AddChild(GetName(), m_item);
    }
}

void CPackageItemControl::Hide()
{
    if (m_item && m_item->GetParent()) {
        m_item->GetParent()->RemoveChild(m_item);
    }
}
