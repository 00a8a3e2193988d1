/*
 * Stores one raw pointer; replacing it does not delete the former provider.
 */
#include "lumenkraft/core/LKResourceProvider.h"

namespace {
CLKResourceProvider* g_resourceProvider = nullptr;
}

CLKResourceProvider* LKGetResourceProvider() { return g_resourceProvider; }

void LKSetResourceProvider(CLKResourceProvider* provider) { g_resourceProvider = provider; }
