#pragma once

#include "lumenkraft/package/LKItemTemplate.h"
#include "utilities/TString.h"

#include <memory>
#include <vector>

class CLKBaseItem;
class CLKPackage;
class CValueList;

// An alias under which a script item exposes a property of an item inside it.
struct LKForwardProperty {
    CTString alias;
    // Ids joined by ".", from the script item down to the target item.
    CTString itemPath;
    CTString propertyName;
};

// The item type one script defines. Compiled into templates at the first item asked for; the package's
// item factory for the type points at this record.
struct LKScriptType {
    LKScriptType(CValueList* tree, CLKPackage* owner);
    ~LKScriptType();
    LKScriptType(const LKScriptType&) = delete;
    LKScriptType& operator=(const LKScriptType&) = delete;

    // A new script item, or null while an item of the type is being made (a type that contains itself).
    CLKBaseItem* CreateItem();
    void Build();
    // The item factory's function; the receiver is the type.
    static CLKBaseItem* CreateItemFor(void* type);

    bool built = false;
    std::vector<LKForwardProperty> forwardedProperties;
    std::vector<std::unique_ptr<CLKItemTemplate>> rootTemplates;
    // Owned; deleted once built.
    std::unique_ptr<CValueList> parsedTree;
    CLKPackage* package = nullptr;
    CTString name;
    bool creating = false;
    // Past a cap on its items or templates: makes nothing from then on.
    bool refused = false;
};
