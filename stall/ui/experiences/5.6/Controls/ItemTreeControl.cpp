#include "stall/ui/experiences/5.6/Controls/ItemTreeControl.h"

#include "data/volm4/MoneyText.h"
#include "lumenkraft/core/LKBaseItem.h"
#include "lumenkraft/core/LKItem.h"
#include "lumenkraft/package/LKPackageManager.h"
#include "stall/ui/UIManager.h"
#include "stall/ui/experiences/5.6/ExperienceDriver_56.h"
#include "stall/ui/modes/RetailUIMode.h"
#include "utilities/log_manager/Log_Manager.h"

namespace Exp56 {

namespace {

constexpr const char* kBaseId = "MainId.base";

}  // namespace

CItemTreeControl::CItemTreeControl(const char* itemType, const char* category)
    : m_itemType(itemType)
    , m_category(category)
{}

CItemTreeControl::~CItemTreeControl()
{
    if (!m_item) {
        return;
    }
    if (CLKBaseItem* parent = m_item->GetParent()) {
        parent->DeleteChild(m_item);
    } else {
        delete m_item;
    }
}

bool CItemTreeControl::CreateItem()
{
    if (m_item) {
        return true;
    }
    m_item = GetPackageManager().CreateItem(m_itemType);
    if (!m_item) {
        if (!m_typeMissingLogged) {
            m_typeMissingLogged = true;
            LOG_ERROR(m_category, "No item type \"%s\" for the %s control; it shows nothing", m_itemType,
                      GetName().c_str());
        }
        return false;
    }
    m_item->Initialize();
    return true;
}

void CItemTreeControl::Show()
{
    CLKBaseItem* base = g_pUIManager ? g_pUIManager->FindItem(kBaseId) : nullptr;
    if (!m_item || !base) {
        return;
    }
    if (auto* laidOut = dynamic_cast<Core::CLKItem*>(m_item)) {
        laidOut->SetAnchors(LKAnchors::None);
    }
    m_item->SetFrame(GetFrame());
    m_item->SetVisible(true);
    if (!m_item->GetParent()) {
        base->AddChild("", m_item);
    }
}

void CItemTreeControl::Hide()
{
    if (m_item && m_item->GetParent()) {
        m_item->GetParent()->RemoveChild(m_item);
    }
}

CLKBaseItem* CItemTreeControl::Find(const char* path)
{
    CLKBaseItem* found = m_item ? m_item->FindItem(path) : nullptr;
    if (!found && m_item && m_missingPaths.insert(path).second) {
        LOG_WARNING(m_category, "The %s item has no \"%s\"; skipped", m_itemType, path);
    }
    return found;
}

template <typename Value>
void CItemTreeControl::Set(const char* property, const Value& value)
{
    if (m_item) {
        m_item->SetProperty(property, value);
    }
}

template void CItemTreeControl::Set<bool>(const char*, const bool&);
template void CItemTreeControl::Set<int>(const char*, const int&);
template void CItemTreeControl::Set<CTString>(const char*, const CTString&);

void CItemTreeControl::LayOut()
{
    if (m_item) {
        m_item->LayoutTree();
    }
}

std::string CItemTreeControl::Copy(const std::string& key) const
{
    CRetailUIMode* mode = Driver() ? Driver()->GetUIMode() : nullptr;
    return mode ? mode->GetCopyText(key) : key;
}

void CItemTreeControl::SetCopyVariable(const std::string& name, int32_t cents) const
{
    if (CRetailUIMode* mode = Driver() ? Driver()->GetUIMode() : nullptr) {
        mode->SetCopyVariable(name, FormatCents(cents));
    }
}

}  // namespace Exp56
