#pragma once

#include "lumenkraft/core/LKItem.h"

#include <memory>
#include <vector>

class CLKItemTemplate;
struct LKForwardProperty;

namespace Core {

// The item of a script-defined type: its whole subtree is made from the type's templates when it is
// constructed; later changes to the type do not reach it.
class CLKScriptItem : public CLKItem {
public:
    CLKScriptItem(const std::vector<LKForwardProperty>& forwardedProperties,
                  const std::vector<std::unique_ptr<CLKItemTemplate>>& rootTemplates);

    virtual void Instantiate(CLKBaseItem* parent, const CLKItemTemplate& itemTemplate);

    // The script type the item was made as.
    const CTString& GetScriptTypeName() const { return m_scriptTypeName; }
    void SetScriptTypeName(const CTString& name) { m_scriptTypeName = name; }

private:
    CTString m_scriptTypeName;
};

}  // namespace Core
