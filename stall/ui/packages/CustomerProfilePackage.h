#pragma once

#include "lumenkraft/package/LKPackage.h"

class CByteBuffer;

// A customer's profile pictures: no folder, only the images a UI mode adds from memory.
class CCustomerProfilePackage : public CLKPackage {
public:
    void Load() override {}
};

// The named profile package, loaded and pushed the first time it is asked for; null when it is not loaded.
CLKPackage* EnsureCustomerProfilePackage(const char* name);
// The picture's bytes decoded into the package under the image name; false when they are no picture.
bool AddCustomerProfileImage(CLKPackage& package, const char* imageName, const CByteBuffer* bytes);
