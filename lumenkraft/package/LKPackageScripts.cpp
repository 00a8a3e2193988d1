// How a package finds its scripts and registers the item types they define.

#include "lumenkraft/core/LKScriptParser.h"
#include "lumenkraft/package/LKPackage.h"
#include "lumenkraft/package/LKScriptType.h"
#include "utilities/FileSystem.h"
#include "utilities/Stream.h"
#include "utilities/ValueList.h"
#include "utilities/log_manager/Log_Manager.h"

#include <memory>

void CLKPackage::LoadScriptsRecursive(const CTString& folder)
{
    LoadScriptsInFolder(folder);
    for (const std::string& name : ListFolderNames(folder)) {
        if (!name.empty() && name[0] != '.') {
            LoadScriptsRecursive(folder + "/" + name);
        }
    }
}

void CLKPackage::LoadScriptsInFolder(const CTString& folder)
{
    for (const std::string& name : ListFileNames(folder)) {
        if (name.size() >= 3 && name.compare(name.size() - 3, 3, ".ss") == 0) {
            LoadScriptPath(folder + "/" + name);
        }
    }
}

void CLKPackage::LoadScriptPath(const CTString& path)
{
    const size_t slash = path.rfind('/');
    const std::string fileName = path.substr(slash == std::string::npos ? 0 : slash + 1);
    const size_t dot = fileName.rfind('.');
    const CTString typeName = fileName.substr(0, dot);
    CFileStream stream;
    if (stream.Open(path, CFileStream::kRead)) {
        LoadScriptFile(typeName, stream);
    }
}

void CLKPackage::LoadScriptFile(const CTString& typeName, CStream& stream)
{
    auto tree = std::make_unique<CValueList>();
    LKScriptError error;
    CLKScriptParser parser;
    if (!parser.Parse(*tree, stream, &error)) {
        // Scripts come with downloaded content: a broken one is named in the log rather than vanishing.
        LOG_WARNING("Pkg Mgr", "Script type (%s) not loaded: %s (%s)", typeName.c_str(), error.message.c_str(),
                    error.location.c_str());
        return;
    }
    auto type = std::make_shared<LKScriptType>(tree.release(), this);
    type->name = typeName;
    const LKItemFactory factory { type.get(), &LKScriptType::CreateItemFor };
    // The factory moves to the new record before the old one is dropped with its table entry.
    RegisterItemType(typeName, factory);
    AddScriptType(typeName, type);
}
