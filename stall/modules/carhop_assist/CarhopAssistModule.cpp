#include "stall/modules/carhop_assist/CarhopAssistModule.h"

CCarhopAssistModule::CCarhopAssistModule()
    : CPaymentModule("CarhopAssistModule")
{
}
