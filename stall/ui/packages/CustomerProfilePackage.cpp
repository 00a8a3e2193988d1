#include "stall/ui/packages/CustomerProfilePackage.h"

#include "lumenkraft/package/LKPackageManager.h"
#include "utilities/ByteBuffer.h"

#include <string>

CLKPackage* EnsureCustomerProfilePackage(const char* name)
{
    CLKPackageManager& packages = GetPackageManager();
    if (!packages.IsPackageLoaded(name)) {
        packages.LoadPackage(name, new CCustomerProfilePackage());
        packages.PushPackage(name);
    }
    return packages.IsPackageLoaded(name) ? packages.GetPackage(name) : nullptr;
}

bool AddCustomerProfileImage(CLKPackage& package, const char* imageName, const CByteBuffer* bytes)
{
    const std::string data = bytes && bytes->GetData()
                                 ? std::string(reinterpret_cast<const char*>(bytes->GetData()), bytes->GetSize())
                                 : std::string();
    return package.AddImageFromData(imageName, data);
}
