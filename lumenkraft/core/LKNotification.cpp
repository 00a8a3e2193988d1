/*
 * Hands a notification to the host's delegate, or releases it at once when none is set; posting
 * also ties the record to its sender's life token, which sending leaves out.
 */
#include "lumenkraft/core/LKNotification.h"

#include "lumenkraft/core/LKBaseItem.h"

void CLKNotificationSink::Post(CLKNotification* notification)
{
    if (notification && notification->sender && !notification->senderTracked) {
        notification->senderLife = notification->sender->GetLifeToken();
        notification->senderTracked = true;
    }
    Deliver(postDelegate, notification);
}

void CLKNotificationSink::Send(CLKNotification* notification) { Deliver(sendDelegate, notification); }

void CLKNotificationSink::Deliver(const LKNotificationDelegate& delegate, CLKNotification* notification)
{
    if (!delegate.IsEmpty()) {
        delegate.callback(delegate.receiver, notification);
        return;
    }
    // The release delegate is stored in the record, so it runs before the delete.
    notification->release.Call(notification->data);
    if (notification->owned) {
        delete notification;
    }
}
