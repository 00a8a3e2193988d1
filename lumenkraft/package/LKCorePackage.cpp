#include "lumenkraft/package/LKCorePackage.h"

void CLKCorePackage::Load()
{
    RegisterPrimitiveItemTypes();
}
