#pragma once

#include "utilities/TString.h"

class CLKBaseItem;
class CLKNotification;

// The argument an event carries; an event fired without one carries an empty argument.
struct LKEventArgument {
    const void* data = nullptr;
};

// A receiver with a callback, as items hand to the owners of their events.
struct LKEventDelegate {
    using Callback = void (*)(void* receiver, CLKBaseItem* sender, const LKEventArgument& argument);

    bool IsEmpty() const { return callback == nullptr; }

    // Binds a member function of the receiver.
    template <typename Receiver, void (Receiver::*Method)(CLKBaseItem*, const LKEventArgument&)>
    static LKEventDelegate Bind(Receiver* receiver)
    {
        return { receiver, [](void* r, CLKBaseItem* sender, const LKEventArgument& argument) {
                    (static_cast<Receiver*>(r)->*Method)(sender, argument);
                } };
    }

    void* receiver = nullptr;
    Callback callback = nullptr;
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
