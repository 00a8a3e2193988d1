/*
 * Finds items by path below the controller's own item and writes single properties on them. Each
 * setter goes through RequireItem, so a path that is not there turns the write into a no-op and
 * passes the package's wording of it to ReportMissing.
 */
#include "stall/ui/stall_common/ScreenItemController.h"

#include "lumenkraft/core/LKBaseItem.h"
#include "lumenkraft/core/LKItem.h"

namespace StallCommon {

CLKBaseItem* CScreenItemController::RequireItem(const CTString& path)
{
    CLKBaseItem* item = FindItem(path);
    if (!item) {
        ReportMissing(DescribeMissingItem(path));
    }
    return item;
}

void CScreenItemController::ReportMissing(const CTString& what)
{
    // The second member of insert's result is false for a description already in the set. The set
    // is never cleared, so a screen that keeps writing to the same missing path logs it once in
    // the controller's life.
    if (!m_reported.insert(what).second) {
        return;
    }
    LogMissing(what, GetItem() ? GetItem()->GetId() : CTString("(unbound)"));
}

void CScreenItemController::SetItemVisible(const CTString& path, bool visible)
{
    if (CLKBaseItem* item = RequireItem(path)) {
        item->SetVisible(visible);
    }
}

void CScreenItemController::SetItemText(const CTString& path, const CTString& text)
{
    SetItemString(path, "text", text);
}

void CScreenItemController::SetItemInt(const CTString& path, const CTString& property, int value)
{
    if (CLKBaseItem* item = RequireItem(path)) {
        item->SetProperty<int>(property, value);
    }
}

void CScreenItemController::SetItemBool(const CTString& path, const CTString& property, bool value)
{
    if (CLKBaseItem* item = RequireItem(path)) {
        item->SetProperty<bool>(property, value);
    }
}

void CScreenItemController::SetItemString(const CTString& path, const CTString& property, const CTString& value)
{
    if (CLKBaseItem* item = RequireItem(path)) {
        item->SetProperty<std::string>(property, value);
    }
}

}  // namespace StallCommon
