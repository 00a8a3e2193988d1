#include "qev_pos/QEV_Constants.h"

namespace {

// A function-local object: the attach step may run before this file's own initialisers.
std::string& EngineDirectoryStorage()
{
    static std::string folder;
    return folder;
}

}  // namespace

const std::string& EngineDirectory()
{
    return EngineDirectoryStorage();
}

void SetEngineDirectory(const std::string& folder)
{
    std::string value = folder;
    if (!value.empty() && value.back() != '/') {
        value += '/';
    }
    EngineDirectoryStorage() = value;
}

std::string EngineFile(const char* name)
{
    return EngineDirectory() + name;
}

const std::string& PosVersionText()
{
    static const std::string text = std::string(kPosDllVersionConstant).substr(kPosDllVersionPrefixLength);
    return text;
}
