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

#define PD_TRACE(...) PAYMENT_DRIVER_LOG(Trace, __VA_ARGS__)
#define PD_DEBUG(...) PAYMENT_DRIVER_LOG(Debug, __VA_ARGS__)
#define PD_INFO(...) PAYMENT_DRIVER_LOG(Info, __VA_ARGS__)
#define PD_WARNING(...) PAYMENT_DRIVER_LOG(Warning, __VA_ARGS__)
#define PD_ERROR(...) PAYMENT_DRIVER_LOG(Error, __VA_ARGS__)
// A text from the store or the processor, made safe for one log line.
#define PD_TEXT(text) EscapeForLog(text).c_str()
