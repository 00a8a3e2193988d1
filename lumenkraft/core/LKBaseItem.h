#pragma once

#include "lumenkraft/core/LKDelegate.h"
#include "lumenkraft/core/LKPropertyMap.h"
#include "lumenkraft/core/LKRect.h"
#include "lumenkraft/core/LKRenderList.h"
#include "utilities/TString.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

class CLKInputEvent;
class CLKNotificationSink;
class CLKResponderChain;
class ILKCanvas;
class ILKCompositor;

// The base of every item: an id, a frame in the parent's coordinates (y up), owned children, typed
// properties, named events and the operations that layout, input routing and rendering call.
class CLKBaseItem {
public:
    enum ChildEventOrder { ChildrenFirst = 1, ItemFirst = 2 };

    CLKBaseItem();
    virtual ~CLKBaseItem();
    CLKBaseItem(const CLKBaseItem&) = delete;
    CLKBaseItem& operator=(const CLKBaseItem&) = delete;

    virtual void CollectRenderables(LKRenderList& list);
    virtual bool IsLayer() const { return false; }
    // Clips its subtree to its frame: the gathering walk asks it for renderables and a layer drawing it
    // clips its subtree.
    virtual bool ClipsSubtree() const { return false; }
    virtual void CreateChildren() = 0;
    virtual void RegisterProperties(CLKPropertyMap& properties);
    virtual void AddRenderables(LKRenderList& list);
    virtual void Draw(ILKCanvas* canvas);
    virtual void DrawAfterChildren(ILKCanvas* canvas);
    virtual void Invalidate();
    virtual void OnFrameChanged() {}
    virtual void OnVisibilityChanged() {}
    virtual void SetCursor(const CTString& name);
    virtual void ResetCursor();
    virtual void ClearCursorName() { m_cursorName.clear(); }
    virtual void LayoutTree();
    // A point in the parent's coordinates.
    virtual bool HitTest(const LKPoint& point) const { return m_frame.Contains(point); }
    // A point in the item's own coordinates.
    virtual bool HitTestLocal(const LKPoint& point) const;
    virtual void Layout() {}
    virtual void OnKeyFocus() {}
    virtual void OnKeyFocusLost() {}
    virtual bool HandleEvent(const CLKInputEvent& event);
    virtual void SetCompositor(ILKCompositor* compositor);
    virtual void OnParentSet() {}
    virtual void OnParentCleared() {}
    virtual void OnAttached() {}
    virtual void OnDetached() {}

    // Runs once, after construction and before the item is added to a parent.
    void Initialize();
    bool IsInitialized() const { return !m_notInitialized; }
    void SetChildEventOrder(int order) { m_childEventOrder = order; }
    int GetChildEventOrder() const { return m_childEventOrder; }

    // Children (ids compared exactly). Adding takes ownership; removing hands it back.
    int AddChild(const CTString& id, CLKBaseItem* child);
    int InsertChild(const CTString& id, CLKBaseItem* child, int index);
    void RemoveChild(CLKBaseItem* child);
    CLKBaseItem* RemoveChildById(const CTString& id);
    bool DeleteChild(CLKBaseItem* child);
    bool DeleteChildById(const CTString& id);
    void DeleteAllChildren();
    void DetachAllChildren();
    int GetChildCount() const { return static_cast<int>(m_children.size()); }
    CLKBaseItem* GetChildAt(int index) const;
    int IndexOf(const CLKBaseItem* child) const;
    CLKBaseItem* FindChild(const CTString& id) const;
    // Child ids joined by "."; the empty path is the item itself.
    CLKBaseItem* FindItem(const CTString& path) const;
    CLKBaseItem* GetParent() const { return m_parent; }
    const CTString& GetId() const { return m_id; }

    // Geometry. The setters call OnFrameChanged and do not invalidate; writing "x", "y", "width" or
    // "height" by name also lays out the children on a new size and invalidates.
    const LKRect& GetFrame() const { return m_frame; }
    float GetX() const { return m_frame.x; }
    float GetY() const { return m_frame.y; }
    float GetWidth() const { return m_frame.width; }
    float GetHeight() const { return m_frame.height; }
    LKPoint GetPosition() const { return m_frame.GetOrigin(); }
    LKPoint GetSize() const { return m_frame.GetSize(); }
    void SetFrame(const LKRect& frame);
    void SetPosition(const LKPoint& position);
    void SetSize(const LKPoint& size);
    LKPoint ToRootCoordinates(const LKPoint& point) const;
    LKPoint FromRootCoordinates(const LKPoint& point) const;

    bool IsVisible() const { return m_visible; }
    void SetVisible(bool visible);
    bool IsVisibleInTree() const;

    bool AcceptsKeyEvents() const { return m_acceptsKeyEvents; }
    void SetAcceptsKeyEvents(bool accepts) { m_acceptsKeyEvents = accepts; }
    bool HasKeyFocus() const { return m_hasKeyFocus; }
    bool IsDoubleBuffer() const { return m_doubleBuffer; }
    bool IsInvalidated() const { return m_invalidated; }
    // A layer clears the flag once it has drawn the item, and the gathering walk once it has passed it.
    void ClearInvalidated() { m_invalidated = false; }
    // The flags of the item and its subtree: nothing of it waits to be drawn any more.
    void ClearInvalidatedTree();
    bool IsAttached() const { return m_attached; }
    const CTString& GetCursorName() const { return m_cursorName; }

    // Properties by name; a forwarded alias counts as a property of this item.
    void AddForwardedProperty(const CTString& alias, const CTString& targetPath, const CTString& targetName);
    // For bool, int, float (as double), double and texts; SetProperty<float> (name, value) names the type.
    template <typename Value>
    bool SetProperty(const CTString& name, const Value& value);
    // For bool, int, float and texts.
    template <typename Value>
    bool GetProperty(const CTString& name, Value& out) const;
    // A new memento owned by the caller, or null.
    template <typename Value>
    CLKPropertyMemento* CreateMemento(const CTString& name, const Value& value) const;
    bool ApplyMemento(const CTString& name, const CLKPropertyMemento& memento);
    CLKPropertyMap& GetProperties() { return m_properties; }
    const CLKPropertyMap& GetProperties() const { return m_properties; }

    // Events: named callbacks the item offers to its owners.
    void DeclareEvent(const CTString& name);
    void SetEventHandler(const CTString& name, void* receiver, LKEventDelegate::Callback callback);
    void SetEventHandler(const CTString& name, const LKEventDelegate& handler);
    void ConnectEvent(const CTString& path, const CTString& name, void* receiver, LKEventDelegate::Callback callback);
    void ConnectEvent(const CTString& path, const CTString& name, const LKEventDelegate& handler);
    template <typename Receiver>
    void SetEventHandler(const CTString& name, Receiver* receiver,
                         void (Receiver::*method)(CLKBaseItem*, const LKEventArgument&))
    {
        SetEventHandler(name, LKEventDelegate::Bind(receiver, method));
    }
    template <typename Receiver>
    void ConnectEvent(const CTString& path, const CTString& name, Receiver* receiver,
                      void (Receiver::*method)(CLKBaseItem*, const LKEventArgument&))
    {
        ConnectEvent(path, name, LKEventDelegate::Bind(receiver, method));
    }
    void DisconnectEvent(const CTString& path, const CTString& name);
    void RemoveEvent(const CTString& name);
    bool HasEventHandler(const CTString& name) const;
    bool IsEventDeclared(const CTString& name) const { return m_eventHandlers.count(name) != 0; }
    void FireEvent(const CTString& name, const LKEventArgument& argument = LKEventArgument());

    // Expires as the item is destroyed: records kept for later tell by it whether the item still lives.
    std::weak_ptr<void> GetLifeToken() const;

    void AddDestroyObserver(const CTString& key, const LKDestroyDelegate& observer);
    void RemoveDestroyObserver(const CTString& key);

    // Notifications to the host through the inherited sink.
    void PostNotification(const CTString& command, const CTString& notificationClass, void* data,
                          const LKReleaseDelegate& release);
    void SendNotification(const CTString& command, const CTString& notificationClass, void* data);
    CLKNotificationSink* GetNotificationSink() const { return m_sink; }
    ILKCompositor* GetCompositor() const { return m_compositor; }
    CLKResponderChain* GetResponderChain() const { return m_responderChain; }

    // Key focus and pointer tracking through the inherited responder chain.
    int SetKeyFocus();
    void ReleaseKeyFocus();
    void CapturePointer(int flags);
    void ReleasePointerCapture();
    bool DispatchEvent(const CLKInputEvent& event);

    // Focus traversal for Tab and Shift+Tab; no wrap-around.
    bool FocusNextFrom(CLKBaseItem* child);
    bool FocusNext();
    bool FocusPreviousFrom(CLKBaseItem* child);
    bool FocusPrevious();
    bool FocusFirst() { return FocusNextFrom(nullptr); }
    // Both ways of the traversal: `step` 1 for the next item, -1 for the previous one.
    bool FocusStepFrom(CLKBaseItem* child, int step);
    bool FocusStep(int step);

    // The responder chain sets and clears it around OnKeyFocus and OnKeyFocusLost.
    void SetHasKeyFocus(bool hasKeyFocus) { m_hasKeyFocus = hasKeyFocus; }

protected:
    // The graph owns its chain and sink and is attached from construction.
    void SetResponderChain(CLKResponderChain* chain) { m_responderChain = chain; }
    void SetNotificationSink(CLKNotificationSink* sink) { m_sink = sink; }
    void SetAttachedRoot() { m_attached = true; }
    void SetInvalidated() { m_invalidated = true; }

private:
    struct ForwardedProperty {
        CTString targetPath;
        CTString targetName;
    };

    // Counts nested alias lookups: an alias that names itself, directly or through others, must end.
    class ForwardingScope {
    public:
        ForwardingScope();
        ~ForwardingScope();
        bool IsTooDeep() const;
    };

    void SetFrameValue(float LKRect::*field, float value);
    void WriteProperty(CLKProperty& property, const LKInlineFunction<void(CLKProperty&)>& write);
    void Attach(CLKBaseItem* parent);
    void AttachToParent();
    void Detach();
    void DetachSubtree();
    void TakeOut(CLKBaseItem* child);
    const ForwardedProperty* FindForwarded(const CTString& name) const;
    CLKBaseItem* ResolveForwarded(const ForwardedProperty& forwarded) const;
    bool DispatchToChildren(const CLKInputEvent& event);
    template <typename Value>
    bool SetPropertyValue(const CTString& name, const Value& value);
    template <typename Value>
    bool GetPropertyValue(const CTString& name, Value& out) const;
    bool SetPropertyInt(const CTString& name, int value);
    bool SetPropertyBool(const CTString& name, bool value);
    bool SetPropertyDouble(const CTString& name, double value);
    bool SetPropertyString(const CTString& name, const CTString& value);
    bool GetPropertyInt(const CTString& name, int& out) const;
    bool GetPropertyBool(const CTString& name, bool& out) const;
    bool GetPropertyFloat(const CTString& name, float& out) const;
    bool GetPropertyString(const CTString& name, CTString& out) const;

    bool m_notInitialized = true;
    CTString m_id;
    CLKBaseItem* m_parent = nullptr;
    LKRect m_frame;
    bool m_acceptsKeyEvents = false;
    bool m_doubleBuffer = false;
    bool m_visible = false;
    bool m_invalidated = false;
    LKRect m_lastInvalidatedFrame;
    CLKPropertyMap m_properties;
    // Looked up for every property a look writes: hashed, not ordered.
    std::unordered_map<CTString, ForwardedProperty, std::hash<std::string>> m_forwardedProperties;
    bool m_hasKeyFocus = false;
    CTString m_cursorName;
    int m_childEventOrder = ChildrenFirst;
    CLKResponderChain* m_responderChain = nullptr;
    // Looked up for every event raised and every event posted: hashed, not ordered.
    std::unordered_map<CTString, LKEventDelegate, std::hash<std::string>> m_eventHandlers;
    ILKCompositor* m_compositor = nullptr;
    CLKNotificationSink* m_sink = nullptr;
    bool m_attached = false;
    std::vector<CLKBaseItem*> m_children;
    std::map<CTString, LKDestroyDelegate> m_destroyObservers;
    // Made when first asked for: most items never post a record.
    mutable std::shared_ptr<char> m_lifeToken;
};

template <typename Value>
bool CLKBaseItem::SetProperty(const CTString& name, const Value& value)
{
    if constexpr (std::is_same_v<Value, bool>) {
        return SetPropertyBool(name, value);
    } else if constexpr (std::is_floating_point_v<Value>) {
        return SetPropertyDouble(name, static_cast<double>(value));
    } else if constexpr (std::is_integral_v<Value> || std::is_enum_v<Value>) {
        return SetPropertyInt(name, static_cast<int>(value));
    } else {
        static_assert(std::is_convertible_v<const Value&, std::string>, "a property value is a number, bool or text");
        return SetPropertyString(name, CTString(value));
    }
}

template <typename Value>
bool CLKBaseItem::GetProperty(const CTString& name, Value& out) const
{
    if constexpr (std::is_same_v<Value, bool>) {
        return GetPropertyBool(name, out);
    } else if constexpr (std::is_same_v<Value, int>) {
        return GetPropertyInt(name, out);
    } else if constexpr (std::is_same_v<Value, float>) {
        return GetPropertyFloat(name, out);
    } else if constexpr (std::is_same_v<Value, double>) {
        float value = static_cast<float>(out);
        const bool found = GetPropertyFloat(name, value);
        out = value;
        return found;
    } else {
        static_assert(std::is_same_v<Value, CTString> || std::is_same_v<Value, std::string>,
                      "an int, bool, float or text");
        CTString text(out);
        const bool found = GetPropertyString(name, text);
        out = text;
        return found;
    }
}

template <typename Value>
CLKPropertyMemento* CLKBaseItem::CreateMemento(const CTString& name, const Value& value) const
{
    if (const ForwardedProperty* forwarded = FindForwarded(name)) {
        const CLKBaseItem* target = ResolveForwarded(*forwarded);
        ForwardingScope scope;
        CLKPropertyMemento* memento =
            target && !scope.IsTooDeep() ? target->CreateMemento(forwarded->targetName, value) : nullptr;
        if (memento) {
            memento->SetName(name);
        }
        return memento;
    }
    const CLKProperty* property = m_properties.Find(name);
    return property ? property->CreateMemento(value) : nullptr;
}
