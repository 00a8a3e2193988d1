/*
 * Gives item values a name and a common interface, so that code knowing only the name can read,
 * write and store them. A typed property holds a binding, either a pointer to a member or a getter
 * with an optional setter, and converts between the value's type and the form the caller uses. The
 * value itself stays with the item; a memento holds a converted value apart until it is applied.
 * Bindings hold raw pointers, so the bound object must outlive every use of its properties.
 */
#pragma once

#include "lumenkraft/core/LKInlineFunction.h"
#include "lumenkraft/core/LKPropertyConvert.h"
#include "lumenkraft/core/LKPropertyMemento.h"
#include "utilities/TString.h"
#include "utilities/ValueList.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

class CLKPropertyMap;

// A named property bound to one value of one item, read and written by name with conversions.
class CLKProperty {
public:
    explicit CLKProperty(CTString name)
        : m_name(std::move(name))
    {}
    virtual ~CLKProperty() = default;
    // A copy would be a second property writing to the same value under the same name.
    CLKProperty(const CLKProperty&) = delete;
    CLKProperty& operator=(const CLKProperty&) = delete;

    // new (map) places a property in the map's own storage, for that map alone to take; the map ends it.
    static void* operator new(size_t size, CLKPropertyMap& map);
    // Called by the language when a constructor throws inside new (map); an ordinary delete takes
    // the single-argument form below.
    static void operator delete(void* memory, CLKPropertyMap& map);
    // Declaring the map form hides the global operator new inside the class, so the plain form is
    // spelled out for properties made on the heap.
    static void* operator new(size_t size) { return ::operator new(size); }
    static void operator delete(void* memory) { ::operator delete(memory); }

    virtual CTString GetName() const { return m_name; }
    virtual void WriteTo(CValueList& list) const = 0;
    virtual void ReadFrom(const CValueList& list) = 0;
    // Each returns a new memento owned by the caller.
    virtual CLKPropertyMemento* CreateMemento(const CTString& text) const = 0;
    virtual CLKPropertyMemento* CreateMemento(double value) const = 0;
    virtual CLKPropertyMemento* CreateMemento(int64_t value) const = 0;
    virtual CLKPropertyMemento* CreateMemento(int value) const = 0;
    // A string literal passed to CreateMemento lands here, because a pointer converts to bool
    // ahead of any class conversion; text has to be passed as a CTString.
    virtual CLKPropertyMemento* CreateMemento(bool value) const = 0;
    // The memento must come from a property of the same value type.
    virtual void ApplyMemento(const CLKPropertyMemento& memento) = 0;
    virtual void SetFromString(const CTString& text) = 0;
    virtual void SetFromDouble(double value) = 0;
    virtual void SetFromInt64(int64_t value) = 0;
    virtual void SetFromInt(int value) = 0;
    virtual void SetFromBool(bool value) = 0;
    virtual void GetAsString(CTString& out) const = 0;
    virtual void GetAsDouble(double& out) const = 0;
    virtual void GetAsInt64(int64_t& out) const = 0;
    virtual void GetAsInt(int& out) const = 0;
    virtual void GetAsBool(bool& out) const = 0;
    // Runs write on the property; true when the value it reads afterwards differs from the one before.
    virtual bool WriteChangesValue(const LKInlineFunction<void(CLKProperty&)>& write) = 0;

protected:
    // Also the key under which WriteTo and ReadFrom address the value in a list.
    CTString m_name;
};

// How a typed property reaches its value: a member, or a getter with an optional setter.
template <typename T>
struct LKPropertyBinding {
    enum Kind { Member = 0, Accessors = 1 };
    // Tells Set which of the two setter callables to run; the factories below fill at most one.
    enum SetterKind { NoSetter = 0, ConstRefSetter = 1, ByValueSetter = 2 };

    static LKPropertyBinding ForMember(T* member)
    {
        LKPropertyBinding binding;
        binding.member = member;
        return binding;
    }

    // A read-only property.
    template <typename Object, typename Result>
    static LKPropertyBinding ForGetter(const Object* object, Result (Object::*getter)() const)
    {
        LKPropertyBinding binding;
        binding.kind = Accessors;
        // The cast lets the getter return a reference or a type other than T; the property hands
        // out a value of its own either way.
        binding.getter = [object, getter]() { return static_cast<T>((object->*getter)()); };
        return binding;
    }

    // The setter's parameter type picks the overload: with T float, a setter taking float matches
    // this one and a setter taking const float& the next. Object is deduced from all three
    // pointers and has to agree, so an accessor inherited from a base class does not match a
    // pointer to the derived object.
    template <typename Object, typename Result, typename SetResult>
    static LKPropertyBinding ForAccessors(Object* object, Result (Object::*getter)() const,
                                          SetResult (Object::*setter)(T))
    {
        LKPropertyBinding binding = ForGetter<Object, Result>(object, getter);
        binding.setterKind = ByValueSetter;
        binding.byValueSetter = [object, setter](T value) { (object->*setter)(value); };
        return binding;
    }

    template <typename Object, typename Result, typename SetResult>
    static LKPropertyBinding ForAccessors(Object* object, Result (Object::*getter)() const,
                                          SetResult (Object::*setter)(const T&))
    {
        LKPropertyBinding binding = ForGetter<Object, Result>(object, getter);
        binding.setterKind = ConstRefSetter;
        binding.constRefSetter = [object, setter](const T& value) { (object->*setter)(value); };
        return binding;
    }

    // The defaults describe a member binding without a member, which reads as T() and ignores
    // writes.
    Kind kind = Member;
    SetterKind setterKind = NoSetter;
    T* member = nullptr;
    LKInlineFunction<T()> getter;
    LKInlineFunction<void(const T&)> constRefSetter;
    LKInlineFunction<void(T)> byValueSetter;
};

// A property of one value type: int, float, CTString, bool, LKColor or one of the enumerated types.
template <typename T>
class CLKPropertyT : public CLKProperty {
public:
    using Binding = LKPropertyBinding<T>;
    using Memento = CLKPropertyMementoT<T>;

    CLKPropertyT(CTString name, Binding binding)
        : CLKProperty(std::move(name))
        , m_binding(std::move(binding))
    {}

    // Allocated with plain new, so whoever takes the pointer has to delete it.
    static CLKPropertyT* NewForMember(CTString name, T* member)
    {
        return new CLKPropertyT(std::move(name), Binding::ForMember(member));
    }

    // Setter stays a free template parameter so that one function serves both setter forms;
    // ForAccessors then tells them apart by type.
    template <typename Object, typename Result, typename Setter>
    static CLKPropertyT* NewForAccessors(CTString name, Object* object, Result (Object::*getter)() const, Setter setter)
    {
        return new CLKPropertyT(std::move(name), Binding::ForAccessors(object, getter, setter));
    }

    // The same, placed in the storage of the map they are for.
    static CLKPropertyT* NewForMember(CLKPropertyMap& map, CTString name, T* member)
    {
        return new (map) CLKPropertyT(std::move(name), Binding::ForMember(member));
    }

    template <typename Object, typename Result, typename Setter>
    static CLKPropertyT* NewForAccessors(CLKPropertyMap& map, CTString name, Object* object,
                                         Result (Object::*getter)() const, Setter setter)
    {
        return new (map) CLKPropertyT(std::move(name), Binding::ForAccessors(object, getter, setter));
    }

    // Every read goes through here.
    T Get() const
    {
        if (m_binding.kind == Binding::Member) {
            return m_binding.member ? *m_binding.member : T();
        }
        return m_binding.getter ? m_binding.getter() : T();
    }

    // Every write goes through here, so accessor setters run their side effects on every set.
    void Set(const T& value)
    {
        if (m_binding.kind == Binding::Member) {
            if (m_binding.member) {
                *m_binding.member = value;
            }
            return;
        }
        switch (m_binding.setterKind) {
        case Binding::ConstRefSetter:
            m_binding.constRefSetter(value);
            break;
        case Binding::ByValueSetter:
            m_binding.byValueSetter(value);
            break;
        // A read-only property drops the write without reporting it.
        case Binding::NoSetter:
            break;
        }
    }

    // A member binding counts as writable even when its member is null.
    bool IsReadOnly() const
    {
        return m_binding.kind == Binding::Accessors && m_binding.setterKind == Binding::NoSetter;
    }

    void WriteTo(CValueList& list) const override { LKPropertyConvert::Write<T>(list, m_name, Get()); }
    // The current value goes in as Read's last argument, and Set runs whatever comes back, so a
    // setter's side effects happen on each load.
    void ReadFrom(const CValueList& list) override { Set(LKPropertyConvert::Read<T>(list, m_name, Get())); }

    CLKPropertyMemento* CreateMemento(const CTString& text) const override
    {
        // The text is converted now, so applying the memento later parses nothing and sets the
        // same value each time.
        return new Memento(m_name, LKPropertyConvert::FromString<T>(text));
    }
    CLKPropertyMemento* CreateMemento(double value) const override
    {
        return new Memento(m_name, LKPropertyConvert::FromDouble<T>(value));
    }
    CLKPropertyMemento* CreateMemento(int64_t value) const override
    {
        return new Memento(m_name, LKPropertyConvert::FromInt64<T>(value));
    }
    CLKPropertyMemento* CreateMemento(int value) const override
    {
        return new Memento(m_name, LKPropertyConvert::FromInt<T>(value));
    }
    CLKPropertyMemento* CreateMemento(bool value) const override
    {
        return new Memento(m_name, LKPropertyConvert::FromBool<T>(value));
    }

    // A memento of another value type is ignored rather than read as the wrong type.
    void ApplyMemento(const CLKPropertyMemento& memento) override
    {
        // The cast tests the whole type: a memento of LKAnchors::Value does not fit a property of
        // LKCorners::Value, although both are stored as uint32_t.
        if (const auto* typed = dynamic_cast<const Memento*>(&memento)) {
            Set(typed->GetValue());
        }
    }

    void SetFromString(const CTString& text) override { Set(LKPropertyConvert::FromString<T>(text)); }
    void SetFromDouble(double value) override { Set(LKPropertyConvert::FromDouble<T>(value)); }
    void SetFromInt64(int64_t value) override { Set(LKPropertyConvert::FromInt64<T>(value)); }
    void SetFromInt(int value) override { Set(LKPropertyConvert::FromInt<T>(value)); }
    void SetFromBool(bool value) override { Set(LKPropertyConvert::FromBool<T>(value)); }

    void GetAsString(CTString& out) const override { out = LKPropertyConvert::ToString<T>(Get()); }
    void GetAsDouble(double& out) const override { out = LKPropertyConvert::ToDouble<T>(Get()); }
    void GetAsInt64(int64_t& out) const override { out = LKPropertyConvert::ToInt64<T>(Get()); }
    void GetAsInt(int& out) const override { out = LKPropertyConvert::ToInt<T>(Get()); }
    void GetAsBool(bool& out) const override { out = LKPropertyConvert::ToBool<T>(Get()); }

    bool WriteChangesValue(const LKInlineFunction<void(CLKProperty&)>& write) override
    {
        // Both readings go through the binding, so what counts is what the setter kept, not what
        // was written: with 5 stored, writing 9 through a setter that caps at 5 gives false.
        const T before = Get();
        write(*this);
        const T after = Get();
        // NaN is unequal even to itself, so a NaN before and after is recognised by both
        // self-comparisons; 1 followed by NaN fails the second of them and counts as a change.
        if constexpr (std::is_floating_point_v<T>) {
            // A value that is not a number stays the same value.
            return !(after == before || (after != after && before != before));
        } else {
            return !(after == before);
        }
    }

private:
    Binding m_binding;
};
