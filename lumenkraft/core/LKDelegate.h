#pragma once

#include "utilities/TString.h"

#include <functional>

class CLKBaseItem;
class CLKNotification;

// The argument an event carries; an event fired without one carries an empty argument.
struct LKEventArgument {
    const void* data = nullptr;
};

// A receiver with a callback, as items hand to the owners of their events: a plain function taking the
// receiver, or a member function of the receiver.
struct LKEventDelegate {
    using Callback = void (*)(void* receiver, CLKBaseItem* sender, const LKEventArgument& argument);
    using Method = std::function<void(CLKBaseItem* sender, const LKEventArgument& argument)>;

    LKEventDelegate() = default;
    LKEventDelegate(void* eventReceiver, Callback eventCallback)
        : receiver(eventReceiver)
        , callback(eventCallback)
    {}

    template <typename Receiver>
    static LKEventDelegate Bind(Receiver* receiver, void (Receiver::*method)(CLKBaseItem*, const LKEventArgument&))
    {
        LKEventDelegate delegate;
        delegate.receiver = receiver;
        delegate.method = [receiver, method](CLKBaseItem* sender, const LKEventArgument& argument) {
            (receiver->*method)(sender, argument);
        };
        return delegate;
    }

    bool IsEmpty() const { return callback == nullptr && !method; }
    void Invoke(CLKBaseItem* sender, const LKEventArgument& argument) const
    {
        if (callback) {
            callback(receiver, sender, argument);
        } else if (method) {
            method(sender, argument);
        }
    }

    void* receiver = nullptr;
    Callback callback = nullptr;
    Method method;
};

// Called when an item is destroyed, with the observer's key and the item.
struct LKDestroyDelegate {
    using Callback = void (*)(void* receiver, const CTString& key, CLKBaseItem* item);

    bool IsEmpty() const { return callback == nullptr; }

    void* receiver = nullptr;
    Callback callback = nullptr;
};

// Frees the data of a notification.
struct LKReleaseDelegate {
    using Callback = void (*)(void* context, void* data);

    bool IsEmpty() const { return callback == nullptr; }
    void Call(void* data) const
    {
        if (callback) {
            callback(context, data);
        }
    }

    void* context = nullptr;
    Callback callback = nullptr;
};

// The host's handler of notifications.
struct LKNotificationDelegate {
    using Callback = void (*)(void* receiver, CLKNotification* notification);

    bool IsEmpty() const { return callback == nullptr; }

    void* receiver = nullptr;
    Callback callback = nullptr;
};
