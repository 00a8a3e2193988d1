#pragma once

#include "stall/ui/experiences/BaseExperienceControl.h"
#include "utilities/TString.h"

#include <set>
#include <string>

class CExperienceDriver_56;
class CLKBaseItem;

namespace Exp56 {

// A control drawn by one item tree of a package type, shown under "MainId.base" and kept between showings. The
// type and its paths come from scripts a campaign may replace: a missing type or item is logged once and skipped.
class CItemTreeControl : public CBaseExperienceControl {
public:
    ~CItemTreeControl() override;

    void OnTimerElapsed() override {}
    void Show() override;
    void Hide() override;

    CLKBaseItem* GetItem() const { return m_item; }

protected:
    CItemTreeControl(const char* itemType, const char* category);

    // Creates and initialises the tree; false (logged once) when no package has the type.
    bool CreateItem();
    // The item at the dotted path below the tree; null (logged once per path) when there is none.
    CLKBaseItem* Find(const char* path);
    template <typename Value>
    void Set(const char* property, const Value& value);
    void SetText(const char* property, const std::string& text) { Set(property, CTString(text)); }
    void LayOut();
    virtual CExperienceDriver_56* Driver() const = 0;
    std::string Copy(const std::string& key) const;
    void SetCopyVariable(const std::string& name, int32_t cents) const;

private:
    void ApplyPortraitLayout();

    const char* m_itemType;
    const char* m_category;
    // Owned; lent to "MainId.base" while shown.
    CLKBaseItem* m_item = nullptr;
    bool m_typeMissingLogged = false;
    std::set<std::string> m_missingPaths;
};

}  // namespace Exp56
