#pragma once

#include "lumenkraft/core/LKItemController.h"
#include "utilities/TString.h"

#include <set>
#include <string>

namespace StallCommon {

// What the admin and carhop screens share: items looked up by path below the controller's item. A path the
// package lacks is logged once as an Error and skipped, so a broken package cannot make a screen write through
// null. Each package words its own Error.
class CScreenItemController : public Core::CLKItemController {
protected:
    // The item at path below this controller's item; null (reported once) when the package lacks it.
    CLKBaseItem* RequireItem(const CTString& path);
    void SetItemVisible(const CTString& path, bool visible);
    void SetItemText(const CTString& path, const CTString& text);
    void SetItemInt(const CTString& path, const CTString& property, int value);
    void SetItemBool(const CTString& path, const CTString& property, bool value);
    void SetItemString(const CTString& path, const CTString& property, const CTString& value);
    // Connects or disconnects one handler; a missing item or undeclared event leaves it unbound, unreported.
    template <typename Receiver>
    void Bind(bool connect, const CTString& path, const CTString& event, Receiver* receiver,
              void (Receiver::*method)(CLKBaseItem*, const LKEventArgument&))
    {
        if (connect) {
            ConnectEvent(path, event, receiver, method);
        } else {
            DisconnectEvent(path, event);
        }
    }
    // Logs what is missing once per description; owner is the controller's item id, or "(unbound)".
    void ReportMissing(const CTString& what);

private:
    // How the package names a missing item at path, and how it logs a missing thing.
    virtual CTString DescribeMissingItem(const CTString& path) const = 0;
    virtual void LogMissing(const CTString& what, const CTString& owner) const = 0;

    std::set<std::string> m_reported;
};

}  // namespace StallCommon
