/*
 * Wraps the dynamic loader and works out where loaded code and the running program live on disk.
 * Loading takes a reference on a library; unloading gives it back and then probes by path whether
 * the file is still mapped. Relative paths are completed from the current directory at the time of
 * the call, so a directory change after the start alters the result.
 */
#include "platform/qev_eps_sim/loader/EngineLibrary.h"

#include <dlfcn.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <climits>

namespace {

std::string MakeAbsolute(const std::string& path)
{
    if (path.empty() || path.front() == '/') {
        return path;
    }
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) {
        return std::string();
    }
    std::string relative = path;
    // With /opt as the current directory, "././bin/x" becomes "/opt/bin/x"; a leading "../" stays
    // in the result.
    while (relative.rfind("./", 0) == 0) {
        relative.erase(0, 2);
    }
    return std::string(cwd) + "/" + relative;
}

}  // namespace

LibraryHandle LoadLibraryFile(const std::string& path, std::string* error)
{
    LibraryHandle library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library && error) {
        // dlerror clears its message when read, so it is fetched once and kept.
        const char* reason = dlerror();
        *error = reason ? reason : "cannot load " + path;
    }
    return library;
}

void* FindLibraryEntry(LibraryHandle library, const char* name)
{
    return library ? dlsym(library, name) : nullptr;
}

bool UnloadLibraryFile(LibraryHandle library, const std::string& path, std::string* error)
{
    if (library && dlclose(library) != 0) {
        const char* reason = dlerror();
        if (error) {
            *error = reason ? reason : "dlclose failed";
        }
        return false;
    }
    // A successful dlclose only drops one reference; another holder can keep the library mapped. A
    // null handle still gets this check.
    if (IsLibraryLoaded(path)) {
        if (error) {
            *error = path + " is still loaded";
        }
        return false;
    }
    return true;
}

bool IsLibraryLoaded(const std::string& path)
{
    // RTLD_NOLOAD finds only a library already in the process, yet success adds a reference, which
    // the dlclose below returns.
    LibraryHandle library = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!library) {
        return false;
    }
    dlclose(library);
    return true;
}

std::string LibraryPathOf(const void* address)
{
    Dl_info info{};
    if (dladdr(address, &info) == 0 || !info.dli_fname) {
        return std::string();
    }
    return MakeAbsolute(info.dli_fname);
}

std::string ProgramFolder()
{
    const char* started = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
    if (!started) {
        return std::string();
    }
    const std::string path = MakeAbsolute(started);
    const size_t slash = path.rfind('/');
    // The slash is kept: "/opt/app/run" gives "/opt/app/".
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}
