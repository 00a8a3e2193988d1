/*
 * Defines the shared application pointer, null until an application object exists.
 */
#include "stall/Application.h"

IApplication* g_pApplication = nullptr;
