#include "stall/ui/admin/AdminControllers.h"

#include "lumenkraft/core/LKBaseItem.h"
#include "lumenkraft/core/LKItem.h"
#include "utilities/log_manager/Log_Manager.h"

namespace Admin {

namespace {
constexpr const char* kCategory = "AdminScreens";
}  // namespace

CLKBaseItem* CAdminScreenController::RequireItem(const CTString& path)
{
    CLKBaseItem* item = FindItem(path);
    if (!item) {
        ReportMissing(path);
    }
    return item;
}

void CAdminScreenController::ReportMissing(const CTString& path)
{
    if (!m_reported.insert(path).second) {
        return;
    }
    const CTString screen = GetItem() ? GetItem()->GetId() : CTString("(unbound)");
    LOG_ERROR(kCategory, "The admin package lacks the item \"%s.%s\"; it is skipped", screen.c_str(), path.c_str());
}

void CAdminScreenController::SetItemVisible(const CTString& path, bool visible)
{
    if (CLKBaseItem* item = RequireItem(path)) {
        item->SetVisible(visible);
    }
}

void CAdminScreenController::SetItemText(const CTString& path, const CTString& text)
{
    if (CLKBaseItem* item = RequireItem(path)) {
        item->SetProperty<std::string>("text", text);
    }
}

void CAdminScreenController::SetItemInt(const CTString& path, const CTString& property, int value)
{
    if (CLKBaseItem* item = RequireItem(path)) {
        item->SetProperty<int>(property, value);
    }
}

void CAdminScreenController::SetItemBool(const CTString& path, const CTString& property, bool value)
{
    if (CLKBaseItem* item = RequireItem(path)) {
        item->SetProperty<bool>(property, value);
    }
}

}  // namespace Admin
