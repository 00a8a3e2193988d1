#pragma once

#include "lumenkraft/package/LKPackage.h"

// A customer's profile pictures: no folder, only the images a UI mode adds from memory.
class CCustomerProfilePackage : public CLKPackage {
public:
    void Load() override {}
};
