/*
 * Implements the node of the item tree: child ownership, geometry, named properties, events, focus
 * steps and redraw requests. An item gets its responder chain, notification sink and compositor
 * from its parent when it is attached and loses them when detached, so most services do nothing on
 * a loose item. Changes climb through Invalidate to the topmost item, which posts one REDRAW;
 * collecting the renderables clears the flags so that the next change is reported again. Property
 * reads and writes may hop to another item through a forwarded name before they reach a property.
 */
#include "lumenkraft/core/LKBaseItem.h"

#include "lumenkraft/core/LKInputEvent.h"
#include "lumenkraft/core/LKNotification.h"
#include "lumenkraft/core/LKResourceProvider.h"
#include "lumenkraft/core/LKResponderChain.h"

#include <algorithm>
#include <string_view>

namespace {

// Aliases come from downloaded scripts.
constexpr int kMaxForwardingDepth = 32;
// Shared by all items, since a chain of forwards may cross many of them. An alias that leads back
// to itself gets 32 nested forwards; the 33rd raises the depth to 33 and is dropped.
int g_forwardingDepth = 0;

void ReleaseCursor(void*, void* data) { delete static_cast<CLKCursor*>(data); }

// A layer or a clipping child collects its own subtree. Any other child is only passed through:
// its descendants go into the same list as if they hung directly here.
void CollectChildRenderables(CLKBaseItem& item, LKRenderList& list)
{
    const int count = item.GetChildCount();
    // The walk runs over a copy, so a change to the child list does not shift it, but no child may
    // be deleted before the walk ends.
    std::vector<CLKBaseItem*> children;
    children.reserve(count);
    for (int i = 0; i < count; ++i) {
        children.push_back(item.GetChildAt(i));
    }
    for (CLKBaseItem* child : children) {
        if (!child->IsVisible()) {
            // Nothing of it is shown: a change while hidden must reach the screen once it is shown.
            child->ClearInvalidatedTree();
            continue;
        }
        if (child->IsLayer() || child->ClipsSubtree()) {
            child->CollectRenderables(list);
        } else {
            child->ClearInvalidated();
            CollectChildRenderables(*child, list);
        }
    }
}

}  // namespace

CLKBaseItem::ForwardingScope::ForwardingScope() { ++g_forwardingDepth; }

CLKBaseItem::ForwardingScope::~ForwardingScope() { --g_forwardingDepth; }

bool CLKBaseItem::ForwardingScope::IsTooDeep() const { return g_forwardingDepth > kMaxForwardingDepth; }

CLKBaseItem::CLKBaseItem() = default;

// Derived parts are already destroyed, so virtual calls made from here on run this class's
// versions. The order is: leave the parent, tell the observers, then delete the children, which
// are therefore still alive while observers run.
CLKBaseItem::~CLKBaseItem()
{
    // Whatever the teardown below serves already finds the item gone.
    m_lifeToken.reset();
    if (m_parent) {
        m_parent->RemoveChild(this);
    }
    // An observer may add or remove observers while it runs.
    while (!m_destroyObservers.empty()) {
        // Each entry is copied and erased before its call, so the observer may change the map
        // freely. One added meanwhile is called as well, so an observer must not keep adding
        // others without end.
        auto first = m_destroyObservers.begin();
        const CTString key = first->first;
        const LKDestroyDelegate observer = first->second;
        m_destroyObservers.erase(first);
        if (!observer.IsEmpty()) {
            observer.callback(observer.receiver, key, this);
        }
    }
    DeleteAllChildren();
}

// The flag is cleared first, so an Invalidate raised while the list is being built counts as a new
// request and is not lost.
void CLKBaseItem::CollectRenderables(LKRenderList& list)
{
    ClearInvalidated();
    AddRenderables(list);
    CollectChildRenderables(*this, list);
}

// Properties bound to a member are written straight into the field, while "visible" and the four
// frame values go through setters with their side effects. "has-key-focus" has only a getter.
void CLKBaseItem::RegisterProperties(CLKPropertyMap& properties)
{
    properties.Add("id", CLKPropertyT<CTString>::NewForMember(properties, "id", &m_id));
    properties.Add("visible", CLKPropertyT<bool>::NewForAccessors(properties, "visible", this, &CLKBaseItem::IsVisible,
                                                                  &CLKBaseItem::SetVisible));
    // Builds one property per frame field. A write goes through SetFrameValue, so a script that
    // sets "width" also gets the children laid out anew.
    const auto geometry = [this, &properties](const char* name, float LKRect::*field) {
        LKPropertyBinding<float> binding;
        binding.kind = LKPropertyBinding<float>::Accessors;
        binding.setterKind = LKPropertyBinding<float>::ByValueSetter;
        binding.getter = [this, field]() { return m_frame.*field; };
        binding.byValueSetter = [this, field](float value) { SetFrameValue(field, value); };
        return new (properties) CLKPropertyT<float>(name, std::move(binding));
    };
    properties.Add("x", geometry("x", &LKRect::x));
    properties.Add("y", geometry("y", &LKRect::y));
    properties.Add("width", geometry("width", &LKRect::width));
    properties.Add("height", geometry("height", &LKRect::height));
    properties.Add("enable-accepts-key-events",
                   CLKPropertyT<bool>::NewForMember(properties, "enable-accepts-key-events", &m_acceptsKeyEvents));
    properties.Add("double-buffer", CLKPropertyT<bool>::NewForMember(properties, "double-buffer", &m_doubleBuffer));
    properties.Add("has-key-focus",
                   new (properties) CLKPropertyT<bool>(
                       "has-key-focus", LKPropertyBinding<bool>::ForGetter(this, &CLKBaseItem::HasKeyFocus)));
}

void CLKBaseItem::AddRenderables(LKRenderList&) {}

void CLKBaseItem::Draw(ILKCanvas*) {}

void CLKBaseItem::DrawAfterChildren(ILKCanvas*) {}

// Requests are merged: with the flag set and the frame unchanged, an earlier request is still
// pending above and this one ends here. The first change in a tree sets the flag on each item up
// to the root and posts REDRAW; a second one before the next collection stops at once. A moved or
// resized item asks again although its flag is set.
void CLKBaseItem::Invalidate()
{
    if (m_invalidated && m_frame == m_lastInvalidatedFrame) {
        return;
    }
    m_lastInvalidatedFrame = m_frame;
    m_invalidated = true;
    if (m_parent) {
        m_parent->Invalidate();
    } else {
        PostNotification("REDRAW", "", nullptr, LKReleaseDelegate());
    }
}

void CLKBaseItem::SetCursor(const CTString& name)
{
    if (name == m_cursorName) {
        return;
    }
    m_cursorName = name;
    CLKResourceProvider* provider = LKGetResourceProvider();
    CLKCursor* cursor = provider ? provider->GetCursor(name) : nullptr;
    // The cursor passes to the notification together with its deleter. Without a sink
    // PostNotification deletes it at once, so it must not be used after this call.
    PostNotification("SETCURSOR", "CLKCursor", cursor, LKReleaseDelegate { nullptr, &ReleaseCursor });
}

void CLKBaseItem::ResetCursor()
{
    if (m_cursorName.empty()) {
        return;
    }
    // Sent rather than posted, because DetachSubtree drops the sink right after this returns.
    SendNotification("SETCURSOR", "CLKCursor", nullptr);
}

// Parents come first, so a child is laid out against its parent's new size. The size is read again
// on each turn because a Layout may add or remove children.
void CLKBaseItem::LayoutTree()
{
    Layout();
    for (size_t i = 0; i < m_children.size(); ++i) {
        m_children[i]->LayoutTree();
    }
}

// The point is relative to the item's own top left corner, so the position in the parent plays no
// part.
bool CLKBaseItem::HitTestLocal(const LKPoint& point) const
{
    return LKRect(0, 0, m_frame.width, m_frame.height).Contains(point);
}

bool CLKBaseItem::HandleEvent(const CLKInputEvent&) { return false; }

// Children of an item that is not attached are left alone: they copy the compositor from their
// parent in AttachToParent.
void CLKBaseItem::SetCompositor(ILKCompositor* compositor)
{
    m_compositor = compositor;
    if (m_attached) {
        for (size_t i = 0; i < m_children.size(); ++i) {
            m_children[i]->SetCompositor(compositor);
        }
    }
}

// Takes effect once. It clears m_parent, so it has to run before the item is put under a parent.
// The properties are registered before CreateChildren, which can therefore already use them.
void CLKBaseItem::Initialize()
{
    if (!m_notInitialized) {
        return;
    }
    m_notInitialized = false;
    m_parent = nullptr;
    m_childEventOrder = ChildrenFirst;
    m_visible = true;
    m_invalidated = true;
    RegisterProperties(m_properties);
    CreateChildren();
}

int CLKBaseItem::AddChild(const CTString& id, CLKBaseItem* child) { return InsertChild(id, child, GetChildCount()); }

// Takes ownership: the destructor deletes whatever is still in the list. Returns the child's
// index, or -1 for null or the item itself. A child that is already here keeps both its place and
// its old id.
int CLKBaseItem::InsertChild(const CTString& id, CLKBaseItem* child, int index)
{
    if (!child || child == this) {
        return -1;
    }
    if (child->m_parent == this) {
        // Left in place: it must never be in the list twice.
        return IndexOf(child);
    }
    if (child->m_parent) {
        child->m_parent->TakeOut(child);
        child->Detach();
    }
    // With two children, an index of 9 becomes 2 and -3 becomes 0.
    index = std::clamp(index, 0, GetChildCount());
    child->m_id = id;
    // In the list before it is attached, so its own set-up can find it by path.
    m_children.insert(m_children.begin() + index, child);
    child->Attach(this);
    return index;
}

// Hands the child back to the caller, who must delete it or insert it elsewhere. The list is
// checked as well as the parent, because DeleteAllChildren and DetachAllChildren empty the list
// while the children still name this item as their parent.
void CLKBaseItem::RemoveChild(CLKBaseItem* child)
{
    if (!child || child->m_parent != this || IndexOf(child) == GetChildCount()) {
        return;
    }
    // Detached while still listed, so OnParentCleared finds both the parent and the child's place
    // in it.
    child->Detach();
    TakeOut(child);
    Invalidate();
}

CLKBaseItem* CLKBaseItem::RemoveChildById(const CTString& id)
{
    CLKBaseItem* child = FindChild(id);
    if (!child) {
        return nullptr;
    }
    RemoveChild(child);
    return child;
}

bool CLKBaseItem::DeleteChild(CLKBaseItem* child)
{
    if (!child || child->m_parent != this || IndexOf(child) == GetChildCount()) {
        return false;
    }
    // Clears the child's parent, so its destructor does not call back into this item.
    RemoveChild(child);
    delete child;
    return true;
}

bool CLKBaseItem::DeleteChildById(const CTString& id)
{
    CLKBaseItem* child = RemoveChildById(id);
    delete child;
    return child != nullptr;
}

// The list is emptied before the first child goes, so whatever a child's teardown calls finds no
// half-deleted siblings here. Detach clears each child's parent, which keeps its destructor from
// calling RemoveChild.
void CLKBaseItem::DeleteAllChildren()
{
    std::vector<CLKBaseItem*> children = std::move(m_children);
    m_children.clear();
    for (CLKBaseItem* child : children) {
        child->Detach();
        delete child;
    }
    Invalidate();
}

// Deletes nothing: the caller needs its own pointers to the children, as the item forgets them.
void CLKBaseItem::DetachAllChildren()
{
    std::vector<CLKBaseItem*> children = std::move(m_children);
    m_children.clear();
    for (CLKBaseItem* child : children) {
        child->Detach();
    }
    Invalidate();
}

CLKBaseItem* CLKBaseItem::GetChildAt(int index) const
{
    if (index < 0 || index >= GetChildCount()) {
        return nullptr;
    }
    return m_children[index];
}

// Returns GetChildCount(), not -1, for a child that is not in the list; the callers here test for
// that.
int CLKBaseItem::IndexOf(const CLKBaseItem* child) const
{
    auto found = std::find(m_children.begin(), m_children.end(), child);
    return static_cast<int>(found - m_children.begin());
}

CLKBaseItem* CLKBaseItem::FindChild(const CTString& id) const
{
    for (CLKBaseItem* child : m_children) {
        if (child->m_id == id) {
            return child;
        }
    }
    return nullptr;
}

// Walks down one id per part: "panel.ok" finds the child "panel" and then its child "ok". An empty
// path means this item. The first child with a matching id is taken and no other is tried, so a
// later sibling with the same id cannot be reached, nor can an id that contains a dot.
CLKBaseItem* CLKBaseItem::FindItem(const CTString& path) const
{
    const CLKBaseItem* item = this;
    if (path.empty()) {
        return const_cast<CLKBaseItem*>(item);
    }
    // Each part is compared in place: every forwarded property written resolves its path here.
    const std::string_view rest(path);
    size_t start = 0;
    while (item) {
        const size_t dot = rest.find('.', start);
        const std::string_view part = rest.substr(start, dot == std::string_view::npos ? rest.npos : dot - start);
        const CLKBaseItem* parent = item;
        item = nullptr;
        for (CLKBaseItem* child : parent->m_children) {
            if (std::string_view(child->m_id) == part) {
                item = child;
                break;
            }
        }
        if (dot == std::string_view::npos) {
            break;
        }
        start = dot + 1;
    }
    return const_cast<CLKBaseItem*>(item);
}

// Writing an equal value ends here, which also stops layouts that keep setting the same size. A
// changed x or y needs no child layout, because child frames are relative to this item.
void CLKBaseItem::SetFrameValue(float LKRect::*field, float value)
{
    if (m_frame.*field == value) {
        return;
    }
    m_frame.*field = value;
    OnFrameChanged();
    // Anchored children follow a new size.
    if (field == &LKRect::width || field == &LKRect::height) {
        for (size_t i = 0; i < m_children.size(); ++i) {
            m_children[i]->LayoutTree();
        }
    }
    Invalidate();
}

void CLKBaseItem::ClearInvalidatedTree()
{
    // Below an item without a pending request none waits either; a layer's flag says nothing of its subtree.
    if (!m_invalidated && !IsLayer()) {
        return;
    }
    m_invalidated = false;
    for (CLKBaseItem* child : m_children) {
        child->ClearInvalidatedTree();
    }
}

// Like SetPosition and SetSize, this stores without comparing, and beyond OnFrameChanged it
// neither lays out children nor asks for a redraw; SetFrameValue does both.
void CLKBaseItem::SetFrame(const LKRect& frame)
{
    m_frame = frame;
    OnFrameChanged();
}

void CLKBaseItem::SetPosition(const LKPoint& position)
{
    m_frame.x = position.x;
    m_frame.y = position.y;
    OnFrameChanged();
}

void CLKBaseItem::SetSize(const LKPoint& size)
{
    m_frame.width = size.x;
    m_frame.height = size.y;
    OnFrameChanged();
}

LKPoint CLKBaseItem::ToRootCoordinates(const LKPoint& point) const
{
    LKPoint result = point;
    for (const CLKBaseItem* item = this; item; item = item->m_parent) {
        result = result + item->GetPosition();
    }
    return result;
}

// Subtracts the position of this item and of each ancestor, the root's included. With the item at
// (10, 20) in a root at (5, 5), the root point (16, 27) becomes (1, 2).
LKPoint CLKBaseItem::FromRootCoordinates(const LKPoint& point) const
{
    LKPoint result = point;
    for (const CLKBaseItem* item = this; item; item = item->m_parent) {
        result.x -= item->m_frame.x;
        result.y -= item->m_frame.y;
    }
    return result;
}

// Hiding asks for a redraw too, since the place the item covered has to be drawn without it.
// OnVisibilityChanged runs last and sees the new state.
void CLKBaseItem::SetVisible(bool visible)
{
    if (visible == m_visible) {
        return;
    }
    m_visible = visible;
    Invalidate();
    OnVisibilityChanged();
}

bool CLKBaseItem::IsVisibleInTree() const
{
    for (const CLKBaseItem* item = this; item; item = item->m_parent) {
        if (!item->m_visible) {
            return false;
        }
    }
    return true;
}

// The path is looked up at each use, not here, so the target may be added or replaced later. A
// second call with the same alias replaces the first.
void CLKBaseItem::AddForwardedProperty(const CTString& alias, const CTString& targetPath, const CTString& targetName)
{
    m_forwardedProperties[alias] = ForwardedProperty { targetPath, targetName };
}

const CLKBaseItem::ForwardedProperty* CLKBaseItem::FindForwarded(const CTString& name) const
{
    if (m_forwardedProperties.empty()) {
        return nullptr;
    }
    auto found = m_forwardedProperties.find(name);
    return found == m_forwardedProperties.end() ? nullptr : &found->second;
}

CLKBaseItem* CLKBaseItem::ResolveForwarded(const ForwardedProperty& forwarded) const
{
    return FindItem(forwarded.targetPath);
}

// A forwarded name goes before a property of the same name, but only while its target is found;
// otherwise the item's own property is used. True means that the name is known here, not that a
// value changed: it is also returned when the target lacks the property or the depth limit drops
// the write.
template <typename Value>
bool CLKBaseItem::SetPropertyValue(const CTString& name, const Value& value)
{
    if (const ForwardedProperty* forwarded = FindForwarded(name)) {
        if (CLKBaseItem* target = ResolveForwarded(*forwarded)) {
            ForwardingScope scope;
            if (!scope.IsTooDeep()) {
                target->SetProperty(forwarded->targetName, value);
            }
            Invalidate();
            return true;
        }
    }
    CLKProperty* property = m_properties.Find(name);
    if (!property) {
        return false;
    }
    WriteProperty(*property, [&value](CLKProperty& target) {
        if constexpr (std::is_same_v<Value, int>) {
            target.SetFromInt(value);
        } else if constexpr (std::is_same_v<Value, bool>) {
            target.SetFromBool(value);
        } else if constexpr (std::is_same_v<Value, double>) {
            target.SetFromDouble(value);
        } else {
            target.SetFromString(value);
        }
    });
    return true;
}

// The write itself runs inside WriteChangesValue, so that call must stay even where no redraw is
// wanted.
void CLKBaseItem::WriteProperty(CLKProperty& property, const LKInlineFunction<void(CLKProperty&)>& write)
{
    // Whatever a property changes may show; a write that leaves the value as it was asks for nothing.
    if (property.WriteChangesValue(write)) {
        Invalidate();
    }
}

// Follows the same route as SetPropertyValue. Where nothing is read, `out` keeps what the caller
// put in, even with a result of true when the forward's target lacks the property, so callers
// should preset it.
template <typename Value>
bool CLKBaseItem::GetPropertyValue(const CTString& name, Value& out) const
{
    if (const ForwardedProperty* forwarded = FindForwarded(name)) {
        if (const CLKBaseItem* target = ResolveForwarded(*forwarded)) {
            ForwardingScope scope;
            if (!scope.IsTooDeep()) {
                target->GetProperty(forwarded->targetName, out);
            }
            return true;
        }
    }
    const CLKProperty* property = m_properties.Find(name);
    if (!property) {
        return false;
    }
    if constexpr (std::is_same_v<Value, int>) {
        property->GetAsInt(out);
    } else if constexpr (std::is_same_v<Value, bool>) {
        property->GetAsBool(out);
    } else if constexpr (std::is_same_v<Value, float>) {
        double value = 0;
        property->GetAsDouble(value);
        out = static_cast<float>(value);
    } else {
        property->GetAsString(out);
    }
    return true;
}

bool CLKBaseItem::SetPropertyInt(const CTString& name, int value) { return SetPropertyValue(name, value); }

bool CLKBaseItem::SetPropertyBool(const CTString& name, bool value) { return SetPropertyValue(name, value); }

bool CLKBaseItem::SetPropertyDouble(const CTString& name, double value) { return SetPropertyValue(name, value); }

bool CLKBaseItem::SetPropertyString(const CTString& name, const CTString& value)
{
    return SetPropertyValue(name, value);
}

bool CLKBaseItem::GetPropertyInt(const CTString& name, int& out) const { return GetPropertyValue(name, out); }

bool CLKBaseItem::GetPropertyBool(const CTString& name, bool& out) const { return GetPropertyValue(name, out); }

bool CLKBaseItem::GetPropertyFloat(const CTString& name, float& out) const { return GetPropertyValue(name, out); }

bool CLKBaseItem::GetPropertyString(const CTString& name, CTString& out) const { return GetPropertyValue(name, out); }

bool CLKBaseItem::ApplyMemento(const CTString& name, const CLKPropertyMemento& memento)
{
    if (const ForwardedProperty* forwarded = FindForwarded(name)) {
        if (CLKBaseItem* target = ResolveForwarded(*forwarded)) {
            ForwardingScope scope;
            if (!scope.IsTooDeep()) {
                target->ApplyMemento(forwarded->targetName, memento);
            }
            Invalidate();
            return true;
        }
    }
    CLKProperty* property = m_properties.Find(name);
    if (!property) {
        return false;
    }
    WriteProperty(*property, [&memento](CLKProperty& target) { target.ApplyMemento(memento); });
    return true;
}

// Only a declared event can take a handler: SetEventHandler ignores other names. Declaring a name
// again drops its handler.
void CLKBaseItem::DeclareEvent(const CTString& name) { m_eventHandlers[name] = LKEventDelegate(); }

void CLKBaseItem::SetEventHandler(const CTString& name, void* receiver, LKEventDelegate::Callback callback)
{
    SetEventHandler(name, LKEventDelegate { receiver, callback });
}

void CLKBaseItem::SetEventHandler(const CTString& name, const LKEventDelegate& handler)
{
    auto found = m_eventHandlers.find(name);
    if (found != m_eventHandlers.end()) {
        found->second = handler;
    }
}

void CLKBaseItem::ConnectEvent(const CTString& path, const CTString& name, void* receiver,
                               LKEventDelegate::Callback callback)
{
    if (CLKBaseItem* item = FindItem(path)) {
        item->SetEventHandler(name, receiver, callback);
    }
}

void CLKBaseItem::ConnectEvent(const CTString& path, const CTString& name, const LKEventDelegate& handler)
{
    if (CLKBaseItem* item = FindItem(path)) {
        item->SetEventHandler(name, handler);
    }
}

// Leaves the event declared with an empty handler, so it can be connected again; after RemoveEvent
// it would first have to be declared anew.
void CLKBaseItem::DisconnectEvent(const CTString& path, const CTString& name)
{
    if (CLKBaseItem* item = FindItem(path)) {
        item->SetEventHandler(name, LKEventDelegate());
    }
}

void CLKBaseItem::RemoveEvent(const CTString& name) { m_eventHandlers.erase(name); }

bool CLKBaseItem::HasEventHandler(const CTString& name) const
{
    auto found = m_eventHandlers.find(name);
    return found != m_eventHandlers.end() && !found->second.IsEmpty();
}

void CLKBaseItem::FireEvent(const CTString& name, const LKEventArgument& argument)
{
    auto found = m_eventHandlers.find(name);
    if (found == m_eventHandlers.end() || found->second.IsEmpty()) {
        return;
    }
    // A copy: the handler may change the item's events.
    const LKEventDelegate handler = found->second;
    handler.Invoke(this, argument);
}

// One observer per key: a second one under the same key replaces the first.
void CLKBaseItem::AddDestroyObserver(const CTString& key, const LKDestroyDelegate& observer)
{
    m_destroyObservers[key] = observer;
}

void CLKBaseItem::RemoveDestroyObserver(const CTString& key) { m_destroyObservers.erase(key); }

// Made on first request. The item keeps the shared pointer, so a holder of the weak one can tell
// from its expiry that the item is gone; the char it points to means nothing.
std::weak_ptr<void> CLKBaseItem::GetLifeToken() const
{
    if (!m_lifeToken) {
        m_lifeToken = std::make_shared<char>(0);
    }
    return m_lifeToken;
}

// `data` belongs to the notification from here on, whatever happens: with no sink it is released
// before this returns.
void CLKBaseItem::PostNotification(const CTString& command, const CTString& notificationClass, void* data,
                                   const LKReleaseDelegate& release)
{
    if (!m_sink) {
        release.Call(data);
        return;
    }
    auto* notification = new CLKNotification;
    notification->owned = true;
    notification->command = command;
    notification->sender = this;
    notification->notificationClass = notificationClass;
    notification->data = data;
    notification->release = release;
    m_sink->Post(notification);
}

void CLKBaseItem::SendNotification(const CTString& command, const CTString& notificationClass, void* data)
{
    if (!m_sink) {
        return;
    }
    // Lives on the stack, so the sink must be done with it when Send returns. No release is set:
    // `data` stays the caller's.
    CLKNotification notification;
    notification.command = command;
    notification.sender = this;
    notification.notificationClass = notificationClass;
    notification.data = data;
    m_sink->Send(&notification);
}

int CLKBaseItem::SetKeyFocus() { return m_responderChain ? m_responderChain->SetKeyFocus(this) : 0; }

void CLKBaseItem::ReleaseKeyFocus()
{
    if (m_responderChain) {
        m_responderChain->ReleaseKeyFocus(this);
    }
}

void CLKBaseItem::CapturePointer(int flags)
{
    if (m_responderChain) {
        m_responderChain->CapturePointer(this, flags);
    }
}

void CLKBaseItem::ReleasePointerCapture()
{
    if (m_responderChain) {
        m_responderChain->ReleasePointerCapture(this);
    }
}

// A hidden item keeps the event from its whole subtree. ChildrenFirst asks the children and then
// the item, ItemFirst the reverse, and any other order leaves the children out. Once a handler
// returns true, no level here touches an item again on the way out.
bool CLKBaseItem::DispatchEvent(const CLKInputEvent& event)
{
    if (!m_visible) {
        return false;
    }
    if (m_childEventOrder == ChildrenFirst && DispatchToChildren(event)) {
        return true;
    }
    const bool handled = HandleEvent(event);
    if (handled || m_childEventOrder != ItemFirst) {
        return handled;
    }
    return DispatchToChildren(event);
}

bool CLKBaseItem::DispatchToChildren(const CLKInputEvent& event)
{
    if (event.type == CLKInputEvent::Keyboard) {
        return false;
    }
    std::vector<CLKBaseItem*> candidates;
    if (event.type == CLKInputEvent::Pointer) {
        const auto* pointer = static_cast<const LKPointerData*>(event.data);
        if (!pointer) {
            return false;
        }
        // Children are hit-tested in this item's coordinates, the ones their frames are given in.
        const LKPoint local = FromRootCoordinates(pointer->position);
        for (CLKBaseItem* child : m_children) {
            if (child->IsVisible() && child->HitTest(local)) {
                candidates.push_back(child);
            }
        }
    } else {
        candidates = m_children;
    }
    // The last child goes first: it is collected last, after its siblings. The candidates were
    // picked before any handler ran, so a handler that returns false must not delete a sibling
    // still waiting here.
    for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
        if ((*it)->DispatchEvent(event)) {
            return true;
        }
    }
    return false;
}

bool CLKBaseItem::FocusNextFrom(CLKBaseItem* child) { return FocusStepFrom(child, 1); }

bool CLKBaseItem::FocusNext() { return FocusStep(1); }

bool CLKBaseItem::FocusPreviousFrom(CLKBaseItem* child) { return FocusStepFrom(child, -1); }

bool CLKBaseItem::FocusPrevious() { return FocusStep(-1); }

// Searches depth first in the direction of `step` and does not wrap around. With a child given, it
// starts beside it: from index 1, step -1 starts at 0, and from index 0 it starts at -1 and finds
// nothing. A null or unknown child means starting at the near end, which is the last child when
// going backwards.
bool CLKBaseItem::FocusStepFrom(CLKBaseItem* child, int step)
{
    const int count = GetChildCount();
    const int first = step > 0 ? 0 : count - 1;
    int start = first;
    if (child) {
        const int index = IndexOf(child);
        start = index < count ? index + step : first;
    }
    if (step < 0) {
        start = std::min(start, GetChildCount() - 1);
    }
    for (int i = start; step > 0 ? i < GetChildCount() : i >= 0; i += step) {
        CLKBaseItem* candidate = m_children[i];
        if (!candidate->IsVisible()) {
            continue;
        }
        if (candidate->AcceptsKeyEvents()) {
            candidate->SetKeyFocus();
            return true;
        }
        // Reached only if the candidate takes no keys itself, so the descendants of one that does
        // are not looked at.
        if (candidate->FocusStepFrom(nullptr, step)) {
            return true;
        }
    }
    return false;
}

// Looks below this item first, then beside it, then beside each ancestor in turn; `previous` marks
// the branch already searched. In a root holding A and B, a step of 1 from A's last child searches
// B next. The ancestors themselves are not candidates.
bool CLKBaseItem::FocusStep(int step)
{
    if (FocusStepFrom(nullptr, step)) {
        return true;
    }
    CLKBaseItem* previous = this;
    for (CLKBaseItem* ancestor = m_parent; ancestor; ancestor = ancestor->m_parent) {
        if (ancestor->FocusStepFrom(previous, step)) {
            return true;
        }
        previous = ancestor;
    }
    return false;
}

// Under a parent that is not attached, only the link is set; the rest follows when AttachToParent
// comes down from above.
void CLKBaseItem::Attach(CLKBaseItem* parent)
{
    m_parent = parent;
    if (parent->m_attached) {
        AttachToParent();
    }
    OnParentSet();
}

void CLKBaseItem::AttachToParent()
{
    // Copied before Layout and OnAttached, which may need them, and before the children, which
    // copy them from this item in turn.
    m_responderChain = m_parent->m_responderChain;
    m_sink = m_parent->m_sink;
    m_compositor = m_parent->m_compositor;
    Layout();
    // Set only after Layout: a child inserted during Layout is not attached on the spot but by the
    // loop below.
    m_attached = true;
    OnAttached();
    // Whatever was asked while the item hung nowhere reached no layer: it must ask anew.
    m_invalidated = false;
    Invalidate();
    for (size_t i = 0; i < m_children.size(); ++i) {
        CLKBaseItem* child = m_children[i];
        child->m_parent = this;
        child->AttachToParent();
    }
}

// OnParentCleared still sees the parent; after it, an Invalidate no longer climbs there. Only this
// link is cut: descendants keep theirs, so the subtree can be attached again as a whole.
void CLKBaseItem::Detach()
{
    OnParentCleared();
    m_parent = nullptr;
    DetachSubtree();
}

// OnDetached and ResetCursor come first because they may still need the sink and the responder
// chain. Focus and capture are given up before the chain is dropped, or it could keep pointing to
// an item about to be deleted. It also runs for items that were never attached, so OnDetached may
// come without an OnAttached.
void CLKBaseItem::DetachSubtree()
{
    OnDetached();
    ResetCursor();
    if (m_responderChain) {
        m_responderChain->ReleaseKeyFocus(this);
        m_responderChain->ReleasePointerCapture(this);
    }
    m_responderChain = nullptr;
    m_compositor = nullptr;
    m_sink = nullptr;
    m_attached = false;
    for (size_t i = 0; i < m_children.size(); ++i) {
        m_children[i]->DetachSubtree();
    }
}

// Changes the list alone: detaching, deleting and redrawing are left to the caller, and a missing
// child is ignored.
void CLKBaseItem::TakeOut(CLKBaseItem* child)
{
    auto found = std::find(m_children.begin(), m_children.end(), child);
    if (found != m_children.end()) {
        m_children.erase(found);
    }
}
