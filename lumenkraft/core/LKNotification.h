#pragma once

#include "lumenkraft/core/LKDelegate.h"
#include "utilities/TString.h"

#include <memory>

class CLKBaseItem;

// A record an item hands to the host.
class CLKNotification {
public:
    bool owned = false;
    // "REDRAW", "SETCURSOR", "INVOKE" and the host commands.
    CTString command;
    CLKBaseItem* sender = nullptr;
    CTString notificationClass;
    void* data = nullptr;
    LKReleaseDelegate release;
    // Taken from the sender when the record is posted: a record served later may outlive its sender.
    std::weak_ptr<void> senderLife;
    bool senderTracked = false;

    // A host drops such a record unserved: its data and actions refer to the sender.
    bool IsSenderGone() const { return senderTracked && senderLife.expired(); }
};

// The record that "INVOKE" carries: an event to fire later with a copy of its argument.
struct InvokeNotificationData {
    CTString eventName;
    void* data = nullptr;
    void (*releaseData)(void* data) = nullptr;
};

// The graph's channel to the host; every attached item reaches it.
class CLKNotificationSink {
public:
    // The host owns an owned record from here on; without a delegate it is released at once.
    void Post(CLKNotification* notification);
    // The host handles the record before this returns.
    void Send(CLKNotification* notification);

    LKNotificationDelegate postDelegate;
    LKNotificationDelegate sendDelegate;
    // For notifications to the host's parent window; the framework core does not use them.
    LKNotificationDelegate parentPostDelegate;
    LKNotificationDelegate parentSendDelegate;

private:
    static void Deliver(const LKNotificationDelegate& delegate, CLKNotification* notification);
};
