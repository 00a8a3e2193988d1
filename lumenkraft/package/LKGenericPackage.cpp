/*
 * Runs the load of a folder package as fixed virtual steps; the root folder must be set before
 * them.
 */
#include "lumenkraft/package/LKGenericPackage.h"

void CLKGenericPackage::Load()
{
    RegisterItemTypes();
    LoadScripts();
    LoadImages();
    RegisterControllerTypes();
}

void CLKGenericPackage::LoadScripts() { LoadScriptsRecursive(GetRootFolder() + "/" + m_scriptsFolder); }

void CLKGenericPackage::LoadImages()
{
    LoadImagesFromFolder(GetRootFolder() + "/" + m_imagesFolder);
}
