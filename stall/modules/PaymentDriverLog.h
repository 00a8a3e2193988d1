#pragma once

#include "utilities/TString.h"
#include "utilities/log_manager/Log_Manager.h"

// The payment driver's log lines; each begins with the driver's name as "(%s)".
inline constexpr const char* kPaymentDriverCategory = "PMNT DRIVER";

#define PD_TRACE(...) LOG_TRACE(kPaymentDriverCategory, __VA_ARGS__)
#define PD_DEBUG(...) LOG_DEBUG(kPaymentDriverCategory, __VA_ARGS__)
#define PD_INFO(...) LOG_INFO(kPaymentDriverCategory, __VA_ARGS__)
#define PD_WARNING(...) LOG_WARNING(kPaymentDriverCategory, __VA_ARGS__)
#define PD_ERROR(...) LOG_ERROR(kPaymentDriverCategory, __VA_ARGS__)
// A text from the store or the processor, made safe for one log line.
#define PD_TEXT(text) EscapeForLog(text).c_str()
