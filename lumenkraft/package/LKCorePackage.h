#pragma once

#include "lumenkraft/package/LKPackage.h"

// The framework's built-in package, without a folder: the primitive item types and the core controllers.
// The application registers it as "Core" at the bottom of the stack.
class CLKCorePackage : public CLKPackage {
public:
    void Load() override;
};
