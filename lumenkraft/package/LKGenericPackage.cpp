#include "lumenkraft/package/LKGenericPackage.h"

void CLKGenericPackage::Load()
{
    RegisterItemTypes();
    LoadScripts();
    LoadImages();
    RegisterControllerTypes();
}

void CLKGenericPackage::LoadScripts()
{
    // Script item types are read by the script type loader.
}

void CLKGenericPackage::LoadImages()
{
    LoadImagesFromFolder(GetRootFolder() + "/" + m_imagesFolder);
}
