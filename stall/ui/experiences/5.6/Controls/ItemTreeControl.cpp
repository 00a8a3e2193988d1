#include "stall/ui/experiences/5.6/Controls/ItemTreeControl.h"

#include "data/volm4/MoneyText.h"
#include "lumenkraft/core/LKBaseItem.h"
#include "lumenkraft/core/LKItem.h"
#include "lumenkraft/package/LKPackageManager.h"
#include "stall/ui/UIManager.h"
#include "stall/ui/experiences/5.6/Controls/ItemHelpers.h"
#include "stall/ui/experiences/5.6/ExperienceDriver_56.h"
#include "stall/ui/modes/RetailUIMode.h"
#include "utilities/log_manager/Log_Manager.h"

namespace Exp56 {

namespace {

constexpr const char* kBaseId = "MainId.base";

// Every item of the layout that has a size gives its frame to the item at the same path in the tree; one without
// a size only leads to its children. A text of the layout scaled other than 1 gives its scale: a line drawn for
// 1920 units may not fit in 1080.
void CopySizedFrames(const CLKBaseItem& layout, CLKBaseItem& tree)
{
    for (int index = 0; index < layout.GetChildCount(); ++index) {
        const CLKBaseItem* from = layout.GetChildAt(index);
        CLKBaseItem* to = from ? tree.FindItem(from->GetId()) : nullptr;
        if (!to) {
            continue;
        }
        if (from->GetWidth() > 0 && from->GetHeight() > 0) {
            to->SetFrame(from->GetFrame());
        }
        float scale = 1;
        if (from->GetProperty("size-scale", scale) && scale != 1) {
            to->SetProperty<float>("size-scale", scale);
        }
        CopySizedFrames(*from, *to);
    }
}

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
    if (GetFrame().height > GetFrame().width) {
        ApplyPortraitLayout();
    }
    return true;
}

// A type drawn for the 1920-wide window stands partly outside a portrait one: the package's "<type>Portrait"
// script, when there is one, says where its parts stand there. The looks stay in the type's own script.
void CItemTreeControl::ApplyPortraitLayout()
{
    CLKBaseItem* layout = GetPackageManager().CreateItem(CTString(m_itemType) + "Portrait");
    if (!layout) {
        return;
    }
    layout->Initialize();
    CopySizedFrames(*layout, *m_item);
    DeleteItem(layout);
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
