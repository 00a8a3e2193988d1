/*
 * Hides the middle of a card number, or the whole of a short one.
 */
#include "tillward/device/CardNumberMask.h"

#include "utilities/log_manager/Log_Manager.h"

namespace {

constexpr size_t kShownHead = 6;
constexpr size_t kShownTail = 4;

}  // namespace

std::string MaskCardNumber(const std::string& number, const char* logCategory)
{
    const size_t length = number.size();
    // 16 characters keep 6 asterisks in the middle, 11 keep one. Below 10 the unsigned subtraction
    // further down would wrap.
    if (length <= kShownHead + kShownTail) {
        LOG_WARNING(logCategory, "Unable to mask card number with only %d characters", static_cast<int>(length));
        return std::string(length, '*');
    }
    return number.substr(0, kShownHead) + std::string(length - kShownHead - kShownTail, '*') +
           number.substr(length - kShownTail);
}
