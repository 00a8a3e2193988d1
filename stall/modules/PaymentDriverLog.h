#pragma once

#include "utilities/log_manager/Log_Manager.h"

// The payment driver's lines carry its category and source file name wherever its parts are written, so the
// log reads as one driver's.
#define PAYMENT_DRIVER_LOG(level, format, ...)                                                                         \
    do {                                                                                                               \
        if (g_pLogManager)                                                                                             \
            g_pLogManager->level("PMNT DRIVER", "stall/modules/PaymentDriver.cpp", __LINE__,                           \
                                 (format)__VA_OPT__(, ) __VA_ARGS__);                                                  \
    } while (0)
