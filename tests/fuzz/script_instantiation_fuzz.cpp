// Item-tree scripts of downloaded content define item types that nest in one another. Up to four scripts
// (types "A" to "D", separated by a line "---") are loaded into a package on the framework's own item
// types and an item of type "A" is made: whatever the scripts say, the tree stays within the item caps,
// each type within the template cap, and every font size within its range. Nothing touches the disk.

#include "lumenkraft/core/LKBaseItem.h"
#include "lumenkraft/package/LKCorePackage.h"
#include "lumenkraft/package/LKItemTemplate.h"
#include "lumenkraft/package/LKPackage.h"
#include "lumenkraft/package/LKPackageManager.h"
#include "lumenkraft/package/LKScriptType.h"
#include "utilities/Stream.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The framework's primitive items make a few children of their own (a combo box's area and texts),
// which no script counts.
constexpr long kMaxChildrenOfOnePrimitive = 8;

void Fail(const char* what)
{
    std::fprintf(stderr, "script_instantiation_fuzz: %s\n", what);
    std::abort();
}

class ScriptPackage : public CLKPackage {
public:
    void Load() override {}
};

long CheckTree(const CLKBaseItem& item)
{
    float size = 0;
    if (item.GetProperty("font-size", size) && !(size >= 0.0f && size <= 1000.0f)) {
        Fail("a font size out of range");
    }
    long count = 1;
    for (int i = 0; i < item.GetChildCount(); ++i) {
        count += CheckTree(*item.GetChildAt(i));
    }
    return count;
}

std::vector<std::string> SplitScripts(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string separator = "\n---\n";
    std::vector<std::string> scripts;
    size_t start = 0;
    while (scripts.size() < 3) {
        const size_t found = text.find(separator, start);
        if (found == std::string::npos) {
            break;
        }
        scripts.push_back(text.substr(start, found - start));
        start = found + separator.size();
    }
    scripts.push_back(text.substr(start));
    return scripts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 64 * 1024) {
        return 0;
    }
    CLKPackageManager& manager = GetPackageManager();
    manager.LoadPackage("Core", new CLKCorePackage);
    manager.PushPackage("Core");
    auto* package = new ScriptPackage;
    const std::vector<std::string> scripts = SplitScripts(data, size);
    for (size_t i = 0; i < scripts.size(); ++i) {
        auto* copy = new uint8_t[scripts[i].size() + 1];
        std::memcpy(copy, scripts[i].data(), scripts[i].size());
        CMemoryStream stream(copy, static_cast<int>(scripts[i].size()), 64);
        package->LoadScriptFile(std::string(1, static_cast<char>('A' + i)), stream);
    }
    manager.LoadPackage("Scripts", package);
    manager.PushPackage("Scripts");

    if (CLKBaseItem* item = manager.CreateItem("A")) {
        if (CheckTree(*item) > (CLKScriptItemBudget::kMaxItems + 1) * kMaxChildrenOfOnePrimitive) {
            Fail("more items than the cap allows");
        }
        delete item;
    }
    for (size_t i = 0; i < scripts.size(); ++i) {
        const std::shared_ptr<LKScriptType> type = package->GetScriptType(std::string(1, static_cast<char>('A' + i)));
        if (type && type->rootTemplates.size() > static_cast<size_t>(CLKTemplateBudget::kMaxTemplates)) {
            Fail("more templates than the cap allows");
        }
    }
    manager.UnloadAll();
    return 0;
}
