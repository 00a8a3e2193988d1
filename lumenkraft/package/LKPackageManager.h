#pragma once

#include "lumenkraft/core/LKRect.h"
#include "lumenkraft/core/LKResourceProvider.h"
#include "lumenkraft/render/LKImageSlice.h"
#include "utilities/Mutex.h"
#include "utilities/TString.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CFileStream;
class CLKBaseItem;
class CLKPackage;

// The registry of packages and the stack that decides which package answers a lookup: item types and
// images from the top down (later packages override), cursors, files and videos from the bottom up.
// The retail loader thread loads, registers and stacks packages while the UI thread looks up, so the
// registry and the stack are guarded; a package's own tables are guarded by the package.
class CLKPackageManager : public CLKResourceProvider {
public:
    CLKPackageManager() = default;
    ~CLKPackageManager() override;
    CLKPackageManager(const CLKPackageManager&) = delete;
    CLKPackageManager& operator=(const CLKPackageManager&) = delete;

    void LoadPackage(const CTString& name, CLKPackage* package);
    void UnloadPackage(const CTString& name);
    // Unloads the stacked packages, deletes every registered one and empties registry and stack.
    void UnloadAll();
    void PushPackage(const CTString& name);
    void PopPackage();
    void RemoveFromStack(const CTString& name);
    bool IsPackageLoaded(const CTString& name);
    CLKPackage* GetPackage(const CTString& name);
    std::vector<CTString> GetStack();

    // Initialised; owned by the caller.
    CLKBaseItem* CreateItem(const CTString& typeName);
    LKImageSlice GetImage(const CTString& name);
    void GetImage(LKImageSlice& slice, const CTString& name) override { slice = GetImage(name); }
    // A new record owned by the caller, or null.
    CLKCursor* GetCursor(const CTString& name) override;
    // A new stream owned by the caller, or null.
    CFileStream* OpenFile(const CTString& relativePath) override;
    void GetVideoInfo(const CTString& name, LKPoint& size, int64_t& duration);

private:
    // The packages of the stack names that have one, bottom first.
    std::vector<CLKPackage*> StackedPackages();

    CMutex m_lock;
    std::map<std::string, CLKPackage*> m_registry;
    std::vector<CTString> m_stack;
};

// The process-wide package manager; it is the resource provider items use.
CLKPackageManager& GetPackageManager();
