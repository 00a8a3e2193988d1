/*
 * Keeps packages registered by name and answers resource lookups by walking a stack of those
 * names. A package takes part once LoadPackage has registered it and PushPackage has stacked its
 * name, in either order, because names are matched to packages at each lookup. Registry and stack
 * share one lock, held for the whole of a walk. Item creation can come back into the manager on
 * the same thread, so that lock has to be one its holder can take again.
 */
#include "lumenkraft/package/LKPackageManager.h"

#include "lumenkraft/core/LKBaseItem.h"
#include "lumenkraft/package/LKPackage.h"
#include "utilities/Stream.h"
#include "utilities/log_manager/Log_Manager.h"

#include <algorithm>
#include <set>

namespace {
const char* const kLKPackageManagerCategory = "Pkg Mgr";
}

CLKPackageManager& GetPackageManager()
{
    // Made on the first call and never deleted, so it stays usable while other statics are
    // destroyed. That first call also installs it as the resource provider.
    static CLKPackageManager* const manager = [] {
        auto* made = new CLKPackageManager;
        LKSetResourceProvider(made);
        return made;
    }();
    return *manager;
}

CLKPackageManager::~CLKPackageManager()
{
    // Another provider may have been installed since; only its own registration is cleared.
    if (LKGetResourceProvider() == this) {
        LKSetResourceProvider(nullptr);
    }
}

void CLKPackageManager::LoadPackage(const CTString& name, CLKPackage* package)
{
    LOG_INFO(kLKPackageManagerCategory, "Loading package (%s)", name.c_str());
    if (!package) {
        return;
    }
    // Loading takes long (every image is decoded): lookups go on meanwhile, the package is not yet visible.
    if (!package->IsLoaded()) {
        package->Load();
        package->SetLoaded(true);
    }
    CMutexLock lock(m_lock);
    // From here UnloadAll will delete the package, so it must have been allocated with new.
    m_registry[name] = package;
}

void CLKPackageManager::UnloadPackage(const CTString& name)
{
    CLKPackage* package = nullptr;
    {
        CMutexLock lock(m_lock);
        const auto found = m_registry.find(name);
        if (found == m_registry.end()) {
            return;
        }
        package = found->second;
        // Erased before unloading: a walk under way finishes first, and later ones no longer find
        // the package under this name. The name stays on the stack, where lookups skip it, and the
        // object is not deleted.
        m_registry.erase(found);
    }
    LOG_INFO(kLKPackageManagerCategory, "Unloading package (%s)", name.c_str());
    if (package && package->IsLoaded()) {
        package->Unload();
        package->SetLoaded(false);
    }
}

void CLKPackageManager::UnloadAll()
{
    CMutexLock lock(m_lock);
    // A package stacked twice comes up twice here, but the cleared loaded flag keeps it from being
    // unloaded again.
    for (CLKPackage* package : StackedPackages()) {
        if (package->IsLoaded()) {
            package->Unload();
            package->SetLoaded(false);
        }
    }
    // A package registered under two names is deleted once.
    std::set<CLKPackage*> deleted;
    for (auto& entry : m_registry) {
        if (deleted.insert(entry.second).second) {
            delete entry.second;
        }
    }
    m_registry.clear();
    m_stack.clear();
}

void CLKPackageManager::PushPackage(const CTString& name)
{
    LOG_DEBUG(kLKPackageManagerCategory, "Pushing package (%s) on stack", name.c_str());
    CMutexLock lock(m_lock);
    m_stack.push_back(name);
}

void CLKPackageManager::PopPackage()
{
    CMutexLock lock(m_lock);
    if (m_stack.empty()) {
        return;
    }
    LOG_DEBUG(kLKPackageManagerCategory, "Popping package (%s) off stack", m_stack.back().c_str());
    m_stack.pop_back();
}

void CLKPackageManager::RemoveFromStack(const CTString& name)
{
    CMutexLock lock(m_lock);
    // Searches from the bottom and removes one occurrence: A, B, A becomes B, A.
    const auto found = std::find(m_stack.begin(), m_stack.end(), name);
    if (found != m_stack.end()) {
        m_stack.erase(found);
    }
}

bool CLKPackageManager::IsPackageLoaded(const CTString& name)
{
    CMutexLock lock(m_lock);
    return m_registry.count(name) != 0;
}

CLKPackage* CLKPackageManager::GetPackage(const CTString& name)
{
    CMutexLock lock(m_lock);
    const auto found = m_registry.find(name);
    // The lock ends with this call, so the caller must not keep the pointer past UnloadAll.
    return found == m_registry.end() ? nullptr : found->second;
}

std::vector<CTString> CLKPackageManager::GetStack()
{
    CMutexLock lock(m_lock);
    return m_stack;
}

std::vector<CLKPackage*> CLKPackageManager::StackedPackages()
{
    // Asked for every item made: one allocation rather than one for each doubling.
    std::vector<CLKPackage*> packages;
    packages.reserve(m_stack.size());
    for (const CTString& name : m_stack) {
        const auto found = m_registry.find(name);
        if (found != m_registry.end() && found->second) {
            packages.push_back(found->second);
        }
    }
    return packages;
}

// The walks hold the lock, so no package leaves the registry (or is deleted) while it is asked.

CLKBaseItem* CLKPackageManager::CreateItem(const CTString& typeName)
{
    CMutexLock lock(m_lock);
    // Walked in place rather than copied: asked for every item made, also for each child of a script type.
    // By index, as a package may push or pop while it makes an item.
    for (size_t i = m_stack.size(); i-- > 0;) {
        // The stack may have shrunk during the last call: if three names become one while index 2
        // is asked, index 1 is skipped and index 0 is still tried.
        if (i >= m_stack.size()) {
            continue;
        }
        const auto found = m_registry.find(m_stack[i]);
        if (found == m_registry.end() || !found->second) {
            continue;
        }
        if (CLKBaseItem* item = found->second->CreateItem(typeName)) {
            item->Initialize();
            return item;
        }
    }
    return nullptr;
}

LKImageSlice CLKPackageManager::GetImage(const CTString& name)
{
    CMutexLock lock(m_lock);
    const std::vector<CLKPackage*> packages = StackedPackages();
    for (auto package = packages.rbegin(); package != packages.rend(); ++package) {
        LKImageSlice slice = (*package)->GetImage(name);
        if (slice.image) {
            return slice;
        }
    }
    return {};
}

CLKCursor* CLKPackageManager::GetCursor(const CTString& name)
{
    CMutexLock lock(m_lock);
    // Bottom first: with "base" below "skin", a cursor in both comes from "base", whereas GetImage
    // would take an image from "skin".
    for (CLKPackage* package : StackedPackages()) {
        if (std::unique_ptr<CLKCursor> cursor = package->GetCursorResource(name)) {
            return cursor.release();
        }
    }
    return nullptr;
}

CFileStream* CLKPackageManager::OpenFile(const CTString& relativePath)
{
    CMutexLock lock(m_lock);
    for (CLKPackage* package : StackedPackages()) {
        if (std::unique_ptr<CFileStream> file = package->OpenFile(relativePath)) {
            return file.release();
        }
    }
    return nullptr;
}

void CLKPackageManager::GetVideoInfo(const CTString& name, LKPoint& size, int64_t& duration)
{
    size = LKPoint(-1, -1);
    duration = 0;
    CMutexLock lock(m_lock);
    for (CLKPackage* package : StackedPackages()) {
        size = package->GetVideoSize(name);
        duration = package->GetVideoDuration(name);
        // An absent video gives (-1, -1) and 0, so the size is what tells it apart. If no package
        // has it, those values are what the caller receives.
        if (size.x >= 0 && size.y >= 0 && duration >= 0) {
            return;
        }
    }
}
