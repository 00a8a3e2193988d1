#include "stall/StallConfig.h"
