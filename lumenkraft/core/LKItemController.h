#pragma once

#include "lumenkraft/core/LKDelegate.h"
#include "lumenkraft/core/LKPropertyMap.h"
#include "utilities/TString.h"

class CLKBaseItem;
class CLKInputEvent;

namespace Core {

class CLKItem;

// Gives one item its behaviour: extra properties, events, lifecycle and input calls. The item owns it.
class CLKItemController {
public:
    CLKItemController() = default;
    virtual ~CLKItemController() = default;
    CLKItemController(const CLKItemController&) = delete;
    CLKItemController& operator=(const CLKItemController&) = delete;

    virtual void RegisterProperties(CLKPropertyMap&) {}
    virtual void DeclareEvents(bool) {}
    virtual void Connect(bool) {}
    virtual void CreateChildren() {}
    virtual void OnAttached() {}
    virtual void OnDetached() {}
    virtual void OnShow() {}
    virtual void OnHide() {}
    // Kept for its place among the operations; nothing calls it.
    virtual void Unused() {}
    virtual void OnFrameChanged() {}
    virtual void OnKeyFocus() {}
    virtual void OnKeyFocusLost() {}
    virtual bool HandleEvent(const CLKInputEvent&) { return false; }

    // Each does nothing (null, false) without an item.
    CLKItem* GetItem() const { return m_item; }
    void SetItem(CLKItem* item) { m_item = item; }
    CLKBaseItem* FindChild(const CTString& id) const;
    CLKBaseItem* FindItem(const CTString& path) const;
    void SetKeyFocus();
    void ReleaseKeyFocus();
    bool HasKeyFocus() const;
    void CapturePointer(int flags);
    void DeclareEvent(const CTString& name);
    void FireEvent(const CTString& name);
    void ConnectEvent(const CTString& path, const CTString& name, void* receiver, LKEventDelegate::Callback callback);
    void ConnectEvent(const CTString& path, const CTString& name, const LKEventDelegate& handler);
    template <typename Receiver>
    void ConnectEvent(const CTString& path, const CTString& name, Receiver* receiver,
                      void (Receiver::*method)(CLKBaseItem*, const LKEventArgument&))
    {
        ConnectEvent(path, name, LKEventDelegate::Bind(receiver, method));
    }
    void DisconnectEvent(const CTString& path, const CTString& name);
    void DisconnectOwnEvent(const CTString& name);
    void PostNotification(const CTString& command, const CTString& notificationClass, void* data,
                          const LKReleaseDelegate& release);
    void SendNotification(const CTString& command, const CTString& notificationClass, void* data);
    void Invalidate();
    // Fires the item's event later from the host's loop, with a copy of the pointer data; only when handled.
    void InvokeEvent(const CTString& name, const void* pointerData);
    // The general form: the event carries `data`, which the record owns and frees with `deleter` once served
    // (or at once when nothing listens or the item is not attached). Null data needs no deleter.
    void InvokeEvent(const CTString& name, void* data, void (*deleter)(void*));
    // Copies the value only when the event has a handler, so an unheard event allocates nothing.
    template <typename T>
    void InvokeEventWith(const CTString& name, const T& value)
    {
        if (HasEventHandler(name)) {
            InvokeEvent(name, new T(value), [](void* data) { delete static_cast<T*>(data); });
        }
    }
    bool HasEventHandler(const CTString& name) const;

private:
    CLKItem* m_item = nullptr;
};

}  // namespace Core
