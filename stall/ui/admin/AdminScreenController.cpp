/*
 * Reports, on behalf of the admin screens, an item that the package does not supply, naming it as
 * owner.item in the error log.
 */
#include "stall/ui/admin/AdminControllers.h"

#include "lumenkraft/core/LKBaseItem.h"
#include "lumenkraft/core/LKItem.h"
#include "utilities/log_manager/Log_Manager.h"

namespace Admin {

namespace {
constexpr const char* kCategory = "AdminScreens";
}  // namespace

void CAdminScreenController::LogMissing(const CTString& what, const CTString& owner) const
{
    LOG_ERROR(kCategory, "The admin package lacks the item \"%s.%s\"; it is skipped", owner.c_str(), what.c_str());
}

}  // namespace Admin
