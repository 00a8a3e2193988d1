#pragma once

#include "utilities/app_bus/AppBusNode.h"

#include <functional>
#include <string>

// The card terminal component as the application and the manager see it. It has one bus,
// "PaymentProcessorManager", to and from the payment processor manager, and answers the manager's requests
// with packets that carry a CPaymentInfo in the first payload slot:
//   "/boot" (RQST)                         -> "/boot" (RESP), success flag = boot result, no record
//   "/echo" with the request record        -> the same packet back, Type "RESP" and
//                                             ProcessorInfo.CheckerSignOn (bool) set in its record
//   "/payment/begin", "/void/begin",
//   "/cardread/begin"                      -> later "/swipe/good", "/swipe/bad" or "/error"
//   "/payment/runauto", "/payment/runmanual" -> "/payment/resolution" with the result fields, or
//                                             "/payment/timeout" when the host did not answer in time
//   "/void/run"                            -> "/void/resolution" with the result fields
//   "/payment/end", "/void/end", "/cardread/end", "/status" -> no answer
// and may post "/signon/timeout" (failure flag, no record) at any time.
class IPaymentDeviceManager {
public:
    static constexpr const char* kBusName = "PaymentProcessorManager";
    static constexpr uint32_t kPeriodMs = 100;

    virtual ~IPaymentDeviceManager() = default;

    // Adds the bus; the component back to mode Idle. Before the queues are set.
    virtual void Init() = 0;
    virtual void SetInQueue(CAppBusQueue* queue) = 0;
    virtual void SetOutQueue(CAppBusQueue* queue) = 0;
    // Called on the component's own thread with the host's number of a sale the moment the terminal has sent
    // it, before "/payment/sent" is posted: the manager's thread may not see that packet before a stop.
    using SaleSentListener = std::function<void(const std::string& sequenceNumber)>;
    virtual void SetSaleSentListener(SaleSentListener listener) = 0;

    // Resets the stop event and starts the worker thread.
    virtual bool StartThread() = 0;
    // Sets the stop event with 1; does not wait.
    virtual void Stop() = 0;
    // Waits up to 3000 ms for the worker and every one-shot thread of the component. False when one is still
    // running: the component must then stay alive.
    virtual bool WaitForStop() = 0;
    // Frees the transaction record in progress. Only once every thread of the component has ended.
    virtual void Shutdown() = 0;
};
